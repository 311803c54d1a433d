#include "graphics/render/RenderCommandBatcher.h"

#include "core/Assert.h"
#include "core/Memory.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

using render_lanes::Float4;

namespace
{
using Int4 = int32_t __attribute__((vector_size(16)));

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

bool sameStateBytes(const RenderCommand::DrawSprite& a, const RenderCommand::DrawSprite& b)
{
    return a.blendMode == b.blendMode && a.filterMin == b.filterMin && a.filterMag == b.filterMag &&
           a.wrapS == b.wrapS && a.wrapT == b.wrapT;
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

void RenderCommandBatcher::closeBatch(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    setBatchable(command, false);
    if (ds.texture)
        Texture::setBatchIndex(ds.texture, -1);
}

bool RenderCommandBatcher::sameShaderInfo(const SpriteShaderInfo* a, const SpriteShaderInfo* b)
{
    if (!a || !b)
        return a == b;
    if (a != mComparedA || b != mComparedB)
    {
        mComparedA = a;
        mComparedB = b;
        mComparedSame = a->canBatchWith(b);
    }
    return mComparedSame;
}

bool RenderCommandBatcher::prepareGrid(const Vec2& screenSize)
{
    mGridWidth = int32_t(screenSize.x) / kCellSize;
    mGridHeight = int32_t(screenSize.y) / kCellSize;
    // A screen below one cell has nothing to address.
    if (mGridWidth <= 0 || mGridHeight <= 0)
        return false;
    // Each line has room for a window that starts at its last cell.
    const int32_t width = mGridWidth + kWindow - 1;
    if (mGrid && mCapacityWidth >= width && mCapacityHeight >= mGridHeight)
    {
        std::memset(mGrid, 0, size_t(mCapacityWidth) * size_t(mCapacityHeight) * sizeof(uint32_t));
        return true;
    }
    zyr_free(mGrid);
    mGrid = static_cast<uint32_t*>(zyr_calloc(uint32_t(size_t(width) * size_t(mGridHeight) * sizeof(uint32_t))));
    mCapacityWidth = mGrid ? width : 0;
    mCapacityHeight = mGrid ? mGridHeight : 0;
    return mGrid != nullptr;
}

bool RenderCommandBatcher::start(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize)
{
    mState = runNone;
    if (!mEnabled || !buffer || buffer->getMode() != RenderCommandBuffer::modeCommandCreation)
        return false;
    if (!prepareGrid(screenSize))
        return false;
    mBuffer = buffer;
    mRun = buffer->getRun();
    mTaken = 0;
    const float lastX = float(mGridWidth - 1);
    const float lastY = float(mGridHeight - 1);
    mOrigin = Float4{origin.x, origin.y, origin.x, origin.y};
    mScreen = Float4{screenSize.x, screenSize.y, screenSize.x, screenSize.y};
    mLast = Float4{lastX, lastY, lastX, lastY};
    mBatchable.assign(size_t(buffer->size()) + 1, 0);
    mOpened.clear();
    mOpenedSinceBarrier = 0;
    mOldestOpen = 0;
    // Shader infos may have changed, or been replaced at the same address, since the last run.
    mComparedA = mComparedB = nullptr;
    Texture::resetBatchInfo();
    mState = runBegun;
    return true;
}

void RenderCommandBatcher::beginRun(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize)
{
    if (mState != runNone && buffer == mBuffer && buffer && buffer->getRun() == mRun)
        return;
    start(buffer, origin, screenSize);
}

void RenderCommandBatcher::batchSprites(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize)
{
    const bool thisRun = mState != runNone && buffer == mBuffer && buffer && buffer->getRun() == mRun &&
                         buffer->getMode() == RenderCommandBuffer::modeCommandCreation;
    if (thisRun && mState == runFinished)
        return;
    if (!thisRun && !start(buffer, origin, screenSize))
        return;
    takeAppended(nullptr);

    // Every sprite with a texture opened its batch as if another sprite of
    // the texture followed. A batch that no sprite joins changes nothing on
    // the grid, so those whose texture turned out to be used once are closed.
    for (uint32_t index : mOpened)
    {
        RenderCommand& command = mFirst[index];
        if (Texture::getBatchUseCount(command.drawSprite.texture) == 1 && isBatchable(index))
            closeBatch(command);
    }
    mState = runFinished;
}

void RenderCommandBatcher::takeAppended(const Float4* lastBox)
{
    RenderCommand* const first = mBuffer->data();
    const uint32_t count = mBuffer->size();
    mFirst = first;
    if (mBatchable.size() < size_t(count) + 1)
        mBatchable.resize(std::max(size_t(count) + 1, mBatchable.size() * 2), 0);
    const uint32_t worked = lastBox && count > mTaken ? count - 1 : count;
    for (uint32_t i = mTaken; i < worked; ++i)
        takeCommand(first[i], first[i].drawSprite.corners.box());
    if (worked < count)
        takeCommand(first[worked], *lastBox);
    mTaken = count;
}

RenderCommandBatcher::Cells RenderCommandBatcher::cellsOf(const Float4& box) const
{
    // The far edges themselves, not one unit inside them: a pixel centre
    // within a unit of the edge is still drawn, and two sprites sharing it
    // must share a cell. Each step below is monotonic, so any point inside
    // both boxes maps to a cell of both. Clamped before the conversion, so
    // that a huge sprite cannot overflow the integer.
    const Float4 zero = {0, 0, 0, 0};
    Float4 at = (box - mOrigin) / mScreen * mLast;
    at = at < zero ? zero : at;
    at = at > mLast ? mLast : at;
    const Int4 cell = __builtin_convertvector(at, Int4);
    // Ordered: a box whose corners are all NaN keeps its start, the minimum above the maximum.
    return Cells{std::min(cell[0], cell[2]), std::max(cell[0], cell[2]), std::min(cell[1], cell[3]),
                 std::max(cell[1], cell[3])};
}

uint32_t RenderCommandBatcher::oldestOpenCell()
{
    while (mOldestOpen < mOpened.size() && !isBatchable(mOpened[mOldestOpen]))
        ++mOldestOpen;
    return mOldestOpen < mOpened.size() ? mOpened[mOldestOpen] + 1 : UINT32_MAX;
}

bool RenderCommandBatcher::claimQuietWindow(const Cells& cells, uint32_t oldestOpen, uint32_t batchCell, uint32_t value)
{
    const int32_t rows = cells.y1 - cells.y0 + 1;
    const int32_t columns = cells.x1 - cells.x0 + 1;
    if (rows > kWindow || columns > kWindow)
        return false;
    const Int4 lanes = {0, 1, 2, 3};
    const Int4 inside = lanes < columns;
    const Int4 outside = ~inside;
    // Command indices stay below 2^31 (the buffer could not hold more), so
    // cells compare as signed lanes.
    const Int4 oldest = Int4{} + int32_t(std::min(oldestOpen, uint32_t(INT32_MAX)));
    const Int4 own = Int4{} + int32_t(batchCell);
    const int32_t stride = mCapacityWidth;
    uint32_t* const corner = mGrid + cells.y0 * stride + cells.x0;
    Int4 held[kWindow];
    // All lanes set while every cell is quiet: older than the oldest open
    // batch, or the batch itself; lanes outside the sprite count as quiet.
    Int4 quiet = Int4{} - 1;
    for (int32_t row = 0; row < rows; ++row)
    {
        std::memcpy(&held[row], corner + row * stride, sizeof held[row]);
        quiet &= (oldest > held[row]) | (held[row] == own) | outside;
    }
    if ((quiet[0] & quiet[1] & quiet[2] & quiet[3]) != -1)
        return false;
    const Int4 claimed = Int4{} + int32_t(value);
    for (int32_t row = 0; row < rows; ++row)
    {
        const Int4 line = inside ? claimed : held[row];
        std::memcpy(corner + row * stride, &line, sizeof line);
    }
    return true;
}

// Visits the command's cells for the open batch; true when the command may
// be drawn with it.
bool RenderCommandBatcher::tryJoin(RenderCommand& batch, RenderCommand& command, const Cells& cells,
                                   uint32_t oldestOpen)
{
    RenderCommand::DrawSprite& batchDS = batch.drawSprite;
    const RenderCommand::DrawSprite& newDS = command.drawSprite;
    if (!sameStateBytes(batchDS, newDS) || !sameShaderInfo(batchDS.shaderInfo, newDS.shaderInfo))
    {
        setBatchable(batch, false);
        return false;
    }
    ZYR_CHECK(batchDS.texture == newDS.texture);
    const uint32_t batchCell = batch.index + 1;
    if (claimQuietWindow(cells, oldestOpen, batchCell, batchCell))
        return true;
    // Kept in locals: the grid's stores could otherwise alias the members.
    uint32_t* const grid = mGrid;
    const int32_t stride = mCapacityWidth;
    uint8_t* const batchable = mBatchable.data();
    RenderCommand* const first = mFirst;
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
            // A cell older than the oldest open batch holds neither a
            // newer command nor an open batch: nothing to test.
            if (held >= oldestOpen)
            {
                // Drawn between the batch and this sprite, over it: the
                // sprite cannot move back to the batch.
                if (held > batchCell)
                {
                    setBatchable(batch, false);
                    return false;
                }
                // Closing a batch already closed would reset its texture's
                // open batch, which may be another command by now.
                if (batchable[held])
                    closeBatch(first[held - 1]);
            }
            held = batchCell;
        }
    }
    batchable[batchCell] = 1;
    return true;
}

