#pragma once

#include "app/App.h"
#include "app/GameHooks.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "foundation/Device.h"
#include "ios/VirtualRunLoopClock.h"
#include "ios/app/ZyrMTKView.h"
#include "testing/LogCapture.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace zyr_ios_test
{
// A bundle with an empty data folder and a home under a fresh temporary
// folder, an application on the virtual clock (not running: tests drive it),
// and the engine view made and started on demand.
class EngineViewTest : public testing::Test
{
protected:
    explicit EngineViewTest(const uikit::Screen& screen = {})
    {
        char pattern[] = "/tmp/zyr_view_XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot + "/bundle/data");
        foundation::mainBundle().resourcePath = mRoot + "/bundle";
        foundation::setHomeFolder(mRoot + "/home");
        foundation::prepareHomeFolders();
        // A closed loopback port: no request of these tests is meant to be answered.
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        makeApplication(screen);
    }
    ~EngineViewTest() override
    {
        closeAlerts();
        mView.reset();
        mApplication.reset();
        ::platform::resetCallbacks();
        app::setGameHooks({});
        foundation::resetDevice();
        std::filesystem::remove_all(mRoot);
    }

    // The account's "Network error" box appears once its request to the
    // closed port fails, which may be during any test that runs frames.
    // Closing one calls the account, so only while an engine runs.
    static void closeAlerts()
    {
        while (app::getInitCount() != 0 && !uikit::openAlerts().empty())
            uikit::openAlerts().front()->press(0);
    }

    void makeApplication(const uikit::Screen& screen)
    {
        mApplication.reset();
        mApplication = std::make_unique<uikit::Application>(mDelegate, mRunLoopClock, screen);
        mApplication->setRootViewController(&mRootController);
    }

    zyr_ios::ZyrMTKView& makeView()
    {
        const uikit::Screen& s = mApplication->screen();
        mView = std::make_unique<zyr_ios::ZyrMTKView>(uikit::Rect::make(0, 0, s.width, s.height));
        return *mView;
    }

    // Makes the view and starts the engine through it.
    zyr_ios::ZyrMTKView& startEngine()
    {
        zyr_ios::ZyrMTKView& view = makeView();
        EXPECT_TRUE(view.initEngine());
        return view;
    }

    std::string mRoot;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    zyr_test::LogCapture mLog;
    zyr_test::AssertCapture mAsserts;
    uikit::ApplicationDelegate mDelegate;
    uikit::ViewController mRootController;
    std::unique_ptr<uikit::Application> mApplication;
    std::unique_ptr<zyr_ios::ZyrMTKView> mView;
};
}  // namespace zyr_ios_test
