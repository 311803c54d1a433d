#include "graphics/render/RenderCommandBatcher.h"

#include "core/Assert.h"
#include "core/Memory.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
bool isBarrier(const RenderCommand& command)
{
    switch (command.type)
    {
    case RenderCommand::tDrawSprite:
        return command.drawSprite.mask || command.drawSprite.pass;
    case RenderCommand::tDrawMeshSprite:
    case RenderCommand::tDrawEntities:
    case RenderCommand::tClip:
        return true;
    default:
        return false;
    }
}

bool sameShaderInfo(const SpriteShaderInfo* a, const SpriteShaderInfo* b)
{
    if (!a || !b)
        return a == b;
    return a->canBatchWith(b);
}

bool sameState(const RenderCommand::DrawSprite& a, const RenderCommand::DrawSprite& b)
{
    return a.blendMode == b.blendMode && a.filterMin == b.filterMin && a.filterMag == b.filterMag &&
           sameShaderInfo(a.shaderInfo, b.shaderInfo) && a.wrapS == b.wrapS && a.wrapT == b.wrapT;
}

// Four floats in one register: the four corners' cells take one division
// instead of four, each lane rounded as the scalar division would be.
using Float4 = float __attribute__((vector_size(16)));

// The cell of a screen position `at` (offset / screen * last cell), clamped
// before the conversion so that a huge sprite cannot overflow the integer.
int32_t cellAt(float at, float last)
{
    return int32_t(std::clamp(at, 0.0f, last));
}

// The walk reads the first two cache lines of each command (its kind, state
// and rectangle); a buffer of many sprites is far bigger than the caches.
constexpr ptrdiff_t kPrefetchCommands = 6;

void prefetchAhead(const RenderCommand* command, const RenderCommand* last)
{
    if (last - command <= kPrefetchCommands)
        return;
    const char* ahead = reinterpret_cast<const char*>(command + kPrefetchCommands);
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + offsetof(RenderCommand, drawSprite.rect));
}

void ordered(int32_t& a, int32_t& b)
{
    if (b < a)
        std::swap(a, b);
}
}  // namespace

RenderCommandBatcher::~RenderCommandBatcher()
{
    zyr_free(mGrid);
}

void RenderCommandBatcher::setBatchable(RenderCommand& command, bool batchable)
{
    command.drawSprite.batchable = batchable;
    mBatchable[command.index + 1] = batchable ? 1 : 0;
}

bool RenderCommandBatcher::isBatchable(const RenderCommand* command) const
{
    return mBatchable[size_t(command - mFirst) + 1] != 0;
}

void RenderCommandBatcher::closeBatch(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    setBatchable(command, false);
    if (ds.texture)
        Texture::setBatchIndex(ds.texture, -1);
}

bool RenderCommandBatcher::prepareGrid(const Vec2& screenSize)
{
    mGridWidth = int32_t(screenSize.x) / kCellSize;
    mGridHeight = int32_t(screenSize.y) / kCellSize;
    // A screen below one cell has nothing to address.
    if (mGridWidth <= 0 || mGridHeight <= 0)
        return false;
    if (mGrid && mCapacityWidth >= mGridWidth && mCapacityHeight >= mGridHeight)
    {
        std::memset(mGrid, 0, size_t(mCapacityWidth) * size_t(mCapacityHeight) * sizeof(uint32_t));
        return true;
    }
    zyr_free(mGrid);
    mGrid = static_cast<uint32_t*>(zyr_calloc(uint32_t(size_t(mGridWidth) * size_t(mGridHeight) * sizeof(uint32_t))));
    mCapacityWidth = mGrid ? mGridWidth : 0;
    mCapacityHeight = mGrid ? mGridHeight : 0;
    return mGrid != nullptr;
}

RenderCommandBatcher::Cells RenderCommandBatcher::cellsOf(const RenderCommand& command, const Vec2& origin,
                                                          const Vec2& screenSize) const
{
    const float* rect = command.drawSprite.rect;
    const float lastX = float(mGridWidth - 1);
    const float lastY = float(mGridHeight - 1);
    // The far edges themselves, not one unit inside them: a pixel centre
    // within a unit of the edge is still drawn, and two sprites sharing it
    // must share a cell. Each step below is monotonic, so any point inside
    // both rectangles maps to a cell of both.
    const Float4 offsets = {rect[0] - origin.x, rect[0] + rect[2] - origin.x, rect[1] - origin.y,
                            rect[1] + rect[3] - origin.y};
    const Float4 screens = {screenSize.x, screenSize.x, screenSize.y, screenSize.y};
    const Float4 lasts = {lastX, lastX, lastY, lastY};
    const Float4 at = offsets / screens * lasts;
    Cells cells;
    cells.x0 = cellAt(at[0], lastX);
    cells.x1 = cellAt(at[1], lastX);
    cells.y0 = cellAt(at[2], lastY);
    cells.y1 = cellAt(at[3], lastY);
    ordered(cells.x0, cells.x1);
    ordered(cells.y0, cells.y1);
    return cells;
}

