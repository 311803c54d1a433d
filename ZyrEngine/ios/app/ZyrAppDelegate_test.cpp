#include "ios/app/ZyrAppDelegate.h"

#include "app/App.h"
#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "ios/VirtualRunLoopClock.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct RunFolder
{
    RunFolder()
    {
        char pattern[] = "/tmp/zyr_run_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~RunFolder() { fs::remove_all(path); }
    std::string path;
};

std::vector<int> gEvents;
void recordEvent(unsigned char id, void*)
{
    gEvents.push_back(id);
}

// Counts the steps queue 0 hands its objects.
struct StepCounter : Vary
{
    int updates = 0;
    double seconds = 0;
    bool update(float dt) override
    {
        ++updates;
        seconds += dt;
        return true;
    }
};

// A tablet at a quarter scale keeps the software-rendered frames quick.
const uikit::Screen kSmallScreen{1024, 768, 0.25f, uikit::UserInterfaceIdiom::pad};

// A project's delegate with the engine's own controller.
class TestDelegate : public zyr_ios::ZyrAppDelegate
{
public:
    using ZyrAppDelegate::ZyrAppDelegate;
    std::unique_ptr<zyr_ios::ZyrViewController> createViewController() override
    {
        return std::make_unique<zyr_ios::ZyrViewController>();
    }
};

class HeadlessRunTest : public testing::Test
{
protected:
    HeadlessRunTest()
    {
        fs::create_directories(mRoot.path + "/bundle/data");
        mOptions.dataFolder = mRoot.path + "/bundle/data";
        mOptions.homeFolder = mRoot.path + "/home";
        gEvents.clear();
        // The game names its server; here a closed loopback port, since no
        // test request is meant to be answered.
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
    }
    ~HeadlessRunTest() override { app::setGameHooks({}); }

    RunFolder mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    zyr_test::LogCapture mLog;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(HeadlessRunTest, LaunchFillsTheStartUpBlockAndFramesDriveTheEngine)
{
    TestDelegate delegate(mOptions);
    // A small screen keeps the software-rendered frames quick.
    uikit::Application application(delegate, mRunLoopClock, kSmallScreen);
    StepCounter counter;
    app::InitParams seen{};
    uint32_t runNumber = 0;
    application.scheduleAtTurn(0, [&] {
        seen = app::getInitParams();
        runNumber = app::getInitCount();
        vary::add(&counter, vary::kAppQueue);
    });
    uint32_t msAtEnd = 0;
    mtl::TextureRef screen;
    uint32_t drawableWidth = 0;
    application.scheduleAtTurn(59, [&] {
        msAtEnd = zyr_time::getMsSinceStart();
        screen = delegate.view()->metalView()->mtkView().screen();
        drawableWidth = delegate.view()->metalView()->mtkView().drawableWidth();
    });

    ASSERT_EQ(application.run({60, 0}), 0);

    const std::string data = fs::canonical(mOptions.dataFolder).string();
    const std::string home = fs::absolute(mOptions.homeFolder).lexically_normal().string();
    EXPECT_NE(runNumber, 0u);
    EXPECT_EQ(app::getInitCount(), 0u);  // stopped at termination
    EXPECT_EQ(seen.dataPath, data);
    EXPECT_EQ(seen.resourcePath, fs::path(data).parent_path().string());
    EXPECT_EQ(seen.documentsPath, home + "/Documents");
    EXPECT_EQ(seen.persistentPath, home + "/Documents");
    EXPECT_EQ(seen.cachePath, home + "/Library/Caches");
    EXPECT_STREQ(seen.sparePath, "");
    EXPECT_EQ(std::string(seen.deviceId).size(), 36u);
    EXPECT_STREQ(seen.advertisingId, "");
    EXPECT_EQ(seen.renderApi, 1);
    EXPECT_FLOAT_EQ(seen.uiScale, 0.25f);
    EXPECT_FLOAT_EQ(seen.touchScale, 4.0f);
    EXPECT_TRUE(fs::is_directory(home + "/Library/Caches"));

    // Every frame (a 60th of a second, above the queue's minimum step) ran
    // queue 0 once; the first update carried the time since the program was
    // loaded, here the application object's creation at the same instant.
    EXPECT_EQ(counter.updates, 59);
    EXPECT_NEAR(counter.seconds, 59.0 / 60.0, 1e-3);
    EXPECT_NEAR(msAtEnd, 59 * 1000.0 / 60.0, 2.0);
    EXPECT_EQ(mLog.count("Hello world!"), 1);
    EXPECT_EQ(mLog.count("frame "), 1);  // one progress line a second
    EXPECT_EQ(mLog.count("60 frames"), 1);
    EXPECT_EQ(mLog.count("Good bye..."), 1);

    // Every frame rendered: the Metal view at the design size times the
    // scale, resized the renderer, and the last frame shows the clear colour.
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(drawableWidth, 256u);
    EXPECT_EQ(mLog.count("!!!Main RT changed: size = 256x192"), 1);
    ASSERT_NE(screen, nullptr);
    uint8_t bgra[4] = {9, 9, 9, 9};
    screen->getBytes(bgra, 4, mtl::Region::make2D(128, 96, 1, 1));
    EXPECT_EQ((std::vector<int>{bgra[0], bgra[1], bgra[2], bgra[3]}), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(delegate.view(), nullptr);  // released after the engine stopped
    EXPECT_EQ(zyr_ios::ZyrView::get(), nullptr);
}

TEST_F(HeadlessRunTest, LifeCycleNotificationsReachTheEngineAsEvents)
{
    TestDelegate delegate(mOptions);
    uikit::Application application(delegate, mRunLoopClock, kSmallScreen);
    bool backgroundSeen = false;
    application.scheduleAtTurn(0, [&] {
        for (unsigned char id : {EVENT_APP_ACTIVE, EVENT_APP_WILL_RESIGN_ACTIVE, EVENT_ENTERED_BACKGROUND,
                                 EVENT_ENTERING_FOREGROUND, EVENT_MEMORY_WARNING, EVENT_ENGINE_SHUTDOWN})
            event::regCallback(id, recordEvent);
        application.post(uikit::Notification::willResignActive);
        application.post(uikit::Notification::didEnterBackground);
    });
    application.scheduleAtTurn(1, [&] {
        backgroundSeen = app::isInBackground() && !app::isActive();
        application.post(uikit::Notification::didReceiveMemoryWarning);
        application.post(uikit::Notification::willEnterForeground);
        application.post(uikit::Notification::didBecomeActive);
    });
    ASSERT_EQ(application.run({3, 0}), 0);
    EXPECT_TRUE(backgroundSeen);
    EXPECT_EQ(gEvents, (std::vector<int>{EVENT_APP_WILL_RESIGN_ACTIVE, EVENT_ENTERED_BACKGROUND, EVENT_MEMORY_WARNING,
                                         EVENT_ENTERING_FOREGROUND, EVENT_APP_ACTIVE, EVENT_ENGINE_SHUTDOWN}));
    EXPECT_EQ(application.framesDrawn(), 2u);  // none while in the background
}

TEST_F(HeadlessRunTest, AMissingDataFolderRefusesTheLaunch)
{
    mOptions.dataFolder = mRoot.path + "/nowhere";
    TestDelegate delegate(mOptions);
    uikit::Application application(delegate, mRunLoopClock);
    EXPECT_EQ(application.run({3, 0}), 1);
    EXPECT_EQ(app::getInitCount(), 0u);
    EXPECT_TRUE(mLog.contains("not found"));
}
}  // namespace
