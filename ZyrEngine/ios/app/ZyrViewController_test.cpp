/*
 * Drives an application delegate by hand on a virtual clock and checks the view controller through
 * launch, activation, background time, shutdown and the splash. The base fixture makes a temporary
 * folder, a delegate and an application; a test then launches, sends delegate messages and moves
 * time forward in 60ths of a second. Results are read from the controller's trace, from event ids
 * gathered in file-level vectors, and from an order list filled by stub services. Those vectors
 * and the application pointer outlive a single test, so fixture constructors reset them. The
 * service tests swap in another delegate whose consent stub holds back its answer, which lets a
 * test act while the start is half done.
 */
#include "app/App.h"
#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "foundation/Device.h"
#include "ios/VirtualRunLoopClock.h"
#include "gamekit/GameKit.h"
#include "ios/app/ZyrAppDelegate.h"
#include "ios/services/ads/AdCenter.h"
#include "ios/services/gamecenter/GameCenter.h"
#include "ios/services/social/FacebookCenter.h"
#include "network/game_center/GameCenter.h"
#include "metal/Device.h"
#include "testing/LogCapture.h"

#include "media/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A controller that traces the game's start and stop.
class TracingController : public zyr_ios::ZyrViewController
{
public:
    // Invalidates here rather than leaving it to the base destructor: a virtual call made from
    // there would no longer reach the overrides of this class. If the controller was invalidated
    // before, this second call adds nothing.
    ~TracingController() override { invalidate(); }
    // Samples the engine's init count when the hook runs, so true means the engine was already up
    // by then. The flag is not reset at shutdown.
    void onEngineInit() override { engineRunning = app::getInitCount() != 0; }
    // True means the hook ran before the engine went down; the termination test sees a count of 0
    // once invalidate() has returned.
    void onEngineShutdown() override { engineRunningAtShutdown = app::getInitCount() != 0; }
    bool engineRunning = false;
    bool engineRunningAtShutdown = false;
};

// Supplies the tracing controller to the delegate under test and hands it back with its own type,
// so tests can read the flags.
class ControllerTestDelegate : public zyr_ios::ZyrAppDelegate
{
public:
    using ZyrAppDelegate::ZyrAppDelegate;
    std::unique_ptr<zyr_ios::ZyrViewController> createViewController() override
    {
        return std::make_unique<TracingController>();
    }
    // The cast is unchecked and holds because this class and ServicesDelegate create nothing but a
    // TracingController or a class derived from it; a new subclass has to keep to that. The result
    // is null once willTerminate() has dropped the controller.
    TracingController* controller() const { return static_cast<TracingController*>(viewController()); }
};

// Answer of the callback below, kept in a global because the callback takes no context argument.
// At 0, resigning begins no background task.
int32_t gBackgroundSeconds = 0;
int32_t backgroundSeconds()
{
    return gBackgroundSeconds;
}

// Ids in order of arrival, widened to int so that they compare with the event constants and print
// as numbers instead of characters.
std::vector<int> gControllerEvents;
// One entry for each activation event: how many background tasks were still running when it
// arrived. A test can thus tell that a task ended before the event and not merely before the
// message returned.
std::vector<size_t> gTasksAtActive;
// Not owned. It has to be pointed at the new object whenever a test or fixture replaces
// mApplication, or the recorder would read a freed application.
uikit::Application* gApplication = nullptr;
void recordControllerEvent(unsigned char id, void*)
{
    gControllerEvents.push_back(id);
    // The pointer is null while a fixture is being taken down, and an event arriving then is still
    // recorded, just without a task count.
    if (id == EVENT_APP_ACTIVE && gApplication)
        gTasksAtActive.push_back(gApplication->runningBackgroundTasks());
}

// The delegate launched by hand on an application on the virtual clock;
// tests move the clock in turns and deliver the messages themselves.
class ControllerTest : public testing::Test
{
protected:
    // Builds the delegate first because the application takes a reference to it. Nothing is
    // launched here, so a derived fixture or a test can still replace both objects or write bundle
    // files before the launch reads them.
    explicit ControllerTest(const uikit::Screen& screen = {256, 192, 1, uikit::UserInterfaceIdiom::pad})
    {
        // mkdtemp() writes the unique name over the X characters, so it needs a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zyr_vc_XXXXXX";
        mRoot = mkdtemp(pattern);
        fs::create_directories(mRoot + "/bundle/data");
        mOptions.dataFolder = mRoot + "/bundle/data";
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        mDelegate = std::make_unique<ControllerTestDelegate>(mOptions);
        mApplication = std::make_unique<uikit::Application>(*mDelegate, mRunLoopClock, screen);
        gApplication = mApplication.get();
        gControllerEvents.clear();
        gTasksAtActive.clear();
        gBackgroundSeconds = 0;
    }
    // Undoes the process-wide changes, so the next test does not inherit callbacks, hooks or
    // strings from this one.
    ~ControllerTest() override
    {
        // A test may have terminated the application already, or never launched it; both leave no
        // controller, and then there is nothing to terminate. This has to come while the delegate
        // and the application still exist.
        if (mDelegate->viewController())
            mDelegate->willTerminate(*mApplication);
        // Runs even for tests that did not call launch() and so registered nothing.
        for (unsigned char id : kEvents)
            event::unregCallback(id, recordControllerEvent);
        // Cleared before the application is destroyed, so a late event cannot follow a dangling
        // pointer.
        gApplication = nullptr;
        mDelegate.reset();
        mApplication.reset();
        ::platform::resetCallbacks();
        app::setGameHooks({});
        foundation::mainBundle().localizedStrings.clear();
        fs::remove_all(mRoot);
    }

