#include "QorAppDelegate.h"
#include "QorViewController.h"
#include "SessionClock.h"
#include "ios/services/AdServiceAppLovin_qor.h"
#include "ios/services/FacebookServiceDefault.h"
#include "ios/services/ads/AdCenter.h"
#include "ios/services/social/FacebookCenter.h"

#include "app/App.h"
#include "app/GameHooks.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/Achievements/Achievements.h"
#include "core/Time.h"
#include "foundation/Device.h"
#include "network/notification/Notification.h"
#include "ios/VirtualRunLoopClock.h"
#include "services/ConsentPlatform.h"
#include "services/ConversionTracking.h"
#include "services/FirebaseKit.h"
#include "services/OutsideQueue.h"
#include "services/SocialClient.h"
#include "services/TrackingAuthorization.h"
#include "services/TrovKit.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The game launched through its delegate on a bundle of its own.
class QorLaunchTest : public testing::Test
{
protected:
    QorLaunchTest()
    {
        char pattern[] = "/tmp/qor_launch_XXXXXX";
        mRoot = mkdtemp(pattern);
        fs::create_directories(mRoot + "/bundle/data");
        mOptions.dataFolder = mRoot + "/bundle/data";
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        services::ConversionTracking::shared().clear();
        services::trov::Kit::shared().reset();
        services::tracking::reset();
        services::consent::Platform::shared().reset();
        services::firebase::Kit::shared().reset();
        services::SocialClient::shared().clear();
        foundation::mainBundle().info.clear();
    }
    ~QorLaunchTest() override
    {
        ::platform::resetCallbacks();
        app::setGameHooks({});
        foundation::mainBundle().info.clear();
        fs::remove_all(mRoot);
    }

    void writeInfo(const std::string& text) { std::ofstream(mRoot + "/bundle/Info.plist") << text; }

    // Runs the game until the engine has drawn kFrames frames; `atLastFrame`
    // runs at the top of the last one.
    int run(const std::function<void(zyr_ios::ZyrViewController&)>& atLastFrame = nullptr)
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mKitClock);
        delegate.setFrameLimit(kFrames);
        delegate.scheduleAtFrame(kFrames, [&] {
            manualAds = delegate.viewController() && delegate.viewController()->isManualInitAds();
            engineStarted = app::getInitCount() != 0;
            if (atLastFrame && delegate.viewController())
                atLastFrame(*delegate.viewController());
        });
        const int status = application.run({kFrames + kStartTurns, 0});
        framesShown = delegate.framesShown();
        return status;
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    // The consent chain's answers come from the kits' threads: each turn
    // first lets them arrive.
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    zyr_test::LogCapture mLog;
    static constexpr uint64_t kFrames = 4;
    static constexpr uint64_t kStartTurns = 100;
    bool manualAds = false;
    bool engineStarted = false;
    uint64_t framesShown = 0;
};

TEST_F(QorLaunchTest, TheGamesStartReportsTheConversionFromTheBundlesSettings)
{
    writeInfo("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
              "<key>QorConversionId</key><string>AW-1234567</string>"
              "<key>QorConversionLabel</key><string>lAbEl</string>"
              "<key>Other</key><integer>5</integer></dict></plist>\n");
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(manualAds);
    EXPECT_TRUE(engineStarted);
    EXPECT_EQ(framesShown, kFrames);
    const services::ConversionTracking& tracking = services::ConversionTracking::shared();
    EXPECT_EQ(tracking.usageReportingEnabled(), std::vector<std::string>{"AW-1234567"});
    ASSERT_EQ(tracking.reports().size(), 1u);
    EXPECT_EQ(tracking.reports()[0].conversionId, "AW-1234567");
    EXPECT_EQ(tracking.reports()[0].label, "lAbEl");
    EXPECT_EQ(tracking.reports()[0].value, "0.00");
    EXPECT_FALSE(tracking.reports()[0].repeatable);
    EXPECT_FALSE(mLog.contains("AW-1234567"));
    EXPECT_FALSE(mLog.contains("lAbEl"));
}

