/*
 * Gives service tests an application whose time moves only on request, vendor kits in a fresh
 * state and a temporary bundle folder. The kits, the bundle and the platform callbacks are global,
 * so the constructor and the destructor both reset them. Tests move work along with pump() for the
 * kits' threads and the main queue, and with advance() for timed calls.
 */
#pragma once

#include "core/ClockSource.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "ios/VirtualRunLoopClock.h"
#include "services/AppEvents.h"
#include "services/ConsentPlatform.h"
#include "services/FirebaseKit.h"
#include "services/OutsideQueue.h"
#include "services/TrackingAuthorization.h"
#include "services/TrovKit.h"
#include "testing/LogCapture.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qor_test
{
// An application on the virtual clock, fresh vendor kits and a bundle
// folder of its own. pump() lets the kits' threads finish and runs what
// they posted to the main queue.
class ServiceTest : public testing::Test
{
protected:
    ServiceTest()
    {
        // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/qor_services_XXXXXX";
        mRoot = mkdtemp(pattern);
        resetKits();
        foundation::Bundle& bundle = foundation::mainBundle();
        mSavedResourcePath = bundle.resourcePath;
        bundle.resourcePath = mRoot;
        bundle.info.clear();
        foundation::Reachability::internet().setStatus(1);
    }
    ~ServiceTest() override
    {
        // Outstanding work finishes first, while the application and the clock still exist; only
        // then are the kits reset and the folder removed.
        EXPECT_TRUE(services::waitForOwnQueues());
        mApplication.drainMainQueue();
        resetKits();
        foundation::mainBundle().resourcePath = mSavedResourcePath;
        foundation::mainBundle().info.clear();
        foundation::Reachability::internet().setStatus(1);
        ::platform::resetCallbacks();
        std::filesystem::remove_all(mRoot);
    }

    static void resetKits()
    {
        services::trov::Kit::shared().reset();
        services::tracking::reset();
        services::consent::Platform::shared().reset();
        services::firebase::Kit::shared().reset();
        services::appevents::reset();
    }

    void pump()
    {
        // Work run on the main queue may start another kit call, whose answer needs a further
        // round. Eight rounds carry a chain of up to eight such hops.
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE(services::waitForOwnQueues());
            mApplication.drainMainQueue();
        }
    }

    void advance(double seconds)
    {
        mRunLoopClock.waitUntil(mRunLoopClock.now() + seconds);
        // Twice: what the due calls post runs at the next turn's top.
        mApplication.drainMainQueue();
        mApplication.drainMainQueue();
    }

    void writeFirebaseConfiguration()
    {
        // mRoot is the bundle's resource path, so this has to be called before the code under test
        // configures Firebase.
        std::ofstream(mRoot + "/" + services::firebase::kConfigurationResource) << "<plist/>";
    }

    std::string mRoot;
    std::string mSavedResourcePath;
    // The order of these members matters: the scoped source and the run loop clock refer to
    // mClock, and the application refers to the delegate and the run loop clock. Each is built
    // after what it uses and destroyed before it.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    uikit::ApplicationDelegate mDelegate;
    uikit::Application mApplication{mDelegate, mRunLoopClock};
    zyr_test::LogCapture mLog;
};
}  // namespace qor_test
