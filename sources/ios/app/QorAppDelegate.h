#pragma once

#include "FrameSaver.h"
#include "SampleScene.h"
#include "ios/ZyrAppDelegate.h"

#include <memory>

namespace qor
{
// The game's application delegate: the engine's, with the sample scene shown
// once the engine runs and, when asked, every presented frame saved.
class QorAppDelegate : public zyr_ios::ZyrAppDelegate
{
public:
    // A null saver saves nothing.
    QorAppDelegate(zyr_ios::LaunchOptions options, std::unique_ptr<FrameSaver> saver);

    bool didFinishLaunching(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;

private:
    void drawFrame(const uikit::Frame& frame);

    std::unique_ptr<FrameSaver> mSaver;
    SampleScene mScene;
};
}  // namespace qor
