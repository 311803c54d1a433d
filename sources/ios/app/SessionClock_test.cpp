#include "SessionClock.h"

#include "core/Event.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class SessionClockTest : public testing::Test
{
protected:
    zyr_time::VirtualClock mClock{1700000000000LL};
    zyr_test::LogCapture mLog;
};

TEST_F(SessionClockTest, AFrameWaitsWhileWorkIsBusyThenMovesTheVirtualClockOneStep)
{
    int calls = 0;
    // Busy on the first frame's first three looks, idle after.
    qor::SessionClock clock(mClock, [&] { return ++calls <= 3; }, 60.0);
    clock.waitUntil(0.1);
    EXPECT_EQ(calls, 4);
    EXPECT_DOUBLE_EQ(clock.now(), 0.1);
    EXPECT_EQ(clock.framesWaited(), 1u);

    clock.waitUntil(0.2);
    EXPECT_EQ(calls, 5);  // one look finds it idle
    EXPECT_DOUBLE_EQ(clock.now(), 0.2);
    EXPECT_EQ(clock.framesWaited(), 1u);
    EXPECT_EQ(clock.waitsExpired(), 0u);
    EXPECT_EQ(mClock.getSystemMs(), 1700000000200LL);  // the calendar moved with it
    EXPECT_TRUE(mLog.records().empty());
}

TEST_F(SessionClockTest, WorkThatStaysBusyEndsTheWaitAtItsBoundWithOneWarningAndTheRunGoesOn)
{
    qor::SessionClock clock(mClock, [] { return true; }, 0.01);
    clock.waitUntil(0.5);
    clock.waitUntil(1.0);
    EXPECT_DOUBLE_EQ(clock.now(), 1.0);
    EXPECT_EQ(clock.framesWaited(), 2u);
    EXPECT_EQ(clock.waitsExpired(), 2u);
    EXPECT_EQ(mLog.count("background work still busy after 0.0 s at 0.000 s of the run"), 1);
    EXPECT_EQ(mLog.count("background work still busy"), 2);
}

TEST_F(SessionClockTest, TheEngineIsBusyWhileATransferTaskRunsAndNotForOtherTasks)
{
    vary::init();
    vary::createQueue(vary::kAppQueue, vary::appQueueParams());
    event::enable();
    task::init();

    std::atomic<bool> open{false};
    auto waitAtGate = [](void* data) -> intptr_t {
        auto* gate = static_cast<std::atomic<bool>*>(data);
        while (!gate->load())
            task::sleep(1);
        return 0;
    };
    std::atomic<bool> chatOpen{false};
    task::Task* chat = task::create(waitAtGate, &chatOpen, "zyr_xmpp");
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(qor::SessionClock::isEngineBusy());  // a chat thread lives for the session

    ASSERT_NE(task::create(waitAtGate, &open, "zyr_curl"), nullptr);
    std::atomic<int> looks{0};
    qor::SessionClock clock(mClock, [&] {
        ++looks;
        return qor::SessionClock::isEngineBusy();
    }, 60.0);
    // Opens the gate once the clock has found the transfer busy.
    std::thread opener([&] {
        while (looks.load() == 0)
            std::this_thread::yield();
        open = true;
    });
    clock.waitUntil(0.05);
    opener.join();
    EXPECT_EQ(clock.framesWaited(), 1u);
    EXPECT_EQ(clock.waitsExpired(), 0u);
    EXPECT_FALSE(qor::SessionClock::isEngineBusy());

    chatOpen = true;
    while (task::getState(chat) != task::tsFinished)
        task::sleep(1);
    task::shutdown();
    event::disableAndClear();
    vary::shutdown();
}
}  // namespace
