#pragma once

#include "FrameSaver.h"
#include "ios/app/ZyrAppDelegate.h"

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

    bool didFinishLaunching(uikit::Application& application) override;
    std::unique_ptr<zyr_ios::ZyrViewController> createViewController() override;

private:
    void drawFrame(const uikit::Frame& frame);

    std::unique_ptr<FrameSaver> mSaver;
};
}  // namespace qor
