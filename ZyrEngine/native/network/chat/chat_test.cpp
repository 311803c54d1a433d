/*
 * Runs the chat service against a real local XMPP server and a simulated game server, and checks
 * its events, its queries and what goes over the wire. The fixture directs the client to the local
 * server and copies four kinds of chat event into mEvents; a test then calls init, connect and
 * setChatRoom and pumps frames until the expected event or state shows. A second libstrophe client
 * on its own thread plays the other participants and notes the presences and messages it receives.
 * The waits differ: pumpUntil lets the service work on the main thread, while waitReal only
 * watches what other threads or the server do.
 */
#include "network/chat/chat.h"

#include "ChatMode.h"
#include "XmppServer.h"
#include "common/config/Config.h"
#include "core/CriticalSection.h"
#include "core/Memory.h"
#include "core/Time.h"
#include "network/chat/MessageScrambling.h"
#include "network/chat/SwearFilter.h"
#include "network/chat/impl/XMPPImpl_native.h"
#include "network/testing/ProtocolFixture.h"
#include "tools/encoding/Base64.h"

#include <strophe.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <stdlib.h>
#include <utility>
#include <vector>

namespace
{
using gameserver::ChatHistoryItem;

// One server serves the whole suite, so its accounts and its log carry over from test to test.
// Whoever counts log lines has to compare with a count taken earlier in the same test.
xmppserver::XmppServer* gXmppServer = nullptr;

constexpr const char* kRoom = "lobby@conference.localhost";
constexpr const char* kOtherRoom = "guild@conference.localhost";
constexpr const char* kAliceJid = "alice@localhost/game";
constexpr const char* kSystemJid = "system@localhost/sys";

// The string is sized by base64_encoded_len before encoding and not trimmed afterwards. The five
// bytes of "Alice" become the eight characters "QWxpY2U=". With zero bytes the encoder is skipped.
std::string base64Of(const void* bytes, size_t size)
{
    std::string out(base64::base64_encoded_len(uint32_t(size)), '\0');
    if (size)
        base64::base64_encode(bytes, uint32_t(size), out.data(), uint32_t(out.size()));
    return out;
}

// Covers what a single-quoted attribute value needs: the less-than sign, the ampersand and the
// apostrophe. A double quote passes unchanged, so the result must not be put between double
// quotes.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

// Who a body says sent it, and what it carries.
struct Claim
{
    // The defaults match the peer that peerInRoom starts (account bob, resource peer), so a
    // default Claim sent by that peer names its true sender. Tests change single fields to break
    // one rule at a time.
    std::string userId = "bob";
    std::string userJid = "bob@localhost/peer";
    std::string displayName = "Bob";
    std::string type = "chat";
    std::string version = "1";  // empty: no attribute
};

// A "message" stanza in the chat format, the body scrambled and signed for
// `signer` (the claim when null).
std::string chatStanza(const std::string& to, const Claim& claim, const std::string& text,
                       const Claim* signer = nullptr)
{
    // With a separate signer the attributes still show the claim while the body is signed for
    // someone else, which gives a message whose signature does not fit its named sender.
    const Claim& s = signer ? *signer : claim;
    std::string bodyBytes = text;
    // System messages travel unscrambled: their body is the plain text, encoded only as base64.
    // Any other type gets the scrambled and signed form.
    if (claim.type != "system")
    {
        uint32_t length = 0;
        uint8_t* body = chat::encryptMessageFor(s.userId.c_str(), s.userJid.c_str(), s.displayName.c_str(),
                                                text.c_str(), &length, chat::getScramblingKey());
        // The scrambled bytes are no C string, so they are copied by the returned length. The
        // buffer belongs to the caller and goes back through zyr_free.
        bodyBytes.assign(reinterpret_cast<const char*>(body), length);
        zyr_free(body);
    }
    // `to` and the version are inserted without escaping and must hold no XML special characters.
    // The stanza type stays groupchat even when `to` is a full JID, as in the direct-message
    // cases.
    std::string out = "<message to='" + to + "' type='groupchat'><body type='" + xmlEscaped(claim.type) +
                      "' targetJID='" + to + "' userId='" + xmlEscaped(claim.userId) + "' _userJID='" +
                      xmlEscaped(claim.userJid) + "' displayName='" + xmlEscaped(claim.displayName) +
                      "' customInfo='' displayName_base64='" +
                      base64Of(claim.displayName.data(), claim.displayName.size()) + "'";
    if (!claim.version.empty())
        out += " version='" + claim.version + "'";
    return out + " encode='base64'>" + base64Of(bodyBytes.data(), bodyBytes.size()) + "</body></message>";
}

// A bare libstrophe client on its own thread: sends raw stanza texts, and
// keeps what it receives (presences as "from|type", messages as stanza
// texts) for the test to look at.
class Peer
{
public:
    // Sets up the connection on the calling thread, then hands it to mThread and waits until the
    // login is through. False means the connect failed at once, in which case no thread was
    // started, or that no connection came up within the twenty seconds of waitReal.
    bool start(const std::string& jid, const std::string& password)
    {
        xmpp_initialize();
        mCtx = xmpp_ctx_new(nullptr, nullptr);
        mConn = xmpp_conn_new(mCtx);
        xmpp_conn_set_jid(mConn, jid.c_str());
        xmpp_conn_set_pass(mConn, password.c_str());
        // With this flag libstrophe gives up the connection rather than go on without TLS; the CA
        // file set next lets it verify the local server's certificate.
        xmpp_conn_set_flags(mConn, XMPP_CONN_FLAG_MANDATORY_TLS);
        xmpp_conn_set_cafile(mConn, gXmppServer->caFile().c_str());
        // The explicit host and port replace the DNS lookup of the JID's domain; the JID still
        // says which domain and account to log in to.
        if (xmpp_connect_client(mConn, "127.0.0.1", static_cast<unsigned short>(gXmppServer->port()), &Peer::onConn,
                                this) != XMPP_EOK)
            return false;
        mThread = std::thread([this] {
            while (!mStop)
            {
                // The queue is swapped out under the lock and sent after the lock is released. The
                // lock must not be held across xmpp_run_once either: the stanza handlers run
                // inside it on this same thread and take mMutex themselves, so that would
                // deadlock.
                std::vector<std::string> pending;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    pending.swap(mPending);
                }
                // The stanza is passed as an argument and not as the format, since a percent sign
                // in its text would otherwise be read as a conversion.
                for (const std::string& s : pending)
                    xmpp_send_raw_string(mConn, "%s", s.c_str());
                // Waits at most about 5 ms for network input, which also bounds how long a newly
                // queued stanza or the stop flag goes unnoticed.
                xmpp_run_once(mCtx, 5);
            }
        });
        return waitReal([this] { return mConnected.load(); });
    }
    ~Peer()
    {
        // The thread must be joined before the connection is released, because it uses both
        // libstrophe objects until its last pass. The connection goes before the context it was
        // created in. After a failed start the thread is not joinable and that step is skipped.
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mConn)
            xmpp_conn_release(mConn);
        if (mCtx)
            xmpp_ctx_free(mCtx);
    }
    // Only queues the text; the peer's thread sends it on its next pass, in the order of the
    // calls. Call it after start() has returned true, since the thread passes queued stanzas on
    // without checking that the connection is up.
    void send(const std::string& stanza)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.push_back(stanza);
    }
    // Joins a room under `nick` and waits for the room to confirm it.
    bool join(const std::string& room, const std::string& nick)
    {
        send("<presence/>");
        send("<presence to='" + room + "/" + nick + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
        return waitReal([&] { return countPresence(room + "/" + nick + "|") > 0; });
    }
    int countPresence(const std::string& entry) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int n = 0;
        for (const std::string& p : mPresences)
            n += p == entry ? 1 : 0;
        return n;
    }
    // The message stanzas with a body (a room also sends its subject).
    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> out;
        for (const std::string& m : mMessages)
            if (m.find("<body") != std::string::npos)
                out.push_back(m);
        return out;
    }

    // Polls `cond` for up to twenty seconds of real time.
    static bool waitReal(const std::function<bool()>& cond)
    {
        // Uses the steady clock and not the test's mClock, and pumps no frames. A condition that
        // depends on the service's per-frame step therefore cannot come true here; use pumpUntil
        // for those.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cond())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // Runs on mThread, from inside xmpp_run_once. An event other than a connect clears mConnected,
    // so the flag drops again when the connection ends.
    static void onConn(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* data)
    {
        auto* self = static_cast<Peer*>(data);
        if (event == XMPP_CONN_CONNECT)
        {
            // The null namespace and null type let the handlers match presences and messages of
            // whatever kind. They are added on the connect event, before mConnected is set, so
            // they are in place by the time start() returns.
            xmpp_handler_add(conn, &Peer::onPresence, nullptr, "presence", nullptr, self);
            xmpp_handler_add(conn, &Peer::onMessage, nullptr, "message", nullptr, self);
        }
        self->mConnected = event == XMPP_CONN_CONNECT;
    }
    static int onPresence(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data)
    {
        auto* self = static_cast<Peer*>(data);
        const char* from = xmpp_stanza_get_from(stanza);
        const char* type = xmpp_stanza_get_type(stanza);
        std::lock_guard<std::mutex> lock(self->mMutex);
        // An ordinary presence has no type and is stored with nothing after the bar; leaving a
        // room is stored as the address followed by "|unavailable". A missing sender becomes an
        // empty string.
        self->mPresences.push_back(std::string(from ? from : "") + "|" + (type ? type : ""));
        // Returning nonzero keeps the handler registered; with 0 libstrophe would remove it after
        // the first stanza.
        return 1;
    }
    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data)
    {
        auto* self = static_cast<Peer*>(data);
        char* text = nullptr;
        size_t length = 0;
        // On success libstrophe allocates the text, and it has to be freed through the same
        // context. On failure the stanza is skipped and there is nothing to free.
        if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK)
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            self->mMessages.emplace_back(text, length);
            xmpp_free(self->mCtx, text);
        }
        return 1;
    }

    xmpp_ctx_t* mCtx = nullptr;
    xmpp_conn_t* mConn = nullptr;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mConnected{false};
    // Guards the three lists below, which the test thread and mThread share. It is mutable so that
    // the const readers can lock it.
    mutable std::mutex mMutex;
    std::vector<std::string> mPending;
    std::vector<std::string> mPresences;
    std::vector<std::string> mMessages;
};

