/*
 * Runs the game-server request layer against a local test server and checks what the server
 * received, which events came out, in what order, and what was logged. A typical test installs a
 * handler, fires an account event so that requests can be signed, makes a request and then pumps
 * frames until the finish event lands in the event log. Time in those frames comes from a virtual
 * clock, while the handlers run on the server's own thread, so state shared with a handler is
 * atomic where both sides touch it at once. The plain tests at the end of the first part need no
 * engine and check queue slots and the helpers for listeners.
 */
#include "network/GSProtocol/GSProtocol.h"

#include "core/EventIds.h"
#include "core/Memory.h"
#include "core/Vary.h"
#include "network/testing/ProtocolFixture.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::Reply;
using zyr_test::ProtocolTest;

// The same text serves as the action of a request and as the path the server's handler is
// registered under, so the two have to stay identical for a call to reach its handler.
const char* const kProtocolChat = "proto_gs_api/chat/get_credentials";

class GSProtocolTest : public ProtocolTest
{
};

TEST_F(GSProtocolTest, ASignedPostCarriesTheClientInformationAndItsAnswerFinishesTheQueue)
{
    // Echoing the argument back makes the answer depend on the request: with room set to 7 the
    // finish event must carry "room:7", which proves the argument travelled both ways.
    mServer.setHandler(kProtocolChat,
                       [](const Call& call) { return Reply::success("room:" + call.arg("room"), 1000); });
    // The account event has to come before the request. Without it the layer cannot fill the
    // client information and makeRequest gives back the invalid handle.
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    gs_protocol::addKeyValue(mArgs, "room", "7");
    GSProtocol::Handle handle = request(kProtocolChat);
    ASSERT_NE(handle, GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntilFinished());

    const std::vector<Call> calls = mServer.calls();
    // This stops the test on a wrong count, because the first call is indexed right after it.
    ASSERT_EQ(calls.size(), 1u);
    const Call& call = calls[0];
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.path, kProtocolChat);
    EXPECT_EQ(call.contentType, "application/octet-stream");
    EXPECT_FALSE(call.hasExpect);
    EXPECT_EQ(call.userAgent, "zyr");
    EXPECT_TRUE(call.signatureValid);
    // The server has already judged the signature; computing it again here from the path, the
    // received client information and the key pins down what goes into it.
    EXPECT_EQ(call.request.signature(),
              gameserver::GameServer::expectedSignature(kProtocolChat, call.request.client_info(), "0123456789abcdef"));

    const gs_protocol::ClientInfo& info = call.request.client_info();
    EXPECT_EQ(info.env().type(), 1);
    EXPECT_EQ(info.env().platform(), "ios");
    EXPECT_EQ(info.application().company(), "Zyr Games");
    EXPECT_EQ(info.application().product(), "Qor");
    EXPECT_EQ(info.application().version(), "5.0.15");
    EXPECT_EQ(info.application().bundle_id(), "com.zyr.qor");
    EXPECT_EQ(info.application().platform(), "ios");
    EXPECT_EQ(info.device().device_id().id(), "D1");
    EXPECT_EQ(info.device().device_id().type(), 4);
    EXPECT_EQ(info.device().model(), "TestPhone1,1");
    EXPECT_EQ(info.device().vendor(), "Apple");
    EXPECT_FALSE(info.device().has_platform_info());
    EXPECT_EQ(info.os().type(), 1);
    EXPECT_EQ(info.os().vendor(), "Apple");
    EXPECT_EQ(info.os().name(), "TestOS");
    EXPECT_EQ(info.os().version(), "17.2");
    EXPECT_EQ(info.account().id(), "A1");
    // Type 2 belongs to an authenticated account with its own identifier. The device fallback
    // gives type 1, as the test with an empty account identifier shows.
    EXPECT_EQ(info.account().type(), 2);
    EXPECT_EQ(info.location().time_zone(), "Europe/Prague");
    EXPECT_EQ(info.location().locale(), "cs_CZ");
    ASSERT_EQ(call.request.args_size(), 1);
    EXPECT_EQ(call.request.args(0).key(), "room");
    EXPECT_FALSE(call.request.has_body());

    // One answer event, then the queue's empty notice.
    ASSERT_EQ(mLog.events.size(), 2u);
    const zyr_test::Finished& done = mLog.events[0];
    EXPECT_EQ(done.id, EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(done.request, handle);
    EXPECT_EQ(done.status, GSProtocol::sCompleted);
    EXPECT_EQ(done.data, "room:7");
    EXPECT_EQ(done.errorCode, 0);
    EXPECT_EQ(done.transportCode, 0);
    EXPECT_TRUE(done.timing.valid);
    EXPECT_EQ(done.timing.appConnect, -1);  // no TLS over plain HTTP
    EXPECT_EQ(mLog.events[1].id, EVENT_GS_QUEUE_EMPTY);
    EXPECT_EQ(mLog.events[1].queue, GSProtocol::getDefaultQueue());
    // The handle is dead once its finish event has been delivered, so a caller must not follow it
    // afterwards.
    EXPECT_FALSE(GSProtocol::isRequestValid(handle));
    // This is a lower bound and not an exact value, because the wait for the answer's first byte
    // is added to the 1000 the server sent.
    EXPECT_GE(GSProtocol::getServerTimeLastSync(), 1000);
}

