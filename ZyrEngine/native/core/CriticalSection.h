#pragma once

#include <cstdint>

// Every lock of the engine is a recursive critical section taken from one pool
// of kMaxCriticalSections, created whole on first use and never freed. A
// handle is the address of its pool slot.
struct CriticalSection;

namespace task
{
constexpr uint32_t kMaxCriticalSections = 2048;

// The first free slot, in index order. Running out stops the program.
CriticalSection* createCriticalSection();
// Returns the slot to the pool; null does nothing.
void destroyCriticalSection(CriticalSection* section);

// Both do nothing for a null section.
void lockCriticalSection(CriticalSection* section);
void unlockCriticalSection(CriticalSection* section);

// Slots currently in use (for diagnostics and tests).
uint32_t getNumCriticalSectionsInUse();
// Sections the calling thread holds now, each retaking counted.
uint32_t getNumCriticalSectionsHeld();
}  // namespace task

// Holds a section for its scope; a null section is not locked.
class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(CriticalSection* section) : mSection(section) { task::lockCriticalSection(mSection); }
    ~CriticalSectionLock() { task::unlockCriticalSection(mSection); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* mSection;
};
