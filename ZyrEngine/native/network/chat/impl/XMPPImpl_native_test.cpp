#include "network/chat/impl/XMPPImpl_native.h"

#include "XmppServer.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"
#include "tools/encoding/Base64.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <strophe.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using chat::XMPPImpl_native;

xmppserver::XmppServer* gServer = nullptr;

// Polls `cond` while the client's thread works; false after ten seconds.
bool waitFor(const std::function<bool()>& cond)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A bare libstrophe client for stanzas the engine never sends: it logs in and
// sends raw stanza texts from its own event-loop thread.
class RawPeer
{
public:
    bool start(const char* jid, const char* password)
    {
        xmpp_initialize();
        mCtx = xmpp_ctx_new(nullptr, nullptr);
        mConn = xmpp_conn_new(mCtx);
        xmpp_conn_set_jid(mConn, jid);
        xmpp_conn_set_pass(mConn, password);
        xmpp_conn_set_flags(mConn, XMPP_CONN_FLAG_MANDATORY_TLS);
        xmpp_conn_set_cafile(mConn, gServer->caFile().c_str());
        if (xmpp_connect_client(mConn, "127.0.0.1", static_cast<unsigned short>(gServer->port()), &RawPeer::onConn,
                                this) != XMPP_EOK)
            return false;
        mThread = std::thread([this] {
            while (!mStop)
            {
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    for (const std::string& s : mPending)
                        xmpp_send_raw_string(mConn, "%s", s.c_str());
                    mPending.clear();
                }
                xmpp_run_once(mCtx, 5);
            }
        });
        return waitFor([this] { return mConnected.load(); });
    }
    void send(const std::string& stanza)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.push_back(stanza);
    }
    ~RawPeer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mConn)
            xmpp_conn_release(mConn);
        if (mCtx)
            xmpp_ctx_free(mCtx);
    }

private:
    static void onConn(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self)
    {
        static_cast<RawPeer*>(self)->mConnected = event == XMPP_CONN_CONNECT;
    }
    xmpp_ctx_t* mCtx = nullptr;
    xmpp_conn_t* mConn = nullptr;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mConnected{false};
    std::mutex mMutex;
    std::vector<std::string> mPending;
};

class XmppClient : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gServer = new xmppserver::XmppServer();
        ASSERT_TRUE(gServer->start({{"alice", "alice-pw"}, {"bob", "bob-pw"}}));
    }
    static void TearDownTestSuite()
    {
        delete gServer;
        gServer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(gServer && gServer->running());
        vary::init();
        vary::createQueue(vary::kAppQueue, vary::appQueueParams());
        event::enable();
        task::init();
        GSProtocol::initServerTime();
        XMPPImpl_native::setConnectHost("127.0.0.1");
        XMPPImpl_native::setCAFile(gServer->caFile().c_str());
        mSectionsBefore = task::getNumCriticalSectionsInUse();
    }
    void TearDown() override
    {
        for (chat::Xmpp* c : mClients)
            c->destroySelf();
        // Each client's thread deletes it, and its lock with it.
        EXPECT_TRUE(waitFor([&] { return task::getNumCriticalSectionsInUse() == mSectionsBefore; }));
        GSProtocol::shutdownServerTime();
        task::shutdown();
        event::disableAndClear();
        vary::shutdown();
    }

    static ChatCredentials credentials(const char* user, const char* password, const char* resource)
    {
        ChatCredentials c;
        c.userId = user;
        c.displayName.format("%s Ünd", user);
        c.jid.format("%s@%s/%s", user, xmppserver::XmppServer::domain(), resource);
        c.password = password;
        c.customPort = gServer->port();
        c.customInfo = "goldName=1,";
        return c;
    }
    chat::Xmpp* makeClient()
    {
        chat::Xmpp* c = chat::createXmpp();
        mClients.push_back(c);
        return c;
    }
    chat::Xmpp* connected(const ChatCredentials& cred)
    {
        chat::Xmpp* c = makeClient();
        EXPECT_TRUE(c->connect(cred));
        EXPECT_TRUE(waitFor([&] { return c->getState() == chat::xsConnected; })) << c->getState();
        return c;
    }

    uint32_t mSectionsBefore = 0;
    std::vector<chat::Xmpp*> mClients;
};

TEST_F(XmppClient, SendsAreRefusedBeforeTheConnectionIsUp)
{
    zyr_test::LogCapture log;
    chat::Xmpp* c = makeClient();
    EXPECT_FALSE(c->sendMessage("bob@localhost/r", "chat", "x", 1));
    EXPECT_FALSE(c->sendPresence(nullptr, false));
    EXPECT_EQ(log.count("trying to send a message when chat is not yet ready (state = 0)!"), 1);
    EXPECT_EQ(log.count("trying to send a presense when chat is not yet ready (state = 0)!"), 1);
    chat::AbstractMessageResponse msg;
    EXPECT_FALSE(c->popIncomingMessage(msg));
}