void RenderCommandBatcher::openBatch(RenderCommand& command, const Cells& cells, uint32_t oldestOpen)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    if (ds.texture)
        Texture::setBatchIndex(ds.texture, ds.batchable ? int32_t(command.index) : -1);
    const uint32_t commandCell = command.index + 1;
    if (claimQuietWindow(cells, oldestOpen, 0, commandCell))
        return;
    // Kept in locals, as in tryJoin; an empty cell reads entry 0, never set.
    uint32_t* const grid = mGrid;
    const int32_t stride = mCapacityWidth;
    const uint8_t* const batchable = mBatchable.data();
    RenderCommand* const first = mFirst;
    for (int32_t row = cells.y0; row <= cells.y1; ++row)
    {
        uint32_t* const line = grid + row * stride;
        for (int32_t column = cells.x0; column <= cells.x1; ++column)
        {
            uint32_t& held = line[column];
            if (held >= oldestOpen && batchable[held])
                closeBatch(first[held - 1]);
            held = commandCell;
        }
    }
}

// A barrier ends every batch opened since the last one.
void RenderCommandBatcher::takeBarrier(RenderCommand& command)
{
    for (size_t i = mOpenedSinceBarrier; i < mOpened.size(); ++i)
        if (isBatchable(mOpened[i]))
            closeBatch(mFirst[mOpened[i]]);
    mOpenedSinceBarrier = mOpened.size();
    mBatchable[size_t(command.index) + 1] = 0;
}

