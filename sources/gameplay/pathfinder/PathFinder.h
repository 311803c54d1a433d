#pragma once

#include "gameplay/pathfinder/Grid.h"

#include <cstdint>

// The owner of the base's one grid: created at game start, destroyed at
// reset and shutdown. The cell operations of the map read and write it.
namespace PathFinder
{
// Replaces any grid that still exists.
void create(int32_t width, int32_t height, bool isSpace);
void destroy();
// The grid, or null between destroy and create.
Grid* getGrid();
}  // namespace PathFinder
