/*
 * Runs XMPP chat clients on top of libstrophe, each with its own thread. Callers never touch the
 * connection: they queue stanzas or request a state in mNextState under mCriticalSection, and the
 * thread's cycle() carries the request out and then publishes it in mState. Library events take
 * the same path, since the handlers run inside the cycle and request the next state or fill the
 * incoming queue. The connect host and CA file are shared by the process and are read at each
 * connection attempt, so set them before connect(). A client ends through destroySelf(), after
 * which its thread deletes it, and waitForClientThreads() waits for that.
 */
#include "network/chat/impl/XMPPImpl_native.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/Time.h"
#include "tools/encoding/Base64.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace chat
{
namespace
{
// Milliseconds the thread rests between event-loop cycles.
constexpr uint32_t kCycleSleepMs = 15;

// xmpp_initialize() serves the whole process, so it runs once, on whichever client thread first
// makes a context.
std::once_flag gLibraryInit;
// Clients ended by destroySelf whose thread has not yet let go of them.
std::atomic<uint32_t> gEnding{0};
// Transport settings: read on the thread at connect time, written by the
// main thread before connecting.
std::mutex gSettingsMutex;
// Empty means no override: libstrophe then finds the server from the JID's domain.
std::string gConnectHost;
// Empty means that no CA file is handed to libstrophe.
std::string gCAFile;
// The client whose thread this is: libstrophe's certificate handler names
// the connection only.
thread_local XMPPImpl_native* tClient = nullptr;
// While on, flush() follows each batch of stanzas with a ping, and the client counts as unsettled
// until the reply arrives.
std::atomic<bool> gSettling{false};
// Number of clients whose mCounted is set. A client adds at most one, however much it has queued.
std::atomic<uint32_t> gUnsettled{0};

void crashLog(const char* text)
{
    platform::crashLogMessage(text);
}

// Empty text skips the encoder. The buffer is zero-filled, so the result still reads as an empty C
// string.
std::string base64Of(const char* text)
{
    const uint32_t len = static_cast<uint32_t>(std::strlen(text));
    std::string out(base64::base64_encoded_len(len), '\0');
    if (len)
        base64::base64_encode(text, len, out.data(), static_cast<uint32_t>(out.size()));
    return out;
}
}  // namespace

// End the returned client with destroySelf() rather than delete, because its thread may still be
// using it.
Xmpp* createXmpp()
{
    return new XMPPImpl_native();
}

// Polls until the threads of clients ended by destroySelf() have deleted them, and returns false
// if the limit passes first. A limit of zero checks once without sleeping. Clients that were not
// told to end are not waited for.
bool waitForClientThreads(std::chrono::milliseconds limit)
{
    // A steady clock keeps the deadline unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (gEnding.load(std::memory_order_acquire) > 0)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        task::sleep(1);
    }
    return true;
}

// Takes effect at the next connection attempt, as connectImpl() copies the value then. Null clears
// the override.
void XMPPImpl_native::setConnectHost(const char* host)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gConnectHost = host ? host : "";
}

void XMPPImpl_native::setCAFile(const char* path)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gCAFile = path ? path : "";
}

void XMPPImpl_native::setSettling(bool on)
{
    gSettling = on;
}

// Zero means no running client is changing state, has stanzas queued while connected, or awaits a
// ping reply. Unread incoming messages do not count.
uint32_t XMPPImpl_native::countUnsettled()
{
    return gUnsettled.load();
}

XMPPImpl_native::XMPPImpl_native() : mCriticalSection(task::createCriticalSection()) {}

// Runs on the client's own thread, or on the caller of destroySelf() if no thread was started.
XMPPImpl_native::~XMPPImpl_native()
{
    // A client deleted while still counted gives its share back, or countUnsettled() would never
    // return to zero.
    if (mCounted)
        --gUnsettled;
    task::destroyCriticalSection(mCriticalSection);
}