    // The recorder is registered after the launch has returned, so events sent during the launch
    // itself are missing from gControllerEvents. A failed assertion leaves this helper but not the
    // test that called it.
    void launch()
    {
        ASSERT_TRUE(mDelegate->didFinishLaunching(*mApplication));
        ::platform::setGetBackgroundRunTime(backgroundSeconds);
        for (unsigned char id : kEvents)
            event::regCallback(id, recordControllerEvent, 0);
    }

    // Lets virtual time pass in small turns, so that timers and queued work fall due one after
    // another as they would in a running loop, instead of in one jump.
    void runFor(double seconds)
    {
        // Turns at whole 60ths from the start, so the clock's rounding to
        // milliseconds does not add up.
        const double start = mRunLoopClock.now();
        // Rounds instead of truncating because a product may land just under a whole number: 0.95
        // s must give 57 turns, not 56.
        const int turns = int(std::lround(seconds * 60.0));
        for (int i = 1; i <= turns; ++i)
        {
            mRunLoopClock.waitUntil(start + i / 60.0);
            // Work queued by whatever came due in this turn runs in the same turn, before the
            // clock moves again.
            mApplication->drainMainQueue();
        }
    }

    // Used for both registering and unregistering, so an id added here is also removed at the end.
    static constexpr unsigned char kEvents[] = {EVENT_APP_ACTIVE, EVENT_APP_WILL_RESIGN_ACTIVE,
                                                EVENT_ENTERED_BACKGROUND, EVENT_ENTERING_FOREGROUND,
                                                EVENT_MEMORY_WARNING};

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    // Declared before the two members built from it. Members are constructed in this order and
    // destroyed in reverse, so the clock outlives its users.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    // The captures stand before the delegate and application, so they are in place while those are
    // constructed and used.
    zyr_test::LogCapture mLog;
    zyr_test::AssertCapture mAsserts;
    std::unique_ptr<ControllerTestDelegate> mDelegate;
    std::unique_ptr<uikit::Application> mApplication;
};

// Covers the launch alone, with no activation message: the engine is up when launch() returns, but
// the view does not animate yet.
TEST_F(ControllerTest, LaunchMakesTheWindowControllerAndViewThenStartsTheEngineInOrder)
{
    launch();
    TracingController* controller = mDelegate->controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(zyr_ios::ZyrViewController::get(), controller);
    // This controller supplies no services of its own, so nothing holds the chain after
    // "analyticsCenter" and the whole start completes inside the launch call. The
    // ServicesController tests show the same chain stopping there.
    EXPECT_EQ(controller->trace(),
              (std::vector<std::string>{"setupSplashScreen", "analyticsCenter", "continueInit", "notificationsCenter",
                                        "facebookCenter", "purchaseCenter", "adCenter", "gameCenter", "initEngine",
                                        "touchAndSplash", "adCenter.onEngineInit", "onEngineInit",
                                        "needStartAnimationOnWillAppear"}));
    ASSERT_NE(controller->adCenter(), nullptr);
    // The ads wait for the end of the initial loading (or the game's slot 95).
    EXPECT_FALSE(controller->adCenter()->isStarted());
    EXPECT_TRUE(::platform::isInstalled(::platform::slStartAdService));
    controller->onInitialLoadingComplete();
    EXPECT_TRUE(controller->adCenter()->isStarted());
    EXPECT_TRUE(::platform::isInstalled(::platform::slShowAd));
    EXPECT_NE(controller->facebookCenter(), nullptr);
    EXPECT_NE(controller->gameCenter(), nullptr);
    EXPECT_EQ(zyr_ios::GameCenter::get(), controller->gameCenter());
    // The engine's game services read the centre from its start on.
    EXPECT_TRUE(::platform::isInstalled(::platform::slGameServicesSetStatusCallback));
    // The base controller has no social service: its slots stay empty.
    EXPECT_FALSE(::platform::isInstalled(::platform::slSocialLogin));
    EXPECT_FALSE(mDelegate->openURL(*mApplication, "fb:return", {}));
    EXPECT_TRUE(controller->engineRunning);
    EXPECT_TRUE(mApplication->isStatusBarHidden());
    uikit::Window* window = mDelegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isKeyAndVisible());
    EXPECT_TRUE(window->isMultipleTouchEnabled());
    EXPECT_TRUE(window->isExclusiveTouch());
    EXPECT_EQ(window->rootViewController(), controller);
    EXPECT_EQ(mApplication->rootViewController(), controller);
    zyr_ios::ZyrMTKView* view = mDelegate->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->superview(), window);
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_TRUE(view->isExclusiveTouch());
    // The splash covers the first frames.
    ASSERT_NE(controller->loadingScreen(), nullptr);
    // UIKit draws subviews from back to front, so the last one lies on top of the others.
    EXPECT_EQ(view->subviews().back(), controller->loadingScreen());
    EXPECT_TRUE(controller->loadingScreen()->isUserInteractionEnabled());
    EXPECT_EQ(controller->loadingScreen()->frame(), uikit::Rect::make(0, 0, 256, 192));
    // The animation waits for the view to appear or the next activation.
    EXPECT_FALSE(view->isAnimating());
    controller->viewWillAppear();
    EXPECT_TRUE(view->isAnimating());
    // 24 is 8 + 16, the UIKit mask bits of the two landscape orientations.
    EXPECT_EQ(mDelegate->supportedInterfaceOrientations(*mApplication), 24u);
}

