#include "QorAppDelegate.h"
#include "QorViewController.h"
#include "ios/services/AdServiceAppLovin_qor.h"
#include "ios/services/FacebookServiceDefault.h"
#include "ios/services/ads/AdCenter.h"
#include "ios/services/social/FacebookCenter.h"

#include "app/GameHooks.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "foundation/Device.h"
#include "ios/VirtualRunLoopClock.h"
#include "services/ConversionTracking.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

    int run(const std::function<void(zyr_ios::ZyrViewController&)>& atFirstTurn = nullptr)
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mRunLoopClock);
        application.scheduleAtTurn(1, [&] {
            manualAds = delegate.viewController() && delegate.viewController()->isManualInitAds();
            if (atFirstTurn && delegate.viewController())
                atFirstTurn(*delegate.viewController());
        });
        return application.run({3, 0});
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    zyr_test::LogCapture mLog;
    bool manualAds = false;
};

TEST_F(QorLaunchTest, TheGamesStartReportsTheConversionFromTheBundlesSettings)
{
    writeInfo("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
              "<key>QorConversionId</key><string>AW-1234567</string>"
              "<key>QorConversionLabel</key><string>lAbEl</string>"
              "<key>Other</key><integer>5</integer></dict></plist>\n");
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(manualAds);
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

TEST_F(QorLaunchTest, AnUnreadableInfoListLeavesTheSettingsEmptyWithOneWarning)
{
    writeInfo("<plist><dict><key>QorConversionId</key><string>AW-");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(mLog.count("Info.plist '" + mRoot + "/bundle/Info.plist' is not a dictionary"), 1);
    const services::ConversionTracking& tracking = services::ConversionTracking::shared();
    ASSERT_EQ(tracking.reports().size(), 1u);
    EXPECT_EQ(tracking.reports()[0].conversionId, "");
}
TEST_F(QorLaunchTest, TheGamesServicesReachTheCentresAndItsAdsWaitForItsOwnStart)
{
    bool checked = false;
    ASSERT_EQ(run([&](zyr_ios::ZyrViewController& controller) {
                  ASSERT_NE(controller.facebookCenter(), nullptr);
                  EXPECT_NE(dynamic_cast<FacebookServiceDefault*>(controller.facebookCenter()->service()), nullptr);
                  ASSERT_NE(controller.adCenter(), nullptr);
                  ASSERT_EQ(controller.adCenter()->services().size(), 1u);
                  EXPECT_NE(dynamic_cast<AdServiceAppLovin_qor*>(controller.adCenter()->services()[0].get()),
                            nullptr);
                  controller.onInitialLoadingComplete();
                  EXPECT_FALSE(controller.adCenter()->isStarted());
                  EXPECT_TRUE(::platform::startAdService());
                  EXPECT_TRUE(controller.adCenter()->isStarted());
                  checked = true;
              }),
              0);
    EXPECT_TRUE(checked);
}
}  // namespace
