/*
 * Runs the main loop on the thread that calls run(): launch, turns paced by the clock, then
 * termination. A turn has a fixed order: other threads' posts are moved in, scheduled actions run,
 * then the main queue, the delayed calls that are due, the posted notifications and last the frame
 * callback. One lock covers the pointer to the shared application, another the two action queues
 * and the main thread's id. The application's other changing state has no lock and belongs to the
 * main thread.
 */
#include "uikit/Application.h"

#include <atomic>
#include <chrono>
#include <utility>
#include <thread>

namespace uikit
{
namespace
{
class SystemClock : public RunLoopClock
{
public:
    double now() override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void waitUntil(double seconds) override
    {
        using namespace std::chrono;
        // The clock's time_point needs its own tick type, hence the cast from double. A time
        // already past makes sleep_until return at once.
        const auto until = steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(seconds)));
        std::this_thread::sleep_until(until);
    }
};
}  // namespace

static Application* gShared = nullptr;
// The serial of the last application made.
static std::atomic<uint64_t> gLastSerial{0};
// Guards gShared against an application going while another thread posts to it.
static std::mutex gSharedLock;

RunLoopClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

// fetch_add returns the old count, so the first application gets serial 1.
Application::Application(ApplicationDelegate& delegate, RunLoopClock& clock, const Screen& screen)
    : mDelegate(delegate), mClock(clock), mScreen(screen), mCreatedAt(clock.now()),
      mSerial(gLastSerial.fetch_add(1, std::memory_order_relaxed) + 1), mMainThread(std::this_thread::get_id())
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    gShared = this;
}

Application::~Application()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    // A newer application may have taken the pointer; it then stays the shared one.
    if (gShared == this)
        gShared = nullptr;
}

int applicationMain(ApplicationDelegate& delegate, RunLoopClock& clock, const RunLimits& limits, const Screen& screen)
{
    Application application(delegate, clock, screen);
    return application.run(limits);
}

Application* Application::shared()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    return gShared;
}

bool Application::postToSharedMainQueue(Action action)
{
    // Held through the whole post: the destructor takes the same lock, so the object can't go
    // while it is being used. The order is this lock first, then mMainQueueLock.
    std::lock_guard<std::mutex> lock(gSharedLock);
    if (!gShared)
        return false;
    gShared->postToMainQueue(std::move(action));
    return true;
}

void Application::postToMainQueue(Action action)
{
    std::lock_guard<std::mutex> lock(mMainQueueLock);
    if (std::this_thread::get_id() == mMainThread)
        mMainQueue.push_back(std::move(action));
    else
        mIncoming.push_back(std::move(action));
}

void Application::takeIncoming()
{
    std::lock_guard<std::mutex> lock(mMainQueueLock);
    for (Action& action : mIncoming)
        mMainQueue.push_back(std::move(action));
    mIncoming.clear();
}

uint64_t Application::performAfterDelay(double seconds, Action action)
{
    const uint64_t id = mNextDelayedId++;
    mDelayed.push_back({id, mClock.now() + seconds, std::move(action)});
    return id;
}

uint64_t Application::scheduleTimer(double interval, bool repeats, Action action)
{
    const uint64_t id = mNextDelayedId++;
    // A repeat with an interval of zero or less becomes a one-shot. Its due time would never move
    // past now, and runMainQueue would fire it forever.
    mDelayed.push_back({id, mClock.now() + interval, std::move(action), repeats && interval > 0 ? interval : 0});
    return id;
}

// A one-shot is erased before its action runs, so inside that action it is already invalid; a
// repeating timer is still valid there until cancelled.
bool Application::isTimerValid(uint64_t id) const
{
    for (const Delayed& d : mDelayed)
        if (d.id == id)
            return true;
    return false;
}

uint64_t Application::beginBackgroundTask(Action expirationHandler)
{
    const uint64_t id = mNextBackgroundTask++;
    mBackgroundTasks.emplace(id, std::move(expirationHandler));
    ++mBackgroundTasksBegun;
    return id;
}

void Application::endBackgroundTask(uint64_t id)
{
    mBackgroundTasks.erase(id);
}