// Works out whether this client is unsettled and adjusts the shared count when the answer flips.
// Call it with mCriticalSection held, after changing the state, the outgoing queues, mAwaitingPing
// or mThread.
void XMPPImpl_native::recountLocked()
{
    if (mState != xsConnected)
        mAwaitingPing = false;  // a ping of a connection that went is answered by none
    // Some states are themselves waits. During a login mState and mNextState are both
    // xsConnecting, so comparing the two would wrongly report the client as settled.
    const bool between =
        mNextState != mState || mState == xsContextCreated || mState == xsConnecting || mState == xsDisconnecting;
    // Queued stanzas count only while connected, because flush() does not run in other states.
    const bool sending =
        mState == xsConnected && (mAwaitingPing || !mOutgoingMessages.empty() || !mOutgoingPresences.empty());
    // A client whose thread has not started yet, or has left, waits for nothing.
    const bool unsettled = mThread && mState != xsDestroyed && (between || sending);
    // Touching the shared count only on a flip lets this be called repeatedly without counting the
    // client twice.
    if (unsettled != mCounted)
    {
        mCounted = unsettled;
        if (unsettled)
            ++gUnsettled;
        else
            --gUnsettled;
    }
}

// Requests a state and does not enter it: mState follows when a later cycle() carries the request
// out.
void XMPPImpl_native::setNextState(int32_t state)
{
    CriticalSectionLock lock(mCriticalSection);
    mNextState = state;
    recountLocked();
}

// True means the request was accepted, not that the login succeeded, so watch getState() for the
// outcome. The first call starts the thread. Later calls are accepted from xsDisconnected or
// xsError, unless the client is being destroyed.
bool XMPPImpl_native::connect(const ChatCredentials& credentials)
{
    int32_t state;
    {
        CriticalSectionLock lock(mCriticalSection);
        mCredentials = credentials;
        state = mState;
        if (mThread)
        {
            if (!ZYR_CHECK_TEXT(!mDestroying.load(std::memory_order_acquire),
                                "Try to connect while XMPP is destroying!"))
                return false;
            if (state == xsDisconnected || state == xsError)
            {
                // From the error state too: the thread releases the old
                // connection and connects anew, so a reconnect after an error works.
                if (state == xsError)
                    ZYR_LOG_ERROR("Fail to connect xmpp, some error occured!\n");
                mNextState = xsConnecting;
                recountLocked();
                return true;
            }
        }
        else
        {
            // Set before the thread exists, so that its first cycle already finds a step to take.
            mNextState = xsContextCreated;
        }
    }
    if (mThread)
    {
        if (state == xsConnected)
            ZYR_LOG_WARNING("Fail to connect xmpp, because it's already connected!\n");
        else
            ZYR_LOG_WARNING("Fail to connect xmpp, because it in invalid state (%d)!\n", state);
        return false;
    }
    CriticalSectionLock lock(mCriticalSection);
    // Created under the lock, so the first cycle cannot read the state before mThread is stored.
    // If creation fails, mThread stays null and a later connect() tries to start a thread again.
    mThread = task::create(&XMPPImpl_native::threadRoutine, this, "zyr_xmpp");
    recountLocked();
    return mThread != nullptr;
}

// Only requests the disconnect. The connection has ended once getState() reports xsDisconnected,
// or xsError if it ended with an error.
bool XMPPImpl_native::disconnect()
{
    CriticalSectionLock lock(mCriticalSection);
    if (mState == xsDisconnected)
        return true;
    if (mState == xsDisconnecting)
    {
        ZYR_LOG_WARNING("Fail to disconnect xmpp, because it's already disconnecting!\n");
        return true;
    }
    if (mState != xsConnected)
        ZYR_LOG_WARNING("Invalid state (%d) for disconnecting xmpp!\n", mState);
    mNextState = xsDisconnecting;
    recountLocked();
    return true;
}

// Reports the state the thread has reached, not the one requested: right after connect() on a
// disconnected client it can still return xsDisconnected.
int32_t XMPPImpl_native::getState()
{
    CriticalSectionLock lock(mCriticalSection);
    return mState;
}

// Filled when a login is refused, and reset to lrNone when the next connection attempt begins.
int32_t XMPPImpl_native::getLoginRefusal()
{
    CriticalSectionLock lock(mCriticalSection);
    return mLoginRefusal;
}

