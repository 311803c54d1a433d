#pragma once

#include <string>

// The account the xmppserver program made on its server, handed to the game
// server in a small text file (one "name value" pair a line) so that the
// password never shows on a command line. The file is written whole or not
// at all, readable by its owner only.
namespace xmppserver
{
struct ChatAccount
{
    int port = 0;        // the server's client port on 127.0.0.1
    std::string caFile;  // the CA that signed the server's certificate
    std::string user;    // node part; the domain is XmppServer::domain()
    std::string password;
};

// Longest line a reader takes, and longest file.
constexpr size_t kMaxChatAccountLine = 1024;
constexpr size_t kMaxChatAccountBytes = 8192;

// 1 to 64 letters, digits, '_', '-' and '.'.
bool isChatUserName(const std::string& user);

std::string formatChatAccount(const ChatAccount& account);
// Reads the text of an account file: every pair present once, a port from 1
// to 65535, a user that isChatUserName takes. False with the reason
// in `why` otherwise; `out` is then unchanged.
bool parseChatAccount(const std::string& text, ChatAccount& out, std::string& why);

// A temporary file beside `path`, mode 0600, then renamed over it.
bool writeChatAccountFile(const std::string& path, const ChatAccount& account);
// False with the reason when the file cannot be read, is larger than
// kMaxChatAccountBytes or does not parse.
bool readChatAccountFile(const std::string& path, ChatAccount& out, std::string& why);
}  // namespace xmppserver