TEST_F(ControllerTest, ActivationReachesTheCentresInOrderAndTheGameCentreFollowsThePlayer)
{
    // The local player is shared by the whole process, so it is reset before the launch and again
    // at the end; otherwise the authenticated state would reach later tests.
    gamekit::LocalPlayer::reset(true);
    launch();
    TracingController* controller = mDelegate->controller();
    // Remembers the trace length so that only entries added by the activation are compared,
    // whatever the launch wrote before them.
    const size_t before = controller->trace().size();
    gamekit::LocalPlayer::local()->setAuthenticated(true);
    mDelegate->didBecomeActive(*mApplication);
    const std::vector<std::string> tail(controller->trace().begin() + long(before), controller->trace().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"app::onBecomeActive", "analyticsCenter.onActivate",
                                              "facebookCenter.onActivate", "notificationsCenter.onActivate",
                                              "gameCenter.onActivate", "startAnimation"}));
    EXPECT_TRUE(controller->gameCenter()->isLoggedIn());
    EXPECT_TRUE(game_center::isLoggedIn());  // the engine heard of it
    gamekit::LocalPlayer::reset(true);
}

// Six messages go in and six events come out, one for each and in the same order. The background
// seconds are 0 here, so resigning stops the animation without starting a background run.
TEST_F(ControllerTest, LifeCycleReachesTheEngineAndSwitchesTheAnimation)
{
    launch();
    zyr_ios::ZyrMTKView* view = mDelegate->view();
    mDelegate->didBecomeActive(*mApplication);
    EXPECT_TRUE(view->isAnimating());
    // The animation stops as soon as the application resigns, before it enters the background.
    mDelegate->willResignActive(*mApplication);
    EXPECT_FALSE(view->isAnimating());
    mDelegate->didEnterBackground(*mApplication);
    mDelegate->didReceiveMemoryWarning(*mApplication);
    mDelegate->willEnterForeground(*mApplication);
    mDelegate->didBecomeActive(*mApplication);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(gControllerEvents,
              (std::vector<int>{EVENT_APP_ACTIVE, EVENT_APP_WILL_RESIGN_ACTIVE, EVENT_ENTERED_BACKGROUND,
                                EVENT_MEMORY_WARNING, EVENT_ENTERING_FOREGROUND, EVENT_APP_ACTIVE}));
}

