#pragma once

#include "ChatAccount.h"
#include "GameServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The game server's two chat paths: the chat credentials
// ("proto_gs_api/chat/get_credentials") and a room's history
// ("proto_gs_api/chat/get_chat_history", argument "chat_jid"), both answered
// as XML property lists. History bodies are signed and scrambled as a chat
// client would have sent them.
namespace gameserver
{
inline constexpr const char* kChatCredentialsPath = "proto_gs_api/chat/get_credentials";
inline constexpr const char* kChatHistoryPath = "proto_gs_api/chat/get_chat_history";

struct ChatCredentialsAnswer
{
    std::string url;  // "web_socket_connection_url"
    std::string jid;
    std::string password;
    std::string groupChatDomain;  // "group_chat_domain"
    std::string clientDomain;     // "client_domain"
    std::string systemChat;       // "system_chat"
    std::string globalChat;       // "global_chat"
    int32_t customPort = 0;       // "custom_port"
    int32_t runtimeTimeout = -1;  // "chat_runtime_timeout"; absent when negative
};

// One message of a room's history as its sender made it.
struct ChatHistoryItem
{
    std::string userId;
    std::string userJid;
    std::string displayName;
    std::string type = "chat";  // "system": the text travels unscrambled
    std::string text;
    std::string customInfo;
    std::string targetJid;  // empty: the room
    int64_t utcTimestamp = 0;
    // Attributes written over the made ones, by name without the "@"
    // ("version", "userId", ...); an empty value removes the attribute.
    std::map<std::string, std::string> attributes;
};

// The credentials of an account on the loopback XMPP server: its JID with
// the resource "game", the server's domains and rooms, its port.
ChatCredentialsAnswer loopbackChatCredentials(const xmppserver::ChatAccount& account);

class ChatMode
{
public:
    // Registers both paths on the server.
    void install(GameServer& server);

    void setCredentials(const ChatCredentialsAnswer& answer);
    void setHistory(const std::string& roomJid, const std::vector<ChatHistoryItem>& items);
    // The key history bodies are scrambled with; the client's default unless set.
    void setScramblingKey(uint32_t key);
    // The next `count` history answers fail with a server error.
    void failHistory(int32_t count);
    // History answers succeed without a property list.
    void answerHistoryWithoutList(bool on);

    // The answer to one history request, as it is sent.
    std::string historyAnswer(const std::string& roomJid) const;

private:
    Reply onCredentials(const Call& call);
    Reply onHistory(const Call& call);

    mutable std::mutex mLock;  // handlers run on the server's threads
    ChatCredentialsAnswer mCredentials;
    std::map<std::string, std::vector<ChatHistoryItem>> mHistory;
    uint32_t mKey = 0;
    bool mKeySet = false;
    int32_t mFailHistory = 0;
    bool mWithoutList = false;
};
}  // namespace gameserver