// Encodes the body as base64 and queues it, so true means queued, not delivered. The thread sends
// it in flush(). A null body is accepted only with length 0.
bool XMPPImpl_native::sendMessage(const char* target, const char* type, const void* body, uint32_t length)
{
    const int32_t state = getState();
    if (state != xsConnected)
    {
        ZYR_LOG_ERROR("trying to send a message when chat is not yet ready (state = %d)!\n", state);
        return false;
    }
    if (!ZYR_CHECK(target && type && (body || !length)))
        return false;
    // Base64 turns each started group of 3 bytes into 4 characters, and one more byte holds the
    // terminator. For 5 bytes that is (5 + 2) / 3 * 4 + 1 = 9, of which 8 are text. For 0 bytes
    // only the terminator remains.
    std::vector<char> encoded((length + 2) / 3 * 4 + 1, 0);
    if (length)
        base64::base64_encode(body, length, encoded.data(), static_cast<uint32_t>(encoded.size()));
    AbstractMessageResponse msg;
    {
        // The sender's fields are read from mCredentials, which other calls can change, so the
        // message is built under the lock.
        CriticalSectionLock lock(mCriticalSection);
        const ChatCredentials& c = mCredentials;
        AbstractMessageResponse::setup(msg, c.userId.c_str(), c.jid.c_str(), c.displayName.c_str(), target, type,
                                       static_cast<int32_t>(zyr_time::getSecondsSince1970()), encoded.data(),
                                       static_cast<uint32_t>(encoded.size() - 1), false, c.customInfo.c_str());
        mOutgoingMessages.push_back(msg);
        recountLocked();
    }
    return true;
}

// Queues a presence for the thread to send. With a null or empty room it carries no "to" and so
// goes to the server itself. For a room, the userId serves as the nickname.
bool XMPPImpl_native::sendPresence(const char* room, bool unavailable)
{
    const int32_t state = getState();
    if (state != xsConnected)
    {
        ZYR_LOG_ERROR("trying to send a presense when chat is not yet ready (state = %d)!\n", state);
        return false;
    }
    Presence p;
    p.roomJid = room ? room : "";
    p.unavailable = unavailable ? 1 : 0;
    CriticalSectionLock lock(mCriticalSection);
    mOutgoingPresences.push_back(p);
    recountLocked();
    return true;
}

// Keeps at most 63 bytes of the name. Messages already queued go out with the new name too, since
// flush() reads mCredentials when it builds each stanza. The next connect() replaces the name with
// the one in its credentials.
void XMPPImpl_native::setDisplayName(const char* name)
{
    CriticalSectionLock lock(mCriticalSection);
    const char* text = name ? name : "";
    mCredentials.displayName.set(text, utf8CutLength(text, static_cast<uint32_t>(std::strlen(text)), 63));
}

// Keeps at most 1024 bytes and, like the display name, also applies to messages still in the
// queue.
void XMPPImpl_native::setCustomInfo(const char* info)
{
    CriticalSectionLock lock(mCriticalSection);
    const char* text = info ? info : "";
    mCredentials.customInfo.set(text, utf8CutLength(text, static_cast<uint32_t>(std::strlen(text)), 1024));
}

// Hands out messages oldest first and leaves msg untouched when there are none. Messages received
// before a dropped connection can still be read, but a requested disconnect discards them.
bool XMPPImpl_native::popIncomingMessage(AbstractMessageResponse& msg)
{
    CriticalSectionLock lock(mCriticalSection);
    if (mIncomingMessages.empty())
        return false;
    msg = mIncomingMessages.front();
    mIncomingMessages.pop_front();
    return true;
}

// Do not use the client after this call. Without a thread it is deleted at once. Otherwise the
// thread ends the connection first and then deletes it.
void XMPPImpl_native::destroySelf()
{
    char line[96];
    std::snprintf(line, sizeof(line), "XMPPImpl_native::destroySelf, thread: %p", static_cast<void*>(mThread));
    crashLog(line);
    if (!mThread)
    {
        delete this;
        return;
    }
    if (!ZYR_CHECK_TEXT(!mDestroying.load(std::memory_order_acquire), "XMPP is already destroying..."))
        return;
    CriticalSectionLock lock(mCriticalSection);
    // Counted before mDestroying is set, because the thread lowers the count once it has seen that
    // flag. In the other order the unsigned count could wrap below zero.
    gEnding.fetch_add(1, std::memory_order_relaxed);
    mDestroying.store(1, std::memory_order_release);
    // The thread carries the disconnect out; its disconnect or fail event
    // then turns into the destroyed state.
    if (mState == xsDisconnected || mState == xsError || mState == xsIdle || mState == xsContextCreated)
        mNextState = xsDestroyed;
    else if (mState != xsDisconnecting)
        mNextState = xsDisconnecting;
    recountLocked();
}

