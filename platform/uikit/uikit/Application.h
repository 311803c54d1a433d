#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The headless application object and its run loop: launches the
// application's delegate, turns the main run loop on a frame clock, drives
// the display link (the view's draw callback) once a turn while the
// application is in the foreground, delivers posted life-cycle notifications
// at the top of a turn, and ends with the delegate's termination.
namespace uikit
{
// Where the run loop reads and waits for the time, in seconds.
class RunLoopClock
{
public:
    virtual ~RunLoopClock() = default;
    // Monotonic seconds.
    virtual double now() = 0;
    // Returns once now() has reached `seconds`.
    virtual void waitUntil(double seconds) = 0;
    // The run's last turn is over; the delegate hears next that the
    // application terminates.
    virtual void runEnded() {}
};

// The operating system's monotonic clock; waits by sleeping.
RunLoopClock& systemClock();

struct RunLimits;
struct Screen;
class ApplicationDelegate;
// The application main: makes the application with the delegate and runs
// it; its exit status.
int applicationMain(ApplicationDelegate& delegate, RunLoopClock& clock, const RunLimits& limits, const Screen& screen);

enum class UserInterfaceIdiom
{
    phone = 0,
    pad = 1,
};

// The device's main screen: its bounds in points, the pixels per point and
// the kind of device. The default is a tablet at its design size.
struct Screen
{
    float width = 1024.0f;  // points
    float height = 768.0f;  // points
    float scale = 1.0f;     // pixels per point
    UserInterfaceIdiom idiom = UserInterfaceIdiom::pad;

