/*
 * Checks the argument bag's operations and the wire form of the protocol's envelope messages,
 * without a server. The bag tests cover order, duplicates, raw bytes, object reuse and copying.
 * The envelope tests feed hand-written bytes to the parser or compare serialised output with them,
 * so a schema change that alters the format shows up here.
 */
#include "network/protocol/KeyValues.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string keyValueBytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

TEST(KeyValues, PairsKeepOrderDuplicatesAndZeroBytes)
{
    gs_protocol::KeyValues bag;
    EXPECT_TRUE(gs_protocol::isKeyValuesEmpty(bag));
    gs_protocol::addKeyValue(bag, "a", "1");
    // The length of 3 carries the value past its zero byte; addKeyValue would have stopped after
    // "x".
    gs_protocol::addKeyValueBytes(bag, "blob", "x\0y", 3);
    gs_protocol::addKeyValue(bag, "a", "2");
    gs_protocol::addKeyValueWide(bag, "w", L"hi");
    gs_protocol::KeyValue inner;
    inner.set_key("msg");
    inner.set_value("x");
    gs_protocol::addKeyValueMessage(bag, "m", inner);

    ASSERT_EQ(bag.pairs_size(), 5);
    EXPECT_EQ(bag.pairs(0).value(), "1");
    EXPECT_EQ(bag.pairs(1).value(), std::string("x\0y", 3));
    EXPECT_EQ(bag.pairs(2).key(), "a");
    EXPECT_EQ(bag.pairs(2).value(), "2");
    // Four bytes per character, low byte first.
    EXPECT_EQ(bag.pairs(3).value(), keyValueBytes({'h', 0, 0, 0, 'i', 0, 0, 0}));
    // The nested pair in wire form: 0x0A and 0x12 are the tags of fields 1 and 2, each followed by
    // its length and text.
    EXPECT_EQ(bag.pairs(4).value(), keyValueBytes({0x0A, 0x03, 0x6D, 0x73, 0x67, 0x12, 0x01, 0x78}));
    EXPECT_FALSE(bag.pairs(0).has_number());

    // Clearing keeps the pair objects, and the next pairs reuse them.
    const gs_protocol::KeyValue* first = &bag.pairs(0);
    gs_protocol::clearKeyValues(bag);
    EXPECT_TRUE(gs_protocol::isKeyValuesEmpty(bag));
    gs_protocol::addKeyValue(bag, "b", "3");
    EXPECT_EQ(&bag.pairs(0), first);
    EXPECT_EQ(bag.pairs(0).key(), "b");
}

// An empty string still counts as set. Both required fields are therefore present, each written as
// a tag and a length of zero.
TEST(KeyValues, EmptyKeyAndValueAreWrittenAndInitialised)
{
    gs_protocol::KeyValues bag;
    gs_protocol::addKeyValue(bag, "", "");
    EXPECT_TRUE(bag.IsInitialized());
    EXPECT_EQ(bag.pairs(0).SerializeAsString(), keyValueBytes({0x0A, 0x00, 0x12, 0x00}));
}

TEST(KeyValues, CopySwapAndCopyOntoItself)
{
    gs_protocol::KeyValues a;
    gs_protocol::addKeyValue(a, "k", "v");
    gs_protocol::KeyValues b(a);
    gs_protocol::addKeyValue(b, "k2", "v2");
    // The copy is deep: adding to b must leave a with one pair.
    EXPECT_EQ(a.pairs_size(), 1);
    a.Swap(&b);
    EXPECT_EQ(a.pairs_size(), 2);
    EXPECT_EQ(b.pairs_size(), 1);
    // Copying a message onto itself must not clear it first, which would lose both pairs.
    a.CopyFrom(a);
    EXPECT_EQ(a.pairs_size(), 2);
}

TEST(Envelope, AnswersParseOnlyWithTheirRequiredFields)
{
    // In the bytes below, 0x0A is the label, 0x10 the server time and 0x18 the success flag. 0x78
    // is field 15 as a varint, and 0x2A opens the nested error, 5 bytes long.
    struct Case
    {
        const char* name;
        std::string wire;
        bool parses;
    } cases[] = {
        {"smallest answer", keyValueBytes({0x0A, 0x00, 0x10, 0x00, 0x18, 0x01}), true},
        {"without label", keyValueBytes({0x10, 0x00, 0x18, 0x01}), false},
        {"unknown field 15 kept", keyValueBytes({0x0A, 0x00, 0x10, 0x00, 0x18, 0x01, 0x78, 0x05}), true},
        // error present without its message
        {"incomplete error",
         keyValueBytes({0x0A, 0x00, 0x10, 0x00, 0x18, 0x00, 0x2A, 0x05, 0x08, 0x01, 0x12, 0x01, 0x45}), false},
        {"malformed", keyValueBytes({0xFF, 0xFF, 0xFF}), false},
    };
    for (const Case& c : cases)
    {
        gs_protocol::Response answer;
        // The case name is printed on failure, as the loop would otherwise not tell which entry
        // broke.
        EXPECT_EQ(answer.ParseFromString(c.wire), c.parses) << c.name;
    }
}

TEST(Envelope, NegativeNumbersAreTenByteVarints)
{
    gs_protocol::Response answer;
    answer.set_label("");
    answer.set_server_time(-1);
    answer.set_success(true);
    // A varint carries 7 bits per byte, so the 64 set bits of -1 need ten bytes, the last holding
    // just one bit.
    EXPECT_EQ(answer.SerializeAsString(), keyValueBytes({0x0A, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0x01, 0x18, 0x01}));
}

TEST(Envelope, AccountLanguageDefaultsToEnglish)
{
    gs_protocol::ClientInfo_Account account;
    EXPECT_EQ(account.language(), "english");
    account.set_language("russian");
    // Clear returns the field to its schema default, not to an empty string.
    account.Clear();
    EXPECT_EQ(account.language(), "english");
}
}  // namespace
