#pragma once

#include "math/Vec2.h"

#include <cstdint>

// The square footprint of a scene object on the cell grid: its centre (cell
// coordinates) and side. Everything else is derived on demand.
//
// A footprint can be watched: every change of a watched one (through a
// setter or an assignment) counts in one shared counter, so that an index
// over such footprints (the building logics' spatial search) knows when it
// is out of date. A copy is a footprint of its own, not watched.
struct GamePosition
{
    GamePosition() = default;
    GamePosition(const GamePosition& other) : mCenter(other.mCenter), mSize(other.mSize) {}
    GamePosition& operator=(const GamePosition& other)
    {
        mCenter = other.mCenter;
        mSize = other.mSize;
        changed();
        return *this;
    }

    // The footprint's first cell.
    Vec2 getPosition() const
    {
        const float half = float(mSize - 1) * 0.5f;
        return Vec2(mCenter.x - half, mCenter.y - half);
    }
    void setPosition(const Vec2& position)
    {
        const float half = float(mSize - 1) * 0.5f;
        mCenter = Vec2(position.x + half, position.y + half);
        changed();
    }
    void setPosFromCenter(const Vec2& c)
    {
        mCenter = c;
        changed();
    }
    const Vec2& getCenterPosition() const { return mCenter; }
    void setSize(int32_t s)
    {
        mSize = s;
        changed();
    }
    int32_t getSize() const { return mSize; }
    float getRadius() const { return float(mSize) * 0.5f; }
    // Scene positions of the first cell and the centre.
    Vec2 getPositionInPoints() const;
    Vec2 getCenterPositionInPoints() const;
    // Draw order key: the scene y of the first cell plus 1000, truncated.
    int32_t getZ() const;

    // From now on this footprint's changes count; it stays watched.
    void watch() { mWatched = true; }
    bool isWatched() const { return mWatched; }
    // Changes of watched footprints so far, all together.
    static uint64_t getWatchedChanges() { return sWatchedChanges; }

private:
    void changed()
    {
        if (mWatched)
            ++sWatchedChanges;
    }

    Vec2 mCenter{-1.0f, -1.0f};
    int32_t mSize = 1;
    bool mWatched = false;
    // The game's logic runs on one thread; so do its footprints' changes.
    static inline uint64_t sWatchedChanges = 0;
};
