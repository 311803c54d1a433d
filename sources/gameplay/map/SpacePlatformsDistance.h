#pragma once

#include <cstdint>

// Steps between the platforms of the space base in view: a table built on
// the first query by a breadth-first search over the platforms' grid
// neighbours (10 cells apart on one axis, less than 10 on the other), kept
// until the next clear (a reset or the game's shutdown), so platforms added
// or moved later are seen only after that.
namespace space_map
{
// The steps from one platform to another (0 to itself); -1, reported, when
// either is no platform of the table, the other cannot be reached, or the
// base in view is no space base with platforms.
int32_t getPlatformsDistance(int32_t fromUID, int32_t toUID);
// Empties the table; the next query builds it for the base then in view.
void clear();
}  // namespace space_map
