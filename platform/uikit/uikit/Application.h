#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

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
};

// The operating system's monotonic clock; waits by sleeping.
RunLoopClock& systemClock();

// The device's screen.
struct Screen
{
    int32_t widthPixels = 2048;
    int32_t heightPixels = 1536;
    float scale = 2.0f;  // pixels per point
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
};

// What the display link hands to its target each frame.
struct Frame
{
    uint64_t index;      // 0 for the first frame drawn
    double timestamp;    // run-loop clock, seconds
    double duration;     // the frame interval, seconds
};

// When the run loop stops on its own. Zero means no limit of that kind;
// with neither, only terminate() ends the loop.
struct RunLimits
{
    uint64_t maxTurns = 0;   // turns of the run loop (frames, foreground or not)
    double maxSeconds = 0;   // run-loop clock time since launch
};

class Application
{
public:
    using FrameTarget = std::function<void(const Frame&)>;
    using Action = std::function<void()>;

    Application(ApplicationDelegate& delegate, RunLoopClock& clock, const Screen& screen = {});
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Launches, turns until a limit or terminate(), then terminates.
    // 0 after a normal end, 1 when the launch was refused.
    int run(const RunLimits& limits);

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

    ApplicationState state() const { return mState; }
    const Screen& screen() const { return mScreen; }
    uint64_t turns() const { return mTurns; }
    uint64_t framesDrawn() const { return mFramesDrawn; }
    RunLoopClock& clock() { return mClock; }

private:
    void deliver(Notification notification);
    void turn(double timestamp);

    ApplicationDelegate& mDelegate;
    RunLoopClock& mClock;
    Screen mScreen;
    ApplicationState mState = ApplicationState::notRunning;
    FrameTarget mFrameTarget;
    double mFrameInterval = 1.0 / 60.0;
    std::deque<Notification> mPosted;
    std::multimap<uint64_t, Action> mScheduled;
    bool mTerminating = false;
    uint64_t mTurns = 0;
    uint64_t mFramesDrawn = 0;
};
}  // namespace uikit