TEST_F(XmppClient, ConnectsOverVerifiedTlsAndRefusesASecondConnect)
{
    chat::Xmpp* c = connected(credentials("alice", "alice-pw", "r1"));
    zyr_test::LogCapture log;
    EXPECT_FALSE(c->connect(credentials("alice", "alice-pw", "r1")));
    EXPECT_TRUE(log.contains("Fail to connect xmpp, because it's already connected!"));
    EXPECT_EQ(c->getState(), chat::xsConnected);
}

// libstrophe reports a refused login and a refused certificate as a plain
// disconnect: the client ends disconnected, never connected, and says which
// refusal it was; a connection that was up and dropped says none.
TEST_F(XmppClient, ARefusedLoginIsToldFromADrop)
{
    struct Case
    {
        const char* name;
        const char* password;
        const char* caFile;
        int32_t refusal;
    };
    const Case cases[] = {
        {"a wrong password", "wrong", nullptr, chat::lrCredentials},
        // The system's authorities, which do not know the test's own.
        {"an untrusted certificate", "alice-pw", "", chat::lrCertificate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        XMPPImpl_native::setCAFile(c.caFile ? c.caFile : gServer->caFile().c_str());
        chat::Xmpp* client = makeClient();
        ASSERT_TRUE(client->connect(credentials("alice", c.password, "r1")));
        EXPECT_EQ(client->getLoginRefusal(), chat::lrNone);
        bool sawConnected = false;
        EXPECT_TRUE(waitFor([&] {
            const int32_t s = client->getState();
            sawConnected = sawConnected || s == chat::xsConnected;
            return s == chat::xsDisconnected;
        })) << client->getState();
        EXPECT_FALSE(sawConnected);
        EXPECT_EQ(client->getLoginRefusal(), c.refusal);

        // The next attempt starts without the refusal, and comes up.
        XMPPImpl_native::setCAFile(gServer->caFile().c_str());
        ASSERT_TRUE(client->connect(credentials("alice", "alice-pw", "r1")));
        EXPECT_TRUE(waitFor([&] { return client->getState() == chat::xsConnected; })) << client->getState();
        EXPECT_EQ(client->getLoginRefusal(), chat::lrNone);
        // Dropped by the server: a plain disconnect.
        ASSERT_TRUE(gServer->closeSession("alice@localhost/r1"));
        EXPECT_TRUE(waitFor([&] { return client->getState() == chat::xsDisconnected; })) << client->getState();
        EXPECT_EQ(client->getLoginRefusal(), chat::lrNone);
    }
}

TEST_F(XmppClient, AMessageReachesThePeerWithTheFormatsFields)
{
    chat::Xmpp* alice = connected(credentials("alice", "alice-pw", "r1"));
    chat::Xmpp* bob = connected(credentials("bob", "bob-pw", "r2"));
    const char body[] = "\x01\x02scrambled\xff";
    ASSERT_TRUE(alice->sendMessage("bob@localhost/r2", "chat", body, sizeof(body) - 1));
    chat::AbstractMessageResponse msg;
    ASSERT_TRUE(waitFor([&] { return bob->popIncomingMessage(msg); }));
    EXPECT_STREQ(msg.userId.c_str(), "alice");
    EXPECT_STREQ(msg.userJID.c_str(), "alice@localhost/r1");
    EXPECT_STREQ(msg.displayName.c_str(), "alice Ünd");
    EXPECT_STREQ(msg.targetJID.c_str(), "bob@localhost/r2");
    EXPECT_STREQ(msg.fromJID.c_str(), "alice@localhost/r1");
    EXPECT_STREQ(msg.type.c_str(), "chat");
    EXPECT_STREQ(msg.customInfo.c_str(), "goldName=1,");
    EXPECT_EQ(std::string(msg.messageBody.c_str(), msg.messageBody.length()), std::string(body, sizeof(body) - 1));
    EXPECT_EQ(msg.roomIndex, -1);
    EXPECT_EQ(msg.isHistory, 0);
    EXPECT_FALSE(bob->popIncomingMessage(msg));
}

TEST_F(XmppClient, ARoomMessageArrivesFromTheRoomJidAndTheSendersNick)
{
    chat::Xmpp* alice = connected(credentials("alice", "alice-pw", "r1"));
    chat::Xmpp* bob = connected(credentials("bob", "bob-pw", "r2"));
    const char* room = "lobby@conference.localhost";
    ASSERT_TRUE(alice->sendPresence(nullptr, false));
    ASSERT_TRUE(alice->sendPresence(room, false));
    ASSERT_TRUE(bob->sendPresence(room, false));
    chat::AbstractMessageResponse msg;
    // Bob's join may still be on its way: send until one message reaches him.
    ASSERT_TRUE(waitFor([&] {
        alice->sendMessage(room, "chat", "abc", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return bob->popIncomingMessage(msg);
    }));
    EXPECT_STREQ(msg.fromJID.c_str(), "lobby@conference.localhost/alice");
    EXPECT_STREQ(msg.targetJID.c_str(), room);
    EXPECT_STREQ(msg.userId.c_str(), "alice");
    EXPECT_EQ(std::string(msg.messageBody.c_str(), msg.messageBody.length()), "abc");
}

TEST_F(XmppClient, StanzasOutsideTheChatFormatAreSkippedAndDelayStampsSetTheTime)
{
    chat::Xmpp* alice = connected(credentials("alice", "alice-pw", "r1"));
    RawPeer peer;
    ASSERT_TRUE(peer.start("bob@localhost/raw", "bob-pw"));
    zyr_test::LogCapture log;
    const std::string body =
        "<body type='chat' targetJID='alice@localhost/r1' userId='bob' _userJID='bob@localhost/raw'"
        " displayName='b' customInfo='' version='1' encode='base64'>YWJj</body>";
    const std::string to = "to='alice@localhost/r1'";
    // The server time runs on while the stanzas arrive; it never goes back.
    const int64_t timeBefore = GSProtocol::getServerTimeCurrent();
    peer.send("<message " + to + " type='groupchat'/>");
    peer.send("<message " + to + ">" + body + "</message>");
    peer.send("<message " + to + " type='error'>" + body +
              "<error type='cancel'><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>gone</text></error></message>");
    peer.send("<message " + to + " type='groupchat'>" + body +
              "<delay xmlns='urn:xmpp:delay' stamp='2020-01-02T03:04:05Z'/></message>");
    peer.send("<message " + to + " type='groupchat'>" + body +
              "<delay xmlns='urn:xmpp:delay' stamp='garbage'/></message>");
    std::vector<chat::AbstractMessageResponse> got;
    ASSERT_TRUE(waitFor([&] {
        chat::AbstractMessageResponse m;
        while (alice->popIncomingMessage(m))
            got.push_back(m);
        return got.size() >= 2;
    }));
    const int64_t timeAfter = GSProtocol::getServerTimeCurrent();
    EXPECT_EQ(got[0].time, 1577934245);
    // A stamp that is no time gives the server time of the stanza's arrival.
    EXPECT_GE(got[1].time, timeBefore);
    EXPECT_LE(got[1].time, timeAfter);
    EXPECT_STREQ(got[0].fromJID.c_str(), "bob@localhost/raw");
    EXPECT_EQ(log.count("Message received but has no 'body' attribute! Skipped..."), 1);
    EXPECT_EQ(log.count("Message received but has no 'type' attribute! Skipped..."), 1);
    EXPECT_EQ(log.count("Message received, but 'type' attribute is 'error'! Error is 'gone'. Message skipped..."), 1);
    EXPECT_TRUE(log.contains("invalid delay stamp 'garbage'"));
}

TEST_F(XmppClient, DisconnectsAndReconnectsOnTheSameThread)
{
    chat::Xmpp* c = connected(credentials("alice", "alice-pw", "r1"));
    EXPECT_TRUE(c->disconnect());
    ASSERT_TRUE(waitFor([&] { return c->getState() == chat::xsDisconnected; })) << c->getState();
    EXPECT_TRUE(c->disconnect());
    ASSERT_TRUE(c->connect(credentials("alice", "alice-pw", "r1")));
    EXPECT_TRUE(waitFor([&] { return c->getState() == chat::xsConnected; })) << c->getState();
}

TEST_F(XmppClient, ASecondLoginWithTheSameJidEndsTheFirstWithAStreamError)
{
    chat::Xmpp* first = connected(credentials("alice", "alice-pw", "same"));
    zyr_test::LogCapture log;
    connected(credentials("alice", "alice-pw", "same"));
    EXPECT_TRUE(waitFor([&] { return first->getState() == chat::xsError; })) << first->getState();
    EXPECT_TRUE(log.contains("stream error"));
}

// A disconnect asked where there is no connection up to end (one that
// ended in an error, or one not made yet) ends disconnected at once, and
// the client connects again from there and ends when destroyed.
TEST_F(XmppClient, ADisconnectWithoutAConnectionUpEndsDisconnected)
{
    struct Case
    {
        const char* name;
        std::function<chat::Xmpp*()> start;
    };
    const Case cases[] = {
        {"after a stream error",
         [&] {
             chat::Xmpp* first = connected(credentials("alice", "alice-pw", "same"));
             connected(credentials("alice", "alice-pw", "same"));
             EXPECT_TRUE(waitFor([&] { return first->getState() == chat::xsError; })) << first->getState();
             return first;
         }},
        {"before the thread made its connection",
         [&] {
             chat::Xmpp* c = makeClient();
             EXPECT_TRUE(c->connect(credentials("bob", "bob-pw", "early")));
             return c;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zyr_test::LogCapture log;
        chat::Xmpp* client = c.start();
        EXPECT_TRUE(client->disconnect());
        EXPECT_TRUE(waitFor([&] { return client->getState() == chat::xsDisconnected; })) << client->getState();
        ASSERT_TRUE(client->connect(credentials("alice", "alice-pw", "again")));
        EXPECT_TRUE(waitFor([&] { return client->getState() == chat::xsConnected; })) << client->getState();
        // Ended here rather than by the fixture, the client's thread with
        // them: the next case logs in as alice too.
        for (chat::Xmpp* each : mClients)
            each->destroySelf();
        mClients.clear();
        EXPECT_TRUE(chat::waitForClientThreads(std::chrono::seconds(10)));
    }
}

TEST_F(XmppClient, DisconnectFromAnInvalidStateIsLoggedAndStillAsked)
{
    zyr_test::LogCapture log;
    chat::Xmpp* c = makeClient();
    EXPECT_TRUE(c->disconnect());
    EXPECT_TRUE(log.contains("Invalid state (0) for disconnecting xmpp!"));
}

TEST_F(XmppClient, DestroyWithoutAThreadDeletesAtOnce)
{
    const uint32_t before = task::getNumCriticalSectionsInUse();
    chat::createXmpp()->destroySelf();
    EXPECT_EQ(task::getNumCriticalSectionsInUse(), before);
}
}  // namespace

namespace
{
// With the settling ping, a client that looks settled has received all the
// server answered to what it sent: here the room's echo of its own message.
TEST_F(XmppClient, ASettledClientHasReceivedWhatTheServerAnsweredToItsStanzas)
{
    XMPPImpl_native::setSettling(true);
    chat::Xmpp* alice = makeClient();
    ASSERT_TRUE(alice->connect(credentials("alice", "alice-pw", "settle")));
    // Unsettled from the connect on, until the connection is up.
    EXPECT_EQ(XMPPImpl_native::countUnsettled(), 1u);
    ASSERT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; }));
    EXPECT_EQ(alice->getState(), chat::xsConnected);

    const char* room = "settle@conference.localhost";
    chat::AbstractMessageResponse msg;
    for (int round = 0; round < 5; ++round)
    {
        if (round == 0)
        {
            ASSERT_TRUE(alice->sendPresence(nullptr, false));
            ASSERT_TRUE(alice->sendPresence(room, false));
        }
        ASSERT_TRUE(alice->sendMessage(room, "chat", "echo", 4));
        EXPECT_EQ(XMPPImpl_native::countUnsettled(), 1u) << round;
        ASSERT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; })) << round;
        // No waiting from here on: the echo came before the ping's answer.
        ASSERT_TRUE(alice->popIncomingMessage(msg)) << round;
        EXPECT_STREQ(msg.fromJID.c_str(), "settle@conference.localhost/alice");
        EXPECT_EQ(std::string(msg.messageBody.c_str(), msg.messageBody.length()), "echo");
        EXPECT_FALSE(alice->popIncomingMessage(msg)) << round;
    }

    // A disconnect is unsettled until the stream has closed.
    ASSERT_TRUE(alice->disconnect());
    EXPECT_EQ(XMPPImpl_native::countUnsettled(), 1u);
    ASSERT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; }));
    EXPECT_EQ(alice->getState(), chat::xsDisconnected);
    XMPPImpl_native::setSettling(false);
}

TEST_F(XmppClient, WithoutSettlingASendIsSettledOnceItLeftAndAFailedLoginOnceDisconnected)
{
    chat::Xmpp* alice = connected(credentials("alice", "alice-pw", "plain"));
    ASSERT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; }));
    ASSERT_TRUE(alice->sendPresence(nullptr, false));
    ASSERT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; }));
    // The client that failed to log in is settled too, once disconnected.
    chat::Xmpp* wrong = makeClient();
    ASSERT_TRUE(wrong->connect(credentials("bob", "wrong", "plain")));
    ASSERT_TRUE(waitFor([&] { return wrong->getState() == chat::xsDisconnected; }));
    EXPECT_TRUE(waitFor([&] { return XMPPImpl_native::countUnsettled() == 0; }));
}
}  // namespace