TEST_F(GSProtocolTest, AnAnswerHoldingAPropertyListIsDeliveredAsATree)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::Elem(root), "value", 42);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    // The length is passed explicitly because a binary property list may hold zero bytes, which
    // would cut a string built from the pointer alone.
    const std::string binary(reinterpret_cast<const char*>(bytes), length);
    // The saved bytes belong to the caller. The string above holds a copy, so both the bytes and
    // the tree can go before the handler runs.
    zyr_free(bytes);
    plist::destroyElement(root);

    mServer.setHandler(kProtocolChat, [&](const Call& call) {
        return Reply::success(call.arg("form") == "plist" ? binary : std::string("not a plist"), 1000);
    });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    // The plain text sits between two property lists on purpose: it must not be given the tree of
    // the answer before it, and its failed parse must not spoil the next one.
    for (const char* form : {"plist", "text", "plist"})
    {
        mLog.events.clear();
        // The argument bag outlives a pass of the loop, so it is emptied to keep a single "form"
        // key in each request.
        mArgs.Clear();
        gs_protocol::addKeyValue(mArgs, "form", form);
        ASSERT_NE(request(kProtocolChat), GSProtocol::GS_HANDLE_INVALID);
        ASSERT_TRUE(pumpUntilFinished());
        const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
        ASSERT_NE(done, nullptr);
        const bool isPlist = std::string(form) == "plist";
        EXPECT_EQ(done->hasInfo, isPlist) << form;
        // The log records -1 when no tree came with the event, so 42 can only have been read from
        // the delivered property list.
        EXPECT_EQ(done->infoValue, isPlist ? 42 : -1) << form;
    }
}

TEST_F(GSProtocolTest, TheSigningKeyIsASettingAndNeverLogged)
{
    network::Settings settings;
    settings.signingKey = "fedcba9876543210";
    network::setSettings(settings);
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::success(); });
    // The capture starts before the account event, so it covers the filling of the client
    // information as well as the signing and the refusal.
    zyr_test::LogCapture log;
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    request(kProtocolChat);
    ASSERT_TRUE(pumpUntilFinished());
    // The server still holds the built-in key: it refuses the signature.
    const Call call = mServer.calls().at(0);
    EXPECT_FALSE(call.signatureValid);
    // The signature matches one computed with the key from the settings, which shows that the
    // refusal comes from the differing keys and not from a malformed signature.
    EXPECT_EQ(call.request.signature(),
              gameserver::GameServer::expectedSignature(kProtocolChat, call.request.client_info(), "fedcba9876543210"));
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->status, GSProtocol::sFailed);
    EXPECT_FALSE(log.contains("fedcba9876543210"));
}

TEST_F(GSProtocolTest, RequestsWaitForTheAccountIdentity)
{
    zyr_test::LogCapture log;
    // The refusal is immediate: no request is queued, no event follows, and the log names the full
    // address and not just the action.
    EXPECT_EQ(request(kProtocolChat), GSProtocol::GS_HANDLE_INVALID);
    EXPECT_TRUE(log.contains("Couldn't fill GS request info, url is '" + mServer.baseUrl() + kProtocolChat + "'"));
    // The control parameters event is enough on its own; the identity event used by the other
    // tests is not the only one that makes requests possible.
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    EXPECT_NE(request(kProtocolChat), GSProtocol::GS_HANDLE_INVALID);
}

TEST_F(GSProtocolTest, AnUnauthenticatedAccountSignsWithTheDeviceIdentifier)
{
    // Only the account identifier is hooked, and it answers with the empty text, meaning no
    // account. The other hooks stay null and give their stated defaults, so the account counts as
    // not authenticated.
    GSProtocol::ClientSources sources;
    sources.getAccountId = [] { return ""; };
    GSProtocol::setClientSources(sources);
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::success(); });
    request(kProtocolChat);
    ASSERT_TRUE(pumpUntilFinished());
    const Call call = mServer.calls().at(0);
    // With no account identifier, the device identifier D1 takes its place in the account record,
    // and type 1 marks the difference.
    EXPECT_EQ(call.request.client_info().account().id(), "D1");
    EXPECT_EQ(call.request.client_info().account().type(), 1);
    EXPECT_TRUE(call.signatureValid);
}

// Waits observed after each retry notice, with the step of the pass that
// gave the notice added back. The protocol runs in the application's update
// queue, which gathers frames shorter than its least step into one pass.
struct RetryWatch
{
    GSProtocol::Handle handle = nullptr;
    // Raised by event 82, which follows each retry notice, and lowered once the wait has been
    // read, so that one retry adds one entry to the list.
    bool pending = false;
    std::vector<float> waits;
};

float gAppQueueStep = 0.0f;  // the last pass's step
void recordAppQueueStep(float dt)
{
    gAppQueueStep = dt;
}