// Visits the command's cells for the open batch; true when the command may
// be drawn with it.
bool RenderCommandBatcher::tryJoin(RenderCommand& batch, RenderCommand& command, const Cells& cells)
{
    RenderCommand::DrawSprite& batchDS = batch.drawSprite;
    const RenderCommand::DrawSprite& newDS = command.drawSprite;
    if (!sameState(batchDS, newDS))
    {
        setBatchable(batch, false);
        return false;
    }
    ZYR_CHECK(batchDS.texture == newDS.texture);
    // Kept in locals: the grid's stores could otherwise alias the members.
    uint32_t* const grid = mGrid;
    const int32_t stride = mCapacityWidth;
    uint8_t* const batchable = mBatchable.data();
    const uint32_t batchCell = batch.index + 1;
    // The batch's own cells read as closed during the walk, so that one test
    // a cell finds another open batch under the sprite (an empty cell reads
    // entry 0, which is never set).
    batchable[batchCell] = 0;
    for (int32_t row = cells.y0; row <= cells.y1; ++row)
    {
        uint32_t* const line = grid + row * stride;
        for (int32_t column = cells.x0; column <= cells.x1; ++column)
        {
            uint32_t& held = line[column];
            // Drawn between the batch and this sprite, over it: the sprite
            // cannot move back to the batch.
            if (held > batchCell)
            {
                setBatchable(batch, false);
                return false;
            }
            // Closing a batch already closed would reset its texture's open
            // batch, which may be another command by now.
            if (batchable[held])
                closeBatch(mFirst[held - 1]);
            held = batchCell;
        }
    }
    batchable[batchCell] = 1;
    return true;
}

void RenderCommandBatcher::openBatch(RenderCommand& command, const Cells& cells)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    if (ds.texture)
        Texture::setBatchIndex(ds.texture, ds.batchable ? int32_t(command.index) : -1);
    // Kept in locals, as in tryJoin; an empty cell reads entry 0, never set.
    uint32_t* const grid = mGrid;
    const int32_t stride = mCapacityWidth;
    const uint8_t* const batchable = mBatchable.data();
    const uint32_t commandCell = command.index + 1;
    for (int32_t row = cells.y0; row <= cells.y1; ++row)
    {
        uint32_t* const line = grid + row * stride;
        for (int32_t column = cells.x0; column <= cells.x1; ++column)
        {
            uint32_t& held = line[column];
            if (batchable[held])
                closeBatch(mFirst[held - 1]);
            held = commandCell;
        }
    }
}

// Flattened: the cells, the join and the opening of a batch are worked out inline.
[[gnu::flatten]] void RenderCommandBatcher::batchSprites(RenderCommandBuffer* buffer, const Vec2& origin,
                                                         const Vec2& screenSize)
{
    if (!mEnabled || !buffer || buffer->getMode() != RenderCommandBuffer::modeCommandCreation)
        return;
    if (!prepareGrid(screenSize))
        return;

    RenderCommand* const first = buffer->begin();
    RenderCommand* const last = buffer->end();
    mFirst = first;
    mBatchable.assign(size_t(last - first) + 1, 0);
    mOpened.clear();
    Texture::resetBatchInfo();

    // One walk: the textures' uses are counted as their sprites come, and
    // every sprite with a texture opens its batch as if another sprite of the
    // texture followed. A batch that no sprite joins changes nothing on the
    // grid, so those whose texture turns out to be used once are closed
    // after the walk.
    RenderCommand* segment = first;
    for (RenderCommand* command = first; command != last; ++command)
    {
        prefetchAhead(command, last);
        if (command->type == RenderCommand::tNone || command->type == RenderCommand::tBatchedSprite)
            continue;
        if (isBarrier(*command))
        {
            for (RenderCommand* open = segment; open != command; ++open)
                if (open->type == RenderCommand::tDrawSprite && isBatchable(open))
                    closeBatch(*open);
            mBatchable[size_t(command - first) + 1] =
                command->type == RenderCommand::tDrawSprite && command->drawSprite.batchable ? 1 : 0;
            segment = command;
            continue;
        }

        RenderCommand::DrawSprite& ds = command->drawSprite;
        if (ds.texture)
            Texture::addBatchUse(ds.texture);
        setBatchable(*command, ds.texture != nullptr);
        const Cells cells = cellsOf(*command, origin, screenSize);
        const int32_t open = ds.texture ? Texture::getBatchIndex(ds.texture) : -1;
        if (open >= 0)
        {
            RenderCommand* currentBatch = open < last - first ? first + open : nullptr;
            ZYR_FATAL_CHECK(currentBatch && currentBatch->type == RenderCommand::tDrawSprite &&
                            isBatchable(currentBatch));
            if (tryJoin(*currentBatch, *command, cells))
            {
                currentBatch->drawSprite.vertsCapacity += 6;
                command->type = RenderCommand::tBatchedSprite;
                command->batchedSprite.target = currentBatch->index;  // the vertices stay
                continue;
            }
        }
        openBatch(*command, cells);
        if (ds.texture)
            mOpened.push_back(command->index);
    }
    for (uint32_t index : mOpened)
    {
        RenderCommand& command = first[index];
        if (Texture::getBatchUseCount(command.drawSprite.texture) == 1 && mBatchable[index + 1])
            closeBatch(command);
    }
}