// A copy of one chat event.
struct ChatEvent
{
    unsigned char id = 0;
    intptr_t room = -1;                 // event 113
    chat::AbstractMessageResponse msg;  // event 110
};

// The event callback is a plain function, so this pointer leads it to the running test's mEvents.
// It is null between tests, and recordChatEvent then ignores whatever is still fired.
std::vector<ChatEvent>* gChatEvents = nullptr;

void recordChatEvent(unsigned char id, void* data)
{
    if (!gChatEvents)
        return;
    ChatEvent e;
    e.id = id;
    // The record is copied out of the callback's data, so tests can look at it long after the
    // event has been handled.
    if (id == EVENT_CHAT_MESSAGE)
        e.msg = *static_cast<chat::AbstractMessageResponse*>(data);
    // For this event the data pointer is not an address: it carries the room index itself and must
    // not be dereferenced.
    if (id == EVENT_CHAT_CREDENTIALS)
        e.room = reinterpret_cast<intptr_t>(data);
    gChatEvents->push_back(e);
}

class ChatService : public zyr_test::ProtocolTest
{
protected:
    static void SetUpTestSuite()
    {
        gXmppServer = new xmppserver::XmppServer();
        // alice is the account of the service under test, bob is the other participant, and system
        // is the one account whose direct system messages the tests expect to be accepted.
        ASSERT_TRUE(gXmppServer->start({{"alice", "alice-pw"}, {"bob", "bob-pw"}, {"system", "system-pw"}}));
    }
    static void TearDownTestSuite()
    {
        delete gXmppServer;
        gXmppServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(gXmppServer && gXmppServer->running());
        ProtocolTest::SetUp();
        mChat.install(mServer);
        gameserver::ChatCredentialsAnswer c;
        // The .invalid domain is reserved and never resolves, so the connection depends on the
        // host set below and on customPort.
        c.url = "wss://chat.invalid/ws";
        c.jid = kAliceJid;
        c.password = "alice-pw";
        c.groupChatDomain = "conference.localhost";
        c.clientDomain = "localhost";
        c.systemChat = kSystemJid;
        c.globalChat = "global@conference.localhost";
        c.customPort = gXmppServer->port();
        c.runtimeTimeout = 2;
        mChat.setCredentials(c);
        // These two settings are static and outlast a test. Some tests replace the CA file, so
        // both are set again before each one.
        chat::XMPPImpl_native::setConnectHost("127.0.0.1");
        chat::XMPPImpl_native::setCAFile(gXmppServer->caFile().c_str());
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        // The service reconnects only while the app is active, as the drop and background tests
        // show, so tests begin in the active state.
        app::onBecomeActive();
        // Set before the callbacks are registered, so that no event reaches recordChatEvent
        // without a list to go into.
        gChatEvents = &mEvents;
        for (unsigned char id : {EVENT_CHAT_MESSAGE, EVENT_CHAT_ERROR, EVENT_CHAT_STATE, EVENT_CHAT_CREDENTIALS})
            event::regCallback(id, recordChatEvent, true);
        // Taken before a test creates its client. TearDown waits until the number of locks in use
        // is back at this level, which shows that the client has given up its own.
        mSectionsBefore = task::getNumCriticalSectionsInUse();
    }

