#include "graphics/render/RenderCommandBuffer.h"

#include "core/Assert.h"
#include "core/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint32_t kReservedCommands = 1024;
constexpr uintptr_t kLine = 64;
// Runs of more vertex bytes than a core's cache holds stream their vertices
// to memory; smaller ones keep them in the cache for the upload that reads
// them next.
constexpr size_t kStreamedBytes = 1 << 20;
constexpr uint32_t kVertexSlack = 100;
// The vertex walk reads every byte of each command; the hardware's own
// prefetch falls behind on a buffer of many sprites.
constexpr ptrdiff_t kPrefetchCommands = 4;

// writeQuadVertices with stores that go to memory without reading the
// lines first: the array is far bigger than the caches, and each quad
// writes its lines whole (where the array and the quad start on a line).
// Unaligned quads, which no sprite run makes, take plain stores.
void streamQuadVertices(SpriteVertex* out, const SpriteCorners& corners)
{
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0)
    {
        const __m128 xy01 = _mm_loadu_ps(corners.xy);
        const __m128 xy23 = _mm_loadu_ps(corners.xy + 4);
        const __m128 uv = _mm_loadu_ps(corners.uv);
        const __m128 colour = _mm_loadu_ps(corners.colour);
        const __m128 v0 = _mm_movelh_ps(xy01, uv);
        const __m128 v1 = _mm_shuffle_ps(xy01, uv, _MM_SHUFFLE(1, 2, 3, 2));
        const __m128 v2 = _mm_shuffle_ps(xy23, uv, _MM_SHUFFLE(3, 0, 1, 0));
        const __m128 v3 = _mm_shuffle_ps(xy23, uv, _MM_SHUFFLE(3, 2, 3, 2));
        float* const at = &out->x;
        _mm_stream_ps(at + 0, v0);
        _mm_stream_ps(at + 4, colour);
        _mm_stream_ps(at + 8, v1);
        _mm_stream_ps(at + 12, colour);
        _mm_stream_ps(at + 16, v2);
        _mm_stream_ps(at + 20, colour);
        _mm_stream_ps(at + 24, v2);
        _mm_stream_ps(at + 28, colour);
        _mm_stream_ps(at + 32, v1);
        _mm_stream_ps(at + 36, colour);
        _mm_stream_ps(at + 40, v3);
        _mm_stream_ps(at + 44, colour);
        return;
    }
#endif
    writeQuadVertices(out, corners);
}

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
    releaseVertexBlock();
}

void* RenderCommandBuffer::allocateLargeList(size_t bytes)
{
    void* block = render_memory::allocateLarge(bytes);
    ZYR_FATAL_CHECK(block != nullptr);
    return block;
}

void RenderCommandBuffer::releaseLargeList(void* block, size_t bytes)
{
    render_memory::releaseLarge(block, bytes);
}

void RenderCommandBuffer::releaseVertexBlock()
{
    if (mVertexBlockBytes > 0)
        render_memory::releaseLarge(mVertexBlock, mVertexBlockBytes);
    else
        zyr_free(mVertexBlock);
    mVertexBlock = nullptr;
    mVertexBlockBytes = 0;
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
#if defined(__SSE2__)
        // The streamed stores are seen by whoever reads the array next.
        _mm_sfence();
#endif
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
    // Nearly every command is a sprite quad.
    mStreamVertices = mCommands.size() * 6 * sizeof(SpriteVertex) > kStreamedBytes;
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
    const size_t bytes = size_t(capacity) * sizeof(SpriteVertex) + kLine;
    const bool large = bytes >= render_memory::kLargeBlockMin;
    void* block = large ? render_memory::allocateLarge(bytes) : zyr_calloc(uint32_t(bytes));
    ZYR_FATAL_CHECK(block != nullptr);
    auto* vertices = reinterpret_cast<SpriteVertex*>((reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~(kLine - 1));
    if (mSpriteVerticesCount > 0)
        std::memcpy(vertices, mVertices, size_t(mSpriteVerticesCount) * sizeof(SpriteVertex));
    releaseVertexBlock();
    mVertexBlock = block;
    mVertexBlockBytes = large ? bytes : 0;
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

void RenderCommandBuffer::putQuad(SpriteVertex* out, const SpriteCorners& corners)
{
    if (mStreamVertices)
        streamQuadVertices(out, corners);
    else
        writeQuadVertices(out, corners);
}

void RenderCommandBuffer::placeDrawCall(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    ds.firstVertex = mSpriteVerticesCount;
    mSpriteVerticesCount += ds.vertsCapacity;
    ZYR_FATAL_CHECK(mSpriteVerticesCount <= mSpriteVerticesCapacity && ds.vertsCount == 0);
    if (ds.vertsCapacity < 6)
        ZYR_FATAL_CHECK(ds.vertsCount + 6 <= ds.vertsCapacity);
    putQuad(mVertices + ds.firstVertex, ds.corners);
    ds.vertsCount = 6;
}

void RenderCommandBuffer::placeBatchedQuad(RenderCommand& command)
{
    RenderCommand::DrawSprite& ds = mCommands[command.batchedSprite.target].drawSprite;
    ZYR_FATAL_CHECK(ds.vertsCount > 0 && ds.vertsCount + 6 <= ds.vertsCapacity);
    putQuad(mVertices + ds.firstVertex + ds.vertsCount, command.batchedSprite.corners);
    ds.vertsCount += 6;
    command.type = RenderCommand::tNone;
}
