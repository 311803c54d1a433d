/*
 * Checks the ad centre first with a fake service whose answers the test sets, then with the
 * AppLovin service on a virtual clock. Requests mostly go through the platform functions, as the
 * engine's would, and the recording completions append one line per answer to gResults. Comparing
 * that list checks the results, their order and the absence of extra answers. In the second group
 * the mediation client is scripted to fail loads, end shows in a chosen way or answer on a later
 * turn.
 */
#include "ios/services/ads/AdCenter.h"

#include "core/ClockSource.h"
#include "core/PlatformCallbacks.h"
#include "ios/VirtualRunLoopClock.h"
#include "ios/services/ads/AdServiceAppLovin.h"
#include "services/AdMediation.h"
#include "testing/LogCapture.h"
#include "uikit/Application.h"
#include "uikit/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using services::mediation::Client;

// What the engine's completions received.
std::vector<std::string> gResults;
// Network 4 with result 1 becomes "show 4 1". The completions are plain functions, so they write
// to a global list.
void recordShow(int32_t network, int32_t result)
{
    gResults.push_back("show " + std::to_string(network) + " " + std::to_string(result));
}
// The different prefix shows which of two completions was answered.
void recordShowOther(int32_t network, int32_t result)
{
    gResults.push_back("other show " + std::to_string(network) + " " + std::to_string(result));
}
void recordLoad(int32_t network, const char* unitId, int32_t result)
{
    gResults.push_back("load " + std::to_string(network) + " " + unitId + " " + std::to_string(result));
}

// A service of one network that the test answers for.
class FakeAdService : public zyr_ios::AdService
{
public:
    explicit FakeAdService(int32_t network) : mNetwork(network) {}
    int32_t getType() const override { return mNetwork; }
    // Keeps both arguments so that a test can compare them, or clear the delegate to notice a
    // second setup.
    void setup(uikit::ViewController* root, zyr_ios::AdServiceDelegate* d) override
    {
        rootVC = root;
        delegate = d;
    }
    // Only records the call and returns the preset answer. The test itself reports the load's
    // result through the delegate.
    bool prepare(const std::string& unitId, int32_t type) override
    {
        calls.push_back("prepare " + unitId + " " + std::to_string(type));
        return prepareAnswer;
    }
    // Leaves no entry in calls, so that list holds just loads, shows and actions.
    bool isReadyToShow(const std::string&, int32_t) override { return ready; }
    bool show(const std::string& unitId, int32_t type) override
    {
        calls.push_back("show " + unitId + " " + std::to_string(type));
        return showAnswer;
    }
    bool doAction(const std::string& action) override
    {
        calls.push_back("action " + action);
        return true;
    }

    int32_t mNetwork;
    uikit::ViewController* rootVC = nullptr;
    zyr_ios::AdServiceDelegate* delegate = nullptr;
    bool prepareAnswer = true;
    bool showAnswer = true;
    bool ready = false;
    std::vector<std::string> calls;
};

class AdCenterTest : public testing::Test
{
protected:
    // The list is global and would otherwise carry results over from the previous test.
    void SetUp() override { gResults.clear(); }
    void TearDown() override
    {
        // The centre goes first, so its destructor still works on the slots it filled before they
        // are reset.
        mCenter.reset();
        platform::resetCallbacks();
        platform::setAdAction(nullptr);
    }
    void create()
    {
        auto service = std::make_unique<FakeAdService>(4);
        // The plain pointer is taken before ownership moves into the centre. It is valid only
        // while mCenter lives.
        mService = service.get();
        std::vector<std::unique_ptr<zyr_ios::AdService>> services;
        services.push_back(std::move(service));
        mCenter = std::make_unique<zyr_ios::AdCenter>(std::move(services), &mRoot);
    }
    void startThroughTheEngine()
    {
        mCenter->onEngineInit();
        // The call returns true only when the slot is filled, so this also checks that
        // onEngineInit filled it.
        ASSERT_TRUE(platform::startAdService());
    }

    uikit::ViewController mRoot;
    FakeAdService* mService = nullptr;
    std::unique_ptr<zyr_ios::AdCenter> mCenter;
};

