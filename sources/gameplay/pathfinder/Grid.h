#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GameLuaObject;

// One cell of the base's grid, in one 64-byte line: a search over the
// whole base walks every cell, and the grid then stays in a core's cache.
struct alignas(64) GridNode
{
    int32_t x = 0;
    int32_t y = 0;
    uint8_t walkable = 0;    // ground units may enter
    uint8_t buildable = 0;   // nothing occupies it for building purposes
    uint8_t objectType = 0;  // written by scripts only
    // Search state (with the fields after spacePlatform), kept here to fill
    // the line's padding.
    uint8_t opened = 0;
    uint8_t closed = 0;
    GameLuaObject* object = nullptr;         // not owned: the scene owns its objects
    GameLuaObject* spacePlatform = nullptr;  // not owned

    // The search state holds the values of the search whose stamp it
    // carries; a search meeting an older stamp takes it as unset, so that it
    // touches only the cells it visits.
    uint32_t searchStamp = 0;
    float g = 0.0f;
    float f = 0.0f;
    float h = 0.0f;
    float steps = 0.0f;
    int32_t heapIndex = -1;  // place in the open list while opened, for its decrease-key
    GridNode* parent = nullptr;
};
static_assert(sizeof(GridNode) == 64, "a grid cell is one cache line");

// The square cell grid of the star base, rows of cells addressed [y][x].
class Grid
{
public:
    // Every cell walkable and buildable on ground, neither in space.
    Grid(int32_t width, int32_t height, bool isSpace);
    virtual ~Grid() = default;
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    bool isSpace() const { return mIsSpace != 0; }

    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
    // Null outside the grid.
    GridNode* node(int32_t x, int32_t y)
    {
        return contains(x, y) ? &mNodes[size_t(y) * size_t(mWidth) + size_t(x)] : nullptr;
    }
    // The cells by number, y * width + x: a cell's neighbours are at
    // numbers 1 and width apart, and its weight and wall-target count at
    // its number.
    size_t cellOf(const GridNode& node) const { return size_t(&node - mNodes.data()); }
    float weightAt(size_t cell) const { return mWeights[cell]; }
    // 0 outside the grid; writes outside are ignored.
    float getWeight(int32_t x, int32_t y) const { return contains(x, y) ? mWeights[index(x, y)] : 0.0f; }
    void setWeight(int32_t x, int32_t y, float weight)
    {
        if (contains(x, y))
            mWeights[index(x, y)] = weight;
    }
    // Destination marks and wall-target counts, one per cell.
    std::vector<int8_t>& marks() { return mMarks; }
    std::vector<int32_t>& wallTargets() { return mWallTargets; }

private:
    size_t index(int32_t x, int32_t y) const { return size_t(y) * size_t(mWidth) + size_t(x); }

    int32_t mWidth;
    int32_t mHeight;
    uint8_t mIsSpace;
    std::vector<GridNode> mNodes;
    std::vector<float> mWeights;
    std::vector<int8_t> mMarks;
    std::vector<int32_t> mWallTargets;
};
