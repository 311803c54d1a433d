#pragma once

#include "graphics/render/RenderCommand.h"
#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class RenderCommandBuffer;

// Merges sprite draw commands of one run into earlier draw calls of the same
// texture and state. A screen grid of 15-unit cells remembers which command
// was drawn last over each cell, so a sprite joins an earlier batch only when
// nothing drawn in between overlaps it; textures carry the per-frame use
// count and the open batch. Created disabled.
//
// A run is batched as its commands are made, each one while it is still in
// the cache (beginRun, then take after appending), or whole when it ends
// (batchSprites on a run that was not begun). Either way the outcome is the
// same: the commands are taken in order, one at a time.
class RenderCommandBatcher
{
public:
    static constexpr int32_t kCellSize = 15;
    // The cells a line of the grid's fast walk reads at once.
    static constexpr int32_t kWindow = 4;

    RenderCommandBatcher() = default;
    ~RenderCommandBatcher();
    RenderCommandBatcher(const RenderCommandBatcher&) = delete;
    RenderCommandBatcher& operator=(const RenderCommandBatcher&) = delete;

    // Takes effect at the next run.
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }

    // Starts batching the run of a buffer in creation mode as its commands
    // come; nothing when disabled, or when this run is begun already. origin
    // is the view origin, screenSize the logical screen size.
    void beginRun(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize);
    // Batches the commands appended to the begun run since the last call,
    // the last of them a sprite whose box (minimum x and y, maximum x and y)
    // the caller has at hand.
    void takeSprite(const render_lanes::Float4& box)
    {
        if (mState == runBegun)
            takeAppended(&box);
    }
    // Ends the run of a buffer still in creation mode: batches the commands
    // not taken yet (all of them when the run was not begun) and closes the
    // batches of the textures used once. Once a run.
    void batchSprites(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize);

private:
    enum RunState : uint8_t
    {
        runNone,
        runBegun,
        runFinished
    };

    struct Cells
    {
        int32_t x0, x1, y0, y1;
    };

    bool start(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize);
    bool prepareGrid(const Vec2& screenSize);
    // lastBox: the box of the last command, a sprite; null to work it out.
    void takeAppended(const render_lanes::Float4* lastBox);
    void takeCommand(RenderCommand& command, const render_lanes::Float4& box);
    void takeBarrier(RenderCommand& command);
    Cells cellsOf(const render_lanes::Float4& box) const;
    // The grid value of the oldest batch that may be open; a cell below it
    // holds no open batch.
    uint32_t oldestOpenCell();
    // The cells of a sprite at most kWindow cells wide and high, a line's
    // four at a time: when none holds an open batch or a command newer than
    // the oldest one (batchCell, the batch the sprite joins, aside), they all
    // take `value` and the answer is true. Else nothing changes.
    bool claimQuietWindow(const Cells& cells, uint32_t oldestOpen, uint32_t batchCell, uint32_t value);
    bool tryJoin(RenderCommand& batch, RenderCommand& command, const Cells& cells, uint32_t oldestOpen);
    void openBatch(RenderCommand& command, const Cells& cells, uint32_t oldestOpen);
    // A command's batchable flag, kept beside the command in mBatchable.
    void setBatchable(RenderCommand& command, bool batchable);
    bool isBatchable(uint32_t index) const { return mBatchable[size_t(index) + 1] != 0; }
    // No later sprite joins the command's draw call.
    void closeBatch(RenderCommand& command);
    bool sameShaderInfo(const SpriteShaderInfo* a, const SpriteShaderInfo* b);

    bool mEnabled = false;
    // The last command drawn over each cell, as its index + 1 (0: none):
    // half a pointer's size, and the index is what the flags and the draw
    // order are read by.
    uint32_t* mGrid = nullptr;
    int32_t mGridWidth = 0;
    int32_t mGridHeight = 0;
    int32_t mCapacityWidth = 0;
    int32_t mCapacityHeight = 0;

    // The run: its buffer and number there, the commands taken so far, and
    // what a command's cells are worked out from (origin, screen size and
    // last cell, each twice, for the lanes of a box's minimum and maximum).
    RunState mState = runNone;
    RenderCommandBuffer* mBuffer = nullptr;
    uint32_t mRun = 0;
    uint32_t mTaken = 0;
    render_lanes::Float4 mOrigin = {};
    render_lanes::Float4 mScreen = {};
    render_lanes::Float4 mLast = {};
    // While commands are taken: the run's first command (the list may move
    // between takes, as the buffer grows).
    RenderCommand* mFirst = nullptr;
    // Each command's batchable flag at its index + 1, the value the grid
    // holds for it, so that the grid's walk reads one byte instead of a
    // command far back in the buffer. Entry 0 stands for an empty cell and
    // stays 0.
    std::vector<uint8_t> mBatchable;
    // The commands that opened a batch of a texture, by index, and where the
    // ones since the last barrier start.
    std::vector<uint32_t> mOpened;
    size_t mOpenedSinceBarrier = 0;
    // The first of mOpened that may still be open. Batches close soon after
    // they open, so a cell mostly holds a command older than any open batch:
    // the walk reads no flag for it.
    size_t mOldestOpen = 0;
    // The last two shader infos compared and the answer: a run mostly asks
    // the same question again.
    const SpriteShaderInfo* mComparedA = nullptr;
    const SpriteShaderInfo* mComparedB = nullptr;
    bool mComparedSame = false;
};
