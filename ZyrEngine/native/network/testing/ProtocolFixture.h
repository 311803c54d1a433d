#pragma once

// A running engine (application object with the request protocol) talking to
// a loopback game server, for the network tests.

#include "GameServer.h"
#include "app/App.h"
#include "app/GameHooks.h"
#include "common/account/Account.h"
#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/plist/Plist.h"
#include "testing/EngineTestParams.h"
#include "core/plist/PlistAccess.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/NetworkSettings.h"
#include "network/protocol/KeyValues.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zyr_test
{
// A copy of one event 80 or 83 record.
struct Finished
{
    unsigned char id = 0;
    GSProtocol::Handle request = nullptr;
    GSProtocol::Queue* queue = nullptr;
    std::string url;
    int32_t status = -1;
    std::string data;
    bool hasData = false;
    int32_t errorCode = 0;
    std::string errorName;
    std::string errorMessage;
    int32_t transportCode = 0;
    int32_t attempt = 0;
    GSProtocol::NetworkInfo timing;
    bool hasInfo = false;    // the data was a property list
    int32_t infoValue = -1;  // its integer "value", when it has one
};

// Every event of the protocol, in order: 80 and 83 as records, 81 and 82 as ids.
struct EventLog
{
    std::vector<Finished> events;
    std::function<void(unsigned char)> onEvent;  // run after recording

    size_t count(unsigned char id) const
    {
        size_t n = 0;
        for (const Finished& e : events)
            n += e.id == id ? 1 : 0;
        return n;
    }
    const Finished* last(unsigned char id) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
};

inline EventLog* gEventLog = nullptr;

inline void recordEvent(unsigned char id, void* data)
{
    if (!gEventLog)
        return;
    Finished f;
    f.id = id;
    if (id == EVENT_GS_REQUEST_FINISHED || id == EVENT_GS_REQUEST_RETRY)
    {
        const auto* r = static_cast<const GSProtocol::Response*>(data);
        f.request = r->request;
        f.queue = r->queue;
        f.url = r->url;
        f.status = r->status;
        f.hasData = r->data != nullptr;
        if (r->data)
            f.data.assign(reinterpret_cast<const char*>(r->data), size_t(r->dataSize));
        f.errorCode = r->errorCode;
        f.errorName = r->errorName;
        f.errorMessage = r->errorMessage;
        f.transportCode = r->transportCode;
        f.attempt = r->attempt;
        f.timing = r->networkInfo;
        f.hasInfo = r->info != nullptr;
        f.infoValue = plist::getInt(plist::getElem(plist::Elem(r->info), "value"), -1);
    }
    else if (id == EVENT_GS_QUEUE_EMPTY)
        f.queue = static_cast<GSProtocol::Queue*>(data);
    else if (id == EVENT_GS_REQUEST_SLOW)
        f.url = static_cast<const GSProtocol::ConnectionTrouble*>(data)->url;
    gEventLog->events.push_back(f);
    if (gEventLog->onEvent)
        gEventLog->onEvent(id);
}

inline bool answerClientInfo(int32_t kind, char* buffer, uint32_t size)
{
    static const char* const kValues[] = {"TestPhone1,1", "TestOS", "17.2",        "Europe/Prague",
                                          "+0100",        "cs_CZ",  "com.zyr.qor", "Apple"};
    if (kind < 0 || kind > 7 || size == 0)
        return false;
    snprintf(buffer, size, "%s", kValues[kind]);
    return true;
}

inline std::string& serverUrlAnswer()
{
    static std::string url;
    return url;
}

inline const char* answerServerUrl()
{
    return serverUrlAnswer().c_str();
}

inline const char* accountA1()
{
    return "A1";
}

inline bool authenticated()
{
    return true;
}

class ProtocolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mServer.start(serverOptions()));
        startEngine();
    }

    void TearDown() override
    {
        stopEngine();
        mServer.stop();
        network::resetSettings();
    }

    virtual gameserver::Options serverOptions() { return gameserver::Options(); }
    virtual bool keepLoadingChain() { return false; }
    // False: the tests stand in for the account themselves.
    virtual bool keepAccount() { return false; }
    // Called with the start-up parameters before the engine starts.
    virtual void adjustParams(app::InitParams&) {}

    void startEngine()
    {
        serverUrlAnswer() = mServer.baseUrl();
        app::setGameHooks({answerServerUrl});
        GSProtocol::ClientSources sources;
        sources.getAccountId = accountA1;
        sources.isAuthenticated = authenticated;
        GSProtocol::setClientSources(sources);
        app::InitParams params = zyr_test::engineTestParams();
        app::setParamText(params.deviceId, "D1");
        adjustParams(params);
        platform::setGetClientInfo(answerClientInfo);
        if (!keepAccount())
        {
            // No define service: the account asks for its id inside init.
            account::Settings settings;
            settings.controlParamsUrl = "none";
            account::setSettings(settings);
        }
        app::init(params);
        if (!keepAccount())
        {
            // Stopped before it sent anything: its queue and request go at
            // the protocol's next update. The fake sources replace its own,
            // and the client information waits for the identity event.
            account::shutdown();
            GSProtocol::update(0.0f);
            GSProtocol::setClientSources(sources);
            GSProtocol::getSharedRequest().mutable_client_info()->clear_account();
        }
        // These tests fire the identity event to refresh the client
        // information; the start-up loading it would begin (a config check
        // of its own) is not theirs.
        if (!keepLoadingChain())
            event::unregCallback(EVENT_ACCOUNT_IDENTITY, app::onEvent);
        mLog.events.clear();
        gEventLog = &mLog;
        for (unsigned char id : kEvents)
            event::regCallback(id, recordEvent, true);
    }

    void stopEngine()
    {
        gEventLog = nullptr;
        if (app::getInitCount() != 0)
            app::shutdown();
        app::setGameHooks({});
        GSProtocol::setClientSources({});
        if (!keepAccount())
            account::resetSettings();
    }

    // Frames of dt seconds until `done` holds; false after many frames.
    // Before each frame the transfers in flight get the real time they
    // need: the virtual clock moves one step between a transfer's start and
    // the frame that takes its answer, however slow the machine is, as a
    // client's own clock would.
    bool pumpUntil(const std::function<bool()>& done, float dt = 0.05f)
    {
        for (int count = 0; count < 40000; ++count)
        {
            if (done())
                return true;
            frame(dt);
            task::sleep(1);
        }
        return done();
    }

    // One frame of dt seconds, the transfers in flight given their time first.
    void frame(float dt = 0.05f)
    {
        awaitTransfers();
        app::update(dt);
        mClock.advanceSeconds(dt);
    }
    void frames(int count, float dt = 0.05f)
    {
        for (int i = 0; i < count; ++i)
            frame(dt);
    }

    // Work on other threads whose result a coming frame takes: the
    // transfers of the request layer and of the download streams, less the
    // answers the server holds back on purpose.
    uint32_t countAwaited()
    {
        const uint32_t running = task::countRunning("zyr_curl");
        const uint32_t held = mServer.countHeld();
        return running > held ? running - held : 0;
    }

    // Waits, in real time, until one of the awaited transfers has ended.
    // Bounded: transfers still busy when the wait runs out are left to the
    // clock (a test that lets a transfer hang runs past it), and a frame
    // waits again only once another one has started.
    void awaitTransfers()
    {
        const uint32_t started = countAwaited();
        if (started < mGivenUp)
            mGivenUp = started;
        if (started <= mGivenUp)
            return;
        const auto deadline = std::chrono::steady_clock::now() + mMaxTransferWait;
        for (;;)
        {
            const uint32_t busy = countAwaited();
            if (busy < started)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                mGivenUp = busy;
                ++mWaitsExpired;
                std::fprintf(stderr,
                             "ProtocolTest: %u transfer(s) still busy after %lld ms of real time; the clock goes on\n",
                             busy, static_cast<long long>(mMaxTransferWait.count()));
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    bool pumpUntilFinished(size_t count = 1)
    {
        return pumpUntil([&] { return mLog.count(EVENT_GS_REQUEST_FINISHED) >= count; });
    }

    GSProtocol::Handle request(const char* action, GSProtocol::Queue* queue = nullptr)
    {
        return GSProtocol::makeRequest(action, mArgs, queue ? queue : GSProtocol::getDefaultQueue());
    }

    static constexpr unsigned char kEvents[] = {EVENT_GS_REQUEST_FINISHED, EVENT_GS_QUEUE_EMPTY, EVENT_GS_REQUEST_SLOW,
                                                EVENT_GS_REQUEST_RETRY};

    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    gameserver::GameServer mServer;
    EventLog mLog;
    gs_protocol::KeyValues mArgs;
    std::chrono::milliseconds mMaxTransferWait{5000};  // how long a frame waits at most
    uint32_t mGivenUp = 0;                             // transfers a wait ran out on, still busy
    uint32_t mWaitsExpired = 0;                        // waits that ran out
};
}  // namespace zyr_test