// Owns the client from here on: it repeats cycle() until that returns false, then deletes the
// client.
intptr_t XMPPImpl_native::threadRoutine(void* instance)
{
    auto* self = static_cast<XMPPImpl_native*>(instance);
    if (!ZYR_CHECK(instance))
        return 0;
    // certificateRefused() receives no user data and finds its client through this.
    tClient = self;
    // A scripted run talks to the server between its frames only
    // (frame_gate.h): what a frame hands the chat goes out after it, and
    // what comes in waits for the next frame, in every run.
    for (;;)
    {
        // Declared outside the inner block so that the gate is released before the thread sleeps.
        bool more = false;
        {
            frame_gate::Scope betweenFrames;
            more = self->cycle();
        }
        if (!more)
            break;
        task::sleep(kCycleSleepMs);
    }
    // Read before the delete, since the flag goes away with the client. A thread that stops
    // without destroySelf() was not added to gEnding and must not lower it.
    const bool ending = self->mDestroying.load(std::memory_order_acquire) != 0;
    delete self;
    // Lowered after the delete, so when waitForClientThreads() returns true the destructors have
    // finished.
    if (ending)
        gEnding.fetch_sub(1, std::memory_order_release);
    return 0;
}

// Returns false if libstrophe cannot make a context. The null arguments select its default
// allocator and no log output.
bool XMPPImpl_native::createContext()
{
    std::call_once(gLibraryInit, [] { xmpp_initialize(); });
    mContext = xmpp_ctx_new(nullptr, nullptr);
    return mContext != nullptr;
}

// Starts a fresh connection on the client's thread. Success here only means the attempt is under
// way, and connectionHandler() reports how it ends.
void XMPPImpl_native::connectImpl()
{
    // A connection that ended in an error is still held at this point, because the xsError step
    // keeps it.
    if (mConnection)
    {
        xmpp_conn_release(mConnection);
        mConnection = nullptr;
    }
    mConnection = xmpp_conn_new(mContext);
    if (!ZYR_CHECK(mConnection))
    {
        setNextState(xsError);
        return;
    }
    // Copied so that the settings lock is not held while libstrophe connects.
    std::string host;
    std::string caFile;
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        host = gConnectHost;
        caFile = gCAFile;
    }
    uint16_t port;
    // These describe a single attempt. A leftover mSecured would make connectionHandler() take an
    // ordinary drop of this attempt for a refused login.
    mLoggedIn = false;
    mSecured = false;
    mCertificateRefused = false;
    {
        CriticalSectionLock lock(mCriticalSection);
        mLoginRefusal = lrNone;
        xmpp_conn_set_jid(mConnection, mCredentials.jid.c_str());
        xmpp_conn_set_pass(mConnection, mCredentials.password.c_str());
        // Port 0 leaves the choice to libstrophe.
        port = static_cast<uint16_t>(mCredentials.customPort);
    }
    // TLS is required, so the password never leaves in the clear; the
    // certificate is verified against the JID's domain.
    xmpp_conn_set_flags(mConnection, XMPP_CONN_FLAG_MANDATORY_TLS);
    if (!caFile.empty())
        xmpp_conn_set_cafile(mConnection, caFile.c_str());
    xmpp_conn_set_certfail_handler(mConnection, &XMPPImpl_native::certificateRefused);
    if (xmpp_connect_client(mConnection, host.empty() ? nullptr : host.c_str(), port,
                            &XMPPImpl_native::connectionHandler, this) != XMPP_EOK)
    {
        // The attempt did not start, so the error state is requested here without waiting for an
        // event.
        ZYR_LOG_ERROR("connection filed!\n");
        setNextState(xsError);
    }
}

