/*
 * Drives the application's run loop with a hand-moved clock and compares what the delegate and the
 * frame callback recorded, so results don't depend on real time. Most cases queue work before
 * run(), let a turn or time limit end it, and check the trace or the turn in which an action ran.
 * The threaded cases make real threads post to the main queue, during a run and while the
 * application is being destroyed. A last case calls the system entry points on a plain delegate
 * without running the loop.
 */
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A clock that moves only by waiting or when told.
class ManualClock : public uikit::RunLoopClock
{
public:
    double now() override { return mNow; }
    void waitUntil(double seconds) override
    {
        // Called before the time moves, so the hook falls after the last turn's work and before
        // the next turn takes in other threads' posts.
        if (onWait)
            onWait();
        // Time never goes back: waiting for a moment already past leaves it as it is.
        if (seconds > mNow)
            mNow = seconds;
    }
    void advance(double seconds) { mNow += seconds; }

    std::function<void()> onWait;  // runs between two turns

private:
    // Starts away from zero; the tests subtract 100.0 from frame timestamps to get the time since
    // the run began.
    double mNow = 100.0;
};

class RecordingDelegate : public uikit::ApplicationDelegate
{
public:
    bool didFinishLaunching(uikit::Application&) override
    {
        // Recorded before the answer, so a refused launch still shows in the trace.
        trace.push_back("launch");
        return acceptLaunch;
    }
    void didBecomeActive(uikit::Application&) override { trace.push_back("active"); }
    void willResignActive(uikit::Application&) override { trace.push_back("resign"); }
    void didEnterBackground(uikit::Application&) override { trace.push_back("background"); }
    void willEnterForeground(uikit::Application&) override { trace.push_back("foreground"); }
    void didReceiveMemoryWarning(uikit::Application&) override { trace.push_back("memory"); }
    void willTerminate(uikit::Application&) override { trace.push_back("terminate"); }

    std::vector<std::string> trace;
    bool acceptLaunch = true;
};

struct RunLoopTest : testing::Test
{
    RunLoopTest()
    {
        // A quarter is exact in binary, so summed timestamps can be compared as text or with ==
        // without a tolerance.
        app.setFrameInterval(0.25);
        app.setFrameTarget([this](const uikit::Frame& f) {
            delegate.trace.push_back("frame " + std::to_string(f.index) + " @" + std::to_string(f.timestamp - 100.0));
        });
    }

    // The application keeps references to the clock and the delegate, so both are declared before
    // it and destroyed after it.
    ManualClock clock;
    RecordingDelegate delegate;
    uikit::Application app{delegate, clock};
};

TEST_F(RunLoopTest, LaunchesDrawsOneFrameATurnAndTerminates)
{
    EXPECT_EQ(app.run({3, 0}), 0);
    EXPECT_EQ(delegate.trace, (std::vector<std::string>{"launch", "active", "frame 0 @0.000000", "frame 1 @0.250000",
                                                        "frame 2 @0.500000", "terminate"}));
    EXPECT_EQ(app.state(), uikit::ApplicationState::notRunning);
    EXPECT_EQ(app.turns(), 3u);
}

TEST_F(RunLoopTest, ASecondsLimitCountsRunLoopTime)
{
    EXPECT_EQ(app.run({0, 1.0}), 0);
    EXPECT_EQ(app.framesDrawn(), 4u);
    // Turns start at 100.0, 100.25, 100.5 and 100.75. The limit is tested before the wait for
    // 101.0, so the clock stays at the last turn's start.
    EXPECT_DOUBLE_EQ(clock.now(), 100.75);
}

TEST_F(RunLoopTest, ARefusedLaunchEndsAtOnce)
{
    delegate.acceptLaunch = false;
    EXPECT_EQ(app.run({3, 0}), 1);
    EXPECT_EQ(delegate.trace, (std::vector<std::string>{"launch"}));
}

