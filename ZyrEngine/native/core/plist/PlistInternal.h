#pragma once

#include "core/plist/Plist.h"

#include <cstdint>
#include <new>

struct CriticalSection;

// Helpers shared by the element and format units of the plist module.
namespace plist::internal
{
// The process-wide plist lock, created on first use.
CriticalSection* lock();

// Constructs the element in a slot of its allocator, or on the heap without one.
template <typename T>
[[gnu::always_inline]] inline T* makeElement(const char* name, uint32_t nameLen, Allocator* allocator)
{
    static_assert(sizeof(T) <= Allocator::kElementSlotSize && alignof(T) <= 8);
    if (!allocator)
        return new T(name, nameLen, nullptr);
    if (void* slot = allocator->allocElement())
        return new (slot) T(name, nameLen, allocator);
    // No memory for a slot: a heap element of its own, without the allocator,
    // so that every element holding an allocator lies in one of its slots.
    return new T(name, nameLen, nullptr);
}

inline uint32_t roundUp8(uint32_t size)
{
    return (size + 7u) & ~7u;
}

// Dictionary children loaded from the binary form may be nameless; they sort
// as the empty name.
inline const char* sortName(const char* name)
{
    return name ? name : "";
}
}  // namespace plist::internal
