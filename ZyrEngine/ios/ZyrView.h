#pragma once

#include "metal/ZyrMTKView.h"
#include "uikit/Application.h"

#include <cstdint>
#include <memory>

namespace zyr_ios
{
// The engine view: the display link's target, with the Metal view it draws
// through. Each frame it starts the Metal frame (which hands the drawable's
// size to the renderer), advances the engine by the time since its previous
// frame, draws, and sees the frame presented and committed; now and then it
// logs how far the run has come.
class ZyrView
{
public:
    // Seconds of run-loop time between two progress lines; 0 logs none.
    explicit ZyrView(double logEverySeconds = 1.0) : mLogEverySeconds(logEverySeconds) {}

    // Makes the Metal view with a drawable of width x height pixels; the
    // renderer it serves is resized at every frame start.
    bool createMetalView(uint32_t width, uint32_t height);
    void releaseMetalView();
    ZyrMTKView* metalView() const { return mMetalView.get(); }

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
    std::shared_ptr<ZyrMTKView> mMetalView;
    mtl::CommandQueueRef mIdleQueue;  // commits the frames nothing drew
};
}  // namespace zyr_ios
