#include "SessionClock.h"

#include "GameServer.h"
#include "QorAppDelegate.h"
#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "ios/VirtualRunLoopClock.h"
#include "services/OutsideQueue.h"
#include "services/TrackingAuthorization.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
    qor::SessionClock clock(
        mClock, [&] { return ++calls <= 3; }, 60.0);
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
    qor::SessionClock clock(
        mClock, [] { return true; }, 0.01);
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
    qor::SessionClock clock(
        mClock,
        [&] {
            ++looks;
            return qor::SessionClock::isEngineBusy();
        },
        60.0);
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

// A tracking request whose answer its thread holds until released.
class KitQueueClockTest : public SessionClockTest
{
protected:
    KitQueueClockTest() { services::tracking::reset(); }
    ~KitQueueClockTest() override
    {
        services::tracking::reset();
        EXPECT_TRUE(services::waitForOwnQueues());
    }
};

TEST_F(KitQueueClockTest, ATurnWaitsForTheKitsThreadsAndTheSessionClockCountsThemAsBusy)
{
    zyr_ios::VirtualRunLoopClock virtualClock(mClock);
    qor::KitQueueClock clock(virtualClock, 60.0);
    services::tracking::holdAnswers();
    std::atomic<bool> answered{false};
    services::tracking::requestAuthorization([&](int32_t) { answered = true; });
    EXPECT_TRUE(qor::SessionClock::isEngineBusy());
    // Released from another thread: the turn returns only once the answer ran.
    std::thread releaser([] { services::tracking::releaseAnswers(); });
    clock.waitUntil(0.1);
    releaser.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(qor::SessionClock::isEngineBusy());
    EXPECT_DOUBLE_EQ(clock.now(), 0.1);
    EXPECT_EQ(clock.waitsExpired(), 0u);
    EXPECT_TRUE(mLog.records().empty());
}

TEST_F(KitQueueClockTest, AKitThatStaysBusyEndsTheWaitAtItsBoundWithAWarning)
{
    zyr_ios::VirtualRunLoopClock virtualClock(mClock);
    qor::KitQueueClock clock(virtualClock, 0.01);
    services::tracking::holdAnswers();
    services::tracking::requestAuthorization(nullptr);
    clock.waitUntil(0.5);
    EXPECT_DOUBLE_EQ(clock.now(), 0.5);
    EXPECT_EQ(clock.waitsExpired(), 1u);
    EXPECT_EQ(mLog.count("qor: the vendors' kits still busy after 0.0 s; going on"), 1);
    services::tracking::releaseAnswers();
}
}  // namespace

namespace
{
using gameserver::Call;
using gameserver::Reply;

std::string gServerUrl;
uikit::Application* gRunning = nullptr;

// One request of the run: the turn it is made on, its answer's turn and status.
struct Probe
{
    const char* path;
    uint64_t askedAt;
    GSProtocol::Handle handle = GSProtocol::GS_HANDLE_INVALID;
    uint64_t answeredAt = 0;
    int32_t status = -1;
};
std::vector<Probe> gProbes;

void recordAnswer(unsigned char, void* data)
{
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    for (Probe& probe : gProbes)
        if (response && probe.handle != GSProtocol::GS_HANDLE_INVALID && response->request == probe.handle)
        {
            probe.answeredAt = gRunning->turns();
            probe.status = response->status;
            // A finished request's handle may be given to a later one.
            probe.handle = GSProtocol::GS_HANDLE_INVALID;
            break;
        }
}

// The game launched on an empty bundle under the session clock, against a
// loopback server that answers one path at once and another after 400 ms.
class SessionRunTest : public testing::Test
{
protected:
    SessionRunTest()
    {
        char pattern[] = "/tmp/qor_session_run_XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot + "/bundle/data");
        mOptions.dataFolder = mRoot + "/bundle/data";
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        foundation::mainBundle().info.clear();
    }
    ~SessionRunTest() override
    {
        ::platform::resetCallbacks();
        app::setGameHooks({});
        std::filesystem::remove_all(mRoot);
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_test::LogCapture mLog;
};

TEST_F(SessionRunTest, AnAnswerLandsAsManyFramesAfterItsRequestHoweverLongTheServerTakes)
{
    gameserver::GameServer server;
    server.setHandler("proto_gs_api/quick", [](const Call&) { return Reply::success("", 1000); });
    server.setHandler("proto_gs_api/slow", [](const Call&) {
        // The server's own slowness, which the run must not feel.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Reply::success("", 1000);
    });
    ASSERT_TRUE(server.start());
    gServerUrl = server.baseUrl();
    app::setGameHooks({[] { return gServerUrl.c_str(); }});

    zyr_time::VirtualClock virtualClock;
    zyr_time::ScopedClockSource engineClock(virtualClock);
    qor::SessionClock clock(virtualClock, qor::SessionClock::isEngineBusy, 60.0);
    qor::QorAppDelegate delegate(mOptions, nullptr);
    uikit::Application application(delegate, clock);
    application.setFrameInterval(0.1);
    gRunning = &application;
    // Asked at frames 6 and 11; the turns are recorded.
    gProbes = {{"proto_gs_api/quick", 6}, {"proto_gs_api/slow", 11}};
    delegate.scheduleAtFrame(2, [] { event::regCallback(EVENT_GS_REQUEST_FINISHED, recordAnswer, true); });
    for (size_t i = 0; i < gProbes.size(); ++i)
        delegate.scheduleAtFrame(gProbes[i].askedAt, [i] {
            gProbes[i].askedAt = gRunning->turns();
            gs_protocol::KeyValues none;
            gProbes[i].handle = GSProtocol::makeRequest(gProbes[i].path, none, GSProtocol::getDefaultQueue());
        });
    delegate.setFrameLimit(25);
    EXPECT_EQ(application.run({125, 0}), 0);
    EXPECT_EQ(delegate.framesShown(), 25u);
    gRunning = nullptr;
    server.stop();

    const Probe& quick = gProbes[0];
    const Probe& slow = gProbes[1];
    EXPECT_EQ(quick.status, int32_t(GSProtocol::sCompleted));
    EXPECT_EQ(slow.status, int32_t(GSProtocol::sCompleted));
    ASSERT_GT(quick.answeredAt, quick.askedAt);
    ASSERT_GT(slow.answeredAt, slow.askedAt);
    EXPECT_EQ(slow.answeredAt - slow.askedAt, quick.answeredAt - quick.askedAt);
    EXPECT_GE(clock.framesWaited(), 1u);
    EXPECT_EQ(clock.waitsExpired(), 0u);
}
}  // namespace