// Follows the slots through the centre's life: empty after construction, filled by the start and
// empty again once the centre is destroyed.
TEST_F(AdCenterTest, NothingIsServedBeforeStartWhichSetsTheServicesUpOnce)
{
    create();
    EXPECT_FALSE(platform::isInstalled(platform::slPrepareAd));
    EXPECT_FALSE(platform::startAdService());  // slot 95 waits for the engine
    EXPECT_FALSE(platform::isAdAvailable(4, "u", 0));
    startThroughTheEngine();
    EXPECT_TRUE(mCenter->isStarted());
    EXPECT_EQ(mService->delegate, mCenter.get());
    EXPECT_EQ(mService->rootVC, &mRoot);
    // Clearing the delegate makes a repeated setup visible, since setup would write it again.
    mService->delegate = nullptr;
    mCenter->start();
    EXPECT_EQ(mService->delegate, nullptr);  // not set up again
    mService->ready = true;
    EXPECT_TRUE(platform::isAdAvailable(4, "u", 0));
    // No service has number 1, so the answer is false although the fake is ready.
    EXPECT_FALSE(platform::isAdAvailable(1, "u", 0));
    EXPECT_TRUE(platform::adAction(4, "show_mediation_debugger"));
    EXPECT_EQ(mService->calls, (std::vector<std::string>{"action show_mediation_debugger"}));
    mCenter.reset();
    EXPECT_FALSE(platform::isInstalled(platform::slShowAd));
    EXPECT_FALSE(platform::isInstalled(platform::slStartAdService));
}

// Covers the ways a prepare is answered: at once for a ready ad, later through the delegate, or
// with 0 when nothing can load.
TEST_F(AdCenterTest, PreparesAnswerAtOnceWhenReadyAndTheLoadCompletionStays)
{
    create();
    startThroughTheEngine();
    mService->ready = true;
    ASSERT_TRUE(platform::prepareAd(4, "u", recordLoad, 0));
    EXPECT_TRUE(mService->calls.empty());  // no load
    mService->ready = false;
    ASSERT_TRUE(platform::prepareAd(4, "u", recordLoad, 0));
    EXPECT_EQ(mService->calls, (std::vector<std::string>{"prepare u 0"}));
    mService->delegate->onServiceLoaded(mService, true, "u");
    mService->delegate->onServiceLoaded(mService, false, "v");  // a later load, same completion
    // A refused load and a network without a service answer 0.
    mService->prepareAnswer = false;
    // No completion is passed here, yet "load 4 w 0" is expected, because the one from the earlier
    // prepare is still stored.
    platform::prepareAd(4, "w", nullptr, 0);
    platform::prepareAd(2, "x", recordLoad, 0);
    EXPECT_EQ(gResults,
              (std::vector<std::string>{"load 4 u 1", "load 4 u 1", "load 4 v 0", "load 4 w 0", "load 2 x 0"}));
}

TEST_F(AdCenterTest, OneShowAtATimeAndANetworkWithoutAServiceEndsAtOnce)
{
    create();
    startThroughTheEngine();
    // With no service for network 1 the completion receives 0 inside the call, and the centre is
    // free for the next show.
    platform::showAd(1, "u", recordShow, 0);
    EXPECT_EQ(gResults, (std::vector<std::string>{"show 1 0"}));
    EXPECT_FALSE(mCenter->isShowing());

    platform::showAd(4, "u", recordShow, 0);
    EXPECT_TRUE(mCenter->isShowing());
    // The fake has not reported an end, so the first show still runs. No "other show" line may
    // appear in the results.
    platform::showAd(4, "u", recordShowOther, 0);  // dropped
    platform::prepareAd(4, "u", recordLoad, 0);    // dropped
    EXPECT_EQ(mService->calls, (std::vector<std::string>{"show u 0"}));
    mService->delegate->onServiceShowed(mService, true);
    mService->delegate->onServiceShowed(mService, true);  // no show runs: nothing
    EXPECT_EQ(gResults, (std::vector<std::string>{"show 1 0", "show 4 1"}));

    // A refused show takes the same path as a missing service: 0 at once and no show left running.
    mService->showAnswer = false;
    platform::showAd(4, "u", recordShow, 0);
    EXPECT_EQ(gResults.back(), "show 4 0");
    EXPECT_FALSE(mCenter->isShowing());
}

