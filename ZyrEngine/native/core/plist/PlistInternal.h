#pragma once

#include <cstdint>

struct CriticalSection;

// Helpers shared by the element and format units of the plist module.
namespace plist::internal
{
// The process-wide plist lock, created on first use.
CriticalSection* lock();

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
