#pragma once

#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class Material;
class Sprite;
struct GamePosition;

// The preview of a row of walls being placed: each segment's footprint and
// sprite move with the row, over a ground rectangle that is green where a
// 2 x 2 wall fits and red where it does not. One instance for the process;
// the positions and sprites stay the scripts', the rectangles are its own.
class WallsHelper
{
public:
    struct Entry
    {
        GamePosition* position = nullptr;  // not owned
        Sprite* sprite = nullptr;          // not owned
        Sprite* groundRect = nullptr;      // owned; null without the green material
        Vec2 offset;                       // cells from the row's anchor
    };

    static constexpr uint32_t kReserved = 250;
    static constexpr int32_t kGroundRectLayer = 1001;
    // A wall's footprint, in cells.
    static constexpr int32_t kWallSize = 2;

    static WallsHelper& getInstance();

    // A missing position or sprite adds no entry (logged, with `source`).
    bool addWall(GamePosition* position, Sprite* sprite, const Vec2& offset, const char* source = "addWall");
    // Destroys the rectangles, empties the list and forgets the materials.
    void clearAll();
    // Moves every entry to anchor + its offset and colours its rectangle.
    void setPosition(const Vec2& anchor);

    uint32_t getNumWalls() const { return uint32_t(mEntries.size()); }
    const Entry& getWall(uint32_t index) const { return mEntries[index]; }
    const Material* getGreen() const { return mGreen; }
    const Material* getRed() const { return mRed; }

private:
    WallsHelper();

    std::vector<Entry> mEntries;
    Material* mRed = nullptr;    // "ground_rect_red", looked up on the first addWall
    Material* mGreen = nullptr;  // "ground_rect_green"
};
