#pragma once

#include "core/ClockSource.h"
#include "uikit/Application.h"

#include <cmath>

namespace zyr_ios
{
// Runs the run loop on the engine's virtual clock: waiting moves the clock,
// so the engine's time and the frames' timestamps stay one time line and a
// run takes no real time.
class VirtualRunLoopClock : public uikit::RunLoopClock
{
public:
    explicit VirtualRunLoopClock(zyr_time::VirtualClock& clock) : mClock(clock) {}

    double now() override { return double(mClock.getTicks()) * 1e-9; }  // ticks are nanoseconds
    // Moves in whole milliseconds: the virtual clock drops the fraction of a
    // millisecond from its calendar time on every advance, which would make
    // the engine's time since start fall behind the ticks frame after frame.
    void waitUntil(double seconds) override
    {
        const double aheadMs = std::ceil((seconds - now()) * 1000.0 - 1e-6);
        if (aheadMs > 0)
            mClock.advanceMs(aheadMs);
    }

private:
    zyr_time::VirtualClock& mClock;
};
}  // namespace zyr_ios
