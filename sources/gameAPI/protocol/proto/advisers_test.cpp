/*
 * Checks the adviser messages by feeding them hand-built wire bytes and comparing the getters and
 * the bytes written back. The tests separate partial parsing, which tolerates missing required
 * fields, from full parsing, which rejects them. They also pin how odd input is normalised: a bool
 * is rewritten as 0 or 1, and an enum value outside its set moves behind the known fields.
 * Comparisons use hex text, so a mismatch can be read in the test output.
 */
#include <gtest/gtest.h>

#include <string>

#include "advisers.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace advisers = game_logic::advisers;

namespace
{
TEST(PremiumAdviser, WithoutItsAmountItParsesPartiallyAndWritesBackWithoutIt)
{
    EXPECT_EQ(advisers::PremiumAdviser().GetTypeName(), "game_logic.advisers.PremiumAdviser");
    // Field 4, the amount, is left out on purpose, while the optional field 6 is present.
    const std::string input = WireWriter().varint(1, 1).varint(2, 3).varint(3, 1700000000).varint(6, 2).str();
    advisers::PremiumAdviser adviser;
    ASSERT_TRUE(adviser.ParsePartialFromString(input));
    EXPECT_TRUE(adviser.is_enabled());
    EXPECT_EQ(adviser.finish_time(), 1700000000u);
    EXPECT_FALSE(adviser.has_amount());
    EXPECT_FALSE(adviser.IsInitialized());
    EXPECT_EQ(hex(adviser.SerializePartialAsString()), hex(input));

    // The capture starts after the partial parse, so its single line must come from the full parse
    // below.
    qor_test::ProtobufLogCapture log;
    EXPECT_FALSE(advisers::PremiumAdviser().ParseFromString(input));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find("\"game_logic.advisers.PremiumAdviser\" because it is missing required"),
              std::string::npos)
        << log.lines()[0].message;

    // Each of the four is required.
    const WireWriter all = WireWriter().varint(1, 0).varint(2, 1).varint(3, 0).varint(4, 5);
    // Zero counts as present: fields 1 and 3 carry 0 and the message is still complete. Presence
    // is tracked apart from the value.
    EXPECT_TRUE(advisers::PremiumAdviser().ParseFromString(all.str()));
    for (uint32_t skip = 1; skip <= 4; ++skip)
    {
        WireWriter w;
        // Leaves out one field per round and sends the other three with their own number as the
        // value, so each failure has one cause.
        for (uint32_t field = 1; field <= 4; ++field)
            if (field != skip)
                w.varint(field, field);
        advisers::PremiumAdviser a;
        ASSERT_TRUE(a.ParsePartialFromString(w.str()));
        EXPECT_FALSE(a.IsInitialized()) << skip;
    }
}

TEST(PremiumAdviser, AnyNonZeroBoolReadsTrueAndIsWrittenAsOne)
{
    // These values catch a bool decoded from too few bits: 128 has its low seven bits clear and 1
    // << 35 its low 32, so cutting either down would read false. The last value takes the longest
    // varint, ten bytes.
    for (const uint64_t wire : {uint64_t{1}, uint64_t{2}, uint64_t{128}, uint64_t{1} << 35, ~uint64_t{0}})
    {
        advisers::PremiumAdviser adviser;
        ASSERT_TRUE(adviser.ParseFromString(
            WireWriter().varint(1, wire).varint(2, 1).varint(3, 0).varint(4, 0).varint(7, wire).str()))
            << wire;
        EXPECT_TRUE(adviser.is_enabled()) << wire;
        EXPECT_TRUE(adviser.can_buy()) << wire;
        // Fields 1 and 7 come back as 08 01 and 38 01 however long the input varint was, so the
        // bytes differ from the input for all values but 1.
        EXPECT_EQ(hex(adviser.SerializeAsString()), "08 01 10 01 18 00 20 00 38 01") << wire;
    }
}

TEST(PremiumAdviser, EveryFieldRoundTrips)
{
    const std::string input = WireWriter()
                                  .varint(1, 1)
                                  .varint(2, 77)
                                  .varint(3, 0xffffffffu)
                                  .varint(4, 300)
                                  .varint(5, 4)
                                  .varint(6, 3)
                                  .varint(7, 0)
                                  .varint(8, 12)
                                  .str();
    advisers::PremiumAdviser adviser;
    ASSERT_TRUE(adviser.ParseFromString(input));
    EXPECT_EQ(adviser.id(), 77u);
    EXPECT_EQ(adviser.finish_time(), 0xffffffffu);
    EXPECT_EQ(adviser.amount(), 300u);
    EXPECT_EQ(adviser.count(), 4u);
    EXPECT_EQ(adviser.level(), 3u);
    // A can_buy sent as 0 is present and false, which differs from one that was not sent. It is
    // also written back, or the byte comparison below would fail.
    EXPECT_TRUE(adviser.has_can_buy());
    EXPECT_FALSE(adviser.can_buy());
    EXPECT_EQ(adviser.total(), 12u);
    EXPECT_EQ(hex(adviser.SerializeAsString()), hex(input));
}

TEST(PremiumAdviserDailyReward, ItIsAlwaysInitialisedAndClearsToNothing)
{
    advisers::PremiumAdviserDailyReward reward;
    EXPECT_EQ(reward.GetTypeName(), "game_logic.advisers.PremiumAdviserDailyReward");
    // The second resource's type lies outside its set: kept, and harmless.
    const std::string input = WireWriter()
                                  .varint(1, 50)
                                  .varint(2, 2)
                                  .message(3, WireWriter().varint(1, 3).varint(2, 10))
                                  .message(3, WireWriter().varint(1, 999).varint(2, 1))
                                  .str();
    // A full parse succeeds because neither the reward nor its resources have a required field.
    ASSERT_TRUE(reward.ParseFromString(input));
    EXPECT_TRUE(reward.IsInitialized());
    EXPECT_EQ(reward.crystals(), 50u);
    EXPECT_EQ(reward.count(), 2u);
    ASSERT_EQ(reward.resources_size(), 2);
    EXPECT_EQ(reward.resources(0).type(), 3);
    EXPECT_EQ(reward.resources(0).count(), 10u);
    EXPECT_FALSE(reward.resources(1).has_type());
    // The second resource changes order: it came as type 999, then count 1, and is written as
    // count first. The unknown type is kept as raw data, which is written after the known fields.
    EXPECT_EQ(hex(reward.SerializeAsString()), hex(WireWriter()
                                                       .varint(1, 50)
                                                       .varint(2, 2)
                                                       .message(3, WireWriter().varint(1, 3).varint(2, 10))
                                                       .message(3, WireWriter().varint(2, 1).varint(1, 999))
                                                       .str()));

    // After Clear nothing may remain, including the unknown type kept inside the second resource;
    // the empty output shows that.
    reward.Clear();
    EXPECT_EQ(reward.resources_size(), 0);
    EXPECT_EQ(reward.crystals(), 0u);
    EXPECT_FALSE(reward.has_crystals());
    EXPECT_EQ(reward.SerializeAsString(), "");
}
}  // namespace