// The mediation service's ads on a run loop whose clock the test moves.
class AppLovinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gResults.clear();
        // The client and the audience network keep state outside the fixture, so they are reset
        // before the service is made.
        Client::reset();
        services::AudienceNetwork::reset();
        // Retries are scheduled on the application, so it is created before the service that uses
        // it.
        mApplication = std::make_unique<uikit::Application>(mDelegate, mRunLoopClock);
        auto service = zyr_ios::AdServiceAppLovin::create();
        mService = service.get();
        std::vector<std::unique_ptr<zyr_ios::AdService>> services;
        services.push_back(std::move(service));
        mCenter = std::make_unique<zyr_ios::AdCenter>(std::move(services), &mRoot);
    }
    void TearDown() override
    {
        // The centre is destroyed while the application still exists, because the service's
        // destructor cancels its waiting retries there.
        mCenter.reset();
        mApplication.reset();
        platform::resetCallbacks();
        platform::setAdAction(nullptr);
        Client::reset();
    }
    // Started, with the client ready.
    void startReady()
    {
        mCenter->start();
        // Completes the initialisation by hand with a default configuration, so later prepares
        // load directly instead of waiting.
        Client::shared().completeInitialization({});
    }
    // Moves the clock in steps of a tenth of a second and drains the main queue after each, so a
    // retry runs close to its due time. For 1.9 seconds that makes 19 turns.
    void runFor(double seconds)
    {
        const double start = mRunLoopClock.now();
        // Rounded, because a product such as 1.9 * 10.0 need not be exactly whole and a plain cast
        // could lose a turn.
        const int turns = int(std::lround(seconds * 10.0));
        for (int i = 1; i <= turns; ++i)
        {
            // Each target is computed from the start, so rounding errors do not add up over the
            // turns.
            mRunLoopClock.waitUntil(start + i / 10.0);
            mApplication->drainMainQueue();
        }
    }

    // Declared before the scoped source and the run loop clock, which both take it in their
    // initialisers. It is therefore also destroyed after them.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    uikit::ApplicationDelegate mDelegate;
    std::unique_ptr<uikit::Application> mApplication;
    uikit::ViewController mRoot;
    zyr_ios::AdServiceAppLovin* mService = nullptr;
    std::unique_ptr<zyr_ios::AdCenter> mCenter;
    zyr_test::LogCapture mLog;
};

TEST_F(AppLovinTest, SetupInitialisesTheClientAndPreparesMadeMeanwhileLoadWhenItIsReady)
{
    EXPECT_FALSE(mService->prepare("r1", 0));  // not set up: refused
    mCenter->start();
    Client& client = Client::shared();
    EXPECT_FALSE(client.settings().verboseLogging);
    EXPECT_EQ(client.mediationProvider(), "max");
    EXPECT_EQ(client.initializeCalls(), 1u);
    EXPECT_TRUE(mService->isInitializing());
    EXPECT_EQ(Client::userConsent(), -1);  // no consent required

    // Each video type has its own waiting unit id, so the second prepare does not displace the
    // first.
    platform::prepareAd(4, "r1", recordLoad, 0);
    platform::prepareAd(4, "i1", recordLoad, 1);
    EXPECT_TRUE(gResults.empty());
    services::mediation::Configuration configuration;
    configuration.appTrackingTransparencyStatus = services::mediation::TrackingStatus::authorized;
    client.completeInitialization(configuration);
    EXPECT_FALSE(mService->isInitializing());
    EXPECT_EQ(services::AudienceNetwork::advertiserTracking(), std::vector<bool>{true});
    // The completion handler loads the rewarded ad before the interstitial, which fixes this
    // order.
    EXPECT_EQ(gResults, (std::vector<std::string>{"load 4 r1 1", "load 4 i1 1"}));
    EXPECT_TRUE(platform::isAdAvailable(4, "anything", 0));  // the unit id is not looked at
    EXPECT_TRUE(platform::isAdAvailable(4, "", 1));
    EXPECT_FALSE(platform::isAdAvailable(4, "", 2));
    EXPECT_TRUE(mLog.contains("Applovin video ad is loaded and ready to be displayed"));
}

TEST_F(AppLovinTest, ConsentRequiredPassesTheAdvertisingAnswerToThePrivacySetting)
{
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static uint8_t sFlags[5];
    platform::setConsentGetFlag([](int32_t flag, uint8_t* out) -> int32_t {
        *out = sFlags[flag];
        return 1;
    });
    // Flag 0 says that consent is required and flag 2 holds the advertising answer, here a
    // refusal.
    sFlags[0] = 1;
    sFlags[2] = 0;
    mCenter->start();
    // The 0 is a refusal that was passed on. Where consent is not required the value stays at -1.
    EXPECT_EQ(Client::userConsent(), 0);
}

