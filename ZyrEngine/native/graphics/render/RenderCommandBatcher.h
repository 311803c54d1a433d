#pragma once

#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class RenderCommandBuffer;
struct RenderCommand;

// Merges sprite draw commands of one run into earlier draw calls of the same
// texture and state. A screen grid of 15-unit cells remembers which command
// was drawn last over each cell, so a sprite joins an earlier batch only when
// nothing drawn in between overlaps it; textures carry the per-frame use
// count and the open batch. Created disabled.
class RenderCommandBatcher
{
public:
    static constexpr int32_t kCellSize = 15;

    RenderCommandBatcher() = default;
    ~RenderCommandBatcher();
    RenderCommandBatcher(const RenderCommandBatcher&) = delete;
    RenderCommandBatcher& operator=(const RenderCommandBatcher&) = delete;

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }

    // Merges the commands of a buffer still in creation mode. origin is the
    // view origin, screenSize the logical screen size.
    void batchSprites(RenderCommandBuffer* buffer, const Vec2& origin, const Vec2& screenSize);

private:
    struct Cells
    {
        int32_t x0, x1, y0, y1;
    };

    bool prepareGrid(const Vec2& screenSize);
    Cells cellsOf(const RenderCommand& command, const Vec2& origin, const Vec2& screenSize) const;
    bool tryJoin(RenderCommand& batch, RenderCommand& command, const Cells& cells);
    void openBatch(RenderCommand& command, const Cells& cells);
    // A command's batchable flag, kept beside the command in mBatchable.
    void setBatchable(RenderCommand& command, bool batchable);
    bool isBatchable(const RenderCommand* command) const;
    // No later sprite joins the command's draw call.
    void closeBatch(RenderCommand& command);

    bool mEnabled = false;
    // The last command drawn over each cell, as its index + 1 (0: none):
    // half a pointer's size, and the index is what the flags and the draw
    // order are read by.
    uint32_t* mGrid = nullptr;
    int32_t mGridWidth = 0;
    int32_t mGridHeight = 0;
    int32_t mCapacityWidth = 0;
    int32_t mCapacityHeight = 0;
    // During a run: its first command, and each command's batchable flag at
    // its index + 1, the value the grid holds for it, so that the grid's walk
    // reads one byte instead of a command far back in the buffer. Entry 0
    // stands for an empty cell and stays 0.
    RenderCommand* mFirst = nullptr;
    std::vector<uint8_t> mBatchable;
    // The commands that opened a batch of a texture, by index.
    std::vector<uint32_t> mOpened;
};