TEST_F(GSProtocolTest, NetworkFailuresAreRetriedWithGrowingWaitsThenReported)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::dropConnection(); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    // A serial queue with four attempts. The count includes the first try, so it allows three
    // retries.
    GSProtocol::Queue* queue = GSProtocol::createQueue(4, false, 15, 4, false);
    RetryWatch watch;
    watch.handle = request(kProtocolChat, queue);
    ASSERT_NE(watch.handle, nullptr);
    // The flag is combined with its old value, so a later event in the same pass cannot clear it
    // before the pump's condition looks at it.
    mLog.onEvent = [&](unsigned char id) { watch.pending = watch.pending || id == EVENT_GS_REQUEST_SLOW; };
    // The recorder runs in the same update queue as the protocol, so it sees the very step that
    // the protocol takes off the waits.
    ASSERT_TRUE(vary::addUpdateCallback(recordAppQueueStep, vary::kAppQueue));
    const float dt = 0.004f;  // frames below the shortest wait
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (watch.pending)
            {
                watch.pending = false;
                // By the time the condition runs, the pass has already taken its step off the
                // fresh wait. If 0.75 was drawn and the step was 0.05, the request shows 0.70, and
                // adding the step gives 0.75 again.
                watch.waits.push_back(watch.handle->retryDelay + gAppQueueStep);
            }
            return mLog.count(EVENT_GS_REQUEST_FINISHED) >= 1;
        },
        dt));
    vary::removeUpdateCallback(recordAppQueueStep);

    EXPECT_EQ(mServer.callCount(kProtocolChat), 4u);
    std::vector<int32_t> attempts;
    std::vector<unsigned char> order;
    for (const zyr_test::Finished& e : mLog.events)
    {
        order.push_back(e.id);
        if (e.id == EVENT_GS_REQUEST_RETRY)
        {
            attempts.push_back(e.attempt);
            EXPECT_EQ(e.status, GSProtocol::sPending);
        }
    }
    // The first three failures give a retry notice (83) and then the trouble notice (82). The
    // fourth has no attempt left, so it gives the finish (80), and the emptied queue is announced
    // last (81).
    EXPECT_EQ(order, (std::vector<unsigned char>{83, 82, 83, 82, 83, 82, 80, 81}));
    // A retry notice carries the number of the attempt that has just failed, so the last of the
    // four attempts does not appear here.
    EXPECT_EQ(attempts, (std::vector<int32_t>{1, 2, 3}));
    // The bounds in seconds for the random wait after the first, second and third failure. Each
    // range starts no lower than the one before it ends, which makes the waits grow despite being
    // random.
    const float ranges[3][2] = {{0.005f, 1.0f}, {1.0f, 2.0f}, {2.0f, 5.0f}};
    ASSERT_EQ(watch.waits.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        // The small margin absorbs the rounding from subtracting the step in the protocol and
        // adding it back here.
        EXPECT_GE(watch.waits[i], ranges[i][0] - 1e-4f) << i;
        EXPECT_LE(watch.waits[i], ranges[i][1] + 1e-4f) << i;
    }
    const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(done->status, GSProtocol::sConnectionError);
    EXPECT_EQ(done->errorCode, -101);
    EXPECT_EQ(done->errorName, "Error");
    EXPECT_EQ(done->errorMessage, "Connection error");
    EXPECT_NE(done->transportCode, 0);
    // 28 is the transport's time-out code, as the stall test expects. A dropped connection must
    // not be taken for a time-out, since the two end with different statuses.
    EXPECT_NE(done->transportCode, 28);
}

TEST_F(GSProtocolTest, WithOneAttemptThereIsNoRetry)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::dropConnection(); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    request(kProtocolChat);
    ASSERT_TRUE(pumpUntilFinished());
    // The default queue makes a single attempt, so the first failure is final. Event 82 stays away
    // too, because it accompanies a retry and not the last failure.
    EXPECT_EQ(mLog.count(EVENT_GS_REQUEST_RETRY), 0u);
    EXPECT_EQ(mLog.count(EVENT_GS_REQUEST_SLOW), 0u);
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->status, GSProtocol::sConnectionError);
}

TEST_F(GSProtocolTest, AStallPastTheTimeoutIsATimeout)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::stall(5000); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    // The time-out of 1 second is well below the 5 seconds the server stalls, and the single
    // attempt turns the first time-out into the final outcome.
    GSProtocol::Queue* queue = GSProtocol::createQueue(1, false, 1, 1, true);
    request(kProtocolChat, queue);
    ASSERT_TRUE(pumpUntilFinished());
    const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(done->status, GSProtocol::sConnectionTimeout);
    EXPECT_EQ(done->transportCode, 28);
    EXPECT_EQ(done->errorCode, -101);
    EXPECT_EQ(done->errorMessage, "Operation timeout");
    // The auto-destroyed queue is gone after its empty notice.
    EXPECT_EQ(mLog.count(EVENT_GS_QUEUE_EMPTY), 1u);
    // The queue pointer is stale from here on. It may still be handed to hasQueue, but must not be
    // followed.
    EXPECT_FALSE(GSProtocol::hasQueue(queue));
}