// Does one round of the thread's work: send what is queued, make at most one state change, then
// let libstrophe handle the network. A first connect goes from xsIdle to xsContextCreated and
// xsConnecting in separate cycles, then to xsConnected after the library's event. Returns false
// when the thread should end.
bool XMPPImpl_native::cycle()
{
    int32_t state;
    int32_t next;
    {
        CriticalSectionLock lock(mCriticalSection);
        state = mState;
        next = mNextState;
    }
    // Done before the state change, so that stanzas queued ahead of a disconnect() still go out
    // before the disconnecting step clears the queues.
    if (state == xsConnected)
        flush();
    if (next != state)
    {
        switch (next)
        {
        case xsContextCreated:
            if (state != xsIdle)
            {
                ZYR_LOG_ERROR("Trying to initialize xmpp context from invalid state (%d)!\n", state);
                setNextState(xsError);
            }
            else
            {
                setNextState(createContext() ? xsConnecting : xsError);
            }
            break;
        case xsConnecting:
            // A client disconnected before its thread made the context
            // makes it on its next connect.
            if (mContext || createContext())
                connectImpl();
            else
                setNextState(xsError);
            break;
        // Each attempt uses a new connection, so the handler is added anew each time. The null
        // filters let through messages of every namespace and type, including errors, which
        // readMessageStanza() drops.
        case xsConnected:
            xmpp_handler_add(mConnection, &XMPPImpl_native::messageHandler, nullptr, "message", nullptr, this);
            break;
        case xsDisconnecting:
        {
            bool pending;
            {
                CriticalSectionLock lock(mCriticalSection);
                // flush() has just run if the client was connected, so anything left was queued
                // since then or outside that state.
                pending = !mOutgoingMessages.empty() || !mOutgoingPresences.empty();
                // Cleared so that old stanzas do not go out on the next connection, nor old
                // messages reach its reader.
                mOutgoingMessages.clear();
                mOutgoingPresences.clear();
                mIncomingMessages.clear();
                recountLocked();
            }
            if (pending)
            {
                ZYR_CHECK_TEXT(false, "wtf?");
                ZYR_LOG_WARNING("Has something to send, but disconnect break this process!\n");
            }
            // A connection that is up or on its way ends through its
            // disconnect event; without one (none made yet, or one that
            // ended in an error) there is nothing to wait for.
            if (mConnection && !xmpp_conn_is_disconnected(mConnection))
                xmpp_disconnect(mConnection);
            else
                setNextState(mDestroying.load(std::memory_order_acquire) ? xsDestroyed : xsDisconnected);
            break;
        }
        // Released here rather than in connectionHandler(), which runs while libstrophe is still
        // working with the connection.
        case xsDisconnected:
            if (mConnection)
                xmpp_conn_release(mConnection);
            mConnection = nullptr;
            break;
        // The connection is kept, and connectImpl() or the final cleanup releases it later.
        case xsError:
            break;
        // The connection belongs to the context, so it is released first.
        case xsDestroyed:
            if (mContext)
                xmpp_stop(mContext);
            if (mConnection)
                xmpp_conn_release(mConnection);
            mConnection = nullptr;
            if (mContext)
                xmpp_ctx_free(mContext);
            mContext = nullptr;
            break;
        default:
            ZYR_CHECK_TEXT(false, "Unknown xmpp state!");
            break;
        }
        CriticalSectionLock lock(mCriticalSection);
        // Takes the local copy, because the step above may already have requested another state.
        // If connectImpl() fails, mNextState is xsError while mState becomes xsConnecting here,
        // and the next cycle carries the error out.
        mState = next;
        state = next;
        recountLocked();
    }
    if (state == xsDestroyed)
        return false;
    // With no context there are no events to run, so the thread idles until another state is
    // requested.
    if (!mContext)
        return true;
    // The state indexes kExtraMs below, so a value outside the table ends the thread instead.
    if (state > xsDestroyed || state < 0)
    {
        char line[192];
        std::snprintf(line, sizeof(line), "state:%d, nextState:%d, cs:%p, thread:%p, ctx:%p, conn:%p, isDestr:%d",
                      state, next, static_cast<void*>(mCriticalSection), static_cast<void*>(mThread),
                      static_cast<void*>(mContext), static_cast<void*>(mConnection),
                      static_cast<int>(mDestroying.load()));
        crashLog(line);
        return false;
    }
    // Indexed by state and added to runtimeTimeout: with a timeout of 10, state 4 waits up to 10 +
    // 4 = 14 ms. A negative timeout counts as 0.
    static const unsigned long kExtraMs[] = {1, 2, 3, 0, 4, 5, 6};
    int32_t timeout;
    {
        CriticalSectionLock lock(mCriticalSection);
        timeout = mCredentials.runtimeTimeout;
    }
    // The connection, message, ping and certificate handlers are called from in here. The lock is
    // not held, because they take it themselves.
    xmpp_run_once(mContext, static_cast<unsigned long>(timeout < 0 ? 0 : timeout) + kExtraMs[state]);
    // libstrophe forgets the stream was secured by the time it reports the
    // disconnect: the login's progress is noted between cycles.
    if (mConnection && !mLoggedIn && xmpp_conn_is_secured(mConnection))
        mSecured = true;
    return true;
}

