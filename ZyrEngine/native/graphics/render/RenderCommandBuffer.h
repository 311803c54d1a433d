#pragma once

#include "graphics/render/Internal/LargeBlocks.h"
#include "graphics/render/RenderCommand.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The ordered commands of one sprite run and the vertex store they are
// turned into. Idle -> creation (commands appended) -> execution (vertices
// filled) -> idle; the list and the store keep their capacity.
class RenderCommandBuffer
{
public:
    enum Mode : int32_t
    {
        modeIdle = 0,
        modeCommandCreation = 1,
        modeCommandExecution = 2,
        numModes = 3
    };

    RenderCommandBuffer();
    ~RenderCommandBuffer();
    RenderCommandBuffer(const RenderCommandBuffer&) = delete;
    RenderCommandBuffer& operator=(const RenderCommandBuffer&) = delete;

    void setMode(int32_t mode);
    int32_t getMode() const { return mMode; }

    // Commands come zeroed but for their type and index.
    RenderCommand& obtainSprite() { return obtainTyped(RenderCommand::tDrawSprite); }
    // A sprite command whose drawSprite fields are all left unset, for a
    // caller that writes every one of them. Called once per drawn sprite:
    // the usual case (creating, room left) stays inline.
    RenderCommand& obtainUnsetSprite()
    {
        if (mMode != modeCommandCreation || mCommands.size() == mCommands.capacity())
            return obtainUnsetSpriteSlow();
        RenderCommand& command = mCommands.emplace_back();
        command.index = uint32_t(mCommands.size() - 1);
        command.type = RenderCommand::tDrawSprite;
        return command;
    }
    // Starts fetching, for writing, the slot of the command appended `ahead`
    // appends from now, when the list has room for it.
    void prefetchForAppend(size_t ahead)
    {
        const size_t at = mCommands.size() + ahead;
        if (at >= mCommands.capacity())
            return;
        const char* slot = reinterpret_cast<const char*>(mCommands.data() + at);
        __builtin_prefetch(slot, 1);
        __builtin_prefetch(slot + 64, 1);
    }
    RenderCommand& obtainMeshSprite() { return obtainTyped(RenderCommand::tDrawMeshSprite); }
    RenderCommand& obtainEntities() { return obtainTyped(RenderCommand::tDrawEntities); }
    RenderCommand& obtainClip() { return obtainTyped(RenderCommand::tClip); }

    RenderCommand* begin();
    RenderCommand* end();
    // begin() without the mode check, for a caller that made sure of it.
    RenderCommand* data() { return mCommands.data(); }
    uint32_t size() const { return uint32_t(mCommands.size()); }
    RenderCommand* getCommand(uint32_t index);
    const SpriteVertex* getVertexBuffer(uint32_t* bytes);
    // A draw call's vertices in the array, once the run is executed.
    const SpriteVertex* getDrawVertices(const RenderCommand::DrawSprite& ds) const
    {
        return mVertices + ds.firstVertex;
    }
    // Grows by one each time the buffer enters creation mode: tells a run
    // from the next one in the same buffer.
    uint32_t getRun() const { return mRun; }
    uint32_t getCount(int32_t kind) const;
    uint32_t getVertexCapacity() const { return mSpriteVerticesCapacity; }

private:
    RenderCommand& obtainUnsetSpriteSlow();
    RenderCommand& _obtainCommand();
    RenderCommand& obtainTyped(uint32_t type);
    void _fillVertexBuffer();
    void releaseVertexBlock();
    void zeroCounters();

    int32_t mMode = numModes;
    uint32_t mRun = 0;
    // Commands appended without zeroing: most are sprites that are written
    // whole. A list of many lies on large pages.
    template <class T>
    struct UnsetAllocator : std::allocator<T>
    {
        template <class U>
        struct rebind
        {
            using other = UnsetAllocator<U>;
        };
        T* allocate(size_t n)
        {
            if (n * sizeof(T) < kLargeList)
                return std::allocator<T>::allocate(n);
            return static_cast<T*>(allocateLargeList(n * sizeof(T)));
        }
        void deallocate(T* p, size_t n)
        {
            if (n * sizeof(T) < kLargeList)
                std::allocator<T>::deallocate(p, n);
            else
                releaseLargeList(p, n * sizeof(T));
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    static constexpr size_t kLargeList = render_memory::kLargeBlockMin;
    static void* allocateLargeList(size_t bytes);
    static void releaseLargeList(void* block, size_t bytes);

    RenderCommand& appendCommand();
    // The vertex array's walk: a draw call's own quad at the array's end, a
    // merged quad after its draw call's.
    void placeDrawCall(RenderCommand& command);
    void placeBatchedQuad(RenderCommand& command);
    void putQuad(SpriteVertex* out, const SpriteCorners& corners);

    std::vector<RenderCommand, UnsetAllocator<RenderCommand>> mCommands;
    // The vertex array starts on a cache line: a quad's six vertices then
    // fill three whole lines, which the fill streams to memory without
    // reading them first. mVertexBlock is the allocation it lies in.
    SpriteVertex* mVertices = nullptr;
    void* mVertexBlock = nullptr;
    size_t mVertexBlockBytes = 0;  // of a block on large pages; 0 for one of zyr_calloc
    bool mStreamVertices = false;  // this run's
    uint32_t mSpriteVerticesCount = 0;
    uint32_t mSpriteVerticesCapacity = 0;
    uint32_t mCounters[RenderCommand::numTypes] = {};
};
