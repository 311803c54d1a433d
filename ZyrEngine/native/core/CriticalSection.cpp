#include "core/CriticalSection.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <pthread.h>

#include <mutex>
#include <new>

struct CriticalSection
{
    bool inited = false;  // slot in use
    std::recursive_mutex mutex;
};

namespace
{
CriticalSection* gMutexes = nullptr;
// Guards the in-use bytes while a slot is taken or given back, so that two
// threads never take the same slot.
std::mutex gPoolGuard;
// Sections this thread holds: code that may run under any caller's lock
// (the allocator's failure notice) asks whether it may take another.
thread_local uint32_t tHeld = 0;
}  // namespace

namespace task
{
CriticalSection* createCriticalSection()
{
    std::lock_guard<std::mutex> guard(gPoolGuard);
    if (!gMutexes)
        gMutexes = new CriticalSection[kMaxCriticalSections];
    for (uint32_t i = 0; i < kMaxCriticalSections; ++i)
    {
        if (!gMutexes[i].inited)
        {
            gMutexes[i].inited = true;
            return &gMutexes[i];
        }
    }
    ZYR_LOG_ERROR("Coulnd't create mutex! Max num limit reached (%d)\n", int(kMaxCriticalSections));
    ZYR_FATAL_ERROR("Fail to create critical section! Limit reached!");
}

void destroyCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    std::lock_guard<std::mutex> guard(gPoolGuard);
    ZYR_FATAL_CHECK(gMutexes);
    const uint32_t i = uint32_t(section - gMutexes);
    if (!ZYR_CHECK(i < kMaxCriticalSections))
        return;
    ZYR_CHECK(gMutexes[i].inited);
    // The slot's mutex ends here and a new one takes its place: a section
    // later taken from the slot is another mutex, also to the thread
    // checker, which otherwise takes it for the old one and joins their
    // lock orders. (std::recursive_mutex leaves the pthread mutex alive.)
    std::recursive_mutex& mutex = gMutexes[i].mutex;
    pthread_mutex_destroy(mutex.native_handle());
    mutex.~recursive_mutex();
    new (&mutex) std::recursive_mutex();
    gMutexes[i].inited = false;
}

void lockCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    section->mutex.lock();
    ++tHeld;
}

void unlockCriticalSection(CriticalSection* section)
{
    if (!section)
        return;
    --tHeld;
    section->mutex.unlock();
}

uint32_t getNumCriticalSectionsHeld()
{
    return tHeld;
}

uint32_t getNumCriticalSectionsInUse()
{
    std::lock_guard<std::mutex> guard(gPoolGuard);
    uint32_t count = 0;
    for (uint32_t i = 0; gMutexes && i < kMaxCriticalSections; ++i)
        count += gMutexes[i].inited ? 1 : 0;
    return count;
}
}  // namespace task