// Sends everything queued, presences first, so that joining a room precedes messages queued for
// it. Each item is taken out under the lock and sent without it, so callers can go on queueing.
void XMPPImpl_native::flush()
{
    bool ping = false;
    {
        CriticalSectionLock lock(mCriticalSection);
        // Marked before the first stanza leaves, so that the client never
        // looks settled between its stanzas and their ping.
        if (gSettling && (!mOutgoingPresences.empty() || !mOutgoingMessages.empty()))
            ping = mAwaitingPing = true;
    }
    for (;;)
    {
        Presence p;
        SimpleString<64> userId;
        {
            CriticalSectionLock lock(mCriticalSection);
            if (mOutgoingPresences.empty())
                break;
            p = mOutgoingPresences.front();
            mOutgoingPresences.pop_front();
            userId = mCredentials.userId;
        }
        xmpp_stanza_t* stanza = xmpp_stanza_new(mContext);
        xmpp_stanza_set_name(stanza, "presence");
        if (p.unavailable == 1)
            xmpp_stanza_set_type(stanza, "unavailable");
        if (!p.roomJid.empty())
        {
            SimpleString<256> to;
            to.format("%s/%s", p.roomJid.c_str(), userId.c_str());
            xmpp_stanza_set_attribute(stanza, "to", to.c_str());
        }
        xmpp_send(mConnection, stanza);
        // xmpp_send() leaves our reference to us, so it is dropped here.
        xmpp_stanza_release(stanza);
    }
    for (;;)
    {
        AbstractMessageResponse msg;
        ChatCredentials c;
        {
            CriticalSectionLock lock(mCriticalSection);
            if (mOutgoingMessages.empty())
                break;
            msg = mOutgoingMessages.front();
            mOutgoingMessages.pop_front();
            // Read afresh for each message: the sender attributes below come from the current
            // credentials, not from those stored in msg.
            c = mCredentials;
        }
        xmpp_stanza_t* stanza = xmpp_message_new(mContext, "groupchat", msg.targetJID.c_str(), nullptr);
        xmpp_stanza_t* body = xmpp_stanza_new(mContext);
        xmpp_stanza_set_name(body, "body");
        xmpp_stanza_set_attribute(body, "type", msg.type.c_str());
        xmpp_stanza_set_attribute(body, "targetJID", msg.targetJID.c_str());
        xmpp_stanza_set_attribute(body, "userId", c.userId.c_str());
        xmpp_stanza_set_attribute(body, "_userJID", c.jid.c_str());
        xmpp_stanza_set_attribute(body, "displayName", c.displayName.c_str());
        xmpp_stanza_set_attribute(body, "customInfo", c.customInfo.c_str());
        // A second copy of the name, in base64, beside the plain attribute.
        xmpp_stanza_set_attribute(body, "displayName_base64", base64Of(c.displayName.c_str()).c_str());
        char version[16];
        std::snprintf(version, sizeof(version), "%d", ENGINE_CHAT_VERSION);
        xmpp_stanza_set_attribute(body, "version", version);
        // Tells the receiver that the text is base64, as sendMessage() encoded it.
        xmpp_stanza_set_attribute(body, "encode", "base64");
        xmpp_stanza_t* text = xmpp_stanza_new(mContext);
        xmpp_stanza_set_text(text, msg.messageBody.c_str());
        xmpp_stanza_add_child(body, text);
        // The parent took its own reference when the child was added, so ours can go.
        xmpp_stanza_release(text);
        xmpp_stanza_add_child(stanza, body);
        xmpp_stanza_release(body);
        xmpp_send(mConnection, stanza);
        xmpp_stanza_release(stanza);
    }
    {
        // The queues may have emptied now.
        CriticalSectionLock lock(mCriticalSection);
        recountLocked();
    }
    // One ping covers the whole batch, because it follows the batch on the same stream.
    if (ping)
        sendPing();
}

