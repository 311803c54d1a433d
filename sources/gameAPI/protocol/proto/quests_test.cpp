/*
 * Parses hand-written bytes into a quest and checks its defaults, its one required field and its
 * exact output. The same object is parsed into repeatedly, which works because each parse clears
 * the message first.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "quests.pb.h"

using game_logic::quests::Quest;
using qor_test::hex;
using qor_test::WireWriter;

namespace
{
TEST(QuestMessages, AQuestNeedsOnlyItsName)
{
    Quest quest;
    EXPECT_EQ(quest.GetTypeName(), "game_logic.quests.Quest");
    ASSERT_TRUE(quest.ParseFromString(WireWriter().bytes(1, "titan_miner").str()));
    EXPECT_EQ(quest.name(), "titan_miner");
    // Only the name was on the wire, so the remaining getters must return their defaults.
    EXPECT_EQ(quest.progress(), 0);
    EXPECT_EQ(quest.group(), "");
    EXPECT_FALSE(quest.action_completed());
    EXPECT_FALSE(quest.reward_claimed());
    EXPECT_FALSE(quest.action_failed());

    qor_test::ProtobufLogCapture log;
    // The name from the previous parse does not linger, so progress and group alone are not enough
    // and the parse fails with one logged error.
    EXPECT_FALSE(quest.ParseFromString(WireWriter().varint(3, 5).bytes(5, "daily").str()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find("\"game_logic.quests.Quest\" because it is missing required"),
              std::string::npos);
}

// Every field by hand in reverse order; written back in field order.
TEST(QuestMessages, EveryFieldRoundTripsAndANegativeProgressTakesTenBytes)
{
    const std::string reversed = WireWriter()
                                     .varint(6, 1)
                                     .bytes(5, "daily")
                                     .varint(4, 1)
                                     .varint(3, static_cast<uint64_t>(int64_t{-2}))
                                     .varint(2, 0)
                                     .bytes(1, "q1")
                                     .str();
    Quest quest;
    ASSERT_TRUE(quest.ParseFromString(reversed));
    EXPECT_TRUE(quest.action_failed());
    EXPECT_EQ(quest.group(), "daily");
    EXPECT_TRUE(quest.reward_claimed());
    EXPECT_EQ(quest.progress(), -2);
    // Field 2 was sent as 0: the value equals the default, but presence is recorded, so it comes
    // back as 10 00 in the output below.
    EXPECT_TRUE(quest.has_action_completed());
    EXPECT_FALSE(quest.action_completed());
    // Progress is sign-extended to 64 bits: after tag 18, -2 becomes fe, eight ff bytes and 01.
    EXPECT_EQ(hex(quest.SerializeAsString()),
              "0a 02 71 31 10 00 18 fe ff ff ff ff ff ff ff ff 01 20 01 2a 05 64 61 69 6c 79 30 01");

    // Unknown numbers come back after the known fields; truncation fails.
    const std::string withUnknown = WireWriter().bytes(1, "q").varint(9, 4).str();
    ASSERT_TRUE(quest.ParseFromString(withUnknown));
    EXPECT_EQ(hex(quest.SerializeAsString()), hex(withUnknown));
    // The name is last in this input, as 0a 02 71 31. Without the final byte its length still says
    // 2 but only one byte follows.
    EXPECT_FALSE(quest.ParseFromString(reversed.substr(0, reversed.size() - 1)));
}
}  // namespace