bool Application::expireBackgroundTask(uint64_t id)
{
    auto it = mBackgroundTasks.find(id);
    if (it == mBackgroundTasks.end())
        return false;
    // A copy, since the handler may call endBackgroundTask and erase the entry that holds the
    // running function. Expiry itself leaves the task in the map.
    Action handler = it->second;
    if (handler)
        handler();
    return true;
}

void Application::cancelPerform(uint64_t id)
{
    for (auto it = mDelayed.begin(); it != mDelayed.end(); ++it)
        if (it->id == id)
        {
            mDelayed.erase(it);
            return;
        }
}

void Application::drainMainQueue()
{
    takeIncoming();
    runMainQueue();
}

void Application::runMainQueue()
{
    for (;;)
    {
        // Moved out and called with the lock released, because the action may post and the mutex
        // is not recursive. What it posts from the main thread is picked up by this same loop, so
        // an action that always reposts itself would keep the turn from ending.
        Action action;
        {
            std::lock_guard<std::mutex> lock(mMainQueueLock);
            if (mMainQueue.empty())
                break;
            action = std::move(mMainQueue.front());
            mMainQueue.pop_front();
        }
        action();
    }
    // Due calls in the order they fall due; a call may add or cancel others.
    const double now = mClock.now();
    for (;;)
    {
        // Searched afresh each round, as the last action may have grown or shrunk mDelayed and
        // left old iterators dangling. The strict comparison gives equal due times to the entry
        // added first.
        auto due = mDelayed.end();
        for (auto it = mDelayed.begin(); it != mDelayed.end(); ++it)
            if (it->due <= now + 1e-9 && (due == mDelayed.end() || it->due < due->due))
                due = it;
        if (due == mDelayed.end())
            break;
        // With interval 0.25, due at 100.25 and now at 101.0, the timer fires four times here and
        // is left due at 101.25. The due time moves and the action is copied before the call,
        // since the action may cancel the timer or add others.
        if (due->interval > 0)
        {
            // A repeating timer stays; its action may invalidate it.
            due->due += due->interval;
            Action action = due->action;
            action();
            continue;
        }
        // Taken out before the call, so cancelling its own id from inside the action finds
        // nothing.
        Action action = std::move(due->action);
        mDelayed.erase(due);
        action();
    }
}

int Application::run(const RunLimits& limits)
{
    // Reset before the launch callback, so a terminate() made during launch counts and the loop
    // runs no turn. Queued and scheduled work is left in place, which lets callers prepare it
    // before run().
    mTerminating = false;
    mTurns = 0;
    mFramesDrawn = 0;
    mState = ApplicationState::inactive;
    {
        // Other threads read it as they post.
        std::lock_guard<std::mutex> lock(mMainQueueLock);
        mMainThread = std::this_thread::get_id();
    }
    // A refused launch gets neither runEnded nor willTerminate.
    if (!mDelegate.didFinishLaunching(*this))
    {
        mState = ApplicationState::notRunning;
        return 1;
    }
    mState = ApplicationState::active;
    mDelegate.didBecomeActive(*this);

    // Read after the launch callbacks, so the time they take does not count towards maxSeconds.
    const double start = mClock.now();
    double next = start;
    while (!mTerminating)
    {
        if (limits.maxTurns && mTurns >= limits.maxTurns)
            break;
        // Tests the planned start of the coming turn. With interval 0.25 and a limit of 1.0, turns
        // start at 0, 0.25, 0.5 and 0.75, and the one planned for 1.0 is not waited for.
        if (limits.maxSeconds > 0 && next - start >= limits.maxSeconds)
            break;
        mClock.waitUntil(next);
        // The frame gets the planned time, not the moment the wait returned, so timestamps stay
        // evenly spaced. Delayed calls go by the clock itself.
        turn(next);
        // Counted after the turn, so turns() inside a turn is that turn's own index, the key
        // scheduleAtTurn uses.
        ++mTurns;
        next += mFrameInterval;
        // A turn that overran its slot starts the next one at once rather
        // than running a burst to catch up.
        const double now = mClock.now();
        if (now > next)
            next = now;
    }

    mClock.runEnded();
    mDelegate.willTerminate(*this);
    mState = ApplicationState::notRunning;
    // Cleared after willTerminate, so whatever the delegate queues there is dropped too and can't
    // leak into another run.
    mPosted.clear();
    mScheduled.clear();
    {
        std::lock_guard<std::mutex> lock(mMainQueueLock);
        mMainQueue.clear();
        mIncoming.clear();
    }
    mDelayed.clear();
    return 0;
}

