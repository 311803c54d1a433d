#include "gameplay/pathfinder/PathFinder.h"

#include <memory>

Grid::Grid(int32_t width, int32_t height, bool isSpace)
    : mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0), mIsSpace(isSpace ? 1 : 0)
{
    const size_t count = size_t(mWidth) * size_t(mHeight);
    mNodes.resize(count);
    mWeights.assign(count, 0.0f);
    mMarks.assign(count, 0);
    mWallTargets.assign(count, 0);
    const uint8_t open = isSpace ? 0 : 1;
    for (int32_t y = 0; y < mHeight; ++y)
        for (int32_t x = 0; x < mWidth; ++x)
        {
            GridNode& n = mNodes[index(x, y)];
            n.x = x;
            n.y = y;
            n.walkable = open;
            n.buildable = open;
        }
}

namespace PathFinder
{
namespace
{
std::unique_ptr<Grid> gGrid;
}

void create(int32_t width, int32_t height, bool isSpace)
{
    gGrid = std::make_unique<Grid>(width, height, isSpace);
}

void destroy()
{
    gGrid.reset();
}

Grid* getGrid()
{
    return gGrid.get();
}
}  // namespace PathFinder