// The answers below take real time on the server's thread while the frames
// run on the virtual clock. A slow machine must not make the client's own
// clock run ahead of a transfer it is waiting for, while a transfer the
// server holds back on purpose, or one that hangs, must not stop the clock.
TEST_F(GSProtocolTest, AnAnswerThatTakesRealTimeCostsTheClientsClockOneFrame)
{
    mServer.setHandler(kProtocolChat, [](const Call&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return Reply::success("late", 1000);
    });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Queue* queue = GSProtocol::createQueue(1, false, 15, 1, false);
    GSProtocol::setQueueSlowThreshold(queue, 1);
    // Both results start at values that would fail or stand out, so a listener that did not run
    // cannot pass for a request that was not slow.
    bool slowAtFinish = true;
    uint64_t finishedAt = 0;
    mLog.onEvent = [&](unsigned char id) {
        if (id != EVENT_GS_REQUEST_FINISHED)
            return;
        // The flag has to be read while the event is being delivered, because the request is no
        // longer valid after it.
        slowAtFinish = mLog.events.back().request->slow;
        finishedAt = mClock.getTicks();
    };
    const uint64_t requestedAt = mClock.getTicks();
    ASSERT_NE(request(kProtocolChat, queue), GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->data, "late");
    EXPECT_FALSE(slowAtFinish);
    // One frame starts the transfer, the next takes its answer.
    EXPECT_LE(finishedAt - requestedAt, uint64_t(100'000'000)) << "ns";
    EXPECT_EQ(mWaitsExpired, 0u);
}

TEST_F(GSProtocolTest, AnAnswerTheServerHoldsBackLeavesTheClockRunning)
{
    // The stall outlasts the queue's 15 second time-out, so the slow mark at 1 second is reached
    // first and no answer can end the request before it.
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::stall(60000); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Queue* queue = GSProtocol::createQueue(1, false, 15, 1, false);
    GSProtocol::setQueueSlowThreshold(queue, 1);
    const GSProtocol::Handle held = request(kProtocolChat, queue);
    ASSERT_NE(held, GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([&] { return held->slow; }));
    EXPECT_EQ(mServer.countHeld(), 1u);
    EXPECT_EQ(mLog.count(EVENT_GS_REQUEST_FINISHED), 0u);
    EXPECT_EQ(mWaitsExpired, 0u);  // nothing waited for the held answer
    // The held request is cancelled here so that it does not stay in the queue when the test ends.
    EXPECT_TRUE(GSProtocol::cancelQueue(queue));
}

TEST_F(GSProtocolTest, ATransferThatHangsIsWaitedForOnceThenTheClockGoesOn)
{
    // Written by the test and read by the handler on the server's thread, hence atomic.
    std::atomic<bool> release{false};
    mServer.setHandler(kProtocolChat, [&release](const Call&) {
        // The handler gives up by itself after 20 real seconds, so the server's thread comes free
        // even if the test leaves before releasing it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!release && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Reply::success("at last", 1000);
    });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    // Shortens the fixture's real-time wait for a transfer to 300 ms, so that it runs out while
    // the handler is still hanging.
    mMaxTransferWait = std::chrono::milliseconds(300);
    GSProtocol::Queue* queue = GSProtocol::createQueue(1, false, 15, 1, false);
    GSProtocol::setQueueSlowThreshold(queue, 1);
    const GSProtocol::Handle hanging = request(kProtocolChat, queue);
    ASSERT_NE(hanging, GSProtocol::GS_HANDLE_INVALID);
    // The result is kept and asserted later, because a failed assertion here would return before
    // the handler is released.
    const bool slow = pumpUntil([&] { return hanging->slow; });
    // One wait ran out; the frames after it did not wait again.
    EXPECT_EQ(mWaitsExpired, 1u);
    release = true;
    ASSERT_TRUE(slow);
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->data, "at last");
    EXPECT_EQ(mWaitsExpired, 1u);
}