    // The engine's storage (where a changed config is cached) in a folder of the test's own.
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp writes the unique name over the six X characters, so the pattern has to be a
        // writable array and not a string literal. Each call yields a new folder, which keeps a
        // config cached by one test away from the next.
        char pattern[] = "/tmp/zyr_chat_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mStorage = pattern;
        zyr_test::useStorageRoots(params, mStorage);
    }

    void TearDown() override
    {
        // Some tests have already shut the chat down themselves, so this call must also be fine as
        // a second one.
        chat::shutdown();
        // The client ends on its own thread and takes its lock with it.
        EXPECT_TRUE(Peer::waitReal([&] { return task::getNumCriticalSectionsInUse() <= mSectionsBefore; }));
        // Cleared after the shutdown, so that events fired by it still land in the list, and
        // before mEvents is destroyed with the fixture.
        gChatEvents = nullptr;
        ProtocolTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(mStorage, ec);
    }

    // Counts from the start of the test or from the last mEvents.clear(), which several tests use
    // to begin a new stretch.
    size_t count(unsigned char id) const
    {
        size_t n = 0;
        for (const ChatEvent& e : mEvents)
            n += e.id == id ? 1 : 0;
        return n;
    }
    // Returns copies in order of arrival. The vector is a temporary at many call sites, so a
    // reference such as messages()[0] is good only within that one expression; copy the record to
    // keep it.
    std::vector<chat::AbstractMessageResponse> messages() const
    {
        std::vector<chat::AbstractMessageResponse> out;
        for (const ChatEvent& e : mEvents)
            if (e.id == EVENT_CHAT_MESSAGE)
                out.push_back(e.msg);
        return out;
    }
    size_t callsTo(const char* path) const { return mServer.callCount(path); }
    // One entry per recorded call, in call order, so comparing the whole vector checks the number
    // and the order of the requests along with their arguments.
    std::vector<std::string> argsOf(const char* path, const char* key) const
    {
        std::vector<std::string> out;
        for (const gameserver::Call& call : mServer.calls())
            if (call.path == path)
                out.push_back(call.arg(key));
        return out;
    }

    // Starts the service and connects it; true once it is connected.
    bool connectChat(const char* country = "cz")
    {
        // connect() returning true can just mean that the credentials request was made, hence the
        // pump until the connection is really up.
        chat::init("alice", "Alice", true);
        return chat::connect(country) && pumpUntil(chat::isConnected);
    }
    // Sets room `index` with autoJoin and waits for its history and join.
    bool joinRoom(const char* room, int32_t index)
    {
        // The count is taken before setChatRoom because earlier rooms have left such events
        // behind. The event alone says that the history has been dealt with; isChatRoomAvailable
        // then confirms the join as well.
        const size_t ready = count(EVENT_CHAT_CREDENTIALS);
        return chat::setChatRoom(room, index, true) &&
               pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) > ready; }) && chat::isChatRoomAvailable(index);
    }
    // A peer in `room` that the service sees joined (the room shows the
    // service's own presence to it).
    bool peerInRoom(Peer& peer, const char* room)
    {
        // The steps build on each other: log in, join, then wait for the presence of the service's
        // nick "alice". Until that presence arrives, a message sent to the room could miss the
        // service.
        return peer.start("bob@localhost/peer", "bob-pw") && peer.join(room, "bob") &&
               Peer::waitReal([&] { return peer.countPresence(std::string(room) + "/alice|") > 0; });
    }
    // Lines of the XMPP server's log that hold `fragment`.
    static size_t serverLogCount(const std::string& fragment)
    {
        // Reads the log from its beginning on each call and counts lines, not occurrences. The
        // result therefore includes what earlier tests of the suite caused.
        std::ifstream in(gXmppServer->folder() + "/prosody.log");
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    // Pumps frames until `n` messages have arrived.
    bool pumpUntilMessages(size_t n)
    {
        // `n` is a total since the last mEvents.clear(), not a number of further messages.
        return pumpUntil([&] { return count(EVENT_CHAT_MESSAGE) >= n; });
    }

    gameserver::ChatMode mChat;
    std::filesystem::path mStorage;
    std::vector<ChatEvent> mEvents;
    uint32_t mSectionsBefore = 0;
};

// Credentials are requested when none are stored or the country differs from the one they were
// fetched for. Calls made while connected or connecting return true and change nothing.
TEST_F(ChatService, ConnectsWithTheGameServersCredentialsAndAsksAgainOnlyForANewCountry)
{
    ASSERT_TRUE(connectChat("cz"));
    EXPECT_EQ(argsOf(gameserver::kChatCredentialsPath, "country"), std::vector<std::string>{"cz"});
    // EVENT_CHAT_ERROR also announces a successful connection, so the event count alone does not
    // tell success from failure; hasConnectionError() does.
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_FALSE(chat::hasConnectionError());
    EXPECT_STREQ(chat::getUserJID(), kAliceJid);
    EXPECT_STREQ(chat::getSystemJID(), kSystemJid);
    EXPECT_STREQ(chat::getGlobalChatJID(), "global@conference.localhost");
    EXPECT_STREQ(chat::getGroupChatDomain(), "conference.localhost");
    EXPECT_STREQ(chat::getPrivateChatDomain(), "localhost");
    {
        zyr_test::LogCapture log;
        // The ignored country must not be remembered either: if "de" were stored here, the later
        // connect("cz") would count as a change and ask the game server again.
        EXPECT_TRUE(chat::connect("de"));
        EXPECT_EQ(log.count("is already connected (1) or in connecting (0)!"), 1);
    }
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 1u);

    chat::disconnect();
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_STATE) == 1; }));
    EXPECT_FALSE(chat::isConnected());
    // The same country with stored credentials goes straight to the client.
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 1u);

    chat::disconnect();
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_STATE) == 2; }));
    ASSERT_TRUE(chat::connect("de"));
    EXPECT_TRUE(chat::isConnecting());
    {
        zyr_test::LogCapture log;
        EXPECT_TRUE(chat::connect("fr"));
        EXPECT_EQ(log.count("is already connected (0) or in connecting (1)!"), 1);
    }
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    // "fr" was passed while the request for "de" was under way and never reached the game server.
    EXPECT_EQ(argsOf(gameserver::kChatCredentialsPath, "country"), (std::vector<std::string>{"cz", "de"}));
}

