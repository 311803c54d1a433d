#include "graphics/render/RenderCommandBuffer.h"

#include "core/Assert.h"
#include "core/Memory.h"

#include <cstddef>
#include <cstring>

namespace
{
constexpr uint32_t kReservedCommands = 1024;
constexpr uint32_t kVertexSlack = 100;
// The vertex walk reads every byte of each command; the hardware's own
// prefetch falls behind on a buffer of many sprites.
constexpr ptrdiff_t kPrefetchCommands = 4;

void prefetchWhole(const RenderCommand* command, const RenderCommand* last)
{
    if (last - command <= kPrefetchCommands)
        return;
    const char* ahead = reinterpret_cast<const char*>(command + kPrefetchCommands);
    for (size_t at = 0; at < sizeof(RenderCommand); at += 64)
        __builtin_prefetch(ahead + at);
}
}  // namespace

RenderCommandBuffer::RenderCommandBuffer()
{
    mCommands.reserve(kReservedCommands);
}

RenderCommandBuffer::~RenderCommandBuffer()
{
    zyr_free(mVertices);
}

void RenderCommandBuffer::zeroCounters()
{
    for (uint32_t& counter : mCounters)
        counter = 0;
}

void RenderCommandBuffer::setMode(int32_t mode)
{
    if (!ZYR_CHECK(mode < numModes))
        return;
    if (mode == mMode)
        return;
    mMode = mode;
    switch (mode)
    {
    case modeIdle:
        mCommands.clear();
        zeroCounters();
        break;
    case modeCommandCreation:
        mCommands.clear();
        ++mRun;
        break;
    default:
        zeroCounters();
        _fillVertexBuffer();
        break;
    }
}

RenderCommand& RenderCommandBuffer::appendCommand()
{
    ZYR_FATAL_CHECK(mMode == modeCommandCreation);
    RenderCommand& command = mCommands.emplace_back();
    command.index = uint32_t(mCommands.size() - 1);
    return command;
}

RenderCommand& RenderCommandBuffer::_obtainCommand()
{
    RenderCommand& command = appendCommand();
    const uint32_t index = command.index;
    std::memset(static_cast<void*>(&command), 0, sizeof command);
    command.index = index;
    return command;
}

RenderCommand& RenderCommandBuffer::obtainUnsetSpriteSlow()
{
    RenderCommand& command = appendCommand();
    command.type = RenderCommand::tDrawSprite;
    return command;
}

RenderCommand& RenderCommandBuffer::obtainTyped(uint32_t type)
{
    RenderCommand& command = _obtainCommand();
    command.type = type;
    return command;
}

RenderCommand* RenderCommandBuffer::begin()
{
    ZYR_FATAL_CHECK(mMode == modeCommandExecution || mMode == modeCommandCreation);
    return mCommands.data();
}

RenderCommand* RenderCommandBuffer::end()
{
    ZYR_FATAL_CHECK(mMode == modeCommandExecution || mMode == modeCommandCreation);
    return mCommands.data() + mCommands.size();
}

RenderCommand* RenderCommandBuffer::getCommand(uint32_t index)
{
    if (index >= mCommands.size())
    {
        ZYR_REPORT("Invalid command index!");
        return nullptr;
    }
    return &mCommands[index];
}

const SpriteVertex* RenderCommandBuffer::getVertexBuffer(uint32_t* bytes)
{
    ZYR_FATAL_CHECK(mMode == modeCommandExecution);
    if (bytes)
        *bytes = mSpriteVerticesCount * uint32_t(sizeof(SpriteVertex));
    return mVertices;
}

uint32_t RenderCommandBuffer::getCount(int32_t kind) const
{
    return kind >= 0 && kind < int32_t(RenderCommand::numTypes) ? mCounters[kind] : 0;
}

// One walk over the commands in the usual case: the counters, each draw
// call's place in the vertex array and its quads. Only when the array turns
// out too small does the walk stop writing, sum what the rest needs, move
// the vertices written so far into an array of the whole need (plus slack)
// and go on from where it stopped.
void RenderCommandBuffer::_fillVertexBuffer()
{
    ZYR_FATAL_CHECK(mMode == modeCommandExecution);
    RenderCommand* const first = mCommands.data();
    RenderCommand* const last = first + mCommands.size();
    mSpriteVerticesCount = 0;
    RenderCommand* command = first;
    for (; command != last; ++command)
    {
        prefetchWhole(command, last);
        ++mCounters[command->type];
        if (command->type == RenderCommand::tDrawSprite)
        {
            if (command->drawSprite.vertsCapacity > mSpriteVerticesCapacity - mSpriteVerticesCount)
                break;
            placeDrawCall(*command);
        }
        else if (command->type == RenderCommand::tBatchedSprite)
        {
            placeBatchedQuad(*command);
        }
    }
    if (command == last)
        return;

    // The draw call at `command` does not fit (its type is counted already).
    uint64_t needed = uint64_t(mSpriteVerticesCount) + command->drawSprite.vertsCapacity;
    for (const RenderCommand* rest = command + 1; rest != last; ++rest)
    {
        ++mCounters[rest->type];
        if (rest->type == RenderCommand::tDrawSprite)
            needed += rest->drawSprite.vertsCapacity;
    }
    ZYR_FATAL_CHECK(needed + kVertexSlack <= UINT32_MAX / sizeof(SpriteVertex));
    const uint32_t capacity = uint32_t(needed) + kVertexSlack;
    auto* vertices = static_cast<SpriteVertex*>(zyr_calloc(capacity * uint32_t(sizeof(SpriteVertex))));
    ZYR_FATAL_CHECK(vertices != nullptr);
    if (mSpriteVerticesCount > 0)
        std::memcpy(vertices, mVertices, size_t(mSpriteVerticesCount) * sizeof(SpriteVertex));
    zyr_free(mVertices);
    mVertices = vertices;
    mSpriteVerticesCapacity = capacity;
    for (; command != last; ++command)
    {
        if (command->type == RenderCommand::tDrawSprite)
            placeDrawCall(*command);
        else if (command->type == RenderCommand::tBatchedSprite)
            placeBatchedQuad(*command);
    }
}

void RenderCommandBuffer::placeDrawCall(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    ds.firstVertex = mSpriteVerticesCount;
    mSpriteVerticesCount += ds.vertsCapacity;
    ZYR_FATAL_CHECK(mSpriteVerticesCount <= mSpriteVerticesCapacity && ds.vertsCount == 0);
    if (ds.vertsCapacity < 6)
        ZYR_FATAL_CHECK(ds.vertsCount + 6 <= ds.vertsCapacity);
    writeQuadVertices(mVertices + ds.firstVertex, ds.corners);
    ds.vertsCount = 6;
}

void RenderCommandBuffer::placeBatchedQuad(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = mCommands[command.batchedSprite.target].drawSprite;
    ZYR_FATAL_CHECK(ds.vertsCount > 0 && ds.vertsCount + 6 <= ds.vertsCapacity);
    writeQuadVertices(mVertices + ds.firstVertex + ds.vertsCount, command.batchedSprite.corners);
    ds.vertsCount += 6;
    command.type = RenderCommand::tNone;
}
