#include "SessionClock.h"

#include "app/App.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/Task.h"
#include "gameAPI/protocol/image_loader/image_loader_async_worker.h"
#include "media/sound/OpenAL/SoundManagerOpenAL.h"
#include "network/chat/impl/XMPPImpl_native.h"
#include "notifications/NotificationCenter.h"
#include "notifications/UserNotificationCenter.h"
#include "services/OutsideQueue.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qor
{
SessionClock::SessionClock(zyr_time::VirtualClock& clock, BusyCheck busy, double maxWaitSeconds)
    : mVirtual(clock), mBusy(std::move(busy)), mMaxWaitSeconds(maxWaitSeconds)
{
    // What the application's launch starts waits for the first frame's end.
    frame_gate::setEnabled(true);
}

SessionClock::~SessionClock()
{
    frame_gate::setEnabled(false);
}

void SessionClock::settle(bool last)
{
    using namespace std::chrono;
    frame_gate::open();
    const auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(mMaxWaitSeconds));
    bool expired = false;
    if (mBusy && mBusy())
    {
        ++mFramesWaited;
        // Polled: the work runs on threads that announce nothing to this one.
        while (mBusy())
        {
            if (steady_clock::now() >= deadline)
            {
                expired = true;
                break;
            }
            std::this_thread::sleep_for(microseconds(200));
        }
    }
    // A worker still inside when the wait ran out keeps going into the frame.
    const bool closed = last || frame_gate::close(expired ? steady_clock::now() : deadline);
    if (expired || !closed)
    {
        ++mWaitsExpired;
        ZYR_LOG_WARNING("qor: background work still busy after %.1f s at %.3f s of the run; going on\n",
                        mMaxWaitSeconds, now());
    }
}

void SessionClock::runEnded()
{
    settle(true);
    frame_gate::setEnabled(false);
}

void SessionClock::waitUntil(double seconds)
{
    settle(false);
    const double before = now();
    mVirtual.waitUntil(seconds);
    // The sound plays on the same clock: what a frame reads of a source's
    // progress is what the run's time has mixed of it.
    SoundManagerOpenAL::renderClocked(now() - before);
}

bool SessionClock::isEngineBusy()
{
    using std::chrono::milliseconds;
    // Transfers of the request layer ("zyr_curl") and of the download
    // streams ("zyr_curl_stream"), and the resource loader's run.
    if (task::countRunning("zyr_curl") + task::countRunning("zyr_resource_loader") > 0)
        return true;
    // The image loader's file jobs, pictures found on disk too. In the
    // background its thread takes no new job: only those in hand count then.
    if (image_loader::AsyncWorker::countInHand() > 0 ||
        (image_loader::AsyncWorker::countUnfinished() > 0 && !app::isInBackground()))
        return true;
    // The chat between two states, or with stanzas whose answers are still
    // on their way.
    if (chat::XMPPImpl_native::countUnsettled() > 0)
        return true;
    // The vendors' kits and the notification centres answering on threads
    // of their own.
    return !services::waitForOwnQueues(milliseconds(0)) || !notifications::waitForAnswers(milliseconds(0)) ||
           !notifications::UserNotificationCenter::current().waitForAnswers(milliseconds(0));
}
}  // namespace qor

namespace qor
{
KitQueueClock::KitQueueClock(uikit::RunLoopClock& clock, double maxWaitSeconds)
    : mClock(clock), mMaxWaitSeconds(maxWaitSeconds)
{
}

void KitQueueClock::waitUntil(double seconds)
{
    using namespace std::chrono;
    if (!services::waitForOwnQueues(duration_cast<milliseconds>(duration<double>(mMaxWaitSeconds))))
    {
        ++mWaitsExpired;
        ZYR_LOG_WARNING("qor: the vendors' kits still busy after %.1f s; going on\n", mMaxWaitSeconds);
    }
    mClock.waitUntil(seconds);
}
}  // namespace qor