// Five history records go in and three come out: the one with version "2" and the one whose userId
// no longer fits its signature are dropped, each with its own log line, without holding up the
// records after them.
TEST_F(ChatService, ARoomsHistoryArrivesInOrderBeforeTheRoomIsJoined)
{
    ChatHistoryItem first;
    first.userId = "bob";
    first.userJid = "bob@localhost/peer";
    first.displayName = "Bob Ünd";
    first.text = "first";
    first.utcTimestamp = 1600000000;
    ChatHistoryItem system;
    system.type = "system";
    system.text = "server says hi";
    system.utcTimestamp = 1600000100;
    // The attributes replace what the record would otherwise carry, so a copy of a good record can
    // be spoiled in exactly one place.
    ChatHistoryItem wrongVersion = first;
    wrongVersion.attributes["version"] = "2";
    ChatHistoryItem forgedSender = first;
    forgedSender.attributes["userId"] = "carol";
    ChatHistoryItem last = first;
    last.text = "last";
    last.utcTimestamp = 0;
    last.attributes["utc_timestamp"] = "";
    mChat.setHistory(kRoom, {first, system, wrongVersion, forgedSender, last});

    ASSERT_TRUE(connectChat());
    zyr_test::LogCapture log;
    // The server time runs on while the history arrives; it never goes back.
    const int32_t timeBefore = static_cast<int32_t>(GSProtocol::getServerTimeCurrent());
    ASSERT_TRUE(joinRoom(kRoom, 1));
    const int32_t timeAfter = static_cast<int32_t>(GSProtocol::getServerTimeCurrent());
    EXPECT_EQ(argsOf(gameserver::kChatHistoryPath, "chat_jid"), std::vector<std::string>{kRoom});
    EXPECT_EQ(log.count("chat version mismatch: our version is: 1, incoming message version: '2'"), 1);
    EXPECT_EQ(log.count("Failed to decrypt incoming message! Signature is invalid!"), 1);

    const std::vector<chat::AbstractMessageResponse> got = messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_STREQ(got[0].messageBody.c_str(), "first");
    EXPECT_STREQ(got[0].displayName.c_str(), "Bob Ünd");
    EXPECT_EQ(got[0].time, 1600000000);
    EXPECT_STREQ(got[1].messageBody.c_str(), "server says hi");
    // The record named no sender; the service fills in the system account's JID for system
    // messages from the history.
    EXPECT_STREQ(got[1].userJID.c_str(), kSystemJid);
    EXPECT_EQ(got[1].time, 1600000100);
    EXPECT_STREQ(got[2].messageBody.c_str(), "last");
    // Without a stamp the record keeps the server time of its arrival.
    EXPECT_GE(got[2].time, timeBefore);
    EXPECT_LE(got[2].time, timeAfter);
    for (const chat::AbstractMessageResponse& m : got)
    {
        EXPECT_EQ(m.roomIndex, 1);
        EXPECT_EQ(m.isHistory, 1);
    }
    // The history comes first, then the room is ready.
    ASSERT_FALSE(mEvents.empty());
    // Checking the last event proves the order: if a history message were announced after the room
    // was reported ready, it would be at the end of the list instead.
    EXPECT_EQ(mEvents.back().id, EVENT_CHAT_CREDENTIALS);
    EXPECT_EQ(mEvents.back().room, 1);
    EXPECT_TRUE(chat::isRoomReady(1));
    EXPECT_FALSE(chat::isBusy());

    // Live messages follow, from the room JID with the sender's nick.
    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    bob.send(chatStanza(kRoom, Claim(), "hello room"));
    ASSERT_TRUE(pumpUntilMessages(4));
    const chat::AbstractMessageResponse live = messages().back();
    EXPECT_STREQ(live.messageBody.c_str(), "hello room");
    EXPECT_EQ(live.roomIndex, 1);
    EXPECT_STREQ(live.fromJID.c_str(), "lobby@conference.localhost/bob");
    EXPECT_EQ(live.isHistory, 0);
}

// Rooms may be set before there is a connection. Their requests are then held back, and once
// connected only slot 1 asks for its history, because slots 0 and 2 were set without autoJoin.
TEST_F(ChatService, RoomsSetWhileDisconnectedWaitForTheConnectionAndAnotherJidLeavesTheOldRoom)
{
    chat::init("alice", "Alice", true);
    EXPECT_TRUE(chat::setChatRoom(kRoom, 1, true));
    EXPECT_TRUE(chat::setChatRoom(kOtherRoom, 2, false));
    // Returns false, yet the wish is kept: when slot 3 gets a JID further down, its history is
    // fetched although autoJoin is false there.
    EXPECT_FALSE(chat::getChatRoomHistory(3));  // no JID yet: wanted once it has one
    EXPECT_TRUE(chat::setChatRoom(kOtherRoom, 0, false));
    EXPECT_EQ(callsTo(gameserver::kChatHistoryPath), 0u);
    EXPECT_TRUE(chat::isBusy());
    EXPECT_FALSE(chat::isRoomReady(1));

    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) == 1; }));
    EXPECT_EQ(argsOf(gameserver::kChatHistoryPath, "chat_jid"), std::vector<std::string>{kRoom});
    EXPECT_TRUE(chat::isChatRoomAvailable(1));
    EXPECT_FALSE(chat::isChatRoomAvailable(0));
    EXPECT_FALSE(chat::isChatRoomAvailable(2));

    // Slot 3 asked for its history before it had a room.
    ASSERT_TRUE(chat::setChatRoom("pending@conference.localhost", 3, false));
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) == 2; }));
    EXPECT_EQ(mEvents.back().room, 3);

    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    // The same JID changes nothing; another one leaves the old room first.
    EXPECT_TRUE(chat::setChatRoom(kRoom, 1, true));
    // The two calls are those of slot 1 and slot 3; setting the JID a slot already holds adds
    // none.
    EXPECT_EQ(callsTo(gameserver::kChatHistoryPath), 2u);
    ASSERT_TRUE(joinRoom(kOtherRoom, 1));
    EXPECT_TRUE(Peer::waitReal([&] { return bob.countPresence(std::string(kRoom) + "/alice|unavailable") == 1; }));
    EXPECT_STREQ(chat::getChatRoom(1), kOtherRoom);
}

// An answer without a list still completes the loading, so the room is ready but not joined. A
// failed request leaves the room unready and is repeated after the timeout.
TEST_F(ChatService, AHistoryAnswerWithoutAListReadiesTheRoomAndAFailedOneIsAskedAgain)
{
    ASSERT_TRUE(connectChat());
    mChat.answerHistoryWithoutList(true);
    ASSERT_TRUE(chat::setChatRoom(kRoom, 0, true));
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) == 1; }));
    EXPECT_TRUE(chat::isRoomReady(0));
    EXPECT_FALSE(chat::isChatRoomAvailable(0));  // loaded, not joined

    mChat.answerHistoryWithoutList(false);
    mChat.failHistory(1);
    ASSERT_TRUE(chat::setChatRoom(kOtherRoom, 1, true));
    // Three finished requests are expected: the credentials, the first room's history and the
    // failed one. Waiting for the finish and not only for the call makes sure that the failure has
    // reached the service.
    ASSERT_TRUE(pumpUntil([&] {
        return callsTo(gameserver::kChatHistoryPath) == 2 && !chat::isConnecting() &&
               mLog.count(EVENT_GS_REQUEST_FINISHED) >= 3;
    }));
    EXPECT_FALSE(chat::isRoomReady(1));
    EXPECT_EQ(count(EVENT_CHAT_CREDENTIALS), 1u);
    // The retry waits for the error timeout (3 s by default).
    const uint64_t failedAt = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) == 2; }));
    // The tick is read after the pump has returned, when a little of the 3000 ms may already have
    // passed, hence the 100 ms of slack.
    EXPECT_GE(zyr_time::getElapsedMs(failedAt), 2900.0);
    EXPECT_EQ(callsTo(gameserver::kChatHistoryPath), 3u);
    EXPECT_TRUE(chat::isChatRoomAvailable(1));
}

