#include "QorAppDelegate.h"

#include "QorViewController.h"

#include <utility>

namespace qor
{
QorAppDelegate::QorAppDelegate(zyr_ios::LaunchOptions options, std::unique_ptr<FrameSaver> saver)
    : ZyrAppDelegate(std::move(options)), mSaver(std::move(saver))
{
}

bool QorAppDelegate::didFinishLaunching(uikit::Application& application)
{
    if (!ZyrAppDelegate::didFinishLaunching(application))
        return false;
    if (mSaver)
        application.setFrameTarget([this](const uikit::Frame& frame) { drawFrame(frame); });
    return true;
}

std::unique_ptr<zyr_ios::ZyrViewController> QorAppDelegate::createViewController()
{
    return std::make_unique<QorViewController>();
}

void QorAppDelegate::drawFrame(const uikit::Frame&)
{
    zyr_ios::ZyrMTKView* engineView = view();
    if (!engineView)
        return;
    engineView->drawFrame();
    ::ZyrMTKView* metal = engineView->metalView();
    if (const mtl::TextureRef screen = metal ? metal->mtkView().screen() : nullptr)
        mSaver->save(*screen);
}
}  // namespace qor
