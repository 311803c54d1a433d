#include "network/chat/chat.h"

#include "app/App.h"
#include "common/SimpleArray.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/FrameGate.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/chat/ChatCredentials.h"
#include "network/chat/MessageScrambling.h"
#include "network/chat/SwearFilter.h"
#include "network/chat/impl/Xmpp.h"
#include "network/protocol/KeyValues.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace chat
{
namespace
{
constexpr const char* kCredentialsAction = "proto_gs_api/chat/get_credentials";
constexpr const char* kHistoryAction = "proto_gs_api/chat/get_chat_history";
// The chat's settings live in this config, under "network.".
constexpr uint32_t kSettingsConfig = 3;
// The state held before the first reading of the client, so that it counts as a change.
constexpr int32_t kStateUnknown = 8;
// Seconds of active time before a dropped connection is restored.
constexpr float kDropReconnectDelay = 0.2f;
// How long a shut-down chat waits for its client's thread to end: a
// disconnect is one exchange with the server.
constexpr std::chrono::milliseconds kClientEndWait{2000};

struct ChatRoom
{
    SimpleString<128> jid;  // empty: the slot holds no room
    GSProtocol::Handle historyRequest = GSProtocol::GS_HANDLE_INVALID;
    uint8_t historyLoaded = 0;
    uint8_t autoJoin = 1;        // joined and its history loaded automatically
    int32_t left = 1;            // 1 while not joined (unavailable presence)
    uint8_t historyPending = 0;  // history was wanted while the JID was empty
};

ChatCredentials gCredentials;
ChatServerInfo gServer;  // the domains and the global room of the last credentials answer
SimpleString<32> gCountry;

SimpleArray<ChatRoom, kNumChatRooms> gChatRooms;

int32_t gState = kStateUnknown;  // the client's state as last read
GSProtocol::Handle gRequestCredentialsHandle = GSProtocol::GS_HANDLE_INVALID;
uint8_t gConnectionError = 0;
uint8_t gWantDisconnect = 0;  // the disconnect was asked for
uint8_t gReconnecting = 0;    // dropped without being asked, being restored
// The last global presence sent; kept across init and shutdown.
int32_t gGlobalPresenceUnavailable = 1;
float gReconnectTimer = 0.0f;     // seconds, counting down while above 0
float gHistoryRetryTimer = 0.0f;  // seconds, counting down while above 0
uint64_t gBackgroundStartTicks = 0;
uint8_t gAutoReconnect = 0;
// Set when the background lifetime closed the connection, until the client
// reports a new state: the client takes a while to act on a disconnect, and
// the lifetime check must not ask again meanwhile.
uint8_t gBackgroundDisconnectAsked = 0;
// A refused login has been reported; the refusals that follow it are not,
// until a connection comes up.
uint8_t gLoginRefusalReported = 0;

float gLifetimeInBackground = 5.0f;
float gBackgroundReconnectTimeout = 2.0f;
float gErrorReconnectTimeout = 3.0f;

CriticalSection* gCriticalSection = nullptr;
Xmpp* gXmpp = nullptr;

template <uint32_t SIZE>
void setCut(SimpleString<SIZE>& field, const char* text)
{
    const char* t = text ? text : "";
    field.set(t, utf8CutLength(t, static_cast<uint32_t>(std::strlen(t)), SIZE - 1));
}

bool validRoom(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(gChatRooms.size());
}

void resetRoom(ChatRoom& room)
{
    room = ChatRoom();
}

void readSettings()
{
    gLifetimeInBackground = 5.0f;
    gBackgroundReconnectTimeout = 2.0f;
    gErrorReconnectTimeout = 3.0f;
    if (!config::isInited())
        return;
    plist::Elem root(config::getConfig(kSettingsConfig));
    if (!root)
        return;
    if (plist::Elem e = plist::getElemByPath(root, "network.chat_lifetime_in_bg"))
        gLifetimeInBackground = static_cast<float>(plist::getInt(e, 5));
    if (plist::Elem e = plist::getElemByPath(root, "network.chat_reconnect_on_disconnected_in_background_timeout"))
        gBackgroundReconnectTimeout = plist::getFloat(e, 2.0f);
    if (plist::Elem e = plist::getElemByPath(root, "network.chat_reconnect_on_error_timeout"))
        gErrorReconnectTimeout = static_cast<float>(plist::getInt(e, 3));
}

// Events go out after the chat's lock is given back: handlers run under the
// bus's lock, and the bus calls the chat holding it.
void onConnectionError()
{
    {
        CriticalSectionLock lock(gCriticalSection);
        gConnectionError = 1;
        if (gAutoReconnect && !(gReconnectTimer > 0.0f))
            gReconnectTimer = gErrorReconnectTimeout;
    }
    event::fireEvent(EVENT_CHAT_ERROR, nullptr);
}

// The server refused the login, or the client the server's certificate:
// trying again at once would be refused again, so it is an error, reported
// once, and tried again after the error timeout. Refused credentials are
// forgotten, so that the next try asks the game server for new ones.
void onLoginRefused(int32_t refusal)
{
    bool report = false;
    {
        CriticalSectionLock lock(gCriticalSection);
        gConnectionError = 1;
        if (refusal == lrCredentials)
            gCredentials.password.clear();
        if (!gLoginRefusalReported)
        {
            gLoginRefusalReported = 1;
            report = true;
        }
        if (gAutoReconnect && !(gReconnectTimer > 0.0f))
            gReconnectTimer = gErrorReconnectTimeout;
    }
    if (!report)
        return;
    ZYR_LOG_ERROR("Chat login refused: %s\n", refusal == lrCertificate ? "the server's certificate is not trusted"
                                                                       : "the server did not accept the credentials");
    event::fireEvent(EVENT_CHAT_ERROR, nullptr);
}

void sendGlobalPresence(bool unavailable)
{
    gXmpp->sendPresence(nullptr, unavailable);
    gGlobalPresenceUnavailable = unavailable ? 1 : 0;
}

void onStateChanged(int32_t previous)
{
    switch (gState)
    {
    case xsConnected:
        gLoginRefusalReported = 0;
        if (gAutoReconnect)
            gWantDisconnect = 0;
        if (gReconnecting)
        {
            gReconnecting = 0;
            if (gGlobalPresenceUnavailable == 0)
                gXmpp->sendPresence(nullptr, false);
            // Leave and rejoin the rooms that were joined before the drop.
            for (ChatRoom& room : gChatRooms)
            {
                if (room.jid.empty() || room.left != 0)
                    continue;
                gXmpp->sendPresence(room.jid.c_str(), true);
                gXmpp->sendPresence(room.jid.c_str(), false);
            }
        }
        else
        {
            if (gGlobalPresenceUnavailable)
                sendGlobalPresence(false);
            for (int32_t i = 0; i < static_cast<int32_t>(gChatRooms.size()); ++i)
                if (!gChatRooms[i].jid.empty() && gChatRooms[i].autoJoin)
                    getChatRoomHistory(i);
            event::fireEvent(EVENT_CHAT_ERROR, nullptr);
        }
        break;
    case xsDisconnected:
        if (gWantDisconnect)
        {
            gWantDisconnect = 0;
            event::fireEvent(EVENT_CHAT_STATE, nullptr);
        }
        else if (const int32_t refusal = gXmpp->getLoginRefusal(); refusal != lrNone)
        {
            onLoginRefused(refusal);
        }
        else
        {
            if (!(gReconnectTimer > 0.0f))
                gReconnectTimer = kDropReconnectDelay;
            // Only a connection that was up is restored as such; one that
            // never came up is still the first, announced when it does.
            if (previous == xsConnected)
                gReconnecting = 1;
        }
        break;
    case xsError:
        if (!gConnectionError)
            onConnectionError();
        break;
    default:
        break;
    }
}

void onCredentialsAnswer(const GSProtocol::Response& response)
{
    gRequestCredentialsHandle = GSProtocol::GS_HANDLE_INVALID;
    plist::Elem info(response.info);
    if (response.status != GSProtocol::sCompleted || !info)
    {
        onConnectionError();
        return;
    }
    readCredentialsAnswer(info, gCredentials, gServer);
    onGotCredentials();
}

void onHistoryAnswer(int32_t i, const GSProtocol::Response& response)
{
    gChatRooms[i].historyRequest = GSProtocol::GS_HANDLE_INVALID;
    if (response.status != GSProtocol::sCompleted)
    {
        gHistoryRetryTimer = gErrorReconnectTimeout;
        return;
    }
    if (plist::Elem items{response.info})
    {
        const uint32_t count = plist::getNumElems(items);
        for (uint32_t n = 0; n < count; ++n)
        {
            AbstractMessageResponse msg;
            if (!readHistoryItem(plist::getElemByIndex(items, n), gCredentials.jid.c_str(),
                                 gCredentials.systemJid.c_str(), gChatRooms[i].jid.c_str(), msg))
                continue;
            msg.roomIndex = i;
            onNewMessageIn(msg);
        }
        if (!gChatRooms[i].jid.empty() && gXmpp)
        {
            gXmpp->sendPresence(gChatRooms[i].jid.c_str(), false);
            gChatRooms[i].left = 0;
        }
    }
    gChatRooms[i].historyLoaded = 1;
    event::fireEvent(EVENT_CHAT_CREDENTIALS, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
}

bool isSystemSender(const AbstractMessageResponse& msg)
{
    // Without a sender only a history record may be a system message, and a
    // slot without a room names no sender.
    if (msg.fromJID.empty())
        return msg.isHistory != 0;
    if (!gCredentials.systemJid.empty() && msg.fromJID == gCredentials.systemJid)
        return true;
    for (const ChatRoom& room : gChatRooms)
        if (!room.jid.empty() && msg.fromJID == room.jid)
            return true;
    return false;
}
}  // namespace

void readCredentialsAnswer(plist::Elem info, ChatCredentials& credentials, ChatServerInfo& server)
{
    setCut(credentials.url, plist::getString(plist::getElem(info, "web_socket_connection_url"), ""));
    setCut(credentials.jid, plist::getString(plist::getElem(info, "jid"), ""));
    setCut(credentials.password, plist::getString(plist::getElem(info, "password"), ""));
    setCut(server.groupChatDomain, plist::getString(plist::getElem(info, "group_chat_domain"), ""));
    setCut(server.privateChatDomain, plist::getString(plist::getElem(info, "client_domain"), ""));
    setCut(credentials.systemJid, plist::getString(plist::getElem(info, "system_chat"), ""));
    setCut(server.globalChatJid, plist::getString(plist::getElem(info, "global_chat"), ""));
    credentials.customPort = plist::getInt(plist::getElem(info, "custom_port"), 0);
    if (plist::Elem timeout = plist::getElem(info, "chat_runtime_timeout"))
        credentials.runtimeTimeout = plist::getInt(timeout, 0);
}

void init(const char* userId, const char* displayName, bool autoReconnect)
{
    shutdown();
    readSettings();
    gAutoReconnect = autoReconnect ? 1 : 0;
    gBackgroundStartTicks = zyr_time::getTicks();
    gCriticalSection = task::createCriticalSection();
    gChatRooms.resize(kNumChatRooms);
    for (ChatRoom& room : gChatRooms)
        resetRoom(room);
    gRequestCredentialsHandle = GSProtocol::GS_HANDLE_INVALID;
    setCut(gCredentials.userId, userId);
    setDisplayName(displayName);
    gCredentials.customInfo.clear();
    gBackgroundDisconnectAsked = 0;
    gLoginRefusalReported = 0;
    vary::addUpdateCallback(update, vary::kAppQueue);
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_ENTERED_BACKGROUND, onEvent);
    gXmpp = createXmpp();
    gState = kStateUnknown;
}

void shutdown()
{
    if (gXmpp)
    {
        // Outside the chat's lock: the frame loop and the bus call these holding their own.
        event::unregCallback(EVENT_ENTERED_BACKGROUND, onEvent);
        event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
        if (VaryManager::hasDefaultManager())
            vary::removeUpdateCallback(update);
        CriticalSectionLock lock(gCriticalSection);
        for (ChatRoom& room : gChatRooms)
            resetRoom(room);
        gCredentials.url.clear();
        gCredentials.userId.clear();
        gCredentials.displayName.clear();
        gCredentials.jid.clear();
        gCredentials.systemJid.clear();
        gCredentials.password.clear();
        gCredentials.customInfo.clear();
        gCredentials.customPort = 0;
        // A credentials request in flight belongs to this chat: its answer
        // is no longer heard, and the next chat must not count as connecting.
        gRequestCredentialsHandle = GSProtocol::GS_HANDLE_INVALID;
        gXmpp->destroySelf();
        gXmpp = nullptr;
        gState = kStateUnknown;
    }
    // The client ends on its own thread: the chat waits for it (outside its
    // lock), so that a program about to end lets go of no connection while
    // it does. A thread that the frame gate keeps out of the frames goes on
    // only once this one has ended, so a chat shut down in a frame of a
    // gated run does not wait.
    if (!frame_gate::isEnabled() && !waitForClientThreads(kClientEndWait))
        ZYR_LOG_WARNING("chat: the client's thread is still running after %lld ms; going on\n",
                        static_cast<long long>(kClientEndWait.count()));
    if (gCriticalSection)
    {
        task::destroyCriticalSection(gCriticalSection);
        gCriticalSection = nullptr;
    }
}

bool connect(const char* country)
{
    const bool requesting = gRequestCredentialsHandle != GSProtocol::GS_HANDLE_INVALID;
    if (gState == xsConnected || gState == xsConnecting || requesting)
    {
        ZYR_LOG_WARNING("is already connected (%d) or in connecting (%d)!\n", gState == xsConnected ? 1 : 0,
                        gState == xsConnecting || requesting ? 1 : 0);
        return true;
    }
    if (!gXmpp)
        return false;
    bool countryChanged = false;
    if (country && *country)
    {
        countryChanged = std::strcmp(country, gCountry.c_str()) != 0;
        setCut(gCountry, country);
    }
    gConnectionError = 0;
    gReconnectTimer = 0.0f;
    gBackgroundDisconnectAsked = 0;
    if (!gCredentials.jid.empty() && !gCredentials.password.empty() && !countryChanged)
        return onGotCredentials();
    gs_protocol::KeyValues args;
    if (!gCountry.empty())
        gs_protocol::addKeyValue(args, "country", gCountry.c_str());
    gRequestCredentialsHandle = GSProtocol::makeRequest(kCredentialsAction, args, GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK_TEXT(gRequestCredentialsHandle != GSProtocol::GS_HANDLE_INVALID,
                        "gRequestCredentialsHandle != GS_HANDLE_INVALID"))
    {
        onConnectionError();
        return false;
    }
    return true;
}

void disconnect()
{
    if (gRequestCredentialsHandle != GSProtocol::GS_HANDLE_INVALID)
    {
        // The cancellation is reported at once through event 80, as a failed
        // credentials answer.
        GSProtocol::cancelRequest(gRequestCredentialsHandle);
        gRequestCredentialsHandle = GSProtocol::GS_HANDLE_INVALID;
    }
    if (!gXmpp)
        return;
    if (gState == xsConnected)
        sendRoomsPresence(true);
    gWantDisconnect = 1;
    gXmpp->disconnect();
}

bool onGotCredentials()
{
    if (!ZYR_CHECK(gXmpp))
    {
        ZYR_LOG_ERROR("Failed to try to connect, xmpp not initialized!\n");
        return false;
    }
    const ChatCredentials copy = gCredentials;
    return gXmpp->connect(copy);
}

void setDisplayName(const char* name)
{
    setCut(gCredentials.displayName, name);
    if (gXmpp)
        gXmpp->setDisplayName(gCredentials.displayName.c_str());
}

void setCustomInfo(const char* key, const char* value)
{
    const std::string k = key ? key : "";
    const std::string v = value ? value : "";
    std::string list = gCredentials.customInfo.c_str();
    if (!k.empty() && !list.empty())
    {
        // A key counts only at an entry's start and followed by "=", so that
        // "corpId" never matches inside "myCorpId=..." or a value.
        const std::string entry = k + "=";
        size_t p = 0;
        for (;;)
        {
            p = list.find(entry, p);
            if (p == std::string::npos || p == 0 || list[p - 1] == ',')
                break;
            ++p;
        }
        if (p != std::string::npos)
        {
            const size_t comma = list.find(',', p);
            list.erase(p, comma == std::string::npos ? std::string::npos : comma - p + 1);
        }
    }
    if (!v.empty())
    {
        if (!list.empty() && list.back() != ',')
            list += ',';
        list += k + "=" + v + ",";
    }
    setCut(gCredentials.customInfo, list.c_str());
    if (gXmpp)
        gXmpp->setCustomInfo(gCredentials.customInfo.c_str());
}

bool setChatRoom(const char* jid, int32_t index, bool autoJoin)
{
    if (!ZYR_CHECK_TEXT(validRoom(index), "index >= 0 && index < gChatRooms.size()"))
        return false;
    if (!ZYR_CHECK(gXmpp))
    {
        ZYR_LOG_ERROR("Failed to set chat room, xmpp not initialized!\n");
        return false;
    }
    ChatRoom& room = gChatRooms[index];
    const char* newJid = jid ? jid : "";
    if (room.jid == newJid)
        return true;
    if (gState == xsConnected && !room.jid.empty())
    {
        gXmpp->sendPresence(room.jid.c_str(), true);
        room.left = 1;
    }
    room.historyRequest = GSProtocol::GS_HANDLE_INVALID;
    room.historyLoaded = 0;
    setCut(room.jid, newJid);
    room.autoJoin = autoJoin ? 1 : 0;
    room.left = 1;
    if (gState == xsConnected && !room.jid.empty() && (room.autoJoin || room.historyPending))
    {
        getChatRoomHistory(index);
        room.historyPending = 0;
    }
    return true;
}

bool getChatRoomHistory(int32_t roomIndex)
{
    if (!ZYR_CHECK_TEXT(validRoom(roomIndex), "roomIndex >= 0 && roomIndex < gChatRooms.size()"))
        return false;
    ChatRoom& room = gChatRooms[roomIndex];
    if (room.jid.empty())
    {
        room.historyPending = 1;
        return false;
    }
    room.historyRequest = GSProtocol::GS_HANDLE_INVALID;
    room.historyLoaded = 0;
    gs_protocol::KeyValues args;
    gs_protocol::addKeyValue(args, "chat_jid", room.jid.c_str());
    room.historyRequest = GSProtocol::makeRequest(kHistoryAction, args, GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK_TEXT(room.historyRequest != GSProtocol::GS_HANDLE_INVALID,
                        "gChatRooms[roomIndex].historyRequest != GS_HANDLE_INVALID"))
    {
        ZYR_LOG_ERROR("couldn't get chat history for room '%s', room number: %d\n", room.jid.c_str(), roomIndex);
        return false;
    }
    return true;
}

void sendRoomsPresence(bool unavailable)
{
    if (!ZYR_CHECK(gXmpp))
        return;
    const int32_t value = unavailable ? 1 : 0;
    if (gGlobalPresenceUnavailable != value)
        sendGlobalPresence(unavailable);
    for (ChatRoom& room : gChatRooms)
    {
        if (room.jid.empty() || !(unavailable || room.autoJoin))
            continue;
        gXmpp->sendPresence(room.jid.c_str(), unavailable);
        room.left = value;
    }
}

void leaveRooms()
{
    if (gXmpp && gState == xsConnected)
        sendRoomsPresence(true);
}

void setAvailable()
{
    if (!gXmpp || gState != xsConnected)
        return;
    sendRoomsPresence(false);
    for (int32_t i = 0; i < static_cast<int32_t>(gChatRooms.size()); ++i)
        if (!gChatRooms[i].jid.empty() && gChatRooms[i].autoJoin)
            getChatRoomHistory(i);
}

void setRoomAvailable(int32_t roomId, bool withHistory)
{
    if (!ZYR_CHECK_TEXT(validRoom(roomId) && gXmpp, "roomId >= 0 && roomId < gChatRooms.size() && gXmpp"))
        return;
    ChatRoom& room = gChatRooms[roomId];
    if (gState != xsConnected || room.jid.empty())
        return;
    gXmpp->sendPresence(room.jid.c_str(), false);
    room.left = 0;
    if (withHistory)
        getChatRoomHistory(roomId);
}

bool isConnected()
{
    return gState == xsConnected;
}

bool isConnecting()
{
    return gRequestCredentialsHandle != GSProtocol::GS_HANDLE_INVALID || gState == xsConnecting;
}

bool isBusy()
{
    if (isConnecting())
        return true;
    for (const ChatRoom& room : gChatRooms)
        if (!room.jid.empty() && room.autoJoin &&
            (room.historyRequest != GSProtocol::GS_HANDLE_INVALID || !room.historyLoaded))
            return true;
    return false;
}

bool isRoomReady(int32_t roomId)
{
    if (!ZYR_CHECK_TEXT(validRoom(roomId), "roomId >= 0 && roomId < gChatRooms.size()"))
        return false;
    const ChatRoom& room = gChatRooms[roomId];
    return gState == xsConnected && !room.jid.empty() && room.historyLoaded;
}

bool isChatRoomAvailable(int32_t index)
{
    if (!ZYR_CHECK_TEXT(validRoom(index), "index >= 0 && index < gChatRooms.size()"))
        return false;
    return !gChatRooms[index].jid.empty() && gChatRooms[index].left == 0;
}

bool hasConnectionError()
{
    return gConnectionError != 0;
}

const char* getChatRoom(int32_t index)
{
    if (!ZYR_CHECK_TEXT(validRoom(index), "index >= 0 && index < gChatRooms.size()"))
        return nullptr;
    return gChatRooms[index].jid.c_str();
}

const char* getUserJID()
{
    return gCredentials.jid.c_str();
}
const char* getSystemJID()
{
    return gCredentials.systemJid.c_str();
}
const char* getGlobalChatJID()
{
    return gServer.globalChatJid.c_str();
}
const char* getGroupChatDomain()
{
    return gServer.groupChatDomain.c_str();
}
const char* getPrivateChatDomain()
{
    return gServer.privateChatDomain.c_str();
}

uint8_t* encryptMessage(const char* text, uint32_t* outLength, uint32_t key)
{
    return encryptMessageFor(gCredentials.userId.c_str(), gCredentials.jid.c_str(), gCredentials.displayName.c_str(),
                             text, outLength, key);
}

bool sendRoomMessage(int32_t roomId, const char* type, const char* text)
{
    if (!ZYR_CHECK_TEXT(validRoom(roomId) && gXmpp, "roomId >= 0 && roomId < gChatRooms.size() && gXmpp"))
        return false;
    const char* filtered = _checkForLengthAndSwearing(text ? text : "");
    SimpleString<1025> message;
    setCut(message, filtered);
    if (message.empty())
        return true;
    uint32_t length = 0;
    uint8_t* body = encryptMessage(message.c_str(), &length, getScramblingKey());
    if (!body)
        return false;
    const bool sent = gXmpp->sendMessage(gChatRooms[roomId].jid.c_str(), type ? type : "", body, length);
    zyr_free(body);
    return sent;
}

bool sendPrivateMessage(const char* targetJID, const char* type, const char* text)
{
    if (!gXmpp)
        return false;
    uint32_t length = 0;
    uint8_t* body = encryptMessage(text ? text : "", &length, getScramblingKey());
    if (!body)
        return false;
    const char* target = targetJID ? targetJID : "";
    const char* messageType = type ? type : "";
    if (!gXmpp->sendMessage(target, messageType, body, length))
    {
        zyr_free(body);
        return false;
    }
    // The sender sees its private message as a received one.
    AbstractMessageResponse local;
    AbstractMessageResponse::setup(local, gCredentials.userId.c_str(), gCredentials.jid.c_str(),
                                   gCredentials.displayName.c_str(), target, messageType,
                                   static_cast<int32_t>(zyr_time::getSecondsSince1970()), body, length, false,
                                   gCredentials.customInfo.c_str());
    zyr_free(body);
    onNewMessageIn(local);
    return true;
}

void onNewMessageIn(AbstractMessageResponse& msg)
{
    if (msg.type == "system")
    {
        // System messages are not scrambled; only their sender is checked.
        if (!isSystemSender(msg))
        {
            ZYR_LOG_ERROR("got system message from non-system jid! sender jid is: '%s'\n", msg.fromJID.c_str());
            return;
        }
    }
    else if (!senderMatchesStanza(msg) || !decryptMessage(msg, getScramblingKey()))
    {
        return;
    }
    event::fireEvent(EVENT_CHAT_MESSAGE, &msg);
}

int32_t findRoomForMessage(const AbstractMessageResponse& msg)
{
    if (msg.fromJID.empty() || gChatRooms.empty())
        return -1;
    const char* from = msg.fromJID.c_str();
    for (int32_t i = 0; i < static_cast<int32_t>(gChatRooms.size()); ++i)
    {
        const SimpleString<128>& jid = gChatRooms[i].jid;
        if (jid.empty() || std::strncmp(from, jid.c_str(), jid.length()) != 0)
            continue;
        // The room itself or a participant in it, never a longer room name.
        const char next = from[jid.length()];
        if (next == 0 || next == '/')
            return i;
    }
    return -1;
}

void update(float dt)
{
    const bool requesting = gRequestCredentialsHandle != GSProtocol::GS_HANDLE_INVALID;
    if (gXmpp && app::isInBackground() && !gBackgroundDisconnectAsked &&
        (gState == xsConnected || gState == xsConnecting || requesting) &&
        zyr_time::getElapsedMs(gBackgroundStartTicks) >= gLifetimeInBackground * 1000.0f)
    {
        ZYR_LOG_INFO("Disconnecting chat in background, %f seconds passed\n", gLifetimeInBackground);
        gBackgroundDisconnectAsked = 1;
        disconnect();
        if (gAutoReconnect && !(gReconnectTimer > 0.0f))
            gReconnectTimer = gBackgroundReconnectTimeout;
    }
    if (gReconnectTimer > 0.0f && app::isActive())
    {
        gReconnectTimer -= dt;
        if (!(gReconnectTimer > 0.0f))
            connect(nullptr);
    }
    if (gHistoryRetryTimer > 0.0f)
    {
        gHistoryRetryTimer -= dt;
        if (!(gHistoryRetryTimer > 0.0f))
        {
            for (int32_t i = 0; i < static_cast<int32_t>(gChatRooms.size()); ++i)
            {
                const ChatRoom& room = gChatRooms[i];
                if (!room.jid.empty() && room.autoJoin && !room.historyLoaded &&
                    room.historyRequest == GSProtocol::GS_HANDLE_INVALID)
                    getChatRoomHistory(i);
            }
        }
    }
    if (!gXmpp)
        return;
    const int32_t state = gXmpp->getState();
    if (state != gState)
    {
        const int32_t previous = gState;
        gState = state;
        gBackgroundDisconnectAsked = 0;
        onStateChanged(previous);
    }
    if (gState != xsConnected || !gXmpp)
        return;
    AbstractMessageResponse msg;
    while (gXmpp && gXmpp->popIncomingMessage(msg))
    {
        msg.roomIndex = findRoomForMessage(msg);
        onNewMessageIn(msg);
    }
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_ENTERED_BACKGROUND)
    {
        gBackgroundStartTicks = zyr_time::getTicks();
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    if (response->request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response->request == gRequestCredentialsHandle)
    {
        onCredentialsAnswer(*response);
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(gChatRooms.size()); ++i)
    {
        if (gChatRooms[i].historyRequest == response->request)
        {
            onHistoryAnswer(i, *response);
            return;
        }
    }
}
}  // namespace chat
