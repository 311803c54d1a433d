#pragma once

#include <cstdint>

namespace gameAPI::profile
{
// The player's ad segment from the last own profile that carried one
// (field 123); -1 before any and after the root's shutdown.
int32_t getAdSegment();
}  // namespace gameAPI::profile