// Runs single stanzas from one peer through the sender rules. Each rejected stanza must leave its
// own log line, and the marker sent after it shows that the service goes on accepting messages.
TEST_F(ChatService, IncomingMessagesAreAcceptedOnlyFromTheSenderTheyName)
{
    ASSERT_TRUE(connectChat());
    ASSERT_TRUE(joinRoom(kRoom, 0));
    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    // A consistent claim with a valid signature for carol, sent over bob's connection. It passes
    // the signature check and is dropped because the sender's address names someone else. The case
    // signed for carol but claiming bob fails earlier, at the signature.
    Claim carol;
    carol.userId = "carol";
    carol.userJid = "carol@localhost/x";
    Claim noVersion;
    noVersion.version = "";
    Claim system;
    system.type = "system";
    struct Case
    {
        std::string stanza;
        const char* line;  // the drop's line; null: accepted
    };
    const std::vector<Case> cases = {
        {chatStanza(kRoom, Claim(), "fine"), nullptr},
        {chatStanza(kRoom, Claim(), "forged", &carol), "Failed to decrypt incoming message! Signature is invalid!"},
        {chatStanza(kRoom, carol, "claims carol"), "names another sender"},
        {chatStanza(kRoom, noVersion, "old"), "incoming message has no version param"},
        {chatStanza(kRoom, system, "from a participant"), "got system message from non-system jid! sender jid is: "
                                                          "'lobby@conference.localhost/bob'"},
        {chatStanza(kAliceJid, Claim(), "direct"), nullptr},
        {chatStanza(kAliceJid, carol, "direct as carol"), "names another sender"},
        {chatStanza(kRoom, Claim(), ""), "Failed to decrypt incoming message! Invalid length!"},
    };
    zyr_test::LogCapture log;
    size_t accepted = 0;
    for (const Case& c : cases)
    {
        const size_t before = count(EVENT_CHAT_MESSAGE);
        log.clear();
        bob.send(c.stanza);
        // A marker after each case: once it arrives the case has been handled.
        bob.send(chatStanza(kRoom, Claim(), "marker"));
        // Both parts are needed: the previous case's marker is still the last message at first, so
        // the text alone would end the wait at once. The count shows that something new has
        // arrived.
        ASSERT_TRUE(pumpUntil([&] {
            return !messages().empty() && messages().back().messageBody == "marker" &&
                   count(EVENT_CHAT_MESSAGE) > before;
        })) << c.stanza;
        const size_t got = count(EVENT_CHAT_MESSAGE) - before;
        // A dropped case leaves just the marker, 1 message; an accepted one arrives ahead of its
        // marker, 2 messages.
        EXPECT_EQ(got, c.line ? 1u : 2u) << c.stanza;
        if (c.line)
        {
            EXPECT_EQ(log.count(c.line), 1) << c.stanza;
        }
        accepted += c.line ? 0 : 1;
    }
    const std::vector<chat::AbstractMessageResponse> got = messages();
    const auto direct = std::find_if(got.begin(), got.end(), [](const auto& m) { return m.messageBody == "direct"; });
    ASSERT_NE(direct, got.end());
    // A message sent straight to the user belongs to no room, which is reported as -1.
    EXPECT_EQ(direct->roomIndex, -1);
    EXPECT_STREQ(direct->fromJID.c_str(), "bob@localhost/peer");
    EXPECT_EQ(accepted, 2u);

    // The system account may send system messages, unscrambled.
    Peer sys;
    ASSERT_TRUE(sys.start(kSystemJid, "system-pw"));
    sys.send(chatStanza(kAliceJid, system, "maintenance at noon"));
    ASSERT_TRUE(pumpUntil([&] { return messages().back().messageBody == "maintenance at noon"; }));
    // The stanza itself claims bob's JID and display name. For system messages the service puts
    // the system account's JID and the name "system" in their place.
    EXPECT_STREQ(messages().back().userJID.c_str(), kSystemJid);
    EXPECT_STREQ(messages().back().displayName.c_str(), "system");
}

// Follows outgoing text from the filter to the wire. Room messages are seen when the room sends
// them back, whereas private messages are announced locally at the moment of sending.
TEST_F(ChatService, OutgoingTextIsFilteredSignedAndEchoedForPrivateMessages)
{
    ASSERT_TRUE(connectChat());
    ASSERT_TRUE(joinRoom(kRoom, 0));
    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    {
        std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                             "<key>words</key><array><string>darn</string></array>"
                             "<key>replaceWith</key><string>*</string></dict></plist>";
        plist::Elem root(
            plist::load(reinterpret_cast<const uint8_t*>(config.data()), uint32_t(config.size()), nullptr));
        ASSERT_TRUE(root);
        chat::loadSwearingList(root);
        plist::clear(root);
    }
    EXPECT_TRUE(chat::sendRoomMessage(0, "chat", "Darn, that darned thing"));
    // A text that becomes empty is not sent, and the send succeeds.
    {
        // Without a replaceWith entry the listed word is removed instead of masked, so the text
        // "darn" ends up empty.
        std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                             "<key>words</key><array><string>darn</string></array></dict></plist>";
        plist::Elem root(
            plist::load(reinterpret_cast<const uint8_t*>(config.data()), uint32_t(config.size()), nullptr));
        chat::loadSwearingList(root);
        plist::clear(root);
    }
    EXPECT_TRUE(chat::sendRoomMessage(0, "chat", "darn"));
    EXPECT_TRUE(chat::sendRoomMessage(0, "chat", "after"));
    // The room reflects the sender's messages back to it as well.
    ASSERT_TRUE(pumpUntilMessages(2));
    const std::vector<chat::AbstractMessageResponse> own = messages();
    // "Darn" matches regardless of case and its four letters become four asterisks. "darned" stays
    // because only whole words are matched.
    EXPECT_STREQ(own[0].messageBody.c_str(), "****, that darned thing");
    EXPECT_STREQ(own[1].messageBody.c_str(), "after");
    EXPECT_STREQ(own[0].fromJID.c_str(), "lobby@conference.localhost/alice");
    // The wire carries the format's attributes, the text only scrambled.
    ASSERT_TRUE(Peer::waitReal([&] { return bob.messages().size() >= 2; }));
    // libstrophe writes attributes in double quotes, unlike the hand-made stanzas above, and the
    // fragments are spelled accordingly.
    const std::string wire = bob.messages()[0];
    for (const char* attribute : {"type=\"chat\"", "targetJID=\"lobby@conference.localhost\"", "userId=\"alice\"",
                                  "_userJID=\"alice@localhost/game\"", "displayName=\"Alice\"",
                                  "displayName_base64=\"QWxpY2U=\"", "version=\"1\"", "encode=\"base64\""})
        EXPECT_NE(wire.find(attribute), std::string::npos) << attribute << " in " << wire;
    EXPECT_EQ(wire.find("darned"), std::string::npos);

    // A private message: sent to the peer's full JID, echoed once locally.
    mEvents.clear();
    // The clock is in milliseconds and the message time in seconds: 1800000000000 becomes
    // 1800000000 in the local copy.
    mClock.setSystemMs(1800000000000LL);
    EXPECT_TRUE(chat::sendPrivateMessage("bob@localhost/peer", "whisper", "just for you"));
    // No frame is pumped in between, so this also checks that the local copy is announced before
    // sendPrivateMessage returns.
    ASSERT_EQ(count(EVENT_CHAT_MESSAGE), 1u);
    EXPECT_STREQ(messages()[0].messageBody.c_str(), "just for you");
    EXPECT_EQ(messages()[0].roomIndex, -1);
    EXPECT_EQ(messages()[0].time, 1800000000);
    EXPECT_STREQ(messages()[0].targetJID.c_str(), "bob@localhost/peer");
    ASSERT_TRUE(Peer::waitReal([&] { return bob.messages().size() >= 3; }));
    // Index 2 follows the two room messages. Had the emptied text gone out too, "after" would
    // stand here with the type chat.
    EXPECT_NE(bob.messages()[2].find("type=\"whisper\""), std::string::npos);

    // An empty private text goes out, but the local copy is dropped too.
    zyr_test::LogCapture log;
    EXPECT_TRUE(chat::sendPrivateMessage("bob@localhost/peer", "whisper", ""));
    EXPECT_EQ(count(EVENT_CHAT_MESSAGE), 1u);
    EXPECT_EQ(log.count("Failed to decrypt incoming message! Invalid length!"), 1);
}