// Sends the ping whose reply shows that the server has worked through the stanzas before it.
void XMPPImpl_native::sendPing()
{
    char id[32];
    // The counter gives each ping its own id, such as settle1 and then settle2, and the reply is
    // matched by that id.
    std::snprintf(id, sizeof(id), "settle%u", ++mPings);
    const char* domain = xmpp_conn_get_bound_jid(mConnection);
    // The library allocates this string, so it is returned through xmpp_free() below. Without a
    // bound JID the ping goes out with no "to".
    char* server = domain ? xmpp_jid_domain(mContext, domain) : nullptr;
    xmpp_stanza_t* iq = xmpp_iq_new(mContext, "get", id);
    if (server)
        xmpp_stanza_set_to(iq, server);
    xmpp_stanza_t* query = xmpp_stanza_new(mContext);
    xmpp_stanza_set_name(query, "ping");
    xmpp_stanza_set_ns(query, "urn:xmpp:ping");
    xmpp_stanza_add_child(iq, query);
    xmpp_stanza_release(query);
    xmpp_id_handler_add(mConnection, &XMPPImpl_native::pingHandler, id, this);
    xmpp_send(mConnection, iq);
    xmpp_stanza_release(iq);
    if (server)
        xmpp_free(mContext, server);
}

int XMPPImpl_native::pingHandler(xmpp_conn_t* /*conn*/, xmpp_stanza_t* /*stanza*/, void* userdata)
{
    // A result or an error: either way the server has answered all before it.
    auto* self = static_cast<XMPPImpl_native*>(userdata);
    CriticalSectionLock lock(self->mCriticalSection);
    self->mAwaitingPing = false;
    // The client stays counted if more stanzas have been queued in the meantime.
    self->recountLocked();
    return 0;  // once
}

// Notes the refusal for connectionHandler(), which reports it as lrCertificate when the connection
// ends.
int XMPPImpl_native::certificateRefused(const xmpp_tlscert_t* /*cert*/, const char* /*errorText*/)
{
    // Called inside the thread's event-loop cycle.
    if (tClient)
        tClient->mCertificateRefused = true;
    return 0;  // the connection ends
}

// Turns libstrophe's events into state requests, leaving releases to cycle(). The order of the
// checks matters: destruction comes first, then a refused login, then errors, then plain events. A
// clean disconnect on a secured stream before login gives lrCredentials, while the same event
// after login is an ordinary xsDisconnected.
void XMPPImpl_native::connectionHandler(xmpp_conn_t* /*conn*/, xmpp_conn_event_t event, int error,
                                        xmpp_stream_error_t* streamError, void* userdata)
{
    auto* self = static_cast<XMPPImpl_native*>(userdata);
    if ((event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL) && self->mDestroying.load(std::memory_order_acquire))
    {
        self->setNextState(xsDestroyed);
        return;
    }
    // A connection that ends without an error before it was up, once its
    // stream was secured (the server ended the login) or because the
    // certificate was refused: a refused login, not a drop.
    if ((event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL) && !self->mLoggedIn &&
        (self->mCertificateRefused || (event == XMPP_CONN_DISCONNECT && error == 0 && !streamError && self->mSecured)))
    {
        CriticalSectionLock lock(self->mCriticalSection);
        // Stored before cycle() publishes xsDisconnected, so whoever sees that state can already
        // read the reason.
        self->mLoginRefusal = self->mCertificateRefused ? lrCertificate : lrCredentials;
        self->mNextState = xsDisconnected;
        return;
    }
    // From now on, an end of this connection is a drop and no longer a refused login.
    if (event == XMPP_CONN_CONNECT)
        self->mLoggedIn = true;
    if (error != 0 || (streamError && event == XMPP_CONN_DISCONNECT))
    {
        SimpleString<512> text;
        text.format("XMPP connection error! xmpp code: %d", error);
        if (streamError)
        {
            SimpleString<256> more;
            // The server may send a stream error without text, so null is replaced.
            more.format(", stream error: %s (%d)", streamError->text ? streamError->text : "",
                        static_cast<int>(streamError->type));
            text += more;
        }
        crashLog(text.c_str());
        ZYR_LOG_ERROR("%s", text.c_str());
        self->setNextState(xsError);
        return;
    }
    switch (event)
    {
    case XMPP_CONN_FAIL:
        ZYR_LOG_ERROR("connection filed!\n");
        self->setNextState(xsError);
        break;
    case XMPP_CONN_DISCONNECT:
        self->setNextState(xsDisconnected);
        break;
    case XMPP_CONN_CONNECT:
        self->setNextState(xsConnected);
        break;
    // Other events, such as the raw connect, do not change the state.
    default:
        break;
    }
}