TEST_F(QorLaunchTest, TheAchievementsGameServicesIdentifiersAreTheBundlesSettings)
{
    writeInfo("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
              "<key>GameServicesAchievement_destroy_walls</key><string>grp.qor.walls</string>"
              "<key>GameServicesAchievement_unknown_goal</key><string>grp.qor.other</string></dict></plist>\n");
    ASSERT_TRUE(gameAPI::Achievements::setGameServicesId("win_defense", "left.from.before"));
    ASSERT_EQ(run(), 0);
    EXPECT_STREQ(gameAPI::Achievements::getGameServicesId("destroy_walls"), "grp.qor.walls");
    // A name without its setting has no identifier, whatever it had before.
    EXPECT_STREQ(gameAPI::Achievements::getGameServicesId("win_defense"), "");
    EXPECT_STREQ(gameAPI::Achievements::getGameServicesId("unknown_goal"), "");
    gameAPI::Achievements::setGameServicesId("destroy_walls", "");
}

TEST_F(QorLaunchTest, TheStartWaitsForTheConsentChainThenSetsTheCrashReporterAndTheKitUp)
{
    std::ofstream(mRoot + "/bundle/" + services::firebase::kConfigurationResource) << "<plist/>";
    qor::QorAppDelegate delegate(mOptions, nullptr);
    uikit::Application application(delegate, mKitClock);
    struct Seen
    {
        bool engine, agreement, tracking, answered, platform, crash, kit;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        seen.push_back({app::getInitCount() != 0, !services::trov::Kit::shared().record().agreementsShown.empty(),
                        services::tracking::requestCount() != 0,
                        services::tracking::status() != services::tracking::kNotDetermined,
                        !services::consent::Platform::shared().record().initializations.empty(),
                        services::firebase::Kit::shared().hasDefaultApp(),
                        !services::trov::Kit::shared().record().starts.empty()});
    };
    // The tracking answer comes on a thread of its own: it is held until the
    // main queue has run what the agreement's answer set going, and looked
    // at what is up then, in the launch's first turn.
    services::tracking::holdAnswers();
    constexpr uint64_t kTurns = 6;
    application.scheduleAtTurn(0, [&] {
        look();
        services::postToMain([&] {
            look();
            services::tracking::releaseAnswers();
        });
    });
    for (uint64_t turn = 1; turn < kTurns; ++turn)
        application.scheduleAtTurn(turn, look);
    ASSERT_EQ(application.run({kTurns, 0}), 0);
    ASSERT_GE(seen.size(), 3u);
    // After the launch only the agreement is up; the tracking request
    // follows its answer; the platform, the set-up and the engine wait for
    // the tracking answer.
    EXPECT_TRUE(seen[0].agreement);
    EXPECT_FALSE(seen[0].tracking || seen[0].platform || seen[0].crash || seen[0].kit || seen[0].engine);
    EXPECT_TRUE(seen[1].tracking);
    EXPECT_FALSE(seen[1].answered || seen[1].platform || seen[1].crash || seen[1].kit || seen[1].engine);
    const Seen& last = seen.back();
    EXPECT_TRUE(last.answered && last.platform && last.crash && last.kit && last.engine);
    for (const Seen& s : seen)
        EXPECT_TRUE(!s.engine || (s.crash && s.kit)) << "the engine started before the services";
    EXPECT_EQ(mLog.count("ATT result: Not granged (2)"), 1);
}

TEST_F(QorLaunchTest, AnUnreadableInfoListLeavesTheSettingsEmptyWithOneWarning)
{
    writeInfo("<plist><dict><key>QorConversionId</key><string>AW-");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(mLog.count("Info.plist '" + mRoot + "/bundle/Info.plist' is not a dictionary"), 1);
    const services::ConversionTracking& tracking = services::ConversionTracking::shared();
    ASSERT_EQ(tracking.reports().size(), 1u);
    EXPECT_EQ(tracking.reports()[0].conversionId, "");
}

