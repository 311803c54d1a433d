#include "QorAppDelegate.h"

#include "QorViewController.h"
#include "core/Assert.h"

#include <utility>

namespace qor
{
QorAppDelegate::QorAppDelegate(zyr_ios::LaunchOptions options, std::unique_ptr<FrameSaver> saver)
    : ZyrAppDelegate(std::move(options)), mSaver(std::move(saver))
{
}

bool QorAppDelegate::didFinishLaunching(uikit::Application& application)
{
    // Without a consent chain the engine starts inside the launch.
    mApplication = &application;
    mEngineStarted = false;
    mStartTurn = 0;
    mFramesShown = 0;
    return ZyrAppDelegate::didFinishLaunching(application);
}

void QorAppDelegate::willTerminate(uikit::Application& application)
{
    if (mBeforeStop)
        mBeforeStop();
    ZyrAppDelegate::willTerminate(application);
    mPending.clear();
    mApplication = nullptr;
}

std::unique_ptr<zyr_ios::ZyrViewController> QorAppDelegate::createViewController()
{
    auto controller = std::make_unique<QorViewController>();
    controller->setOnEngineStarted([this] { onEngineStarted(); });
    return controller;
}

void QorAppDelegate::scheduleAtFrame(uint64_t frame, Action action)
{
    if (!ZYR_CHECK(frame >= 1))
        frame = 1;
    if (!mEngineStarted || !mApplication)
    {
        mPending.push_back({frame, std::move(action)});
        return;
    }
    const uint64_t turn = mStartTurn + frame - 1;
    if (turn <= mApplication->turns())
        action();
    else
        mApplication->scheduleAtTurn(turn, std::move(action));
}

void QorAppDelegate::onEngineStarted()
{
    if (mEngineStarted || !mApplication)
        return;
    mEngineStarted = true;
    mStartTurn = mApplication->turns();
    // The engine's view took the display link at its start; the frames are
    // counted, limited and saved here.
    mApplication->setFrameTarget([this](const uikit::Frame& frame) { drawFrame(frame); });
    std::vector<Pending> pending = std::move(mPending);
    mPending.clear();
    for (Pending& p : pending)
        scheduleAtFrame(p.frame, std::move(p.action));
}

void QorAppDelegate::drawFrame(const uikit::Frame&)
{
    zyr_ios::ZyrMTKView* engineView = view();
    if (!engineView)
        return;
    engineView->drawFrame();
    const uint64_t number = ++mFramesShown;
    if (mFrameLimit && number >= mFrameLimit && mApplication)
        mApplication->terminate();
    if (!mSaver || (mCaptureFilter && (!mCaptureFilter(number) || number > UINT32_MAX)))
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