// Each step works on the list left by the one before. Setting goldName again turns
// "goldName=Ann,corpId=7," into "corpId=7,goldName=Bea,": the old entry is cut out and the new one
// appended.
TEST_F(ChatService, CustomInfoEntriesMoveToTheEndAndEmptyValuesRemoveThem)
{
    ASSERT_TRUE(connectChat());
    struct Step
    {
        const char* key;
        const char* value;
        const char* list;  // what the next message carries
    };
    const Step steps[] = {
        {"goldName", "Ann", "goldName=Ann,"},
        {"corpId", "7", "goldName=Ann,corpId=7,"},
        {"goldName", "Bea", "corpId=7,goldName=Bea,"},
        {"Id", "x", "corpId=7,goldName=Bea,Id=x,"},  // "Id" is no entry's start
        {"corpId", "", "goldName=Bea,Id=x,"},
        {"missing", "", "goldName=Bea,Id=x,"},
    };
    for (const Step& s : steps)
    {
        mEvents.clear();
        chat::setCustomInfo(s.key, s.value);
        // The result is read from the local copy of a private message, so the target needs no
        // logged-in peer. The list is cleared on each pass to leave exactly one message to look
        // at.
        ASSERT_TRUE(chat::sendPrivateMessage("bob@localhost/none", "chat", "x"));
        ASSERT_EQ(count(EVENT_CHAT_MESSAGE), 1u);
        EXPECT_STREQ(messages()[0].customInfo.c_str(), s.list) << s.key << "=" << s.value;
    }
}

// A plain drop is repaired quietly: the stored credentials are used again, the room is joined
// again and no state or error event is fired.
TEST_F(ChatService, ADropReconnectsAndRejoinsWithoutEvents)
{
    ASSERT_TRUE(connectChat());
    ASSERT_TRUE(joinRoom(kRoom, 0));
    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    mEvents.clear();
    // Dropped while inactive: restored only once active again, after 0.2 s.
    app::onResignActive();
    ASSERT_TRUE(gXmppServer->closeSession(kAliceJid));
    ASSERT_TRUE(pumpUntil([] { return !chat::isConnected(); }));
    // 100 frames of 0.05 s make 5 s, far more than the 0.2 s delay, so only the inactive state can
    // be holding the reconnect back.
    for (int i = 0; i < 100; ++i)
    {
        app::update(0.05f);
        mClock.advanceSeconds(0.05f);
    }
    EXPECT_FALSE(chat::isConnected());
    EXPECT_FALSE(chat::isConnecting());
    app::onBecomeActive();
    const uint64_t activeAt = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_GE(zyr_time::getElapsedMs(activeAt), 200.0);
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 0u);
    EXPECT_EQ(count(EVENT_CHAT_STATE), 0u);
    EXPECT_FALSE(chat::hasConnectionError());
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 1u);
    // Rejoined: the room sees the service again and passes its messages on.
    EXPECT_TRUE(Peer::waitReal([&] { return bob.countPresence(std::string(kRoom) + "/alice|") == 2; }));
    bob.send(chatStanza(kRoom, Claim(), "welcome back"));
    ASSERT_TRUE(pumpUntilMessages(1));
    EXPECT_STREQ(messages()[0].messageBody.c_str(), "welcome back");
    EXPECT_EQ(messages()[0].roomIndex, 0);
}

// A connection that drops before it is up (here: no authority file to check
// the certificate with, so TLS never starts) is retried, and announced as
// the first one when it comes up.
TEST_F(ChatService, ADropBeforeTheFirstConnectionIsRetriedAsTheFirst)
{
    chat::XMPPImpl_native::setCAFile("/nonexistent-ca.pem");
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::setChatRoom(kRoom, 0, true));
    ASSERT_TRUE(chat::connect("cz"));
    // The server sees the refused attempt end.
    const size_t before = serverLogCount("Client disconnected");
    ASSERT_TRUE(pumpUntil([&] { return serverLogCount("Client disconnected") > before; }));
    EXPECT_FALSE(chat::isConnected());
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 0u);
    chat::XMPPImpl_native::setCAFile(gXmppServer->caFile().c_str());
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_CREDENTIALS) == 1; }));
    EXPECT_TRUE(chat::isConnected());
    // The failed attempt fired nothing; this single event announces the connection that succeeded.
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_FALSE(chat::hasConnectionError());
    EXPECT_TRUE(chat::isChatRoomAvailable(0));
}

// A wrong password is no drop: the refusal is reported once (one event 111,
// one line), and each try after it waits the error timeout and asks the game
// server for new credentials; the right ones connect.
TEST_F(ChatService, ARefusedLoginIsReportedOnceAndTriedAgainAfterTheErrorTimeout)
{
    gameserver::ChatCredentialsAnswer wrong;
    wrong.jid = kAliceJid;
    wrong.password = "wrong";
    wrong.customPort = gXmppServer->port();
    wrong.runtimeTimeout = 2;
    mChat.setCredentials(wrong);
    zyr_test::LogCapture log;
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil(chat::hasConnectionError));
    const uint64_t refusedAt = zyr_time::getTicks();
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_EQ(log.count("Chat login refused: the server did not accept the credentials"), 1);

    // Four calls are the first request and three retries. At 3000 ms each, less 100 ms of slack,
    // at least 8900 ms must have passed since the refusal.
    ASSERT_TRUE(pumpUntil([&] { return callsTo(gameserver::kChatCredentialsPath) >= 4; }));
    // Three tries after the first, each after the error timeout.
    EXPECT_GE(zyr_time::getElapsedMs(refusedAt), 3 * 3000.0 - 100.0);
    // The fourth call has only just been made. Waiting until its login has been refused too makes
    // the counts below cover that attempt as well.
    ASSERT_TRUE(pumpUntil([&] { return chat::hasConnectionError() && !chat::isConnecting(); }));
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_EQ(log.count("Chat login refused"), 1);
    EXPECT_FALSE(chat::isConnected());

    gameserver::ChatCredentialsAnswer right = wrong;
    right.password = "alice-pw";
    mChat.setCredentials(right);
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_FALSE(chat::hasConnectionError());
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 2u);  // the refusal, then the connection
    EXPECT_EQ(log.count("Chat login refused"), 1);
}