    int32_t widthPixels() const { return int32_t(width * scale); }
    int32_t heightPixels() const { return int32_t(height * scale); }
};

enum class ApplicationState
{
    notRunning,
    active,
    inactive,
    background,
};

enum class Notification
{
    willResignActive,
    didBecomeActive,
    didEnterBackground,
    willEnterForeground,
    didReceiveMemoryWarning,
};

class Application;

// What the application is asked to continue: a handoff or a universal link.
struct UserActivity
{
    std::string activityType;
    std::string webpageURL;
};
// The options of an URL opening, by key.
using URLOptions = std::map<std::string, std::string>;
constexpr const char* kOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
// A remote notification's payload, as the system hands it over.
using NotificationPayload = nlohmann::json;
// What a remote notification's fetch completion reports.
enum BackgroundFetchResult : int32_t
{
    backgroundFetchNewData = 0,
    backgroundFetchNoData = 1,
    backgroundFetchFailed = 2,
};

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    // False ends the application before its first turn.
    virtual bool didFinishLaunching(Application&) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual void willTerminate(Application&) {}
    // The orientations the window may take, as a mask of the platform's bits.
    virtual uint32_t supportedInterfaceOrientations(Application&) { return 30; }
    // An URL handed to the application; whether it was handled.
    virtual bool openURL(Application&, const std::string& /*url*/, const URLOptions&) { return false; }
    // An activity to continue; whether it was handled. The handler takes
    // what restores it.
    virtual bool continueUserActivity(Application&, const UserActivity&, std::function<void()> /*restorationHandler*/)
    {
        return false;
    }
    // Remote notifications: the registration's token (its description) or
    // error, and a payload whose fetch completion the delegate calls.
    virtual void didRegisterForRemoteNotifications(Application&, const std::string& /*tokenDescription*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const NotificationPayload&,
                                              std::function<void(int32_t fetchResult)> completion)
    {
        if (completion)
            completion(backgroundFetchNoData);
    }
};

// Bits of the orientation mask.
enum InterfaceOrientationMask : uint32_t
{
    orientationPortrait = 1u << 1,
    orientationPortraitUpsideDown = 1u << 2,
    orientationLandscapeRight = 1u << 3,
    orientationLandscapeLeft = 1u << 4,
};

// What the display link hands to its target each frame.
struct Frame
{
    uint64_t index;    // 0 for the first frame drawn
    double timestamp;  // run-loop clock, seconds
    double duration;   // the frame interval, seconds
};

// When the run loop stops on its own. Zero means no limit of that kind;
// with neither, only terminate() ends the loop.
struct RunLimits
{
    uint64_t maxTurns = 0;  // turns of the run loop (frames, foreground or not)
    double maxSeconds = 0;  // run-loop clock time since launch
};

class ViewController;

class Application
{
public:
    using FrameTarget = std::function<void(const Frame&)>;
    using Action = std::function<void()>;

    // The application being run (or last constructed), as the platform's
    // shared application; null when none exists.
    static Application* shared();

    Application(ApplicationDelegate& delegate, RunLoopClock& clock, const Screen& screen = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Launches, turns until a limit or terminate(), then terminates.
    // 0 after a normal end, 1 when the launch was refused.
    int run(const RunLimits& limits);

    // What the system hands the running application, delivered to its
    // delegate at once (tests and the main job play the system): an URL
    // opening and an activity, with the delegate's answer, and a remote
    // notification's registration result or payload.
    bool systemOpensURL(const std::string& url, const URLOptions& options = {});
    bool systemContinuesUserActivity(const UserActivity& activity, std::function<void()> restorationHandler = nullptr);
    void systemRegisteredForRemoteNotifications(const std::string& tokenDescription);
    void systemFailedToRegisterForRemoteNotifications(const std::string& error);
    void systemDeliversRemoteNotification(const NotificationPayload& payload,
                                          std::function<void(int32_t fetchResult)> completion = nullptr);

    // Queues a notification for the top of the next turn. Notifications
    // that do not fit the current state (becoming active while active,
    // entering the foreground while not in the background) are dropped.
    void post(Notification notification);
    // Runs `action` at the top of the given turn (0 is the first), before
    // that turn's notifications; for scripted input.
    void scheduleAtTurn(uint64_t turn, Action action);
    // Ends the run after the current turn.
    void terminate();

    // The display link's target; null stops the link.
    void setFrameTarget(FrameTarget target);
    // Seconds between turns; 1/60 unless set.
    void setFrameInterval(double seconds);
    double frameInterval() const { return mFrameInterval; }

    // The main queue: `action` runs at the top of the next turn, after the
    // scheduled actions and before the notifications, in posting order.
    // Any thread may post; the actions run on the main thread. What another
    // thread posts while a turn runs waits for the next turn, even when the
    // turn is still running its queue: the turn an answer lands on must not
    // depend on how fast the thread that brought it was.
    void postToMainQueue(Action action);
    // Posts to the shared application's main queue; false when there is
    // none. For threads that may outlive it: the application's end waits for
    // a post under way, and a post after it finds none.
    static bool postToSharedMainQueue(Action action);
    // Runs `action` at the first turn whose time is at least `seconds` of
    // run-loop time from now; the answer cancels it while it is pending.
    uint64_t performAfterDelay(double seconds, Action action);
    void cancelPerform(uint64_t id);
    // A timer on the run loop's clock: first after `interval` seconds, then
    // every `interval` while repeating (a late turn fires the missed ones).
    // The answer invalidates it; invalidating twice does nothing.
    uint64_t scheduleTimer(double interval, bool repeats, Action action);
    void invalidateTimer(uint64_t id) { cancelPerform(id); }
    bool isTimerValid(uint64_t id) const;
    // Runs every pending main-queue action (those other threads posted until
    // now) and every delayed call that is due, as the top of a turn would;
    // for tests that drive the loop by hand.
    void drainMainQueue();

    // What the application was asked to open; nothing is opened.
    void openURL(const std::string& url) { mOpenedURLs.push_back(url); }
    const std::vector<std::string>& openedURLs() const { return mOpenedURLs; }
    static constexpr const char* kOpenSettingsURLString = "app-settings:";

    // Background tasks: a task runs from begin to end or to its expiry,
    // which the system (here a test) fires.
    static constexpr uint64_t kBackgroundTaskInvalid = 0;
    uint64_t beginBackgroundTask(Action expirationHandler);
    // Ending an unknown or invalid task does nothing.
    void endBackgroundTask(uint64_t id);
    // Runs the expiry handler of a running task; false when none runs with that id.
    bool expireBackgroundTask(uint64_t id);
    size_t runningBackgroundTasks() const { return mBackgroundTasks.size(); }
    uint64_t backgroundTasksBegun() const { return mBackgroundTasksBegun; }

    void setApplicationIconBadgeNumber(int32_t n) { mBadge = n; }
    int32_t applicationIconBadgeNumber() const { return mBadge; }
    void setStatusBarHidden(bool hidden) { mStatusBarHidden = hidden; }
    bool isStatusBarHidden() const { return mStatusBarHidden; }

    void setIdleTimerDisabled(bool disabled) { mIdleTimerDisabled = disabled; }
    bool isIdleTimerDisabled() const { return mIdleTimerDisabled; }

    // The root view controller of the key window; presenting goes through it.
    void setRootViewController(ViewController* controller) { mRootViewController = controller; }
    ViewController* rootViewController() const { return mRootViewController; }

    ApplicationState state() const { return mState; }
    const Screen& screen() const { return mScreen; }
    uint64_t turns() const { return mTurns; }
    uint64_t framesDrawn() const { return mFramesDrawn; }
    RunLoopClock& clock() { return mClock; }
    // The clock's time when the application object was made: the program's load.
    double createdAt() const { return mCreatedAt; }
    // A number no other application object of the process has had, from 1:
    // what outlives an application keys on it, never on the object's
    // address, which a later application may take.
    uint64_t serial() const { return mSerial; }

private:
    void deliver(Notification notification);
    void turn(double timestamp);
    // Moves what other threads posted so far into the main queue.
    void takeIncoming();
    void runMainQueue();

    ApplicationDelegate& mDelegate;
    RunLoopClock& mClock;
    Screen mScreen;
    double mCreatedAt = 0;
    uint64_t mSerial = 0;
    ApplicationState mState = ApplicationState::notRunning;
    FrameTarget mFrameTarget;
    double mFrameInterval = 1.0 / 60.0;
    std::deque<Notification> mPosted;
    std::multimap<uint64_t, Action> mScheduled;
    std::mutex mMainQueueLock;  // guards the two queues below, which other threads post to
    std::deque<Action> mMainQueue;
    std::deque<Action> mIncoming;  // posted by other threads since the last turn began
    std::thread::id mMainThread;   // the thread that runs the application; under mMainQueueLock
    struct Delayed
    {
        uint64_t id;
        double due;
        Action action;
        double interval = 0;  // > 0: a repeating timer
    };
    std::vector<Delayed> mDelayed;
    uint64_t mNextDelayedId = 1;
    std::vector<std::string> mOpenedURLs;
    bool mIdleTimerDisabled = false;
    std::map<uint64_t, Action> mBackgroundTasks;
    uint64_t mNextBackgroundTask = 1;
    uint64_t mBackgroundTasksBegun = 0;
    int32_t mBadge = 0;
    bool mStatusBarHidden = false;
    ViewController* mRootViewController = nullptr;
    bool mTerminating = false;
    uint64_t mTurns = 0;
    uint64_t mFramesDrawn = 0;
};
}  // namespace uikit
