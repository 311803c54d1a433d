/*
 * Drives the engine one step per display frame and keeps the Metal frame around it balanced. The
 * Metal view is created first, then attach hands drawFrame to the application, which calls it
 * until detach. The frame count doubles as the first-frame flag for the timestamps, the time step
 * and the progress log.
 */
#include "ios/ZyrView.h"

#include "app/App.h"
#include "core/Log.h"
#include "graphics/render/Render.h"

namespace zyr_ios
{
bool ZyrView::createMetalView(uint32_t width, uint32_t height)
{
    mMetalView = ZyrMTKView::create(width, height);
    if (!mMetalView)
    {
        ZYR_LOG_ERROR("Couldn't create the Metal view %ux%u\n", width, height);
        return false;
    }
    mIdleQueue = mMetalView->device()->newCommandQueue();
    // The renderer is looked up at each resize, so the view may exist before the renderer does.
    mMetalView->setResizeHandler([](uint32_t w, uint32_t h) {
        if (Render* render = Render::get())
            render->resize(int32_t(w), int32_t(h));
    });
    return true;
}

void ZyrView::releaseMetalView()
{
    mIdleQueue.reset();
    mMetalView.reset();
}

void ZyrView::attach(uikit::Application& application)
{
    // A zero count makes the next frame restart the time line. The target captures this, so detach
    // has to come before the view is destroyed.
    mFrames = 0;
    application.setFrameTarget([this](const uikit::Frame& frame) { drawFrame(frame); });
}

void ZyrView::detach(uikit::Application& application)
{
    application.setFrameTarget(nullptr);
    // The span runs from first to last timestamp: 60 frames at 60 a second report 0.98 s, not
    // 1.00.
    ZYR_LOG_INFO("%llu frames in %.2f s\n", static_cast<unsigned long long>(mFrames),
                 mFrames ? mLastTimestamp - mFirstTimestamp : 0.0);
}

void ZyrView::drawFrame(const uikit::Frame& frame)
{
    // The first frame has no predecessor: it stands for one frame interval.
    const double dt = mFrames == 0 ? frame.duration : frame.timestamp - mLastTimestamp;
    if (mFrames == 0)
    {
        mFirstTimestamp = frame.timestamp;
        mNextLog = frame.timestamp;
    }
    mLastTimestamp = frame.timestamp;

    if (mMetalView)
        mMetalView->startFrame();
    app::update(float(dt));
    app::draw();
    if (mMetalView)
    {
        // The renderer presents and commits its frame; a frame it did not
        // draw is committed empty, so that its slot comes free again.
        const mtl::CommandBufferRef& commands = mMetalView->storedCommandBuffer();
        if (!commands || !commands->isCommitted())
        {
            mMetalView->setStoredCommandBuffer(mIdleQueue->commandBuffer());
            mMetalView->commitRenderCommands();
        }
        mMetalView->finishFrame();
    }
    ++mFrames;

    if (mLogEverySeconds > 0 && frame.timestamp >= mNextLog)
    {
        ZYR_LOG_INFO("frame %llu at %.2f s\n", static_cast<unsigned long long>(mFrames),
                     frame.timestamp - mFirstTimestamp);
        // Steps from the planned time, not from this frame's, so lateness does not add up: with a
        // start at 5.0 and an interval of 1, lines fall due at 5, 6 and 7.
        mNextLog += mLogEverySeconds;
    }
}
}  // namespace zyr_ios