TEST_F(ControllerTest, TheBackgroundTaskRunsWhileTheEngineAsksForABackgroundRun)
{
    launch();
    mDelegate->didBecomeActive(*mApplication);

    // No background seconds: no task.
    mDelegate->willResignActive(*mApplication);
    EXPECT_EQ(mApplication->backgroundTasksBegun(), 0u);
    mDelegate->didBecomeActive(*mApplication);

    // 30 seconds: one task, however often the application resigns.
    gBackgroundSeconds = 30;
    mDelegate->willResignActive(*mApplication);
    // The second resignation finds the first task still running and keeps it, so the count of
    // begun tasks stays at 1.
    mDelegate->willResignActive(*mApplication);
    EXPECT_EQ(mApplication->backgroundTasksBegun(), 1u);
    EXPECT_EQ(mApplication->runningBackgroundTasks(), 1u);
    // Becoming active ends it before the controller hears of it.
    mApplication->setApplicationIconBadgeNumber(5);
    mDelegate->didBecomeActive(*mApplication);
    // The badge was set to 5 just before, so the zero can only come from the activation.
    EXPECT_EQ(mApplication->applicationIconBadgeNumber(), 0);
    // The last entry belongs to the activation just sent; 0 means the task had ended by the time
    // the event was delivered.
    EXPECT_EQ(gTasksAtActive.back(), 0u);
    EXPECT_FALSE(mDelegate->view()->isBackgroundRunning());

    // The end of the background run ends the task.
    mDelegate->willResignActive(*mApplication);
    EXPECT_EQ(mApplication->runningBackgroundTasks(), 1u);
    // Brackets the 30 second limit: 29.9 s is 1794 turns and the task still runs; the next 12
    // turns reach 30.1 s and it is gone.
    runFor(29.9);
    EXPECT_EQ(mApplication->runningBackgroundTasks(), 1u);
    runFor(0.2);
    EXPECT_EQ(mApplication->runningBackgroundTasks(), 0u);
    EXPECT_EQ(mDelegate->backgroundTask(), uikit::Application::kBackgroundTaskInvalid);
    mDelegate->didBecomeActive(*mApplication);

    // The system's expiry ends it too.
    mDelegate->willResignActive(*mApplication);
    // The id is read before the expiry because the delegate's own copy goes back to the invalid
    // value as the task ends.
    const uint64_t task = mDelegate->backgroundTask();
    EXPECT_TRUE(mApplication->expireBackgroundTask(task));
    EXPECT_EQ(mApplication->runningBackgroundTasks(), 0u);
    EXPECT_EQ(mDelegate->backgroundTask(), uikit::Application::kBackgroundTaskInvalid);
    mDelegate->stopBGTask();  // nothing runs: nothing happens
    // Counts tasks begun over the whole test: one for the doubled resignation, one that ran out
    // its 30 seconds and one that expired. The resignation with 0 seconds and the last stop add
    // none.
    EXPECT_EQ(mApplication->backgroundTasksBegun(), 3u);
}

// Invalidates the controller directly before terminating, because willTerminate() drops the
// controller and its trace could not be read afterwards.
TEST_F(ControllerTest, TerminationStopsTheGameThenTheEngineAndLaterCallsDoNothing)
{
    launch();
    TracingController* controller = mDelegate->controller();
    mDelegate->didBecomeActive(*mApplication);
    const size_t before = controller->trace().size();
    controller->invalidate();
    const std::vector<std::string> tail(controller->trace().begin() + long(before), controller->trace().end());
    // The animation stops first, so no frame is due while things are taken apart. The game's hook
    // comes next, ahead of the view and the centres, so it still finds the engine running.
    EXPECT_EQ(tail, (std::vector<std::string>{"stopAnimation", "onEngineShutdown", "view.invalidate",
                                              "purchaseCenter.release", "adCenter.release", "gameCenter.release",
                                              "analyticsCenter.release", "notificationsCenter.release",
                                              "facebookCenter.release", "clearLoadingScreen"}));
    EXPECT_EQ(zyr_ios::AdCenter::get(), nullptr);
    EXPECT_EQ(controller->gameCenter(), nullptr);
    EXPECT_EQ(zyr_ios::GameCenter::get(), nullptr);
    EXPECT_EQ(zyr_ios::FacebookCenter::get(), nullptr);
    EXPECT_TRUE(controller->engineRunningAtShutdown);
    EXPECT_EQ(app::getInitCount(), 0u);
    EXPECT_EQ(controller->engineView(), nullptr);
    EXPECT_EQ(controller->loadingScreen(), nullptr);
    controller->onActivate();
    controller->invalidate();
    // The ten entries are the shutdown steps listed above; the later activation and the second
    // invalidate() add nothing to them.
    EXPECT_EQ(controller->trace().size(), before + 10);
    mDelegate->willTerminate(*mApplication);
    EXPECT_EQ(mDelegate->viewController(), nullptr);
    mDelegate->didBecomeActive(*mApplication);  // after termination: nothing
    mDelegate->willResignActive(*mApplication);
    EXPECT_EQ(mApplication->backgroundTasksBegun(), 0u);
}

// --- The analytics centre in the start ---------------------------------------

std::vector<std::string> gOrder;
// Holds the consent chain's continuation until a test calls it. It is empty until the stub's
// init() has run, and calling an empty std::function throws, so tests assert it first.
std::function<void()> gConsentDone;

// A consent service that does not answer by itself, which makes the gap between launch and engine
// start as long as a test wants.
class OrderConsent : public zyr_ios::ConsentService
{
public:
    void init(std::function<void()> completion) override
    {
        gOrder.push_back("consent.init");
        // Kept instead of called, so the launch returns with the engine not yet started.
        gConsentDone = std::move(completion);
    }
    void showPreferences() override {}
    bool getFlagValue(int32_t) override { return false; }
    std::set<std::string> getEnabledVendorsIds() override { return {}; }
};