void Application::turn(double timestamp)
{
    // The turn's cut: what other threads post from here on is the next turn's.
    takeIncoming();
    // The range is looked up again after each action, and the entry is erased before its call. An
    // action scheduled for the current turn joins the end of the range and still runs now; one for
    // an earlier turn is never reached.
    for (auto range = mScheduled.equal_range(mTurns); range.first != range.second;)
    {
        Action action = std::move(range.first->second);
        mScheduled.erase(range.first);
        action();  // may schedule or post more
        range = mScheduled.equal_range(mTurns);
    }
    runMainQueue();
    while (!mPosted.empty())
    {
        // Removed before delivery, so a delegate callback may post more, and those arrive in this
        // same turn.
        const Notification n = mPosted.front();
        mPosted.pop_front();
        deliver(n);
    }
    // The display link is paused while the application is in the background.
    if (mFrameTarget && mState != ApplicationState::background && !mTerminating)
        mFrameTarget(Frame{mFramesDrawn++, timestamp, mFrameInterval});
}

// Moves only along active, inactive, background, inactive, active. An application that is active
// must resign before it can enter the background; posted alone, didEnterBackground is dropped. The
// state changes before the delegate is called, so state() there gives the new one.
void Application::deliver(Notification notification)
{
    switch (notification)
    {
    case Notification::willResignActive:
        if (mState != ApplicationState::active)
            return;
        mState = ApplicationState::inactive;
        mDelegate.willResignActive(*this);
        return;
    case Notification::didBecomeActive:
        if (mState != ApplicationState::inactive)
            return;
        mState = ApplicationState::active;
        mDelegate.didBecomeActive(*this);
        return;
    case Notification::didEnterBackground:
        if (mState != ApplicationState::inactive)
            return;
        mState = ApplicationState::background;
        mDelegate.didEnterBackground(*this);
        return;
    case Notification::willEnterForeground:
        if (mState != ApplicationState::background)
            return;
        mState = ApplicationState::inactive;
        mDelegate.willEnterForeground(*this);
        return;
    case Notification::didReceiveMemoryWarning:
        mDelegate.didReceiveMemoryWarning(*this);
        return;
    }
}

bool Application::systemOpensURL(const std::string& url, const URLOptions& options)
{
    return mDelegate.openURL(*this, url, options);
}

bool Application::systemContinuesUserActivity(const UserActivity& activity, std::function<void()> restorationHandler)
{
    return mDelegate.continueUserActivity(*this, activity, std::move(restorationHandler));
}

void Application::systemRegisteredForRemoteNotifications(const std::string& tokenDescription)
{
    mDelegate.didRegisterForRemoteNotifications(*this, tokenDescription);
}

void Application::systemFailedToRegisterForRemoteNotifications(const std::string& error)
{
    mDelegate.didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::systemDeliversRemoteNotification(const NotificationPayload& payload,
                                                   std::function<void(int32_t fetchResult)> completion)
{
    mDelegate.didReceiveRemoteNotification(*this, payload, std::move(completion));
}

void Application::post(Notification notification)
{
    mPosted.push_back(notification);
}

void Application::scheduleAtTurn(uint64_t turn, Action action)
{
    mScheduled.emplace(turn, std::move(action));
}

void Application::terminate()
{
    // Only a flag: the rest of the turn's actions and notifications still run, but a frame not yet
    // drawn is skipped.
    mTerminating = true;
}

void Application::setFrameTarget(FrameTarget target)
{
    mFrameTarget = std::move(target);
}

void Application::setFrameInterval(double seconds)
{
    // Zero or less keeps the old interval, as the planned time must advance. A change made during
    // a turn already sets the gap to the next one.
    if (seconds > 0)
        mFrameInterval = seconds;
}
}  // namespace uikit