TEST_F(QorLaunchTest, AnInfoListThatIsAFifoIsRefusedAtOnceWithOneWarning)
{
    ASSERT_EQ(mkfifo((mRoot + "/bundle/Info.plist").c_str(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(mLog.count("Info.plist '" + mRoot +
                         "/bundle/Info.plist' is not a regular file; the built-in "
                         "settings stay\n"),
              1)
        << mLog.text();
    EXPECT_EQ(mLog.count(mRoot + "/bundle/Info.plist"), 1) << mLog.text();
}

TEST_F(QorLaunchTest, TheGamesServicesReachTheCentresAndItsAdsWaitForItsOwnStart)
{
    bool checked = false;
    ASSERT_EQ(run([&](zyr_ios::ZyrViewController& controller) {
                  ASSERT_NE(controller.facebookCenter(), nullptr);
                  EXPECT_NE(dynamic_cast<FacebookServiceDefault*>(controller.facebookCenter()->service()), nullptr);
                  ASSERT_NE(controller.adCenter(), nullptr);
                  ASSERT_EQ(controller.adCenter()->services().size(), 1u);
                  EXPECT_NE(dynamic_cast<AdServiceAppLovin_qor*>(controller.adCenter()->services()[0].get()), nullptr);
                  controller.onInitialLoadingComplete();
                  EXPECT_FALSE(controller.adCenter()->isStarted());
                  EXPECT_TRUE(::platform::startAdService());
                  EXPECT_TRUE(controller.adCenter()->isStarted());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}

TEST_F(QorLaunchTest, ACaptureFilterSavesOnlyItsFramesEachUnderItsOwnNumber)
{
    const std::string folder = mRoot + "/frames";
    qor::QorAppDelegate delegate(mOptions, std::make_unique<qor::FrameSaver>(folder, 0));
    delegate.setCaptureFilter([](uint64_t frame) { return frame == 2 || frame == 4 || frame == 9; });
    delegate.setFrameLimit(5);
    bool stopped = false;
    delegate.setBeforeStop([&] {
        // Before the engine stops: its view still exists.
        stopped = delegate.view() != nullptr;
    });
    uikit::Application application(delegate, mKitClock);
    ASSERT_EQ(application.run({5 + kStartTurns, 0}), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(delegate.framesShown(), 5u);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_0002.png", "frame_0004.png"}));
}
TEST_F(QorLaunchTest, FramesCountFromTheEnginesStartHoweverLongTheConsentChainTakes)
{
    // Without internet the chain ends a fifth of a second (twelve turns) in.
    foundation::Reachability::internet().setStatus(0);
    qor::QorAppDelegate delegate(mOptions, nullptr);
    uikit::Application application(delegate, mKitClock);
    delegate.setFrameLimit(4);
    struct Seen
    {
        uint64_t turn;
        bool engine;
    };
    std::vector<Seen> first, third, late;
    delegate.scheduleAtFrame(3, [&] {
        third.push_back({application.turns(), app::getInitCount() != 0});
        // A frame that has come runs at once.
        delegate.scheduleAtFrame(2, [&] { late.push_back({application.turns(), true}); });
    });
    delegate.scheduleAtFrame(1, [&] { first.push_back({application.turns(), app::getInitCount() != 0}); });
    const int status = application.run({kStartTurns, 0});
    foundation::Reachability::internet().setStatus(1);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(delegate.isEngineStarted());
    EXPECT_GE(delegate.engineStartTurn(), 12u);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].engine);
    EXPECT_EQ(first[0].turn, delegate.engineStartTurn());
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].turn, delegate.engineStartTurn() + 2);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].turn, third[0].turn);
    // The limit ends the run with its fourth frame drawn.
    EXPECT_EQ(delegate.framesShown(), 4u);
    EXPECT_EQ(application.turns(), delegate.engineStartTurn() + 4);
}
TEST_F(QorLaunchTest, TheSystemsURLsActivitiesAndRemoteNotificationsReachTheCentres)
{
    struct Case
    {
        const char* url;
        bool kitAnswer;
        bool handled;
    };
    // The social client takes its own "fb" scheme.
    const Case kCases[] = {
        {"qor://deep/base", true, true},
        {"fb:authorize", false, true},
        {"fb:authorize", true, true},
        {"https://elsewhere.example.test/", false, false},
    };
    std::vector<bool> answers;
    std::vector<bool> activities;
    std::vector<std::string> pushAtCompletion;
    std::vector<int32_t> fetchResults;
    ASSERT_EQ(run([&](zyr_ios::ZyrViewController&) {
                  uikit::Application& application = *uikit::Application::shared();
                  for (const Case& c : kCases)
                  {
                      services::trov::Kit::shared().openURLAnswer = c.kitAnswer;
                      answers.push_back(application.systemOpensURL(
                          c.url, {{uikit::kOpenURLOptionsSourceApplicationKey, "com.example.browser"}}));
                  }
                  for (const bool answer : {true, false})
                  {
                      services::trov::Kit::shared().continueActivityAnswer = answer;
                      activities.push_back(application.systemContinuesUserActivity(
                          {"NSUserActivityTypeBrowsingWeb", "https://qor.example.test/invite"}));
                  }
                  application.systemDeliversRemoteNotification({{"push_id", "p-9"}}, [&](int32_t result) {
                      // The notifications centre has handed the id on by now.
                      const char* pending = notification::getPushNotification();
                      pushAtCompletion.push_back(pending ? pending : "");
                      fetchResults.push_back(result);
                  });
              }),
              0);
    ASSERT_EQ(answers.size(), std::size(kCases));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], kCases[i].handled) << kCases[i].url << " " << kCases[i].kitAnswer;
    // Both centres saw every URL, whatever the other answered.
    const std::vector<std::string> urls = {"qor://deep/base", "fb:authorize", "fb:authorize",
                                           "https://elsewhere.example.test/"};
    EXPECT_EQ(services::trov::Kit::shared().record().openedURLs, urls);
    EXPECT_EQ(services::SocialClient::shared().openedURLs(), urls);
    EXPECT_EQ(activities, (std::vector<bool>{true, false}));
    EXPECT_EQ(services::trov::Kit::shared().record().activities,
              std::vector<std::string>(2, "NSUserActivityTypeBrowsingWeb https://qor.example.test/invite"));
    EXPECT_EQ(pushAtCompletion, std::vector<std::string>{"p-9"});
    EXPECT_EQ(fetchResults, std::vector<int32_t>{uikit::backgroundFetchNoData});
}