// Leaves one mark in gOrder, to show where crash reporting is set up relative to consent and
// analytics.
class OrderCrash : public zyr_ios::CrashlyticsService
{
public:
    void setup() override { gOrder.push_back("crash.setup"); }
    bool setParams(const char*) override { return true; }
    bool logMessage(const char*) override { return true; }
};

// Marks its set-up and activation in gOrder. It accepts all logging but declines invite links,
// user activities and URLs by returning false.
class OrderAnalytics : public zyr_ios::AnalyticsService
{
public:
    uint32_t getType() const override { return 4; }
    void setup(uikit::Application*, const zyr_ios::LaunchOptions&) override { gOrder.push_back("analytics.setup"); }
    void onActivate() override { gOrder.push_back("analytics.onActivate"); }
    bool logEvent(const char*, const char*) override { return true; }
    bool logPurchase(const char*, const char*, double, const char*, const char*) override { return true; }
    bool setCustomParam(const char*, const char*) override { return true; }
    // Returns false without calling the handler, so a caller gets no later answer.
    bool generateInviteLink(const std::map<std::string, std::string>&, zyr_ios::InviteLinkHandler) override
    {
        return false;
    }
    bool onContinueUserActivity(uikit::Application*, const zyr_ios::UserActivity&, std::function<void()>) override
    {
        return false;
    }
    bool onOpenURL(uikit::Application*, const std::string&, const zyr_ios::URLOptions&) override { return false; }
    void onReceiveRemoteNotification(const zyr_ios::NotificationPayload&) override {}
};

// Adds the stub services to the tracing controller and writes the game's start and stop into the
// same list as theirs, so one comparison covers the order of all of them.
class ServicesController : public TracingController
{
public:
    void onEngineInit() override
    {
        // The base hook sets engineRunning, which the tests read; leaving this call out would make
        // the engine look stopped.
        TracingController::onEngineInit();
        gOrder.push_back("onEngineInit");
    }
    // Recorded when invalidate() runs on a whole object. During destruction this override is
    // already gone, and the base destructor's invalidate() reaches just the TracingController
    // version.
    void onEngineShutdown() override
    {
        TracingController::onEngineShutdown();
        gOrder.push_back("onEngineShutdown");
    }
    // Makes new services at each call and passes their ownership to the caller.
    std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> getAnalyticsServices() override
    {
        std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> services;
        services.push_back(std::make_unique<OrderAnalytics>());
        return services;
    }
    std::unique_ptr<zyr_ios::CrashlyticsService> getCrashlyticsService() override
    {
        return std::make_unique<OrderCrash>();
    }
    std::unique_ptr<zyr_ios::ConsentService> getConsentService() override { return std::make_unique<OrderConsent>(); }
};

// Its controller derives from TracingController, which keeps the inherited cast in controller()
// valid.
class ServicesDelegate : public ControllerTestDelegate
{
public:
    using ControllerTestDelegate::ControllerTestDelegate;
    std::unique_ptr<zyr_ios::ZyrViewController> createViewController() override
    {
        return std::make_unique<ServicesController>();
    }
};

class ServicesControllerTest : public ControllerTest
{
protected:
    // The base constructor has already made a delegate and an application. Both are replaced,
    // since an application stays bound to the delegate it was given, and this is in time because
    // no controller exists before the launch.
    ServicesControllerTest()
    {
        gOrder.clear();
        gConsentDone = nullptr;
        mDelegate = std::make_unique<ServicesDelegate>(mOptions);
        mApplication = std::make_unique<uikit::Application>(*mDelegate, mRunLoopClock);
        // The old application was freed by the line above, so the recorder's pointer has to
        // follow.
        gApplication = mApplication.get();
    }
};

TEST_F(ServicesControllerTest, AnApplicationThatBecameActiveWhileTheChainRanIsActiveForTheStartedEngine)
{
    // The run loop makes the application active as the launch ends, while
    // the consent chain still runs and there is no engine to tell; the
    // chain answers two turns later.
    bool engineRan = false;
    // Both flags start false, so a sampling turn that does not come fails the test instead of
    // passing unnoticed.
    bool soundActive = false;
    mApplication->scheduleAtTurn(2, [] {
        // A failed assertion leaves just this lambda. The engine then does not start, and the
        // expectations after the run fail as well.
        ASSERT_TRUE(gConsentDone);
        gConsentDone();
    });
    // Samples inside the loop, one turn after the consent answer, so nothing that happens as the
    // run ends can change the result.
    mApplication->scheduleAtTurn(3, [&] {
        engineRan = mDelegate->controller() && mDelegate->controller()->engineRunning;
        // Asks isReady() first, so get() is not used when there is no sound manager.
        soundActive = SoundManager::isReady() && SoundManager::get()->isActive();
    });
    uikit::RunLimits limits;
    // Bounds the run: five turns leave room for the answer at turn 2 and the sample at turn 3,
    // then run() returns.
    limits.maxTurns = 5;
    mApplication->run(limits);
    EXPECT_TRUE(engineRan);
    // Its listeners hear event 1 with its start: the sound manager, which
    // starts inactive until that event, takes sources from the first frame on.
    EXPECT_TRUE(soundActive);
}

