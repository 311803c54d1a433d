#include "graphics/render/RenderCommandBuffer.h"

#include "core/Assert.h"
#include "core/Memory.h"

#include <cstring>

namespace
{
constexpr uint32_t kReservedCommands = 1024;
constexpr uint32_t kVertexSlack = 100;
// The two triangles of a quad: V0 V1 V2, V2 V1 V3.
constexpr int kQuadOrder[6] = {0, 1, 2, 2, 1, 3};

void writeQuad(SpriteVertex* out, const SpriteVertex* v)
{
    for (int i = 0; i < 6; ++i)
        out[i] = v[kQuadOrder[i]];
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

void RenderCommandBuffer::_fillVertexBuffer()
{
    ZYR_FATAL_CHECK(mMode == modeCommandExecution);
    uint32_t needed = 0;
    for (const RenderCommand& command : mCommands)
    {
        ++mCounters[command.type];
        if (command.type == RenderCommand::tDrawSprite)
            needed += command.drawSprite.vertsCapacity;
    }
    if (mSpriteVerticesCapacity < needed)
    {
        zyr_free(mVertices);
        mSpriteVerticesCapacity = needed + kVertexSlack;
        mVertices = static_cast<SpriteVertex*>(zyr_calloc(mSpriteVerticesCapacity * uint32_t(sizeof(SpriteVertex))));
    }
    mSpriteVerticesCount = 0;
    for (RenderCommand& command : mCommands)
    {
        if (command.type == RenderCommand::tDrawSprite)
        {
            RenderCommand::DrawSprite& ds = command.drawSprite;
            ds.firstVertex = mSpriteVerticesCount;
            ds.verts = mVertices + mSpriteVerticesCount;
            mSpriteVerticesCount += ds.vertsCapacity;
            ZYR_FATAL_CHECK(mSpriteVerticesCount <= mSpriteVerticesCapacity && ds.vertsCount == 0);
            if (ds.vertsCapacity < 6)
                ZYR_FATAL_CHECK(ds.vertsCount + 6 <= ds.vertsCapacity);
            writeQuad(ds.verts, ds.v);
            ds.vertsCount = 6;
        }
        else if (command.type == RenderCommand::tBatchedSprite)
        {
            RenderCommand::DrawSprite& ds = mCommands[command.batchedSprite.target].drawSprite;
            ZYR_FATAL_CHECK(ds.vertsCount > 0 && ds.vertsCount + 6 <= ds.vertsCapacity);
            writeQuad(mVertices + ds.firstVertex + ds.vertsCount, command.batchedSprite.v);
            ds.vertsCount += 6;
            command.type = RenderCommand::tNone;
        }
    }
}
