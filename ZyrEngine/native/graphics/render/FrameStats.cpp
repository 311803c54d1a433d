#include "graphics/render/FrameStats.h"

#include "core/Assert.h"
#include "core/Time.h"

#include <algorithm>

namespace
{
constexpr double kWindowMs = 500;
}

void FrameStats::add(int32_t stat, double value)
{
    if (stat < 0 || stat >= numStats)
    {
        ZYR_REPORT("Invalid stat type!");
        return;
    }
    values[stat] += value;
    sums[stat] += value;
}

void FrameStats::beginFrame()
{
    uint64_t now = 0;
    const double ms = zyr_time::getElapsedMs(frameStartTick, &now);
    frameStartTick = now;
    if (framesInWindow == 0)
        windowStartTick = now;
    for (int32_t i = stRenderTime; i < numStats; ++i)
        values[i] = 0;
    values[stFps] = ms > 0 ? 1000 / ms : 0;
    sums[stFps] += values[stFps];
    values[stFrameInterval] = ms;
    sums[stFrameInterval] += ms;
}

void FrameStats::endFrame()
{
    ++framesInWindow;
    uint64_t now = 0;
    const double renderMs = zyr_time::getElapsedMs(frameStartTick, &now);
    values[stRenderTime] += renderMs;
    sums[stRenderTime] += renderMs;
    if (zyr_time::ticksToMs(windowStartTick, now) > kWindowMs)
    {
        for (int32_t i = 0; i < numStats; ++i)
        {
            averages[i] = sums[i] / framesInWindow;
            sums[i] = 0;
        }
        windowStartTick = now;
        framesInWindow = 0;
    }
    for (int32_t i = 0; i < numStats; ++i)
        maxima[i] = std::max(maxima[i], values[i]);
}
