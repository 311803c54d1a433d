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

void QorAppDelegate::willTerminate(uikit::Application& application)
{
    if (mBeforeStop)
        mBeforeStop();
    ZyrAppDelegate::willTerminate(application);
}

std::unique_ptr<zyr_ios::ZyrViewController> QorAppDelegate::createViewController()
{
    return std::make_unique<QorViewController>();
}

void QorAppDelegate::drawFrame(const uikit::Frame& frame)
{
    zyr_ios::ZyrMTKView* engineView = view();
    if (!engineView)
        return;
    engineView->drawFrame();
    const uint64_t number = frame.index + 1;
    if (mCaptureFilter && (!mCaptureFilter(number) || number > UINT32_MAX))
        return;
    mtl::FrameState* metal = engineView->metalView();
    const mtl::TextureRef screen = metal ? metal->mtkView().screen() : nullptr;
    if (!screen)
        return;
    if (mCaptureFilter)
        mSaver->save(*screen, uint32_t(number));
    else
        mSaver->save(*screen);
}
}  // namespace qor