TEST_F(ServicesControllerTest, TheEngineStartsOnlyAfterTheConsentChainAndTheServicesSetUp)
{
    launch();
    TracingController* controller = mDelegate->controller();
    // The chain stops after the analytics centre is made, because that is where it waits for
    // consent.
    EXPECT_EQ(controller->trace(), (std::vector<std::string>{"setupSplashScreen", "analyticsCenter"}));
    EXPECT_EQ(app::getInitCount(), 0u);
    ASSERT_NE(controller->analyticsCenter(), nullptr);
    EXPECT_EQ(zyr_ios::AnalyticsCenter::get(), controller->analyticsCenter());
    // Activated while the chain runs: the engine only records it; the
    // analytics centre already exists and passes it on.
    mDelegate->didBecomeActive(*mApplication);
    EXPECT_EQ(app::getInitCount(), 0u);
    // The service hears of the activation before its own set-up, so a real service must be able to
    // take onActivate() that early.
    EXPECT_EQ(gOrder, (std::vector<std::string>{"consent.init", "analytics.onActivate"}));

    ASSERT_TRUE(gConsentDone);
    // The rest of the start runs inside this call, which is why the next line can compare the
    // finished order without moving the clock.
    gConsentDone();
    EXPECT_EQ(gOrder, (std::vector<std::string>{"consent.init", "analytics.onActivate", "crash.setup",
                                                "analytics.setup", "onEngineInit"}));
    EXPECT_TRUE(controller->engineRunning);
    // The activation steps sit between the two halves of the start and appear once: the late
    // engine start does not repeat them in the trace.
    const std::vector<std::string> expected = {"setupSplashScreen",
                                               "analyticsCenter",
                                               "app::onBecomeActive",
                                               "analyticsCenter.onActivate",
                                               "facebookCenter.onActivate",
                                               "notificationsCenter.onActivate",
                                               "gameCenter.onActivate",
                                               "startAnimation",
                                               "continueInit",
                                               "notificationsCenter",
                                               "facebookCenter",
                                               "purchaseCenter",
                                               "adCenter",
                                               "gameCenter",
                                               "initEngine",
                                               "touchAndSplash",
                                               "adCenter.onEngineInit",
                                               "onEngineInit",
                                               "needStartAnimationOnWillAppear"};
    EXPECT_EQ(controller->trace(), expected);
    // The engine runs with the centres' slots in place.
    ASSERT_NE(controller->purchaseCenter(), nullptr);
    EXPECT_TRUE(::platform::isInstalled(::platform::slStartPurchase));
    EXPECT_TRUE(::platform::isInstalled(::platform::slAnalyticsLogEvent));

    controller->invalidate();
    EXPECT_EQ(zyr_ios::AnalyticsCenter::get(), nullptr);
    EXPECT_EQ(zyr_ios::PurchaseCenter::get(), nullptr);
    // The slots were filled by the centres and are emptied with them, so the engine cannot call
    // into a released centre.
    EXPECT_FALSE(::platform::isInstalled(::platform::slAnalyticsLogEvent));
    EXPECT_FALSE(::platform::isInstalled(::platform::slStartPurchase));
}

// Invalidates while the consent answer is still held back. The analytics centre goes, but the
// game's stop hook is not called, because its start hook was not either.
TEST_F(ServicesControllerTest, InvalidatedDuringTheChainTheGameNeverStartsNorStops)
{
    launch();
    TracingController* controller = mDelegate->controller();
    controller->invalidate();
    EXPECT_EQ(zyr_ios::AnalyticsCenter::get(), nullptr);
    EXPECT_EQ(app::getInitCount(), 0u);
    // The single entry shows that no service was set up and that neither game hook ran.
    EXPECT_EQ(gOrder, std::vector<std::string>{"consent.init"});
    EXPECT_FALSE(controller->engineRunning);
}

// --- The splash ----------------------------------------------------------

struct SplashCase
{
    uikit::Screen screen;
    uikit::ActivityIndicatorStyle style;
    // The indicator is given by its centre, whereas the label below is given by its whole frame.
    uikit::Point indicator;
    uikit::Rect label;
    float fontSize;
};

class SplashTest : public ControllerTest, public testing::WithParamInterface<SplashCase>
{
protected:
    // The screen has to go to the base constructor because the application is built there.
    // GetParam() is static, so it can be called before the parameter base is constructed.
    SplashTest() : ControllerTest(GetParam().screen) {}
};

