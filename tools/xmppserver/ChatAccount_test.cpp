// The account file between the xmppserver program and the game server, and
// the chat credentials the game server makes of it.
#include "ChatAccount.h"

#include "ChatMode.h"
#include "XmppServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using xmppserver::ChatAccount;

// Formatting and parsing treat the CA path as plain text, so no such file has to exist.
const ChatAccount kAccount{5347, "/tmp/zyr_xmpp_a/certs/ca.pem", "player_1", "0f3a9c"};

// Takes one account through the real file system and back, then tries paths where writing and
// reading must fail.
TEST(ChatAccountTest, AFileWrittenWholeReadsBackAndIsTheOwnersOnly)
{
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/qor_chat_account_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string path = dir + "/account";
    ASSERT_TRUE(xmppserver::writeChatAccountFile(path, kAccount));
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The temporary name must be gone after a successful write, since the rename moved it.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    ChatAccount read;
    std::string why;
    ASSERT_TRUE(xmppserver::readChatAccountFile(path, read, why)) << why;
    EXPECT_EQ(read.port, kAccount.port);
    EXPECT_EQ(read.caFile, kAccount.caFile);
    EXPECT_EQ(read.user, kAccount.user);
    EXPECT_EQ(read.password, kAccount.password);

    // A folder that does not exist: nothing written, nothing left.
    EXPECT_FALSE(xmppserver::writeChatAccountFile(dir + "/none/account", kAccount));
    EXPECT_FALSE(xmppserver::readChatAccountFile(dir + "/missing", read, why));
    EXPECT_EQ(why, "cannot be read");
    fs::remove_all(dir);
}

TEST(ChatAccountTest, ATextWithABadMissingTwiceOrUnknownPairIsRefusedAndLeavesTheAccount)
{
    const std::string good = xmppserver::formatChatAccount(kAccount);
    struct Case
    {
        std::string text;
        const char* why;
    };
    const Case kCases[] = {
        {"port 0\nca /c\nuser u\npassword p\n", "line 1: a bad value for 'port'"},
        {"port 65536\nca /c\nuser u\npassword p\n", "line 1: a bad value for 'port'"},
        {"port 12a\nca /c\nuser u\npassword p\n", "line 1: a bad value for 'port'"},
        {"port 1\nca /c\nuser a@b\npassword p\n", "line 3: a bad value for 'user'"},
        {"port 1\nca /c\nuser u\npassword\n", "line 4: a bad value for 'password'"},
        {"port 1\nca /c\nuser u\n", "a pair is missing"},
        {"port 1\nport 2\nca /c\nuser u\npassword p\n", "line 2: 'port' given twice"},
        {"port 1\nhost h\n", "line 2: unknown name 'host'"},
        {"port 1\nca /c\x01\n", "line 2: too long or a control character"},
        {good + std::string(xmppserver::kMaxChatAccountBytes, '\n'), "longer than 8192 bytes"},
    };
    for (const Case& c : kCases)
    {
        // Starts with recognisable values, so that a parser writing to `out` before it has
        // accepted the whole text would show.
        ChatAccount out{1, "kept", "kept", "kept"};
        std::string why;
        EXPECT_FALSE(xmppserver::parseChatAccount(c.text, out, why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out.user, "kept") << c.why;
    }
    // Blank lines and any order are fine.
    ChatAccount out;
    std::string why;
    // Also covers a value with a blank inside it and a last line without a newline, which still
    // counts as a full line.
    EXPECT_TRUE(xmppserver::parseChatAccount("\nuser u\n\npassword p q\nca /c\nport 9", out, why)) << why;
    EXPECT_EQ(out.password, "p q");
    EXPECT_EQ(out.port, 9);
}

// Checks that both programs agree on the names. The domains are compared with what XmppServer
// itself returns, while the jid and the global room are spelled out, so changing the server's
// domain fails here until these texts follow.
TEST(ChatAccountTest, TheGameServerGivesTheAccountsJidWithTheLoopbackServersDomainsRoomsAndPort)
{
    const gameserver::ChatCredentialsAnswer c = gameserver::loopbackChatCredentials(kAccount);
    EXPECT_EQ(c.jid, "player_1@localhost/game");
    EXPECT_EQ(c.password, "0f3a9c");
    EXPECT_EQ(c.customPort, 5347);
    EXPECT_EQ(c.groupChatDomain, xmppserver::XmppServer::mucDomain());
    EXPECT_EQ(c.clientDomain, xmppserver::XmppServer::domain());
    EXPECT_EQ(c.globalChat, "global@conference.localhost");
}
}  // namespace