TEST_F(RunLoopTest, LifeCycleNotificationsArriveAtTheTopOfATurnAndBackgroundPausesFrames)
{
    app.setFrameTarget([this](const uikit::Frame& f) { delegate.trace.push_back("frame " + std::to_string(f.index)); });
    // Notifications go out after the scheduled actions of the same turn, so these three take
    // effect in turn 1 and that turn already draws no frame.
    app.scheduleAtTurn(1, [this] {
        app.post(uikit::Notification::didBecomeActive);  // already active: dropped
        app.post(uikit::Notification::willResignActive);
        app.post(uikit::Notification::didEnterBackground);
    });
    app.scheduleAtTurn(2, [this] {
        EXPECT_EQ(app.state(), uikit::ApplicationState::background);
        app.post(uikit::Notification::didReceiveMemoryWarning);
    });
    // Both arrive in turn 3, which draws again. Frame numbers count frames drawn, not turns: turns
    // 0, 3 and 4 give frames 0, 1 and 2.
    app.scheduleAtTurn(3, [this] {
        app.post(uikit::Notification::willEnterForeground);
        app.post(uikit::Notification::didBecomeActive);
    });
    EXPECT_EQ(app.run({5, 0}), 0);
    EXPECT_EQ(delegate.trace, (std::vector<std::string>{"launch", "active", "frame 0", "resign", "background", "memory",
                                                        "foreground", "active", "frame 1", "frame 2", "terminate"}));
}

TEST_F(RunLoopTest, TerminateEndsTheRunAfterTheCurrentTurn)
{
    app.setFrameTarget([this](const uikit::Frame& f) {
        delegate.trace.push_back("frame " + std::to_string(f.index));
        if (f.index == 1)
            app.terminate();
    });
    // Both limits are zero, so only the terminate() in frame 1 ends this run.
    EXPECT_EQ(app.run({}), 0);
    EXPECT_EQ(delegate.trace, (std::vector<std::string>{"launch", "active", "frame 0", "frame 1", "terminate"}));
}

// Where a post is made in turn 1 and the turn whose queue runs it. What
// another thread posts while a turn runs is the next turn's, however early
// in the turn it comes: the main thread may still be running its queue then,
// or not, as the machine's load decides.
TEST(RunLoopPosts, AnotherThreadsPostRunsAtTheFirstTurnThatBeginsAfterIt)
{
    enum class From
    {
        kThreadWhileTheQueueRuns,
        kThreadInAScheduledAction,
        kThreadBetweenTurns,
        kMainWhileTheQueueRuns,
    };
    struct Case
    {
        const char* name;
        From from;
        uint64_t ranAt;
    };
    const Case cases[] = {
        {"another thread, while the turn runs its queue", From::kThreadWhileTheQueueRuns, 2},
        {"another thread, in a scheduled action", From::kThreadInAScheduledAction, 2},
        {"another thread, between turns 0 and 1", From::kThreadBetweenTurns, 1},
        {"the main thread, while the turn runs its queue", From::kMainWhileTheQueueRuns, 1},
    };
    for (const Case& c : cases)
    {
        ManualClock caseClock;
        RecordingDelegate caseDelegate;
        uikit::Application application(caseDelegate, caseClock);
        // No case expects turn 0, so a zero left at the end means the post never ran.
        uint64_t ranAt = 0;
        // turns() goes up only after a turn is over, so during the action it is the index of the
        // turn running it.
        auto posted = [&] { ranAt = application.turns(); };
        // Posts from a thread of its own and returns once it has.
        auto postFromThread = [&] { std::thread([&] { application.postToMainQueue(posted); }).join(); };
        switch (c.from)
        {
        case From::kThreadWhileTheQueueRuns:
            // The scheduled action puts the posting step on the main queue, so the thread posts
            // while that queue is being run. Turn 1 has already taken in other threads' posts,
            // which leaves this one for turn 2.
            application.scheduleAtTurn(1, [&] { application.postToMainQueue(postFromThread); });
            break;
        case From::kThreadInAScheduledAction:
            // Scheduled actions run after the turn has taken in other threads' posts. The post
            // waits for turn 2 although turn 1 has yet to run its queue.
            application.scheduleAtTurn(1, postFromThread);
            break;
        case From::kThreadBetweenTurns:
            // The wait before turn 0 is over by now, so the hook first runs in the wait before
            // turn 1, and turn 1 takes in the post.
            application.scheduleAtTurn(0, [&] { caseClock.onWait = postFromThread; });
            // Removed after one use; otherwise the waits before turns 2 and 3 would post again and
            // overwrite ranAt.
            application.scheduleAtTurn(1, [&] { caseClock.onWait = nullptr; });
            break;
        case From::kMainWhileTheQueueRuns:
            // A post from the main thread goes straight to the queue being run, so it still runs
            // in turn 1.
            application.scheduleAtTurn(
                1, [&] { application.postToMainQueue([&] { application.postToMainQueue(posted); }); });
            break;
        }
        EXPECT_EQ(application.run({4, 0}), 0);
        EXPECT_EQ(ranAt, c.ranAt) << c.name;
    }
}

