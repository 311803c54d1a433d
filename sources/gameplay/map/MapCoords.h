#pragma once

#include "math/Vec2.h"

// The server numbers map cells from the inner edge of the map's border of
// two cells; the game numbers them from the map's corner.
namespace map
{
constexpr float kServerCellOffset = 2.0f;

inline Vec2 toServerCoord(const Vec2& cell)
{
    return Vec2(cell.x - kServerCellOffset, cell.y - kServerCellOffset);
}

inline Vec2 fromServerCoord(float x, float y)
{
    return Vec2(x + kServerCellOffset, y + kServerCellOffset);
}
}  // namespace map
