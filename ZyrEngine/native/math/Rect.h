#pragma once

#include "core/Assert.h"
#include "math/Vec2.h"

// An axis-aligned rectangle: position (top-left in screen units) and size.
struct Rect
{
    Vec2 pos;
    Vec2 size;  // w in x, h in y

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : pos(x, y), size(w, h) {}

    // Grows the rectangle by dx on the left and right and dy on the top and
    // bottom; a negative size is reported.
    void inflate(float dx, float dy)
    {
        const float w = size.x;
        const float h = size.y;
        // clang-format off
        ZYR_CHECK(w + 2*dx >= 0 && h + 2*dy >= 0);
        // clang-format on
        pos.x -= dx;
        pos.y -= dy;
        size.x += 2 * dx;
        size.y += 2 * dy;
    }

    bool contains(const Vec2& p) const
    {
        return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
    }

    constexpr bool operator==(const Rect& o) const { return pos == o.pos && size == o.size; }
};
