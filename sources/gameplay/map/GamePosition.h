#pragma once

#include "math/Vec2.h"

#include <cstdint>

// The square footprint of a scene object on the cell grid: its centre (cell
// coordinates) and side. Everything else is derived on demand.
struct GamePosition
{
    Vec2 center{-1.0f, -1.0f};
    int32_t size = 1;

    // The footprint's first cell.
    Vec2 getPosition() const
    {
        const float half = float(size - 1) * 0.5f;
        return Vec2(center.x - half, center.y - half);
    }
    void setPosition(const Vec2& position)
    {
        const float half = float(size - 1) * 0.5f;
        center = Vec2(position.x + half, position.y + half);
    }
    void setPosFromCenter(const Vec2& c) { center = c; }
    const Vec2& getCenterPosition() const { return center; }
    void setSize(int32_t s) { size = s; }
    int32_t getSize() const { return size; }
    float getRadius() const { return float(size) * 0.5f; }
    // Scene positions of the first cell and the centre.
    Vec2 getPositionInPoints() const;
    Vec2 getCenterPositionInPoints() const;
    // Draw order key: the scene y of the first cell plus 1000, truncated.
    int32_t getZ() const;
};