// The first load fails at 0 seconds and is repeated after 2. That one fails too and is repeated
// after 4 more, at about 6 seconds. The third failure is the first to be reported.
TEST_F(AppLovinTest, FailedLoadsRetryAfterTwoThenFourSecondsThenReportUntilOneSucceeds)
{
    startReady();
    Client::shared().scriptLoads("r1", {false, false, false, false, false, false});
    platform::prepareAd(4, "r1", recordLoad, 0);
    EXPECT_TRUE(gResults.empty());
    EXPECT_EQ(mService->loadRetryAttempt(), 1);
    // The checks stand just before and after each due time: 1.9 and 2.1 seconds for the first
    // retry, 5.9 and 6.2 for the second.
    runFor(1.9);
    EXPECT_EQ(mService->rewardedAd()->loads(), 1u);
    runFor(0.2);
    EXPECT_EQ(mService->rewardedAd()->loads(), 2u);
    EXPECT_EQ(mService->loadRetryAttempt(), 2);
    runFor(3.8);
    EXPECT_EQ(mService->rewardedAd()->loads(), 2u);
    runFor(0.3);
    EXPECT_EQ(mService->rewardedAd()->loads(), 3u);
    EXPECT_EQ(gResults, (std::vector<std::string>{"load 4 r1 0"}));
    EXPECT_TRUE(mLog.contains("Applovin video ad fail to load: 'no fill'"));

    // Further failures are reported at once, with no retry.
    platform::prepareAd(4, "r1", recordLoad, 0);
    // The attempt count is still at its limit, so this fourth failure is the second result. Ten
    // more seconds bring no fifth load.
    EXPECT_EQ(gResults.size(), 2u);
    runFor(10);
    EXPECT_EQ(mService->rewardedAd()->loads(), 4u);
}

TEST_F(AppLovinTest, ASuccessResetsTheRetriesAndTheSameUnitKeepsItsObject)
{
    startReady();
    // The first load fails, its retry succeeds and the third load fails again.
    Client::shared().scriptLoads("r1", {false, true, false});
    platform::prepareAd(4, "r1", recordLoad, 0);
    services::mediation::FullscreenAd* object = mService->rewardedAd();
    runFor(2.1);
    EXPECT_EQ(gResults, (std::vector<std::string>{"load 4 r1 1"}));
    EXPECT_EQ(mService->loadRetryAttempt(), 0);
    // Loaded: the centre answers at once without a load.
    platform::prepareAd(4, "r1", recordLoad, 0);
    // Still the failed load and its retry, so the last prepare reached no ad object.
    EXPECT_EQ(object->loads(), 2u);
    EXPECT_EQ(gResults, (std::vector<std::string>{"load 4 r1 1", "load 4 r1 1"}));
    // The service itself loads the same object again.
    EXPECT_TRUE(mService->prepare("r1", 0));
    EXPECT_EQ(mService->rewardedAd(), object);
    // Calling the service directly passes by the centre's readiness check, so a loaded ad is
    // loaded again. This load takes the scripted failure.
    EXPECT_EQ(object->loads(), 3u);
    EXPECT_EQ(mService->loadRetryAttempt(), 1);  // retrying silently again
    EXPECT_EQ(gResults.size(), 2u);
    EXPECT_TRUE(mService->prepare("r2", 0));
    // A different unit id needs a new ad object, while the same id reused the old one.
    EXPECT_NE(mService->rewardedAd(), object);
    EXPECT_EQ(mService->rewardedAd()->adUnitIdentifier(), "r2");
}

TEST_F(AppLovinTest, TheRewardDecidesARewardedShowAndInterstitialsAlwaysReportZero)
{
    startReady();
    platform::prepareAd(4, "r1", recordLoad, 0);
    platform::prepareAd(4, "i1", recordLoad, 1);
    gResults.clear();

    platform::showAd(4, "r1", recordShow, 0);
    EXPECT_EQ(gResults.back(), "show 4 1");
    // The show before used the ad up, so the service refuses this one and the centre answers 0.
    platform::showAd(4, "r1", recordShow, 0);  // no longer ready
    EXPECT_EQ(gResults.back(), "show 4 0");
    platform::prepareAd(4, "r1", recordLoad, 0);
    Client::shared().setRewardGranted(false);
    // The ad is shown and hidden, but without a reward the result stays 0.
    platform::showAd(4, "r1", recordShow, 0);
    EXPECT_EQ(gResults.back(), "show 4 0");

    Client::shared().setRewardGranted(true);
    // The reward is granted again, yet the interstitial still reports 0.
    platform::showAd(4, "i1", recordShow, 1);
    EXPECT_EQ(gResults.back(), "show 4 0");

    platform::prepareAd(4, "r1", recordLoad, 0);
    // The show starts and then fails to display. That failure must also end the show, or the
    // centre would drop later requests.
    Client::shared().setDisplayFails(true);
    platform::showAd(4, "r1", recordShow, 0);
    EXPECT_EQ(gResults.back(), "show 4 0");
    EXPECT_TRUE(mLog.contains("Fail to display AppLovin ad: 'display failed'"));
    EXPECT_FALSE(mCenter->isShowing());

    EXPECT_TRUE(mService->doAction("show_mediation_debugger"));
    // An unknown action is refused and does not open the debugger, so the count below stays at 1.
    EXPECT_FALSE(mService->doAction("show_debugger"));
    EXPECT_EQ(Client::shared().debuggerShows(), 1u);
}
}  // namespace

