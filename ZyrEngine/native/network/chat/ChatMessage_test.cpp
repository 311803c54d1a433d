#include "network/chat/ChatMessageResponse.h"
#include "network/chat/MessageScrambling.h"

#include "core/Memory.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"
#include "tools/encoding/Base64.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
// A reader over a table of attributes and a text, as a history item gives them.
class TableMessage : public chat::Message
{
public:
    std::map<std::string, std::string> attributes;
    const char* text = "";
    bool history = false;

    const char* getText() override { return text; }
    const char* getAttribute(const char* name) override
    {
        auto it = attributes.find(name);
        return it == attributes.end() ? nullptr : it->second.c_str();
    }
    bool isHistory() const override { return history; }
};

std::string base64Of(const std::string& bytes)
{
    std::string out(base64::base64_encoded_len(uint32_t(bytes.size())), '\0');
    if (!bytes.empty())
        base64::base64_encode(bytes.data(), uint32_t(bytes.size()), out.data(), uint32_t(out.size()));
    return out;
}

// A record as it arrives: scrambled for `sender`, fields as the body names them.
chat::AbstractMessageResponse scrambledRecord(const char* userId, const char* jid, const char* name, const char* text,
                                              uint32_t key)
{
    uint32_t len = 0;
    uint8_t* body = chat::encryptMessageFor(userId, jid, name, text, &len, key);
    chat::AbstractMessageResponse msg;
    chat::AbstractMessageResponse::setup(msg, userId, jid, name, "room@conference.localhost", "chat", 1, body, len,
                                         false, "");
    zyr_free(body);
    return msg;
}

TEST(ChatScrambling, ABodyComesBackForItsSenderOnly)
{
    const uint32_t key = 0x1234abcd;
    chat::AbstractMessageResponse msg = scrambledRecord("u1", "u1@localhost", "Ann", "hello, Ünd", key);
    EXPECT_NE(std::string(msg.messageBody.c_str()), "hello, Ünd");
    ASSERT_TRUE(chat::decryptMessage(msg, key));
    EXPECT_STREQ(msg.messageBody.c_str(), "hello, Ünd");

    struct Change
    {
        const char* field;
        void (*apply)(chat::AbstractMessageResponse&);
    };
    const Change changes[] = {
        {"userId", [](chat::AbstractMessageResponse& m) { m.userId = "u2"; }},
        {"userJID", [](chat::AbstractMessageResponse& m) { m.userJID = "u2@localhost"; }},
        {"displayName", [](chat::AbstractMessageResponse& m) { m.displayName = "Bob"; }},
    };
    for (const Change& c : changes)
    {
        zyr_test::LogCapture log;
        chat::AbstractMessageResponse forged = scrambledRecord("u1", "u1@localhost", "Ann", "hi", key);
        c.apply(forged);
        EXPECT_FALSE(chat::decryptMessage(forged, key)) << c.field;
        EXPECT_TRUE(log.contains("Failed to decrypt incoming message! Signature is invalid!")) << c.field;
    }
}

TEST(ChatScrambling, AnEmptyTextAndAWrongKeyAreRefusedWithTheirLines)
{
    zyr_test::LogCapture log;
    chat::AbstractMessageResponse empty = scrambledRecord("u1", "j", "n", "", 7);
    EXPECT_FALSE(chat::decryptMessage(empty, 7));
    EXPECT_TRUE(log.contains("Failed to decrypt incoming message! Invalid length!"));
    chat::AbstractMessageResponse other = scrambledRecord("u1", "j", "n", "text", 7);
    EXPECT_FALSE(chat::decryptMessage(other, 0x99999999));
    EXPECT_TRUE(log.contains("Failed to decrypt incoming message! Type is 'chat'."));
}

TEST(ChatScrambling, ALongTextIsCutOnAWholeCharacter)
{
    std::string text(1015, 'a');
    text += "é";  // bytes 1016 and 1017 of a 1016-byte limit
    chat::AbstractMessageResponse msg = scrambledRecord("u", "j", "n", text.c_str(), 5);
    ASSERT_TRUE(chat::decryptMessage(msg, 5));
    EXPECT_EQ(std::string(msg.messageBody.c_str()), std::string(1015, 'a'));
}

TEST(ChatSender, TheSenderABodyNamesMustBeTheStanzasSender)
{
    struct Case
    {
        int32_t room;
        const char* from;
        const char* userId;
        const char* userJID;
        bool history;
        bool ok;
    };
    const Case cases[] = {
        {1, "room@conference.localhost/u1", "u1", "u1@localhost/r", false, true},
        {1, "room@conference.localhost/u2", "u1", "u1@localhost/r", false, false},
        {1, "room@conference.localhost", "u1", "u1@localhost/r", false, false},
        {-1, "u1@localhost/other", "u1", "u1@localhost/r", false, true},
        {-1, "u2@localhost/r", "u1", "u1@localhost/r", false, false},
        {-1, "", "u1", "u1@localhost/r", false, true},
        {1, "room@conference.localhost/u2", "u1", "u1@localhost/r", true, true},
    };
    for (const Case& c : cases)
    {
        zyr_test::LogCapture log;
        chat::AbstractMessageResponse msg;
        msg.roomIndex = c.room;
        msg.fromJID = c.from;
        msg.userId = c.userId;
        msg.userJID = c.userJID;
        msg.isHistory = c.history;
        EXPECT_EQ(chat::senderMatchesStanza(msg), c.ok) << c.from;
        EXPECT_EQ(log.contains("names another sender"), !c.ok) << c.from;
    }
}