TEST_P(SplashTest, TheIndicatorAndLabelAppearAfterASecondWhereTheIdiomPutsThem)
{
    // The label's text comes from the bundle's strings file.
    fs::create_directories(mRoot + "/bundle/en.lproj");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // launch reads it.
    std::ofstream(mRoot + "/bundle/en.lproj/Localizable.strings") << "/* splash */\n\"Loading\" = \"Nahravam\";\n";
    launch();
    zyr_ios::ZyrViewController* controller = mDelegate->viewController();
    // Brackets the one second delay, which is turn 60: after 57 turns there is no indicator, and
    // after 6 more, at 1.05 s, it is there.
    runFor(0.95);
    EXPECT_EQ(controller->loadingIndicator(), nullptr);
    runFor(0.1);
    const SplashCase& c = GetParam();
    ASSERT_NE(controller->loadingIndicator(), nullptr);
    ASSERT_NE(controller->loadingText(), nullptr);
    EXPECT_EQ(controller->loadingIndicator()->style(), c.style);
    EXPECT_EQ(controller->loadingIndicator()->center(), c.indicator);
    EXPECT_TRUE(controller->loadingIndicator()->isAnimating());
    const uikit::Label* label = controller->loadingText();
    EXPECT_EQ(label->frame(), c.label);
    EXPECT_EQ(label->fontName, "Courier");
    EXPECT_FLOAT_EQ(label->fontSize, c.fontSize);
    EXPECT_EQ(label->text, "Nahravam");
    EXPECT_EQ(label->textColor, uikit::Color::white());
    EXPECT_EQ(label->backgroundColor(), uikit::Color::clear());

    // Progress in hundredths of a percent, divided toward zero.
    const struct
    {
        int32_t progress;
        const char* text;
    } progress[] = {{0, "Nahravam 0%"}, {99, "Nahravam 0%"}, {9999, "Nahravam 99%"}, {10000, "Nahravam 100%"}};
    // The callback's pointer argument carries the number itself, not an address, so the value is
    // widened to pointer size before the cast. For example, 9999 / 100 gives 99, so the label does
    // not show 100% early.
    for (const auto& p : progress)
    {
        ::platform::onInitialLoadingProgress(reinterpret_cast<void*>(intptr_t(p.progress)));
        EXPECT_EQ(label->text, p.text) << p.progress;
    }

    // Hiding removes all three 0.2 s later.
    ::platform::hideSplashScreen();
    // Nine turns reach 0.15 s, with the splash still up; six more reach 0.25 s, past the 0.2 s
    // delay.
    runFor(0.15);
    EXPECT_NE(controller->loadingScreen(), nullptr);
    runFor(0.1);
    EXPECT_EQ(controller->loadingScreen(), nullptr);
    EXPECT_EQ(controller->loadingIndicator(), nullptr);
    EXPECT_EQ(controller->loadingText(), nullptr);
}

// The indicator's centre is 20 left of the label and level with its middle: on the pad 800 - 20 =
// 780 and 705 + 30 / 2 = 720. The label ends at the right edge on the 1024 and 667 wide screens
// (800 + 224, 537 + 130), but at 672 + 130 = 802 on the 812 wide one, 10 short of it. On both
// phones its bottom, 345 + 30, meets the screen's 375.
INSTANTIATE_TEST_SUITE_P(Idioms, SplashTest,
                         testing::Values(SplashCase{{1024, 768, 2, uikit::UserInterfaceIdiom::pad},
                                                    uikit::ActivityIndicatorStyle::whiteLarge,
                                                    {780, 720},
                                                    uikit::Rect::make(800, 705, 224, 30),
                                                    28},
                                         SplashCase{{812, 375, 1, uikit::UserInterfaceIdiom::phone},
                                                    uikit::ActivityIndicatorStyle::white,
                                                    {652, 360},
                                                    uikit::Rect::make(672, 345, 130, 30),
                                                    16},
                                         SplashCase{{667, 375, 1, uikit::UserInterfaceIdiom::phone},
                                                    uikit::ActivityIndicatorStyle::white,
                                                    {517, 360},
                                                    uikit::Rect::make(537, 345, 130, 30),
                                                    16}));