TEST_F(GSProtocolTest, ServerSideFailuresGiveTheirStatusesCodesAndLogLines)
{
    // One failing or odd answer with everything it must turn into: the final status, the error
    // fields, the raw data handed on and the log lines.
    struct Case
    {
        const char* name;
        Reply reply;
        int32_t status;
        int32_t code;
        const char* errorName;
        const char* errorMessage;
        std::string data;  // the raw answer handed on, when any
        std::vector<std::string> logLines;
    };
    const std::string url = mServer.baseUrl() + kProtocolChat;
    // An HTTP 503 has its own code and message, while other answers that cannot be parsed give
    // -100. A parsed error record supplies its own code, name and text. In the markup case the 34
    // bytes include the leading newline, which the log shows as a dot.
    const Case cases[] = {
        {"503",
         Reply::status(503, "busy"),
         1,
         503,
         "Error",
         "Service unavailable",
         "busy",
         {"Request to url '" + url + "' returned server error code '503', couldn't parse response!"}},
        {"404",
         Reply::status(404, "nothing"),
         1,
         -100,
         "Error",
         "Invalid response",
         "nothing",
         {"returned server error code '404'"}},
        {"500 with an error",
         Reply::error(42, "Banned", "go away", "at line 3"),
         1,
         42,
         "Banned",
         "go away",
         "",
         {"Request to url '" + url + "' returned error with code: Banned (code: 42) - go away",
          "trace for error:\nat line 3\n"}},
        // An answer that does not parse is named once, with what it looks like.
        {"200 that does not parse",
         Reply::garbage(),
         1,
         -100,
         "Error",
         "Invalid response",
         Reply::garbage().body,
         {"Couldn't parse the answer of '" + url + "' (HTTP 200): " + std::to_string(Reply::garbage().body.size()) +
          " bytes: not an answer message, starting '"}},
        {"200 empty",
         Reply::status(200, ""),
         1,
         -100,
         "Error",
         "Invalid response",
         "",
         {"Couldn't parse the answer of '" + url + "' (HTTP 200): it is empty\n"}},
        {"200 HTML",
         Reply::status(200, "\n<html><body>Welcome</body></html>"),
         1,
         -100,
         "Error",
         "Invalid response",
         "\n<html><body>Welcome</body></html>",
         {"Couldn't parse the answer of '" + url +
          "' (HTTP 200): 34 bytes: a page of markup, not an answer message, starting "
          "'.<html><body>Welcome</body></html>'\n"}},
        {"500 page",
         Reply::status(500, "<h1>500 Internal Server Error</h1>"),
         1,
         -100,
         "Error",
         "Invalid response",
         "<h1>500 Internal Server Error</h1>",
         {"Couldn't parse the answer of '" + url + "' (HTTP 500): 34 bytes: a page of markup"}},
        {"failure without an error",
         [] {
             // A parsed answer that reports failure but holds no error record falls back to code
             // -1 and "Unknown error".
             Reply r = Reply::success();
             r.response.set_success(false);
             return r;
         }(),
         1,
         -1,
         "Error",
         "Unknown error",
         "",
         {"Request to url '" + url + "' was refused by the server without an error\n"}},
        {"500 that succeeded",
         [] {
             // The answer message outranks the HTTP code: a 500 whose body parses and reports
             // success counts as completed, with no error and no log line.
             Reply r = Reply::success("ok");
             r.httpStatus = 500;
             return r;
         }(),
         0,
         0,
         "",
         "",
         "ok",
         {}},
    };
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    for (const Case& c : cases)
    {
        // The handler keeps a reference to the case, which holds because the request finishes
        // within this pass and the next pass installs a new handler.
        mServer.setHandler(kProtocolChat, [&c](const Call&) { return c.reply; });
        mLog.events.clear();
        // A fresh capture for each case keeps the counts below from adding up over the table.
        zyr_test::LogCapture log;
        request(kProtocolChat);
        ASSERT_TRUE(pumpUntilFinished()) << c.name;
        const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
        EXPECT_EQ(done->status, c.status) << c.name;
        EXPECT_EQ(done->errorCode, c.code) << c.name;
        EXPECT_EQ(done->errorName, c.errorName) << c.name;
        EXPECT_EQ(done->errorMessage, c.errorMessage) << c.name;
        EXPECT_EQ(done->data, c.data) << c.name;
        // The transport succeeded in all these cases, since an HTTP error is still a complete
        // transfer. Only the answer was bad.
        EXPECT_EQ(done->transportCode, 0) << c.name;
        for (const std::string& line : c.logLines)
            EXPECT_EQ(log.count(line), 1) << c.name << ": " << line << "\n" << log.text();
    }
}

