#include "SessionClock.h"

#include "core/Log.h"
#include "core/Task.h"
#include "services/OutsideQueue.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qor
{
SessionClock::SessionClock(zyr_time::VirtualClock& clock, BusyCheck busy, double maxWaitSeconds)
    : mVirtual(clock), mBusy(std::move(busy)), mMaxWaitSeconds(maxWaitSeconds)
{
}

void SessionClock::waitUntil(double seconds)
{
    using namespace std::chrono;
    if (mBusy && mBusy())
    {
        ++mFramesWaited;
        const auto deadline = steady_clock::now() + duration<double>(mMaxWaitSeconds);
        // Polled: the work runs on threads that announce nothing to this one.
        while (mBusy())
        {
            if (steady_clock::now() >= deadline)
            {
                ++mWaitsExpired;
                ZYR_LOG_WARNING("qor: background work still busy after %.1f s at %.3f s of the run; going on\n",
                                mMaxWaitSeconds, now());
                break;
            }
            std::this_thread::sleep_for(microseconds(200));
        }
    }
    mVirtual.waitUntil(seconds);
}

bool SessionClock::isEngineBusy()
{
    // Transfers of the request layer ("zyr_curl") and of the download
    // streams ("zyr_curl_stream"), the resource loader's run, and the
    // vendors' kits answering on threads of their own.
    return task::countRunning("zyr_curl") + task::countRunning("zyr_resource_loader") > 0 ||
           !services::waitForOwnQueues(std::chrono::milliseconds(0));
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
