/*
 * Checks the two generated unlock messages and the ranges of their enums. Unlock needs a type and
 * a state and is incomplete without either, while ResearchedUnlock has no required field and
 * accepts an empty body. Both keep an out-of-range enum value as an unknown field: the getter
 * shows the default and the value is written back behind the known fields.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "research_unlocks.pb.h"
#include "unlocks.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace unlocks = game_logic::unlocks;
namespace research_unlocks = game_logic::research_unlocks;

namespace
{
TEST(UnlockMessage, NeedsBothFields)
{
    struct Case
    {
        const char* label;
        WireWriter input;
        bool initialised;
    };
    // The last row uses the raw numbers 16 and 3, the upper ends of both enums.
    const Case cases[] = {
        {"both", WireWriter().varint(1, unlocks::RATING).varint(2, unlocks::OPENED), true},
        {"type only", WireWriter().varint(1, unlocks::RATING), false},
        {"state only", WireWriter().varint(2, unlocks::TUTORIAL), false},
        {"last type, last state", WireWriter().varint(1, 16).varint(2, 3), true},
    };
    for (const Case& c : cases)
    {
        unlocks::Unlock unlock;
        ASSERT_TRUE(unlock.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(unlock.IsInitialized(), c.initialised) << c.label;
    }
    unlocks::Unlock unlock;
    unlock.set_unlock_state(unlocks::TUTORIAL);
    unlock.set_unlock_type(unlocks::EDITOR);
    // 08 0f is type 15 and 10 02 is state 2; the state was set first, but output goes by field
    // number.
    EXPECT_EQ(hex(unlock.SerializeAsString()), "08 0f 10 02");
    unlock.Clear();
    EXPECT_EQ(unlock.unlock_type(), unlocks::MAIN);
    EXPECT_EQ(unlock.unlock_state(), unlocks::LOCKED);
}

TEST(UnlockMessage, OutOfRangeTypeOrStateIsKeptAsUnknown)
{
    struct Case
    {
        const char* label;
        WireWriter known;
        WireWriter unknown;
    };
    const Case cases[] = {
        {"state 4", WireWriter().varint(1, unlocks::QUESTS), WireWriter().varint(2, 4)},
        {"state 0", WireWriter().varint(1, unlocks::QUESTS), WireWriter().varint(2, 0)},
        {"type 17", WireWriter().varint(2, unlocks::OPENED), WireWriter().varint(1, 17)},
        {"type 0", WireWriter().varint(2, unlocks::OPENED), WireWriter().varint(1, 0)},
    };
    for (const Case& c : cases)
    {
        unlocks::Unlock unlock;
        // The unknown part is fed in first and expected last, which shows that serialising does
        // not keep the input order. For state 4 the input is field 2 then field 1, and the output
        // has them the other way round.
        ASSERT_TRUE(unlock.ParsePartialFromString(c.unknown.str() + c.known.str())) << c.label;
        EXPECT_FALSE(unlock.IsInitialized()) << c.label;
        // In each case just one of the two fields is known, so the expected value depends on which
        // one is present: the stored one, or else the enum's default.
        EXPECT_EQ(unlock.unlock_type(), unlock.has_unlock_type() ? unlocks::QUESTS : unlocks::MAIN) << c.label;
        EXPECT_EQ(unlock.unlock_state(), unlock.has_unlock_state() ? unlocks::OPENED : unlocks::LOCKED) << c.label;
        EXPECT_EQ(hex(unlock.SerializePartialAsString()), hex(c.known.str() + c.unknown.str())) << c.label;
    }
    // Runs from below the lowest valid value to past the highest, so both ends of each range are
    // crossed.
    for (int value = -1; value <= 20; ++value)
    {
        EXPECT_EQ(unlocks::UnlockType_IsValid(value), value >= 1 && value <= 16) << value;
        EXPECT_EQ(unlocks::UnlockState_IsValid(value), value >= 1 && value <= 3) << value;
        EXPECT_EQ(research_unlocks::ResearchedUnlockType_IsValid(value), value >= 1 && value <= 4) << value;
    }
    EXPECT_EQ(unlocks::CORPORATION_WAR, 12);
    EXPECT_EQ(unlocks::HEROES, 16);
}

TEST(ResearchedUnlockMessage, AlwaysInitialisedAndTakesAnyTarget)
{
    research_unlocks::ResearchedUnlock unlock;
    EXPECT_TRUE(unlock.IsInitialized());
    EXPECT_EQ(unlock.research_type(), research_unlocks::BUILDING);
    EXPECT_EQ(unlock.SerializeAsString(), "");

    const std::string input = WireWriter().varint(1, research_unlocks::TECH).varint(2, 0xffffffffu).varint(3, 7).str();
    ASSERT_TRUE(unlock.ParseFromString(input));
    EXPECT_EQ(unlock.research_type(), research_unlocks::TECH);
    EXPECT_EQ(unlock.target_type(), 0xffffffffu);
    EXPECT_EQ(unlock.level(), 7u);
    // 0xffffffff takes five varint bytes, seven bits in each of the first four and the remaining
    // four bits in 0f.
    EXPECT_EQ(hex(unlock.SerializeAsString()), "08 04 10 ff ff ff ff 0f 18 07");

    // An unknown kind leaves BUILDING showing and goes back out last.
    ASSERT_TRUE(unlock.ParseFromString(WireWriter().varint(1, 5).varint(2, 38).str()));
    EXPECT_TRUE(unlock.IsInitialized());
    EXPECT_FALSE(unlock.has_research_type());
    EXPECT_EQ(unlock.research_type(), research_unlocks::BUILDING);
    // Parsing cleared the earlier message, so level 7 is gone. 10 26 is target 38, followed by the
    // unknown kind 5 under its own tag.
    EXPECT_EQ(hex(unlock.SerializeAsString()), "10 26 08 05");
}
}  // namespace
