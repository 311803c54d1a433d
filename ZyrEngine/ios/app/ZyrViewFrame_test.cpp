#include "ios/app/ZyrViewTestFixture.h"

#include "graphics/render/Render.h"
#include "metal/Device.h"
#include "testing/RemakeInPlace.h"
#include "tools/profiler/Profiler.h"

#include <cmath>
#include <vector>

namespace
{
using zyr_ios_test::EngineViewTest;

int32_t gBackgroundSeconds = 0;
int32_t backgroundSeconds()
{
    return gBackgroundSeconds;
}
int gBackgroundTaskStops = 0;
void stopBackgroundTask()
{
    ++gBackgroundTaskStops;
}

class FrameLoopTest : public EngineViewTest
{
protected:
    FrameLoopTest() : EngineViewTest(uikit::Screen{256, 192, 1, uikit::UserInterfaceIdiom::pad})
    {
        startEngine();

        gBackgroundSeconds = 0;
        gBackgroundTaskStops = 0;
        ::platform::setGetBackgroundRunTime(backgroundSeconds);
        zyr_ios::ZyrView::setStopBackgroundTask(stopBackgroundTask);
    }
    ~FrameLoopTest() override { zyr_ios::ZyrView::setStopBackgroundTask(nullptr); }

    // Moves the run loop's clock in turns of a 60th of a second, running
    // what falls due, without drawing.
    void runFor(double seconds)
    {
        // Turns at whole 60ths from the start, so the clock's rounding to
        // milliseconds does not add up.
        const double start = mRunLoopClock.now();
        const int turns = int(std::lround(seconds * 60.0));
        for (int i = 1; i <= turns; ++i)
        {
            mRunLoopClock.waitUntil(start + i / 60.0);
            mApplication->drainMainQueue();
        }
    }
};

// An application made where a freed one was (at its address, as the
// allocator may give it) is another application: its first update carries
// the time since it was made, not since the other's last update.
TEST_F(FrameLoopTest, TheFirstUpdateOfAnApplicationMadeWhereAFreedOneWasCountsFromItsOwnStart)
{
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.5);
    mView->drawFrame();
    ASSERT_NEAR(mView->lastUpdateSeconds(), 0.5f, 1e-3);
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.25);
    const uikit::Application* before = mApplication.get();
    const uikit::Screen screen = mApplication->screen();
    zyr_test::remakeInPlace(mApplication, mDelegate, mRunLoopClock, screen).setRootViewController(&mRootController);
    ASSERT_EQ(uikit::Application::shared(), before);
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.1);
    mView->drawFrame();
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.1f, 1e-3);
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.2);
    mView->drawFrame();
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.2f, 1e-3);
}

TEST_F(FrameLoopTest, AFrameUpdatesAndDrawsInsideTheProfilersFrameAndPresents)
{
    profiler::setRootName("frame");
    mtl::FrameState* metal = mView->metalView();
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.5);
    mView->drawFrame();  // the first update carries the time since the application was made
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.5f, 1e-3);
    mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.25);
    mView->drawFrame();
    EXPECT_EQ(mView->updatesRun(), 2u);
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.25f, 1e-3);

    profiler::Node* frame = profiler::getNode("frame");
    profiler::Node* render = profiler::getNode("render");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->getParent(), frame);
    EXPECT_EQ(render->getCalls(), 1u);
    // The renderer drew and committed: the frame slot came back, the frame
    // objects are cleared and the drawable was presented.
    EXPECT_EQ(metal->framesInFlight(), 0);
    EXPECT_EQ(metal->storedCommandBuffer(), nullptr);
    EXPECT_EQ(metal->currentDrawable(), nullptr);
    EXPECT_NE(metal->mtkView().screen(), nullptr);
    EXPECT_EQ(mLog.count("!!!Main RT changed: size = 256x192"), 1);
    profiler::setRootName(nullptr);
}

TEST_F(FrameLoopTest, WithDrawingDisabledAFrameOnlyUpdates)
{
    mtl::FrameState* metal = mView->metalView();
    mView->setDrawFrameDisabled(true);
    mtl::CommandBuffer::holdCompletions(true);  // a taken slot would stay taken
    for (int i = 0; i < 5; ++i)
    {
        mRunLoopClock.waitUntil(mRunLoopClock.now() + 0.1);
        mView->drawFrame();
    }
    mtl::CommandBuffer::holdCompletions(false);
    EXPECT_EQ(mView->updatesRun(), 5u);
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.1f, 1e-3);
    EXPECT_EQ(metal->framesInFlight(), 0);
    EXPECT_EQ(mtl::CommandBuffer::heldCompletionCount(), 0u);
    EXPECT_EQ(metal->mtkView().screen(), nullptr);  // nothing presented
}

TEST_F(FrameLoopTest, TheBackgroundRunUpdatesEveryTwentiethOfASecondForTheSlotsSeconds)
{
    gBackgroundSeconds = 30;
    mView->startAnimation();
    ASSERT_TRUE(mView->isAnimating());
    mView->stopAnimation();
    EXPECT_TRUE(mView->isBackgroundRunning());
    EXPECT_TRUE(mView->needBGRun());
    runFor(31);
    // 0.05 s in single precision is a little more than 0.05: 599 steps fit in 30 s.
    EXPECT_EQ(mView->updatesRun(), 599u);
    EXPECT_NEAR(mView->lastUpdateSeconds(), 0.05f, 0.02f);
    EXPECT_EQ(gBackgroundTaskStops, 1);
    EXPECT_FALSE(mView->isBackgroundRunning());
}

TEST_F(FrameLoopTest, WithoutBackgroundSecondsNoTimersRun)
{
    mView->startAnimation();
    mView->stopAnimation();
    EXPECT_FALSE(mView->isBackgroundRunning());
    EXPECT_FALSE(mView->needBGRun());
    runFor(2);
    EXPECT_EQ(mView->updatesRun(), 0u);
    EXPECT_EQ(gBackgroundTaskStops, 0);
}

TEST_F(FrameLoopTest, StartingTheAnimationStopsTheBackgroundRunAtOnce)
{
    gBackgroundSeconds = 30;
    mView->startAnimation();
    mView->stopAnimation();
    runFor(1);
    const uint64_t steps = mView->updatesRun();
    EXPECT_GT(steps, 10u);
    mView->startAnimation();
    EXPECT_FALSE(mView->isBackgroundRunning());
    runFor(40);
    EXPECT_EQ(mView->updatesRun(), steps);
    EXPECT_EQ(gBackgroundTaskStops, 0);  // the task is the delegate's to end now
    // Stopping twice begins one run only.
    mView->stopAnimation();
    mView->stopAnimation();
    runFor(31);
    EXPECT_EQ(gBackgroundTaskStops, 1);
}

TEST_F(EngineViewTest, WithoutAMetalDeviceThereIsNoView)
{
    mtl::Device::setSystemDefaultDeviceAvailable(false);
    EXPECT_EQ(zyr_ios::ZyrMTKView::create(uikit::Rect::make(0, 0, 10, 10)), nullptr);
    mtl::Device::setSystemDefaultDeviceAvailable(true);
    EXPECT_EQ(mLog.count("Fail to initialize Metal Device!"), 1);
    EXPECT_EQ(zyr_ios::ZyrView::get(), nullptr);
    EXPECT_NE(zyr_ios::ZyrMTKView::create(uikit::Rect::make(0, 0, 10, 10)), nullptr);
}
}  // namespace