// Fills msg from a received stanza and returns false for one to be skipped, so use msg only after
// true. The payload is read from the body element, while the sender and any delay stamp come from
// the stanza around it.
bool readMessageStanza(xmpp_stanza_t* stanza, xmpp_ctx_t* context, const char* ownJID, const char* systemJID,
                       AbstractMessageResponse& msg)
{
    xmpp_stanza_t* body = xmpp_stanza_get_child_by_name(stanza, "body");
    const char* type = xmpp_stanza_get_type(stanza);
    if (!body)
    {
        ZYR_LOG_ERROR("Message received but has no 'body' attribute! Skipped...\n");
        return false;
    }
    if (!type)
    {
        ZYR_LOG_ERROR("Message received but has no 'type' attribute! Skipped...\n");
        return false;
    }
    if (std::strcmp(type, "error") == 0)
    {
        xmpp_stanza_t* err = xmpp_stanza_get_child_by_name(stanza, "error");
        xmpp_stanza_t* textNode = err ? xmpp_stanza_get_child_by_name(err, "text") : nullptr;
        char* text = textNode ? xmpp_stanza_get_text(textNode) : nullptr;
        ZYR_LOG_ERROR("Message received, but 'type' attribute is 'error'! Error is '%s'. Message skipped...\n",
                      text ? text : "(null)");
        // xmpp_stanza_get_text() returns an allocated copy that the caller must free.
        if (text)
            xmpp_free(context, text);
        return false;
    }
    StropheMessage reader(body, context);
    if (!AbstractMessageResponse::setup(msg, reader, ownJID, systemJID))
        return false;
    const char* from = xmpp_stanza_get_from(stanza);
    msg.fromJID = from ? from : "";
    // Messages delivered late, such as room history, carry the time they were first sent, and it
    // replaces the time set above.
    xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name(stanza, "delay");
    const char* stamp = delay ? xmpp_stanza_get_attribute(delay, "stamp") : nullptr;
    if (stamp)
    {
        zyr_time::TimeDate date{};
        // Fields that sscanf does not reach stay at -1 and fail the range check.
        date.year = date.month = date.mday = date.hour = date.minute = date.seconds = -1;
        // Reads whole seconds and ignores what follows: a stamp ending in T07:08:09.5Z gives hour
        // 7, minute 8 and seconds 9.
        const int res = std::sscanf(stamp, "%d-%d-%dT%d:%d:%d", &date.year, &date.month, &date.mday, &date.hour,
                                    &date.minute, &date.seconds);
        if (res == 6 && date.year > 0 && date.month > 0 && date.mday > 0 && date.hour >= 0 && date.minute >= 0 &&
            date.seconds >= 0)
            msg.time = static_cast<int32_t>(zyr_time::timeDateToSeconds(date, true));
        else
            ZYR_LOG_WARNING("invalid delay stamp '%s' in a message from '%s', kept the server time\n", stamp,
                            msg.fromJID.c_str());
    }
    return true;
}

// Queues a received message for popIncomingMessage(). It returns 1 even for a skipped stanza,
// because 0 would remove the handler and end reception.
int XMPPImpl_native::messageHandler(xmpp_conn_t* /*conn*/, xmpp_stanza_t* stanza, void* userdata)
{
    auto* self = static_cast<XMPPImpl_native*>(userdata);
    SimpleString<128> ownJid;
    SimpleString<128> systemJid;
    {
        // Copied out so that the stanza is parsed without holding the lock.
        CriticalSectionLock lock(self->mCriticalSection);
        ownJid = self->mCredentials.jid;
        systemJid = self->mCredentials.systemJid;
    }
    AbstractMessageResponse msg;
    if (!readMessageStanza(stanza, self->mContext, ownJid.c_str(), systemJid.c_str(), msg))
        return 1;
    CriticalSectionLock lock(self->mCriticalSection);
    self->mIncomingMessages.push_back(msg);
    return 1;
}
}  // namespace chat
