#pragma once

#include <cstdint>

// Per-frame counters with averages over windows of a little more than 500 ms
// and running maxima (never reset). Touched only inside the renderer's locked
// frame; the developer overlays read the record directly.
struct FrameStats
{
    enum Stat : int32_t
    {
        stFps = 0,            // 1000 / ms since the previous frame start (0 when no time passed)
        stRenderTime = 1,     // ms from frame begin to frame end
        stFrameInterval = 2,  // ms since the previous frame start
        stDrawCommands = 3,   // sprite draw commands executed, after batching
        stSprites = 4,        // sprites that produced a command
        stMergedSprites = 5,  // sprites merged into another sprite's draw call
        numStats = 6
    };

    double values[numStats] = {};
    double averages[numStats] = {};
    double maxima[numStats] = {};
    double sums[numStats] = {};
    uint32_t framesInWindow = 0;
    uint64_t frameStartTick = 0;
    uint64_t windowStartTick = 0;

    // Adds to the current value and the window sum; an unknown stat is refused.
    void add(int32_t stat, double value);
    void beginFrame();
    void endFrame();
};
