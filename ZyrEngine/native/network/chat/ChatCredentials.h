#pragma once

#include "common/SimpleString.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

// What the XMPP client needs to log in and to sign its stanzas; handed whole
// to its connect operation.
struct ChatCredentials
{
    SimpleString<512> url;  // stored, unused: the server is found from the JID
    SimpleString<64> userId;
    SimpleString<64> displayName;
    SimpleString<128> jid;        // the player's own JID
    SimpleString<128> systemJid;  // the only JID that may send system messages
    SimpleString<64> password;
    SimpleString<1025> customInfo;  // "key=value," entries
    int32_t customPort = 0;
    int32_t runtimeTimeout = 1;  // milliseconds an event-loop cycle waits
};

// The rest of a credentials answer, kept by the chat service.
struct ChatServerInfo
{
    SimpleString<64> groupChatDomain;    // "group_chat_domain"
    SimpleString<64> privateChatDomain;  // "client_domain"
    SimpleString<128> globalChatJid;     // "global_chat"
};

namespace chat
{
// Takes the credentials answer's texts (cut to their fields) and numbers;
// "chat_runtime_timeout" only when present. Missing texts read as "".
void readCredentialsAnswer(plist::Elem info, ChatCredentials& credentials, ChatServerInfo& server);
}  // namespace chat