// A certificate that is not trusted is refused by the client: reported once,
// and tried again after the error timeout with the credentials it has.
TEST_F(ChatService, AnUntrustedCertificateIsReportedOnceAndTriedAgainAfterTheErrorTimeout)
{
    chat::XMPPImpl_native::setCAFile("");  // the system's authorities only
    zyr_test::LogCapture log;
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil(chat::hasConnectionError));
    const uint64_t refusedAt = zyr_time::getTicks();
    const size_t ended = serverLogCount("Client disconnected");
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_EQ(log.count("Chat login refused: the server's certificate is not trusted"), 1);

    // Two more ended sessions stand for two retries, at least 5900 ms with the slack.
    ASSERT_TRUE(pumpUntil([&] { return serverLogCount("Client disconnected") >= ended + 2; }));
    EXPECT_GE(zyr_time::getElapsedMs(refusedAt), 2 * 3000.0 - 100.0);
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_EQ(log.count("Chat login refused"), 1);
    // Unlike after a refused password, no new credentials are requested: the stored ones are used
    // for each retry.
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 1u);

    chat::XMPPImpl_native::setCAFile(gXmppServer->caFile().c_str());
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 2u);
}

// Ends the service's session from the server's side with a stream error. Unlike a plain drop this
// fires an event, sets the error state and waits the longer error timeout.
TEST_F(ChatService, AStreamErrorIsAConnectionErrorReconnectedAfterTheTimeout)
{
    ASSERT_TRUE(connectChat());
    mEvents.clear();
    // A second login with the same full JID ends the first with a conflict.
    chat::Xmpp* other = chat::createXmpp();
    ChatCredentials c;
    c.userId = "alice";
    c.jid = kAliceJid;
    c.password = "alice-pw";
    c.customPort = gXmppServer->port();
    ASSERT_TRUE(other->connect(c));
    ASSERT_TRUE(pumpUntil(chat::hasConnectionError));
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    EXPECT_FALSE(chat::isConnected());
    // The second client has to go before the service reconnects; both use the same full JID, so
    // their logins would collide again.
    other->destroySelf();
    const uint64_t failedAt = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_GE(zyr_time::getElapsedMs(failedAt), 2900.0);
    EXPECT_FALSE(chat::hasConnectionError());
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 2u);  // the error, then the connection
}

// A connection left in the background is closed after 5 s with a state event, and it stays closed
// until the app is active again.
TEST_F(ChatService, InTheBackgroundTheChatClosesAndReopensOnlyOnceActive)
{
    ASSERT_TRUE(connectChat());
    mEvents.clear();
    zyr_test::LogCapture log;
    app::onResignActive();
    app::onEnterBackground();
    const uint64_t enteredAt = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_STATE) == 1; }));
    EXPECT_GE(zyr_time::getElapsedMs(enteredAt), 5000.0);
    EXPECT_EQ(log.count("Disconnecting chat in background, 5.000000 seconds passed"), 1);
    // Never while inactive.
    for (int i = 0; i < 200; ++i)
    {
        app::update(0.05f);
        mClock.advanceSeconds(0.05f);
    }
    EXPECT_FALSE(chat::isConnected());
    EXPECT_FALSE(chat::isConnecting());
    app::onEnterForeground();
    app::onBecomeActive();
    const uint64_t activeAt = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_GE(zyr_time::getElapsedMs(activeAt), 1900.0);
    EXPECT_EQ(log.count("Disconnecting chat in background"), 1);
}

// A disconnect while the request is pending counts as a failed answer: the error state and its
// event are there as soon as disconnect() returns, with no frame pumped.
TEST_F(ChatService, DisconnectDuringTheCredentialsRequestIsAFailedAnswer)
{
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(chat::isConnecting());
    chat::disconnect();
    EXPECT_FALSE(chat::isConnecting());
    EXPECT_TRUE(chat::hasConnectionError());
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    // With autoReconnect the error timer asks again and connects; the
    // cancelled request never left.
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    // The request recorded here is the one made by the error timer; the cancelled one did not get
    // as far as the server.
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 1u);
}

// The shutdown has to clear the connecting state along with the pending request. If it stayed set,
// the connect of the next init would be taken for one already in progress.
TEST_F(ChatService, AShutDownDuringTheCredentialsRequestLeavesTheChatNeitherConnectingNorBusy)
{
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(chat::isConnecting());
    chat::shutdown();
    EXPECT_FALSE(chat::isConnecting());
    EXPECT_FALSE(chat::isConnected());
    EXPECT_FALSE(chat::isBusy());
    // A new chat starts its own request and connects.
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil(chat::isConnected));
}

// A program ends right after the shutdown: by then no client thread is still
// letting go of its connection (its TLS session among it) while the
// program's own exit frees what that thread reads.
TEST_F(ChatService, AShutDownReturnsOnceTheClientsThreadHasLetGoOfItsConnection)
{
    ASSERT_TRUE(connectChat());
    ASSERT_TRUE(joinRoom(kRoom, 1));
    chat::shutdown();
    // A wait of zero milliseconds gives the threads no extra time, so it succeeds only if
    // shutdown() itself waited for them to end.
    EXPECT_TRUE(chat::waitForClientThreads(std::chrono::milliseconds(0)));
}

// Replaces three timeouts by values unlike the defaults and measures each in turn: 1 s on an
// error, 1 s of life in the background and 60 s until the reconnect after it.
TEST_F(ChatService, TheTimeoutsComeFromTheChatSettingsConfig)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem network = plist::addDict(plist::Elem(root), "network");
    plist::addInt(network, "chat_lifetime_in_bg", 1);
    plist::addFloat(network, "chat_reconnect_on_disconnected_in_background_timeout", 60.0f);
    plist::addInt(network, "chat_reconnect_on_error_timeout", 1);
    ASSERT_TRUE(config::setConfig(3, root, config::MD5Text()));

    // The error timeout: a disconnect during the credentials request, after
    // which the reconnect asks for credentials again.
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    chat::disconnect();
    ASSERT_TRUE(chat::hasConnectionError());
    uint64_t since = zyr_time::getTicks();
    // Waits for the new attempt to begin and not for the connection, whose real duration would
    // blur the measurement. The upper bound of 1100 ms rules out the default of 3 s.
    ASSERT_TRUE(pumpUntil(chat::isConnecting));
    EXPECT_GE(zyr_time::getElapsedMs(since), 950.0);
    EXPECT_LT(zyr_time::getElapsedMs(since), 1100.0);
    ASSERT_TRUE(pumpUntil(chat::isConnected));

    // The background lifetime, then the reconnect a minute after becoming
    // active (the connection itself takes real time, so only its lower
    // bound is exact).
    zyr_test::LogCapture log;
    app::onResignActive();
    app::onEnterBackground();
    since = zyr_time::getTicks();
    // The log line marks the moment when the lifetime runs out, while the state event may follow
    // some frames later. That is why the upper bound is checked here and the event is awaited
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return log.contains("Disconnecting chat in background, 1.000000 seconds passed"); }));
    EXPECT_GE(zyr_time::getElapsedMs(since), 1000.0);
    EXPECT_LT(zyr_time::getElapsedMs(since), 1100.0);
    ASSERT_TRUE(pumpUntil([&] { return count(EVENT_CHAT_STATE) == 1; }));
    app::onEnterForeground();
    app::onBecomeActive();
    since = zyr_time::getTicks();
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_GE(zyr_time::getElapsedMs(since), 59950.0);
}

