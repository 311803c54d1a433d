#include "graphics/render/RenderCommandBatcher.h"

#include "core/Assert.h"
#include "core/Memory.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"

#include <algorithm>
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

// The cell of a screen coordinate, clamped before the conversion so that a
// huge sprite cannot overflow the integer.
int32_t cellOf(float offset, float screen, int32_t cells)
{
    const float last = float(cells - 1);
    const float at = offset / screen * last;
    return int32_t(std::clamp(at, 0.0f, last));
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
    mBatchable[command.index] = batchable ? 1 : 0;
}

bool RenderCommandBatcher::isBatchable(const RenderCommand* command) const
{
    return mBatchable[size_t(command - mFirst)] != 0;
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
        std::memset(mGrid, 0, size_t(mCapacityWidth) * size_t(mCapacityHeight) * sizeof(RenderCommand*));
        return true;
    }
    zyr_free(mGrid);
    mGrid = static_cast<RenderCommand**>(
        zyr_calloc(uint32_t(size_t(mGridWidth) * size_t(mGridHeight) * sizeof(RenderCommand*))));
    mCapacityWidth = mGrid ? mGridWidth : 0;
    mCapacityHeight = mGrid ? mGridHeight : 0;
    return mGrid != nullptr;
}

RenderCommandBatcher::Cells RenderCommandBatcher::cellsOf(const RenderCommand& command, const Vec2& origin,
                                                          const Vec2& screenSize) const
{
    const float* rect = command.drawSprite.rect;
    Cells cells;
    cells.x0 = cellOf(rect[0] - origin.x, screenSize.x, mGridWidth);
    cells.x1 = cellOf(rect[0] + rect[2] - 1 - origin.x, screenSize.x, mGridWidth);
    cells.y0 = cellOf(rect[1] - origin.y, screenSize.y, mGridHeight);
    cells.y1 = cellOf(rect[1] + rect[3] - 1 - origin.y, screenSize.y, mGridHeight);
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
    for (int32_t row = cells.y0; row <= cells.y1; ++row)
    {
        for (int32_t column = cells.x0; column <= cells.x1; ++column)
        {
            RenderCommand*& held = cell(column, row);
            if (held && held != &batch)
            {
                // Drawn between the batch and this sprite, over it: the
                // sprite cannot move back to the batch.
                if (uint32_t(held - mFirst) > batch.index)
                {
                    setBatchable(batch, false);
                    return false;
                }
                // Closing a batch already closed would reset its texture's
                // open batch, which may be another command by now.
                if (isBatchable(held))
                    closeBatch(*held);
            }
            held = &batch;
        }
    }
    return batchDS.batchable;
}

void RenderCommandBatcher::openBatch(RenderCommand& command, const Cells& cells)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    if (ds.texture)
        Texture::setBatchIndex(ds.texture, ds.batchable ? int32_t(command.index) : -1);
    for (int32_t row = cells.y0; row <= cells.y1; ++row)
    {
        for (int32_t column = cells.x0; column <= cells.x1; ++column)
        {
            RenderCommand*& held = cell(column, row);
            if (held && isBatchable(held))
                closeBatch(*held);
            held = &command;
        }
    }
}

void RenderCommandBatcher::batchSprites(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize)
{
    if (!mEnabled || !buffer || buffer->getMode() != RenderCommandBuffer::modeCommandCreation)
        return;
    if (!prepareGrid(screenSize))
        return;

    RenderCommand* const first = buffer->begin();
    RenderCommand* const last = buffer->end();
    mFirst = first;
    mBatchable.assign(size_t(last - first), 0);
    Texture::resetBatchInfo();
    for (RenderCommand* command = first; command != last; ++command)
    {
        if (command->type != RenderCommand::tDrawSprite)
            continue;
        mBatchable[size_t(command - first)] = command->drawSprite.batchable ? 1 : 0;
        if (!isBarrier(*command) && command->drawSprite.texture)
            Texture::addBatchUse(command->drawSprite.texture);
    }

    RenderCommand* segment = first;
    for (RenderCommand* command = first; command != last; ++command)
    {
        if (command->type == RenderCommand::tNone || command->type == RenderCommand::tBatchedSprite)
            continue;
        if (isBarrier(*command))
        {
            for (RenderCommand* open = segment; open != command; ++open)
                if (open->type == RenderCommand::tDrawSprite && isBatchable(open))
                    closeBatch(*open);
            segment = command;
            continue;
        }

        RenderCommand::DrawSprite& ds = command->drawSprite;
        setBatchable(*command, ds.texture && Texture::getBatchUseCount(ds.texture) > 1);
        const Cells cells = cellsOf(*command, origin, screenSize);
        const int32_t open = ds.texture ? Texture::getBatchIndex(ds.texture) : -1;
        if (open >= 0)
        {
            RenderCommand* currentBatch = buffer->getCommand(uint32_t(open));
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
    }
}
