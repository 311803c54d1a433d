#include "ios/ZyrView.h"

#include "app/App.h"
#include "core/Log.h"

namespace zyr_ios
{
void ZyrView::attach(uikit::Application& application)
{
    mFrames = 0;
    application.setFrameTarget([this](const uikit::Frame& frame) { drawFrame(frame); });
}

void ZyrView::detach(uikit::Application& application)
{
    application.setFrameTarget(nullptr);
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

    app::update(float(dt));
    app::draw();
    // Presenting belongs to the Metal view; headless, the frame ends here.
    ++mFrames;

    if (mLogEverySeconds > 0 && frame.timestamp >= mNextLog)
    {
        ZYR_LOG_INFO("frame %llu at %.2f s\n", static_cast<unsigned long long>(mFrames),
                     frame.timestamp - mFirstTimestamp);
        mNextLog += mLogEverySeconds;
    }
}
}  // namespace zyr_ios