// Flattened: the cells, the join and the opening of a batch are worked out inline.
// box: the command's box when it is a sprite; other commands ignore it.
[[gnu::flatten]] void RenderCommandBatcher::takeCommand(RenderCommand& command, const Float4& box)
{
    if (command.type == RenderCommand::tNone || command.type == RenderCommand::tBatchedSprite)
        return;
    if (isBarrier(command))
        return takeBarrier(command);

    RenderCommand::DrawSprite& ds = command.drawSprite;
    Texture* const texture = ds.texture;
    setBatchable(command, texture != nullptr);
    const Cells cells = cellsOf(box);
    const uint32_t oldestOpen = oldestOpenCell();
    if (texture)
    {
        Texture::addBatchUse(texture);
        const int32_t open = Texture::getBatchIndex(texture);
        if (open >= 0)
        {
            RenderCommand* batch = uint32_t(open) < command.index ? mFirst + open : nullptr;
            ZYR_FATAL_CHECK(batch && batch->type == RenderCommand::tDrawSprite && isBatchable(uint32_t(open)));
            if (tryJoin(*batch, command, cells, oldestOpen))
            {
                batch->drawSprite.vertsCapacity += 6;
                command.type = RenderCommand::tBatchedSprite;
                command.batchedSprite.target = batch->index;  // the corners stay
                return;
            }
        }
    }
    openBatch(command, cells, oldestOpen);
    if (texture)
        mOpened.push_back(command.index);
}
