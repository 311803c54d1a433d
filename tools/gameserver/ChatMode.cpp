#include "ChatMode.h"

#include "ServerClock.h"
#include "XmppServer.h"

#include "core/Memory.h"
#include "network/chat/MessageScrambling.h"
#include "tools/encoding/Base64.h"

namespace gameserver
{
namespace
{
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string stringEntry(const std::string& key, const std::string& value)
{
    return "<key>" + escaped(key) + "</key><string>" + escaped(value) + "</string>";
}

std::string base64Of(const void* bytes, uint32_t size)
{
    std::string out(base64::base64_encoded_len(size), '\0');
    if (size)
        base64::base64_encode(bytes, size, out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
}  // namespace

void ChatMode::install(GameServer& server)
{
    server.setHandler(kChatCredentialsPath, [this](const Call& call) { return onCredentials(call); });
    server.setHandler(kChatHistoryPath, [this](const Call& call) { return onHistory(call); });
}

ChatCredentialsAnswer loopbackChatCredentials(const xmppserver::ChatAccount& account)
{
    ChatCredentialsAnswer out;
    out.jid = account.user + "@" + xmppserver::XmppServer::domain() + "/game";
    out.password = account.password;
    out.groupChatDomain = xmppserver::XmppServer::mucDomain();
    out.clientDomain = xmppserver::XmppServer::domain();
    out.systemChat = std::string("system@") + xmppserver::XmppServer::domain() + "/sys";
    out.globalChat = std::string("global@") + xmppserver::XmppServer::mucDomain();
    out.customPort = account.port;
    return out;
}

void ChatMode::setCredentials(const ChatCredentialsAnswer& answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCredentials = answer;
}

void ChatMode::setHistory(const std::string& roomJid, const std::vector<ChatHistoryItem>& items)
{
    std::lock_guard<std::mutex> guard(mLock);
    mHistory[roomJid] = items;
}

void ChatMode::setScramblingKey(uint32_t key)
{
    std::lock_guard<std::mutex> guard(mLock);
    mKey = key;
    mKeySet = true;
}

void ChatMode::failHistory(int32_t count)
{
    std::lock_guard<std::mutex> guard(mLock);
    mFailHistory = count;
}

void ChatMode::answerHistoryWithoutList(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mWithoutList = on;
}

Reply ChatMode::onCredentials(const Call& /*call*/)
{
    std::lock_guard<std::mutex> guard(mLock);
    const ChatCredentialsAnswer& c = mCredentials;
    std::string out = std::string(kHeader) + "<dict>";
    out += stringEntry("web_socket_connection_url", c.url) + stringEntry("jid", c.jid) +
           stringEntry("password", c.password) + stringEntry("group_chat_domain", c.groupChatDomain) +
           stringEntry("client_domain", c.clientDomain) + stringEntry("system_chat", c.systemChat) +
           stringEntry("global_chat", c.globalChat);
    out += "<key>custom_port</key><integer>" + std::to_string(c.customPort) + "</integer>";
    if (c.runtimeTimeout >= 0)
        out += "<key>chat_runtime_timeout</key><integer>" + std::to_string(c.runtimeTimeout) + "</integer>";
    return Reply::success(out + "</dict></plist>\n", serverTimeNow());
}

std::string ChatMode::historyAnswer(const std::string& roomJid) const
{
    std::lock_guard<std::mutex> guard(mLock);
    const uint32_t key = mKeySet ? mKey : chat::getScramblingKey();
    std::string out = std::string(kHeader) + "<array>";
    auto it = mHistory.find(roomJid);
    for (const ChatHistoryItem& item : it == mHistory.end() ? std::vector<ChatHistoryItem>() : it->second)
    {
        std::string text;
        if (item.type == "system")
        {
            text = base64Of(item.text.data(), static_cast<uint32_t>(item.text.size()));
        }
        else
        {
            uint32_t length = 0;
            uint8_t* body = chat::encryptMessageFor(item.userId.c_str(), item.userJid.c_str(), item.displayName.c_str(),
                                                    item.text.c_str(), &length, key);
            text = base64Of(body, length);
            zyr_free(body);
        }
        std::map<std::string, std::string> attributes = {
            {"type", item.type},
            {"targetJID", item.targetJid.empty() ? roomJid : item.targetJid},
            {"userId", item.userId},
            {"_userJID", item.userJid},
            {"displayName", item.displayName},
            {"customInfo", item.customInfo},
            {"displayName_base64", base64Of(item.displayName.data(), static_cast<uint32_t>(item.displayName.size()))},
            {"version", "1"},
            {"encode", "base64"},
            {"utc_timestamp", std::to_string(item.utcTimestamp)},
        };
        for (const auto& [name, value] : item.attributes)
        {
            if (value.empty())
                attributes.erase(name);
            else
                attributes[name] = value;
        }
        // A dictionary's keys are sorted: "#text" comes before the "@" names.
        out += "<dict><key>body</key><dict>" + stringEntry("#text", text);
        for (const auto& [name, value] : attributes)
            out += stringEntry("@" + name, value);
        out += "</dict></dict>";
    }
    return out + "</array></plist>\n";
}

Reply ChatMode::onHistory(const Call& call)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mFailHistory > 0)
        {
            --mFailHistory;
            return Reply::error(500, "chat_history_unavailable", "the history is not available");
        }
        if (mWithoutList)
            return Reply::success(std::string(), serverTimeNow());
    }
    return Reply::success(historyAnswer(call.arg("chat_jid")), serverTimeNow());
}
}  // namespace gameserver