TEST_F(GSProtocolTest, TheServerTimeNeverGoesBack)
{
    // The second time lies before the first, as from a server whose clock was set back, and the
    // third lies ahead again.
    int32_t times[] = {100000, 50000, 100010};
    int index = 0;
    mServer.setHandler(kProtocolChat, [&](const Call&) { return Reply::success("", times[index]); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    int64_t previous = GSProtocol::getServerTimeCurrent();
    // The handler reads the index by reference, so moving it on is all that is needed to change
    // the next answer's time.
    for (index = 0; index < 3; ++index)
    {
        mLog.events.clear();
        request(kProtocolChat);
        ASSERT_TRUE(pumpUntilFinished());
        const int64_t now = GSProtocol::getServerTimeCurrent();
        EXPECT_GE(now, previous) << index;
        // In the pass with the old time the clock must still stand at 100000 or later, the value
        // of the pass before, and not at 50000. In the last pass it must have reached 100010.
        EXPECT_GE(now, int64_t(times[index == 1 ? 0 : index])) << index;
        previous = now;
        if (index == 1)
        {
            EXPECT_LT(GSProtocol::getServerTimeLastSync(), 100010);  // the older time was ignored
        }
    }
}

TEST_F(GSProtocolTest, QueueParametersAndLimitsAreChecked)
{
    zyr_test::LogCapture log;
    // The three calls break one limit each: capacity below 1, capacity above 32, and a time-out of
    // zero.
    EXPECT_EQ(GSProtocol::createQueue(0, false, 15, 1, false), nullptr);
    EXPECT_EQ(GSProtocol::createQueue(33, false, 15, 1, false), nullptr);
    EXPECT_EQ(GSProtocol::createQueue(1, false, 0, 1, false), nullptr);
    // The full line belongs to the second call alone, while the shorter text further down counts
    // all three refusals.
    EXPECT_EQ(log.count("Couldn't create GS queue because params are invalid: capacity([1..32]) = 33, timeout(>0) = "
                        "15)!"),
              1);
    EXPECT_EQ(log.count("Couldn't create GS queue because params are invalid"), 3);

    std::vector<GSProtocol::Queue*> queues;  // the default queue is the first of 16
    // The default queue already holds one of the 16 slots, so 15 more fill the table.
    for (int i = 1; i < 16; ++i)
        queues.push_back(GSProtocol::createQueue(1, false, 15, 1, false));
    for (GSProtocol::Queue* q : queues)
        EXPECT_NE(q, nullptr);
    EXPECT_EQ(GSProtocol::createQueue(1, false, 15, 1, false), nullptr);
    EXPECT_TRUE(log.contains("Couldn't create GS queue because limit is reached (16)!"));

    // A removed queue goes at the next update, its requests without events.
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Handle pending = request(kProtocolChat, queues[0]);
    ASSERT_NE(pending, nullptr);
    // Removal only marks the queue while the protocol runs. The queue and its waiting request are
    // destroyed in the next update, which is why the frame has to run before the checks.
    EXPECT_TRUE(GSProtocol::removeQueue(queues[0]));
    app::update(0.05f);
    EXPECT_FALSE(GSProtocol::hasQueue(queues[0]));
    EXPECT_FALSE(GSProtocol::isRequestValid(pending));
    EXPECT_TRUE(mLog.events.empty());
    EXPECT_FALSE(GSProtocol::removeQueue(queues[0]));
    // The table was full before, so this succeeds only because the removed queue's slot is free
    // again.
    EXPECT_NE(GSProtocol::createQueue(1, false, 15, 1, false), nullptr);
}

TEST(GSProtocolStopped, AQueueRemovedWhileTheProtocolIsStoppedFreesItsSlotAtOnce)
{
    // Modules that start before the protocol (or without it) make and
    // remove their queues all the same, run after run.
    for (int run = 0; run < 3; ++run)
    {
        std::vector<GSProtocol::Queue*> queues;
        // With the protocol stopped no default queue takes a slot, so all 16 can be made here. A
        // slot that stayed occupied after removal would make a later run's creation fail.
        for (uint32_t i = 0; i < GSProtocol::kMaxQueues; ++i)
            queues.push_back(GSProtocol::createQueue(1, false, 15, 1, false));
        for (GSProtocol::Queue* q : queues)
        {
            ASSERT_NE(q, nullptr) << "run " << run;
            EXPECT_TRUE(GSProtocol::removeQueue(q));
            // No update runs in this test, so the removal must take effect at once and cannot wait
            // for a frame.
            EXPECT_FALSE(GSProtocol::hasQueue(q));
        }
    }
}

TEST_F(GSProtocolTest, AFullQueueRefusesAndListsWhatIsPending)
{
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Queue* queue = GSProtocol::createQueue(2, false, 15, 1, false);
    // No frame runs in this test, so both requests stay in the queue and fill its two places.
    ASSERT_NE(request("a", queue), nullptr);
    ASSERT_NE(request("b", queue), nullptr);
    zyr_test::LogCapture log;
    EXPECT_EQ(request("c", queue), nullptr);
    EXPECT_TRUE(log.contains("Couldn't make GS request because requests limit in queue was reached (2)!"));
    EXPECT_TRUE(log.contains("request 0: " + mServer.baseUrl() + "a"));
    EXPECT_TRUE(log.contains("request 1: " + mServer.baseUrl() + "b"));
    EXPECT_EQ(GSProtocol::makeRequest(kProtocolChat, mArgs, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Couldn't make GS request, because queue does not exists!"));
}

TEST_F(GSProtocolTest, ACancelledRequestIsReportedAtOnceAndOnlyOnce)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::stall(3000); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Handle running = request(kProtocolChat);
    GSProtocol::Handle waiting = request(kProtocolChat);
    // The first request must have reached the server before the cancel, so that a transfer already
    // under way is what gets cancelled.
    ASSERT_TRUE(pumpUntil([&] { return mServer.callCount(kProtocolChat) == 1; }));
    EXPECT_TRUE(running->running);
    EXPECT_FALSE(waiting->running);  // a serial queue runs its first request only

    EXPECT_TRUE(GSProtocol::cancelRequest(running));
    // No frame has run since the cancel, so the event was delivered inside cancelRequest itself.
    ASSERT_EQ(mLog.events.size(), 1u);
    EXPECT_EQ(mLog.events[0].status, GSProtocol::sCancelled);
    // A cancelled request has no result from the transport, so the code stays at -1 and the timing
    // is not valid.
    EXPECT_EQ(mLog.events[0].transportCode, -1);
    EXPECT_FALSE(mLog.events[0].timing.valid);
    zyr_test::LogCapture log;
    EXPECT_FALSE(GSProtocol::cancelRequest(running));
    EXPECT_TRUE(log.contains("Couldn't cancel GS request because it not exists!"));

    // This ends the request still waiting in the serial queue, which accounts for the second
    // finish event.
    EXPECT_TRUE(GSProtocol::cancelQueue(GSProtocol::getDefaultQueue()));
    EXPECT_EQ(mLog.count(EVENT_GS_REQUEST_FINISHED), 2u);
    // The extra frames give a late answer or an empty notice the chance to appear before their
    // absence is checked.
    for (int i = 0; i < 5; ++i)
        app::update(0.05f);
    // Nothing more: no answer of the cancelled transfer and no empty notice.
    EXPECT_EQ(mLog.events.size(), 2u);
    EXPECT_EQ(mLog.count(EVENT_GS_QUEUE_EMPTY), 0u);
}

TEST_F(GSProtocolTest, AParallelQueueStartsEveryRequestInOneUpdate)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::success(); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    GSProtocol::Queue* queue = GSProtocol::createQueue(3, true, 15, 1, false);
    GSProtocol::Handle handles[3] = {request(kProtocolChat, queue), request(kProtocolChat, queue),
                                     request(kProtocolChat, queue)};
    // A single update has to start all three. A serial queue would leave the second and third
    // waiting.
    app::update(0.05f);
    for (GSProtocol::Handle h : handles)
        EXPECT_TRUE(h->running);
    ASSERT_TRUE(pumpUntilFinished(3));
    EXPECT_EQ(mLog.count(EVENT_GS_QUEUE_EMPTY), 1u);
}

TEST_F(GSProtocolTest, WithoutAServerAddressItSaysOnceThatTheServerIsNotUsed)
{
    // The fixture's engine is stopped first, because this test starts the engine again itself,
    // with plain test parameters.
    stopEngine();
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture log;
    app::init(zyr_test::engineTestParams());
    EXPECT_EQ(asserts.countExpression("!gServerURL.empty()"), 0);
    EXPECT_EQ(log.count("no game-server address is set; the game server is not used\n"), 1);
    app::shutdown();
}

TEST_F(GSProtocolTest, PathsJoinTheBaseAddressWithOneSlash)
{
    struct Case
    {
        const char* base;
        const char* action;
        const char* expected;  // null: refused
    } cases[] = {
        {"http://h/", "a/b", "http://h/a/b"},
        {"http://h/", "/a/b", "http://h/a/b"},
        {"http://h", "a/b", "http://h/a/b"},
        {"http://h", "/a/b", "http://h/a/b"},
        {"http://h/", "https://other/x", "https://other/x"},
        {"http://h/", "", nullptr},
        {"http://h/", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        GSProtocol::setServerURL(c.base);
        SimpleString<GSProtocol::kUrlSize> out;
        const bool ok = GSProtocol::constructURL(out, c.action);
        EXPECT_EQ(ok, c.expected != nullptr) << c.base << " + " << (c.action ? c.action : "null");
        if (ok && c.expected)
        {
            EXPECT_STREQ(out.c_str(), c.expected);
        }
    }
    // setServerURL ends the address with a slash.
    GSProtocol::setServerURL("http://h");
    EXPECT_STREQ(GSProtocol::getServerURL(), "http://h/");

    zyr_test::LogCapture log;
    SimpleString<GSProtocol::kUrlSize> out;
    const std::string longPath(511 - strlen("http://h/"), 'p');
    EXPECT_TRUE(GSProtocol::constructURL(out, longPath.c_str()));
    EXPECT_FALSE(GSProtocol::constructURL(out, (longPath + "q").c_str()));
    EXPECT_TRUE(log.contains("Couldn't construct URL because url are too long (>511)!"));
}

TEST_F(GSProtocolTest, ALeadingSlashReachesTheSamePathAndSignature)
{
    mServer.setHandler(kProtocolChat, [](const Call&) { return Reply::success(); });
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    request((std::string("/") + kProtocolChat).c_str());
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_EQ(mServer.callCount(kProtocolChat), 1u);
    // A valid signature here means the client signed the path without the leading slash, in the
    // form in which the server sees it.
    EXPECT_TRUE(mServer.calls().at(0).signatureValid);
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->status, GSProtocol::sCompleted);
}

// The control parameters of the account, as the define service gave them.
const char* controlParams(const char* name)
{
    if (strcmp(name, "url") == 0)
        return "http://127.0.0.1:1/defined";
    if (strcmp(name, "create_country_code") == 0)
        return "CZ";
    // The empty text stands for an absent parameter, as the hook's contract asks.
    return "";
}

TEST_F(GSProtocolTest, ControlParametersMoveTheAddressUnlessTheDeveloperChoseIt)
{
    GSProtocol::ClientSources sources;
    sources.getAccountId = zyr_test::accountA1;
    sources.isAuthenticated = zyr_test::authenticated;
    sources.getControlParam = controlParams;
    sources.getLanguageName = [] { return "russian"; };
    GSProtocol::setClientSources(sources);
    // A copy and not the pointer, because the address may be changed during the test and the old
    // text is needed for comparison.
    const std::string original = GSProtocol::getServerURL();

    GSProtocol::setDefineServiceURLDisabled(true);
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    EXPECT_EQ(GSProtocol::getServerURL(), original);
    // The reference is to the message shared by all requests, so the checks after the second event
    // see its changes without fetching it again.
    const gs_protocol::ClientInfo& info = GSProtocol::getSharedRequest().client_info();
    EXPECT_EQ(info.location().country_code(), "CZ");
    EXPECT_FALSE(info.has_account());  // the switch also skips the account refresh

    // The same event is fired again with only the switch changed, so the new address and the
    // filled account come from the switch alone.
    GSProtocol::setDefineServiceURLDisabled(false);
    zyr_test::LogCapture log;
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    // The address gains its closing slash when it is set, while the log line shows it as the
    // parameter gave it.
    EXPECT_STREQ(GSProtocol::getServerURL(), "http://127.0.0.1:1/defined/");
    EXPECT_TRUE(log.contains("GSProtocol URL changed by define service to 'http://127.0.0.1:1/defined'"));
    EXPECT_EQ(info.account().id(), "A1");
    EXPECT_EQ(info.account().language(), "russian");
}
// A listener takes a finished response only for the request it waits for,
// and then waits for none.
TEST(GSProtocolFinished, OnlyTheAwaitedRequestsEndIsTakenAndItClearsTheWait)
{
    // Two handles that are never followed: only their identity counts.
    std::max_align_t tokens[2];
    const auto awaited = reinterpret_cast<GSProtocol::Handle>(&tokens[0]);
    const auto other = reinterpret_cast<GSProtocol::Handle>(&tokens[1]);
    GSProtocol::Response response;
    response.request = awaited;
    struct Case
    {
        const char* what;
        unsigned char id;
        const void* data;
        GSProtocol::Handle pending;
        bool taken;
    };
    const Case cases[] = {
        {"the awaited request", EVENT_GS_REQUEST_FINISHED, &response, awaited, true},
        {"another request", EVENT_GS_REQUEST_FINISHED, &response, other, false},
        {"no request awaited", EVENT_GS_REQUEST_FINISHED, &response, GSProtocol::GS_HANDLE_INVALID, false},
        {"another event", EVENT_GS_REQUEST_FINISHED + 1, &response, awaited, false},
        {"no data", EVENT_GS_REQUEST_FINISHED, nullptr, awaited, false},
    };
    for (const Case& c : cases)
    {
        // takeFinished clears the handle it is given by reference, so it works on a copy and the
        // table's value remains for the comparison.
        GSProtocol::Handle pending = c.pending;
        const GSProtocol::Response* taken = GSProtocol::takeFinished(c.id, c.data, pending);
        EXPECT_EQ(taken, c.taken ? &response : nullptr) << c.what;
        // A refused event must leave the handle as it was, or the listener would stop waiting for
        // its own request.
        EXPECT_EQ(pending, c.taken ? GSProtocol::GS_HANDLE_INVALID : c.pending) << c.what;
    }
}

TEST(GSProtocolFinished, AnAnswerIsACompletedResponseWithoutAnErrorCode)
{
    GSProtocol::Response response;
    // A new response starts as pending, so the status has to be set before it can count as
    // answered.
    response.status = GSProtocol::sCompleted;
    EXPECT_TRUE(GSProtocol::isAnswered(response));
    response.errorCode = 3;
    EXPECT_FALSE(GSProtocol::isAnswered(response));
    // The error code is cleared again so that the pending status alone decides the last check.
    response.errorCode = 0;
    response.status = GSProtocol::sPending;
    EXPECT_FALSE(GSProtocol::isAnswered(response));
}
}  // namespace

namespace
{
// The wait for an answer's first byte is counted on the engine's clock: a
// machine too busy to answer quickly does not move the server time of a
// run on a virtual clock, and a wait on that clock does.
TEST_F(GSProtocolTest, TheWaitForTheFirstByteIsCountedOnTheEnginesClock)
{
    struct Case
    {
        const char* name;
        int realDelayMs;        // the server answers this late in real time
        double virtualSeconds;  // the engine's clock moves on this far meanwhile
        int32_t serverTime;
        int64_t synced;
    };
    // Counting real time would move the first case from 5000 to at least 5001. In the second, 3
    // seconds on the engine's clock turn 6000 into 6003. The second server time is the later one,
    // because an older time would be ignored.
    const Case cases[] = {
        {"a slow machine", 1300, 0.0, 5000, 5000},
        {"a wait on the virtual clock", 0, 3.0, 6000, 6003},
    };
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    for (const Case& c : cases)
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> answer{false};
        mServer.setHandler(kProtocolChat, [&](const Call&) {
            entered.store(true);
            // The server holds the request here until the test has moved the clock, so the moved
            // time falls within the wait for the first byte.
            mServer.holdWhile([&] { return !answer.load(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(c.realDelayMs));
            return Reply::success("", c.serverTime);
        });
        mLog.events.clear();
        ASSERT_NE(request(kProtocolChat), GSProtocol::GS_HANDLE_INVALID) << c.name;
        // Frames in steps too small to add up to a second, until the server
        // holds the request and then until its answer is in.
        ASSERT_TRUE(pumpUntil([&] { return entered.load(); }, 0.0001f)) << c.name;
        // The clock moves only after the handler was entered and before it may answer. Moved
        // earlier or later, the seconds would fall outside the measured wait.
        mClock.advanceSeconds(c.virtualSeconds);
        answer.store(true);
        ASSERT_TRUE(pumpUntil([&] { return mLog.count(EVENT_GS_REQUEST_FINISHED) > 0; }, 0.0001f)) << c.name;
        ASSERT_EQ(mLog.count(EVENT_GS_REQUEST_FINISHED), 1u) << c.name;
        EXPECT_EQ(GSProtocol::getServerTimeLastSync(), c.synced) << c.name;
    }
}
}  // namespace
