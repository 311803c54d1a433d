#pragma once

#include "network/chat/ChatCredentials.h"
#include "network/chat/ChatMessageResponse.h"

#include <chrono>
#include <cstdint>

namespace chat
{
// Client states, shared with the chat service (which holds 8 until it has read one).
enum XmppState : int32_t
{
    xsIdle = 0,
    xsContextCreated = 1,
    xsConnecting = 2,
    xsConnected = 3,
    xsDisconnecting = 4,
    xsDisconnected = 5,
    xsError = 6,
    xsDestroyed = 7,
};

// Why the last connection ended before it was up, when the server (or the
// client, for its certificate) refused the login rather than the connection
// dropping. libstrophe reports both as a plain disconnect.
enum LoginRefusal : int32_t
{
    lrNone = 0,
    lrCredentials = 1,  // the server ended the stream during the login (SASL refused)
    lrCertificate = 2,  // the server's certificate is not trusted
};

// The chat's connection to the XMPP server, driven from the main thread.
class Xmpp
{
public:
    // Ends the client; it may finish on its own thread. Forget it after the call.
    virtual void destroySelf() = 0;
    virtual bool connect(const ChatCredentials& credentials) = 0;
    virtual bool disconnect() = 0;
    virtual int32_t getState() = 0;
    // For the last connection, valid once it is disconnected; lrNone while a
    // connection is tried or up, and after a drop.
    virtual int32_t getLoginRefusal() = 0;
    // Queues a chat message of `body` bytes (scrambled) for `target`.
    virtual bool sendMessage(const char* target, const char* type, const void* body, uint32_t length) = 0;
    // Null room: the global presence.
    virtual bool sendPresence(const char* room, bool unavailable) = 0;
    virtual void setDisplayName(const char* name) = 0;
    virtual void setCustomInfo(const char* info) = 0;
    // Takes the oldest received message; false when there is none.
    virtual bool popIncomingMessage(AbstractMessageResponse& msg) = 0;

protected:
    virtual ~Xmpp() = default;
};

Xmpp* createXmpp();

// Waits until the thread of every client ended with destroySelf has ended,
// at most `limit`; false when one still runs then. A program about to end
// waits so that no connection is still being let go of on another thread
// while it does.
bool waitForClientThreads(std::chrono::milliseconds limit);
}  // namespace chat
