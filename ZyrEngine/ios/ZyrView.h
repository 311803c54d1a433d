#pragma once

#include "uikit/Application.h"

#include <cstdint>

namespace zyr_ios
{
// The engine view: the display link's target. Each frame it advances the
// engine by the time since its previous frame and draws, and now and then
// logs how far the run has come.
class ZyrView
{
public:
    // Seconds of run-loop time between two progress lines; 0 logs none.
    explicit ZyrView(double logEverySeconds = 1.0) : mLogEverySeconds(logEverySeconds) {}

    // Makes the view the application's frame target.
    void attach(uikit::Application& application);
    void detach(uikit::Application& application);

    // One frame: the engine's update with the elapsed seconds, its draw, the present.
    void drawFrame(const uikit::Frame& frame);

    uint64_t framesDrawn() const { return mFrames; }

private:
    double mLogEverySeconds;
    double mFirstTimestamp = 0;
    double mLastTimestamp = 0;
    double mNextLog = 0;
    uint64_t mFrames = 0;
};
}  // namespace zyr_ios