// A strings file that cannot be used must not stop the launch: it is reported once and lookups
// give back the key. Each round needs its own launch, so the delegate and application are rebuilt
// after it.
TEST_F(ControllerTest, ABadStringsFileIsNamedOnceAndTheKeyIsShown)
{
    struct Case
    {
        const char* label;
        bool fifo;
        // Null for the FIFO, which gets no content.
        const char* text;
        // The end of the expected message, beginning with the quote that closes the path; the path
        // is known only at run time.
        const char* warning;
    };
    const Case cases[] = {
        {"cut short", false, "\"Loading\" = \"Nahra",
         "' does not parse at line 1: unterminated string; the keys stand for their texts\n"},
        {"a FIFO", true, nullptr, "' is not a regular file; the keys stand for their texts\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = mRoot + "/bundle/en.lproj/Localizable.strings";
        fs::create_directories(mRoot + "/bundle/en.lproj");
        // Takes away the previous round's file, since mkfifo() fails if the name exists.
        fs::remove(path);
        // Opening a FIFO for reading waits for a writer, so a loader that opened it without
        // checking the file type would hang the test.
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            std::ofstream(path) << c.text;
        // Planted so that the lookup below shows the launch dropped old entries: it must give the
        // key, not "stale".
        foundation::mainBundle().localizedStrings["Loading"] = "stale";
        mLog.clear();
        ASSERT_TRUE(mDelegate->didFinishLaunching(*mApplication));
        EXPECT_EQ(mLog.count("Localized strings file '" + path + c.warning), 1);
        // Counts the common beginning as well, so a second, differently worded message about the
        // file would be noticed.
        EXPECT_EQ(mLog.count("Localized strings file"), 1);
        EXPECT_EQ(foundation::mainBundle().localizedString("Loading"), "Loading");
        mDelegate->willTerminate(*mApplication);
        // After the last round this leaves a delegate that was not launched and has no controller,
        // which the fixture's destructor allows for.
        mDelegate = std::make_unique<ControllerTestDelegate>(mOptions);
        mApplication = std::make_unique<uikit::Application>(*mDelegate, mRunLoopClock, uikit::Screen{});
        gApplication = mApplication.get();
    }
}

// Hides the splash at 0.5 s, while the indicator is still due at one second; hiding has to keep
// that pending step from showing anything.
TEST_F(ControllerTest, HidingTheSplashBeforeASecondMeansNoIndicatorEver)
{
    launch();
    zyr_ios::ZyrViewController* controller = mDelegate->viewController();
    runFor(0.5);
    ::platform::hideSplashScreen();
    // Goes on to 3.5 s, past both the moment the indicator was due and the delay before the splash
    // is removed.
    runFor(3);
    EXPECT_EQ(controller->loadingIndicator(), nullptr);
    EXPECT_EQ(controller->loadingText(), nullptr);
    EXPECT_EQ(controller->loadingScreen(), nullptr);
    ::platform::onInitialLoadingProgress(reinterpret_cast<void*>(intptr_t(5000)));  // no label: nothing
}

TEST_F(ControllerTest, TheLaunchImageIsTheFirstFoundInItsOrder)
{
    // Each case leaves out the name chosen in the case before, so the next one in the order must
    // win. The 256 matches the longer side of the fixture's 256 x 192 screen.
    const struct
    {
        std::vector<const char*> files;
        // Empty when no file fits; the splash view is made even then, just without an image name.
        const char* chosen;
    } cases[] = {
        {{"Default", "Default-Landscape", "Default-256h", "Default-256h-Landscape"}, "Default-256h-Landscape"},
        {{"Default", "Default-Landscape", "Default-256h"}, "Default-256h"},
        {{"Default", "Default-Landscape"}, "Default-Landscape"},
        {{"Default"}, "Default"},
        {{"Default-1024h"}, ""},  // another screen's image
    };
    // No launch runs in this test, so the path where images are looked up is set by hand.
    foundation::mainBundle().resourcePath = mRoot + "/bundle";
    for (const auto& c : cases)
    {
        // Removes the images of the previous case but keeps the data folder, which is not a
        // regular file.
        for (const fs::directory_entry& e : fs::directory_iterator(mRoot + "/bundle"))
            if (e.is_regular_file())
                fs::remove(e.path());
        for (const char* f : c.files)
            std::ofstream(mRoot + "/bundle/" + f + ".png") << "png";
        // A bare controller without a delegate is enough, since setupSplashScreen() needs neither
        // the engine nor a view to choose the image.
        zyr_ios::ZyrViewController controller;
        controller.setupSplashScreen();
        ASSERT_NE(controller.loadingScreen(), nullptr);
        EXPECT_EQ(controller.loadingScreen()->imageName, c.chosen);
        controller.invalidate();
    }
}

using ControllerDeathTest = ControllerTest;

// Both launches must end the process. The first uses the plain delegate, which does not override
// createViewController(); the second has a controller but no Metal device.
TEST_F(ControllerDeathTest, ADelegateWithoutAControllerOrASystemWithoutMetalStopsTheLaunch)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, which does not depend on what other threads were doing.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process and the pattern is matched against its standard error,
    // so the log has to be sent there first.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            zyr_ios::ZyrAppDelegate plain(mOptions);
            uikit::Application application(plain, mRunLoopClock);
            plain.didFinishLaunching(application);
        },
        "You should override this method to create per project class!");
    // The device is made unavailable in the child process alone, so it does not have to be made
    // available again for later tests.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            mtl::Device::setSystemDefaultDeviceAvailable(false);
            ControllerTestDelegate delegate(mOptions);
            uikit::Application application(delegate, mRunLoopClock);
            delegate.didFinishLaunching(application);
        },
        "Fail to initialize Metal Device!(.|\n)*res");
}
}  // namespace
