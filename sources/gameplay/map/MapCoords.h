#pragma once

#include "math/Vec2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The server numbers map cells from the inner edge of the map's border of
// two cells; the game numbers them from the map's corner.
namespace map
{
constexpr float kServerCellOffset = 2.0f;

// The whole part of a cell coordinate a script or a file gave, limited far
// outside the map so that a coordinate plus a size stays an int; not a number
// is -1, off the map as well.
inline int32_t wholeCell(float value)
{
    constexpr float kLimit = float(1 << 20);
    if (std::isnan(value))
        return -1;
    return int32_t(std::clamp(value, -kLimit, kLimit));
}

inline Vec2 toServerCoord(const Vec2& cell)
{
    return Vec2(cell.x - kServerCellOffset, cell.y - kServerCellOffset);
}

inline Vec2 fromServerCoord(float x, float y)
{
    return Vec2(x + kServerCellOffset, y + kServerCellOffset);
}
}  // namespace map