// Answers of the platform's services come on threads of their own that may
// outlive the application: a post through the shared application reaches
// it while it is there, and finds none once it has gone, also when the two
// meet. (The thread checkers see a post touching an application on its way out.)
TEST(RunLoopPosts, APostToTheSharedApplicationFromAThreadMeetsItWholeOrNotAtAll)
{
    // With no application alive the post must be refused, so every earlier one has to be gone by
    // now.
    EXPECT_FALSE(uikit::Application::postToSharedMainQueue([] {}));
    for (int round = 0; round < 20; ++round)
    {
        ManualClock clock;
        RecordingDelegate delegate;
        // On the heap so that it can be destroyed at a chosen point while the poster is still at
        // work.
        auto application = std::make_unique<uikit::Application>(delegate, clock);
        bool mainPostRan = false;
        // Made on the main thread before the run; it waits in the queue and runs in turn 0.
        EXPECT_TRUE(uikit::Application::postToSharedMainQueue([&] { mainPostRan = true; }));
        std::atomic<bool> started{false};
        std::thread poster([&] {
            started = true;
            while (uikit::Application::postToSharedMainQueue([] {}))
                std::this_thread::yield();
        });
        // Holds the run back until the poster thread has started.
        while (!started)
            std::this_thread::yield();
        EXPECT_EQ(application->run({2, 0}), 0);
        EXPECT_TRUE(mainPostRan);
        // The destructor and the poster compete for the same lock: a post either completes first
        // or finds no application and ends the thread's loop.
        application.reset();
        poster.join();  // ends only once a post found no application
        EXPECT_EQ(uikit::Application::shared(), nullptr);
    }
}

TEST_F(RunLoopTest, AnOverrunningFrameDelaysTheNextInsteadOfBursting)
{
    std::vector<double> stamps;
    app.setFrameTarget([&](const uikit::Frame& f) {
        stamps.push_back(f.timestamp - 100.0);
        // Frame 0 is planned for 100.0 and leaves the clock at 100.75. The next start, 100.25, is
        // past, so it moves to 100.75 and the one after to 101.0. Without that step the stamps
        // would be 0, 0.25 and 0.5.
        if (f.index == 0)
            clock.advance(0.75);  // three intervals
    });
    app.run({3, 0});
    EXPECT_EQ(stamps, (std::vector<double>{0.0, 0.75, 1.0}));
}
}  // namespace

namespace
{
TEST(SystemMessagesTest, ADelegateWithoutHandlersRefusesURLsAndActivitiesAndCompletesAFetchWithNoData)
{
    ManualClock clock;
    uikit::ApplicationDelegate delegate;
    uikit::Application application(delegate, clock);
    EXPECT_FALSE(application.systemOpensURL("qor://deep", {{uikit::kOpenURLOptionsSourceApplicationKey, "x"}}));
    bool restored = false;
    EXPECT_FALSE(application.systemContinuesUserActivity({"NSUserActivityTypeBrowsingWeb", "https://q.example.test"},
                                                         [&] { restored = true; }));
    // The delegate refused the activity, so the restoration handler must not have been called.
    EXPECT_FALSE(restored);
    std::vector<int32_t> results;
    application.systemDeliversRemoteNotification({{"push_id", "p"}}, [&](int32_t r) { results.push_back(r); });
    // The completion defaults to an empty function, and calling that would throw; the base
    // delegate has to test it first.
    application.systemDeliversRemoteNotification(nullptr);  // no completion
    // One entry: the first delivery completed exactly once, and the second had nothing to report
    // to.
    EXPECT_EQ(results, std::vector<int32_t>{uikit::backgroundFetchNoData});
}
}  // namespace