// A connect that fails at once (no usable JID) is a connection error like
// any other: the reconnect asks for new credentials and connects.
TEST_F(ChatService, AConnectThatFailsAtOnceIsRetriedAfterTheErrorTimeout)
{
    // The answer has a password and a port but no JID. connect() still returns true, because the
    // credentials request was made; the failure shows when the answer is handed to the client.
    gameserver::ChatCredentialsAnswer bad;
    bad.password = "alice-pw";
    bad.customPort = gXmppServer->port();
    mChat.setCredentials(bad);
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::connect("cz"));
    ASSERT_TRUE(pumpUntil(chat::hasConnectionError));
    EXPECT_EQ(count(EVENT_CHAT_ERROR), 1u);
    gameserver::ChatCredentialsAnswer good = bad;
    good.jid = kAliceJid;
    mChat.setCredentials(good);
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 2u);
    EXPECT_FALSE(chat::hasConnectionError());
}

// Leaving keeps the rooms in their slots, so setAvailable() can bring them back. It joins just the
// autoJoin room, and the presence count of 2 shows that the peer saw alice arrive a second time.
TEST_F(ChatService, LeavingAndRejoiningTheRoomsFollowsTheirAutoJoin)
{
    ASSERT_TRUE(connectChat());
    ASSERT_TRUE(joinRoom(kRoom, 0));
    ASSERT_TRUE(chat::setChatRoom(kOtherRoom, 2, false));
    Peer bob;
    ASSERT_TRUE(peerInRoom(bob, kRoom));
    const size_t historyCalls = callsTo(gameserver::kChatHistoryPath);

    chat::leaveRooms();
    EXPECT_FALSE(chat::isChatRoomAvailable(0));
    EXPECT_TRUE(Peer::waitReal([&] { return bob.countPresence(std::string(kRoom) + "/alice|unavailable") == 1; }));

    // Back: the autoJoin room is joined and its history asked again; the
    // other room stays out until it is joined by name.
    chat::setAvailable();
    EXPECT_TRUE(chat::isChatRoomAvailable(0));
    EXPECT_FALSE(chat::isChatRoomAvailable(2));
    EXPECT_TRUE(Peer::waitReal([&] { return bob.countPresence(std::string(kRoom) + "/alice|") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return callsTo(gameserver::kChatHistoryPath) == historyCalls + 1; }));
    // With withHistory false the room is joined at once and no history request is made, so the
    // call count stays as it was.
    chat::setRoomAvailable(2, false);
    EXPECT_TRUE(chat::isChatRoomAvailable(2));
    EXPECT_EQ(callsTo(gameserver::kChatHistoryPath), historyCalls + 1);
}

// Bad indexes end in a failed assertion and a neutral result: false, null or nothing done. After
// the shutdown the missing client is met in the same way, by an assertion or a log line depending
// on the function.
TEST_F(ChatService, BadRoomIndexesAndAMissingClientAreRefused)
{
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    chat::init("alice", "Alice", true);
    EXPECT_FALSE(chat::setChatRoom(kRoom, 4, true));
    EXPECT_FALSE(chat::getChatRoomHistory(-1));
    EXPECT_FALSE(chat::isRoomReady(4));
    EXPECT_FALSE(chat::isChatRoomAvailable(-1));
    EXPECT_EQ(chat::getChatRoom(7), nullptr);
    EXPECT_FALSE(chat::sendRoomMessage(4, "chat", "x"));
    chat::setRoomAvailable(-1, true);
    // The expressions tell the functions apart. Three come from setChatRoom, isChatRoomAvailable
    // and getChatRoom, one each from getChatRoomHistory and isRoomReady, and the two that also
    // check gXmpp from sendRoomMessage and setRoomAvailable.
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < gChatRooms.size()"), 3);
    EXPECT_EQ(asserts.countExpression("roomIndex >= 0 && roomIndex < gChatRooms.size()"), 1);
    EXPECT_EQ(asserts.countExpression("roomId >= 0 && roomId < gChatRooms.size()"), 1);
    EXPECT_EQ(asserts.countExpression("roomId >= 0 && roomId < gChatRooms.size() && gXmpp"), 2);

    chat::shutdown();
    asserts.clear();
    EXPECT_FALSE(chat::connect("cz"));
    EXPECT_FALSE(chat::onGotCredentials());
    EXPECT_FALSE(chat::setChatRoom(kRoom, 0, true));
    EXPECT_FALSE(chat::sendPrivateMessage("bob@localhost/peer", "chat", "x"));
    // onGotCredentials and sendPrivateMessage assert on the missing client, while connect and
    // setChatRoom write the log lines checked next.
    EXPECT_EQ(asserts.countExpression("gXmpp"), 2);
    EXPECT_EQ(log.count("Failed to try to connect, xmpp not initialized!"), 1);
    EXPECT_EQ(log.count("Failed to set chat room, xmpp not initialized!"), 1);
    EXPECT_EQ(callsTo(gameserver::kChatCredentialsPath), 0u);
}

// The rules that need no connection: the sender of system messages and the
// room a message belongs to.
TEST_F(ChatService, SystemSendersAndRoomsAreMatchedExactly)
{
    chat::init("alice", "Alice", true);
    ASSERT_TRUE(chat::setChatRoom(kRoom, 1, false));
    struct Case
    {
        const char* from;
        bool history;
        int32_t room;   // findRoomForMessage
        bool accepted;  // as a system message
    };
    // The room's own address may send system messages, a participant's address in it may not. An
    // address longer or shorter than the JID by a few letters matches no room. An empty sender is
    // accepted from the history only.
    const Case cases[] = {
        {"lobby@conference.localhost", false, 1, true},
        {"lobby@conference.localhost/bob", false, 1, false},
        {"lobby@conference.localhostx", false, -1, false},
        {"lobby@conference.local", false, -1, false},
        {"", false, -1, false},
        {"", true, -1, true},
    };
    zyr_test::LogCapture log;
    for (const Case& c : cases)
    {
        chat::AbstractMessageResponse msg;
        chat::AbstractMessageResponse::setup(msg, "", "", "system", kAliceJid, "system", 1, "hi", 2, c.history, "");
        // The sender's address is set on the record after setup, and onNewMessageIn is then called
        // directly, so the rules are tested without a connection.
        msg.fromJID = c.from;
        EXPECT_EQ(chat::findRoomForMessage(msg), c.room) << c.from;
        const size_t before = count(EVENT_CHAT_MESSAGE);
        chat::onNewMessageIn(msg);
        EXPECT_EQ(count(EVENT_CHAT_MESSAGE) - before, c.accepted ? 1u : 0u) << c.from << " " << c.history;
    }
    // Four of the six rows are refused: the participant, the two near matches and the empty sender
    // of a live message.
    EXPECT_EQ(log.count("got system message from non-system jid!"), 4);
}
}  // namespace