namespace
{
TEST_F(AppLovinTest, ScriptedShowsEndWatchedClosedOrFailedInOrderThenFollowTheReward)
{
    using services::mediation::ShowOutcome;
    // Rewarded shows take these outcomes in order. Once the list is used up, the reward setting
    // decides.
    Client::scriptShows({ShowOutcome::closed, ShowOutcome::failed, ShowOutcome::watched});
    startReady();
    // Prepares before each show, because a show uses the loaded ad up.
    const auto showOnce = [] {
        platform::prepareAd(4, "r1", recordLoad, 0);
        platform::showAd(4, "r1", recordShow, 0);
        return gResults.back();
    };
    // An interstitial takes no scripted outcome.
    platform::prepareAd(4, "i1", recordLoad, 1);
    // Shown first, so that an interstitial taking an outcome would shift the three results below.
    platform::showAd(4, "i1", recordShow, 1);
    EXPECT_EQ(showOnce(), "show 4 0");
    EXPECT_EQ(showOnce(), "show 4 0");
    EXPECT_TRUE(mLog.contains("Fail to display AppLovin ad: 'display failed'"));
    // A closed and a failed show both give 0. The single log line shows that only one of them was
    // a display failure.
    EXPECT_EQ(mLog.count("Fail to display AppLovin ad"), 1);
    EXPECT_EQ(showOnce(), "show 4 1");
    Client::shared().setRewardGranted(false);
    // The script is used up here, so the result follows the reward setting: 0 without a reward,
    // then 1 with it.
    EXPECT_EQ(showOnce(), "show 4 0");
    Client::shared().setRewardGranted(true);
    EXPECT_EQ(showOnce(), "show 4 1");
}

// In this mode the client's answers arrive when the main queue is drained, not inside the call
// that asked for them.
TEST_F(AppLovinTest, SelfRunningTheKitInitialisesItselfAndAnswersOnALaterTurn)
{
    Client::setSelfRunning(true);
    Client::scriptShows({services::mediation::ShowOutcome::watched});
    mCenter->start();
    // Made while the client is still initialising, so the service only keeps the unit id for
    // later.
    platform::prepareAd(4, "r1", recordLoad, 0);
    EXPECT_TRUE(mService->isInitializing());
    EXPECT_FALSE(platform::isAdAvailable(4, "r1", 0));
    mApplication->drainMainQueue();  // the initialisation completes, the load answers
    EXPECT_FALSE(mService->isInitializing());
    EXPECT_EQ(services::AudienceNetwork::advertiserTracking(), std::vector<bool>{true});
    EXPECT_EQ(gResults, std::vector<std::string>{"load 4 r1 1"});
    EXPECT_TRUE(platform::isAdAvailable(4, "r1", 0));

    platform::showAd(4, "r1", recordShow, 0);
    EXPECT_TRUE(mCenter->isShowing());
    // Still only the load's result, because the end of the show waits in the main queue.
    EXPECT_EQ(gResults.size(), 1u);
    mApplication->drainMainQueue();
    EXPECT_EQ(gResults.back(), "show 4 1");
    EXPECT_FALSE(mCenter->isShowing());

    // An answer whose service is gone by its turn reaches no one.
    platform::prepareAd(4, "r1", recordLoad, 0);
    EXPECT_EQ(gResults.size(), 2u);  // not at once
    // Destroys the service while its load's answer is still waiting. The drain below must then add
    // no result.
    mCenter.reset();
    mApplication->drainMainQueue();
    EXPECT_EQ(gResults.size(), 2u);
}
}  // namespace
