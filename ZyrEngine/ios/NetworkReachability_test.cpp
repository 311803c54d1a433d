#include "ios/NetworkReachability.h"

#include "app/GameHooks.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "foundation/Reachability.h"
#include "ios/app/ZyrView.h"
#include "launch/LaunchParameters.h"
#include "testing/LogCapture.h"
#include "testing/RemakeInPlace.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using foundation::MachineNetwork;
using foundation::NetworkInterface;
using foundation::Reachability;

class StepClock : public uikit::RunLoopClock
{
public:
    double now() override { return mNow; }
    void waitUntil(double seconds) override { mNow = std::max(mNow, seconds); }
    void advance(double seconds) { mNow += seconds; }

private:
    double mNow = 100.0;
};

const char* gServerUrl = "https://game.example.org";
const char* serverUrl()
{
    return gServerUrl;
}

MachineNetwork wired(bool up)
{
    return {{{"lo", true, true, true, true, false}, {"eth0", up, up, false, true, false}}, {"eth0"}};
}

class NetworkReachabilityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Reachability::internet().reset();
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
        app::GameHooks hooks;
        hooks.getServerUrl = serverUrl;
        app::setGameHooks(hooks);
        gServerUrl = "https://game.example.org";
        Reachability::internet().setMachineForTesting(wired(true));
        ::platform::setIsNetworkReachable(zyr_ios::platform::isNetworkReachable);
    }
    void TearDown() override
    {
        zyr_ios::stopReachabilityWatch();
        Reachability::internet().reset();
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
        app::setGameHooks({});
        ::platform::resetCallbacks();
    }
    void launchWith(const std::string& parameter)
    {
        std::string reason;
        ASSERT_TRUE(launch::LaunchParameters::process().add(parameter, reason)) << reason;
    }

    zyr_test::LogCapture mLog;
};

TEST_F(NetworkReachabilityTest, StatusNamesAreTheThreeOnly)
{
    int32_t status = -1;
    EXPECT_TRUE(zyr_ios::parseNetworkStatus("none", status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(zyr_ios::parseNetworkStatus("wifi", status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(zyr_ios::parseNetworkStatus("cellular", status));
    EXPECT_EQ(status, 2);
    for (const char* text : {"", "None", "wifi ", "2", "machine"})
        EXPECT_FALSE(zyr_ios::parseNetworkStatus(text, status)) << text;
}

TEST_F(NetworkReachabilityTest, TheSettingForcesWhatTheEnginesSlotAnswersAndTheLaunchParameterWins)
{
    struct Case
    {
        const char* launch;  // null: none
        const char* info;    // null: none
        int32_t answer;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {nullptr, nullptr, 1, nullptr},  // the machine: a wired default route
        {"network_status=none", nullptr, 0, nullptr},
        {nullptr, "cellular", 2, nullptr},
        {"network_status=wifi", "none", 1, nullptr},
        {"network_status=off", "none", 1, "launch parameter 'network_status'"},
        {nullptr, "Wi-Fi", 1, "info property list's 'NetworkStatus'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.launch ? c.launch : "-") + " / " + (c.info ? c.info : "-"));
        Reachability::internet().reset();
        Reachability::internet().setMachineForTesting(wired(true));
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
        if (c.launch)
            launchWith(c.launch);
        if (c.info)
            foundation::mainBundle().info[zyr_ios::kNetworkStatusInfoKey] = c.info;
        mLog.clear();
        zyr_ios::configureReachability();
        EXPECT_EQ(::platform::isNetworkReachable(), c.answer);
        EXPECT_EQ(mLog.count("is none of 'none', 'wifi' and 'cellular'"), c.warning ? 1 : 0);
        if (c.warning)
        {
            EXPECT_TRUE(mLog.contains(c.warning));
        }
        zyr_ios::stopReachabilityWatch();
    }
}

TEST_F(NetworkReachabilityTest, TheRunLoopPollsTheWatchAndEachChangeIsLoggedOnce)
{
    uikit::ApplicationDelegate delegate;
    StepClock clock;
    uikit::Application application(delegate, clock);
    zyr_ios::configureReachability();
    EXPECT_EQ(::platform::isNetworkReachable(), 1);
    EXPECT_TRUE(zyr_ios::isReachabilityWatched());

    // The cable comes out: the slot still answers the last poll's status
    // until the run loop's timer polls again.
    Reachability::internet().setMachineForTesting(wired(false));
    EXPECT_EQ(::platform::isNetworkReachable(), 1);
    clock.advance(zyr_ios::kReachabilityPollSeconds);
    application.drainMainQueue();
    EXPECT_EQ(::platform::isNetworkReachable(), 0);
    EXPECT_EQ(mLog.count("Network not reachable"), 1);
    clock.advance(zyr_ios::kReachabilityPollSeconds);
    application.drainMainQueue();
    EXPECT_EQ(mLog.count("Network not reachable"), 1);

    // A forced status is heard at once, and so is its lifting.
    Reachability::internet().forceStatus(Reachability::kReachableViaWWAN);
    EXPECT_EQ(::platform::isNetworkReachable(), 2);
    EXPECT_EQ(mLog.count("Network reachable through the cellular network"), 1);
    Reachability::internet().forceStatus(std::nullopt);
    EXPECT_EQ(::platform::isNetworkReachable(), 0);
    EXPECT_EQ(mLog.count("Network not reachable"), 2);

    // A loopback server needs the loopback alone.
    gServerUrl = "http://127.0.0.1:4567";
    clock.advance(zyr_ios::kReachabilityPollSeconds);
    application.drainMainQueue();
    EXPECT_EQ(::platform::isNetworkReachable(), 1);
    EXPECT_EQ(mLog.count("Network reachable through Wi-Fi"), 1);

    zyr_ios::stopReachabilityWatch();
    EXPECT_FALSE(Reachability::internet().isNotifying());
}

// The watch polls on a timer of the application that was shared when it
// started. An application made where that one was (at its address, as the
// allocator may give it) counts its timers from 1 again: stopping the watch
// leaves the timer of the same number alone.
TEST_F(NetworkReachabilityTest, StoppingTheWatchLeavesTheTimersOfALaterApplicationAtTheSameAddressAlone)
{
    uikit::ApplicationDelegate delegate;
    StepClock clock;
    auto application = std::make_unique<uikit::Application>(delegate, clock);
    const uikit::Application* before = application.get();
    zyr_ios::startReachabilityWatch();
    ASSERT_TRUE(zyr_ios::isReachabilityWatched());
    uikit::Application& later = zyr_test::remakeInPlace(application, delegate, clock);
    ASSERT_EQ(uikit::Application::shared(), before);
    int fired = 0;
    // The first timer of each application: the watch's took this number.
    ASSERT_EQ(later.scheduleTimer(1.0, true, [&] { ++fired; }), 1u);
    zyr_ios::stopReachabilityWatch();
    clock.advance(1.0);
    later.drainMainQueue();
    EXPECT_EQ(fired, 1);
    clock.advance(1.0);
    later.drainMainQueue();
    EXPECT_EQ(fired, 2);
}
}  // namespace
