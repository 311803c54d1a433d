#pragma once

#include "network/chat/ChatMessageResponse.h"

#include <cstdint>

// The game's one chat connection with up to four rooms. The credentials come
// from the game server, rooms are joined once their history (also from the
// game server) has been delivered, presence is kept, drops are reconnected
// and a connection left in the background is closed after a while. Every
// accepted incoming message is announced with event 110. Main thread only.
namespace chat
{
constexpr int32_t kNumChatRooms = 4;

// Life cycle and connection.
void init(const char* userId, const char* displayName, bool autoReconnect);
void shutdown();
// True when already connected or connecting, or when the credentials request
// was made or the client accepted the connect. Null or "" keeps the country.
bool connect(const char* country);
void disconnect();
// Hands the stored credentials to the XMPP client; its connect result.
bool onGotCredentials();
void setDisplayName(const char* name);
// Replaces the "key=value," entry of `key` (moved to the end); an empty
// value removes it.
void setCustomInfo(const char* key, const char* value);

// Rooms and presence.
bool setChatRoom(const char* jid, int32_t index, bool autoJoin);
bool getChatRoomHistory(int32_t roomIndex);
void sendRoomsPresence(bool unavailable);
void leaveRooms();
void setAvailable();
void setRoomAvailable(int32_t roomId, bool withHistory);

// Queries.
bool isConnected();
bool isConnecting();
bool isBusy();
bool isRoomReady(int32_t roomId);
bool isChatRoomAvailable(int32_t index);
bool hasConnectionError();
// The room's JID, "" for an empty slot, null for a bad index.
const char* getChatRoom(int32_t index);
const char* getUserJID();
const char* getSystemJID();
const char* getGlobalChatJID();
const char* getGroupChatDomain();
const char* getPrivateChatDomain();

// Sending: the text is filtered (room messages), signed for the own
// credentials and scrambled.
bool sendRoomMessage(int32_t roomId, const char* type, const char* text);
bool sendPrivateMessage(const char* targetJID, const char* type, const char* text);
// The signed and scrambled body of `text` for the own credentials, in a new
// buffer (zyr_free) of *outLength bytes; null on failure.
uint8_t* encryptMessage(const char* text, uint32_t* outLength, uint32_t key);

// Incoming messages: the sender rules and the descrambling, then event 110.
void onNewMessageIn(AbstractMessageResponse& msg);
// The first room whose JID is fromJID, or fromJID up to a "/"; -1 when none.
int32_t findRoomForMessage(const AbstractMessageResponse& msg);

// The per-frame step (registered by init) and the event callback (80, 13).
void update(float dt);
void onEvent(unsigned char id, void* data);
}  // namespace chat