TEST_F(QorLaunchTest, BeforeTheControllerAndAfterTheRunTheSystemsMessagesReachNothing)
{
    qor::QorAppDelegate delegate(mOptions, nullptr);
    uikit::Application application(delegate, mKitClock);
    services::trov::Kit::shared().openURLAnswer = true;
    EXPECT_FALSE(application.systemOpensURL("qor://deep/base"));
    EXPECT_FALSE(application.systemContinuesUserActivity({"NSUserActivityTypeBrowsingWeb", "https://q.example.test"}));
    std::vector<int32_t> fetchResults;
    application.systemDeliversRemoteNotification({{"push_id", "p-1"}},
                                                 [&](int32_t result) { fetchResults.push_back(result); });
    delegate.setFrameLimit(2);
    ASSERT_EQ(application.run({2 + kStartTurns, 0}), 0);
    EXPECT_FALSE(application.systemOpensURL("qor://deep/base"));
    application.systemDeliversRemoteNotification({{"push_id", "p-2"}},
                                                 [&](int32_t result) { fetchResults.push_back(result); });
    EXPECT_TRUE(services::trov::Kit::shared().record().openedURLs.empty());
    EXPECT_EQ(fetchResults, std::vector<int32_t>(2, uikit::backgroundFetchNoData));
}
}  // namespace
