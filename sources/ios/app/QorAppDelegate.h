#pragma once

#include "FrameSaver.h"
#include "ios/app/ZyrAppDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qor
{
// The game's application delegate: the engine's, with the game's view
// controller and, when asked, every presented frame saved.
class QorAppDelegate : public zyr_ios::ZyrAppDelegate
{
public:
    // A null saver saves nothing.
    QorAppDelegate(zyr_ios::LaunchOptions options, std::unique_ptr<FrameSaver> saver);

    // Which frames (counted from 1) the saver takes, each under its own
    // number; unset, every frame in turn.
    using CaptureFilter = std::function<bool(uint64_t frame)>;
    void setCaptureFilter(CaptureFilter filter) { mCaptureFilter = std::move(filter); }
    // Runs when the run loop ends, before the game and the engine stop.
    void setBeforeStop(std::function<void()> beforeStop) { mBeforeStop = std::move(beforeStop); }

    bool didFinishLaunching(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;
    std::unique_ptr<zyr_ios::ZyrViewController> createViewController() override;

private:
    void drawFrame(const uikit::Frame& frame);

    std::unique_ptr<FrameSaver> mSaver;
    CaptureFilter mCaptureFilter;
    std::function<void()> mBeforeStop;
};
}  // namespace qor