class ChatRecord : public testing::Test
{
protected:
    void SetUp() override { GSProtocol::initServerTime(); }
    void TearDown() override { GSProtocol::shutdownServerTime(); }

    static TableMessage chatMessage()
    {
        TableMessage m;
        m.attributes = {{"type", "chat"},       {"targetJID", "room@conference.localhost"},
                        {"userId", "u1"},       {"_userJID", "u1@localhost/r"},
                        {"displayName", "old"}, {"displayName_base64", base64Of("Ünd")},
                        {"customInfo", "a=1,"}, {"version", "1"},
                        {"encode", "base64"}};
        return m;
    }
};

TEST_F(ChatRecord, AMessageInTheChatFormatFillsTheRecord)
{
    TableMessage m = chatMessage();
    const std::string encoded = base64Of(std::string("\x00\x01z", 3));
    m.text = encoded.c_str();
    m.history = true;
    chat::AbstractMessageResponse msg;
    const int64_t before = GSProtocol::getServerTimeCurrent();
    ASSERT_TRUE(chat::AbstractMessageResponse::setup(msg, m, "me@localhost", "system@localhost/s"));
    const int64_t after = GSProtocol::getServerTimeCurrent();
    EXPECT_STREQ(msg.userId.c_str(), "u1");
    EXPECT_STREQ(msg.userJID.c_str(), "u1@localhost/r");
    EXPECT_STREQ(msg.displayName.c_str(), "Ünd");
    EXPECT_STREQ(msg.targetJID.c_str(), "room@conference.localhost");
    EXPECT_STREQ(msg.customInfo.c_str(), "a=1,");
    EXPECT_EQ(std::string(msg.messageBody.c_str(), msg.messageBody.length()), std::string("\x00\x01z", 3));
    EXPECT_EQ(msg.isHistory, 1);
    EXPECT_EQ(msg.roomIndex, -1);
    // The record carries the time it was made: a second may pass on a loaded machine.
    EXPECT_GE(msg.time, before);
    EXPECT_LE(msg.time, after);
}

TEST_F(ChatRecord, ASystemMessageIsAddressedFromTheSystemJid)
{
    TableMessage m = chatMessage();
    m.attributes["type"] = "system";
    m.attributes.erase("encode");
    m.text = "plain";
    chat::AbstractMessageResponse msg;
    ASSERT_TRUE(chat::AbstractMessageResponse::setup(msg, m, "me@localhost", "system@localhost/s"));
    EXPECT_STREQ(msg.userId.c_str(), "");
    EXPECT_STREQ(msg.userJID.c_str(), "system@localhost/s");
    EXPECT_STREQ(msg.displayName.c_str(), "system");
    EXPECT_STREQ(msg.targetJID.c_str(), "me@localhost");
    EXPECT_STREQ(msg.messageBody.c_str(), "plain");
}

TEST_F(ChatRecord, MessagesOfAnotherVersionOrWithoutTypeAreRefused)
{
    struct Case
    {
        const char* drop;     // attribute removed, or null
        const char* version;  // value set when non-null
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "2", "chat version mismatch: our version is: 1, incoming message version: '2'"},
        {"version", nullptr, "incoming message has no version param"},
        {"type", nullptr, "Incoming message has no 'type' param"},
    };
    for (const Case& c : cases)
    {
        zyr_test::LogCapture log;
        zyr_test::AssertCapture asserts;
        TableMessage m = chatMessage();
        if (c.drop)
            m.attributes.erase(c.drop);
        if (c.version)
            m.attributes["version"] = c.version;
        chat::AbstractMessageResponse msg;
        EXPECT_FALSE(chat::AbstractMessageResponse::setup(msg, m, "me", "sys")) << c.line;
        EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
}

TEST(ChatText, CutsEndOnAWholeUtf8Character)
{
    const std::string t = "ab\xc3\xa9\xe2\x82\xac";  // a b é €
    EXPECT_EQ(chat::utf8CutLength(t.c_str(), uint32_t(t.size()), 100), 7u);
    EXPECT_EQ(chat::utf8CutLength(t.c_str(), uint32_t(t.size()), 3), 2u);
    EXPECT_EQ(chat::utf8CutLength(t.c_str(), uint32_t(t.size()), 4), 4u);
    EXPECT_EQ(chat::utf8CutLength(t.c_str(), uint32_t(t.size()), 6), 4u);
}
}  // namespace
