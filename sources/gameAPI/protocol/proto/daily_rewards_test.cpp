/*
 * Pins down how the daily reward messages behave on the wire: what unset fields read as, which
 * fields make a message incomplete, and how bytes come back after a parse. Inputs are built by
 * hand with WireWriter, parsed into the generated types, checked through accessors and serialised
 * again for comparison. Partial parsing looks inside incomplete messages, while full parsing is
 * expected to refuse them. Constants holding one item of each kind are shared by the day and table
 * tests, and a closing death test covers setters, which abort on a value that a parse would merely
 * set aside.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "daily_rewards.pb.h"
#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::getOf;
using qor_test::hasOf;
using qor_test::hex;
using qor_test::makeMessage;
using qor_test::WireWriter;
namespace daily = game_logic::daily_rewards;

namespace
{
// These four constants are complete items: resource type 1 at 50 percent, module tier 2, 25 units
// of type 10 and building type 56. Types 10 and 56 are the highest their sets accept, since 11 and
// 57 are turned down below. A case that needs more fields copies a constant first, as in
// WireWriter(kModule), so the shared bytes stay as they are.
const WireWriter kResource = WireWriter().varint(1, 1).varint(2, 50);
const WireWriter kModule = WireWriter().varint(1, 2);
const WireWriter kUnits = WireWriter().varint(1, 10).varint(2, 25);
const WireWriter kBuild = WireWriter().varint(1, 56);

TEST(DailyRewardItems, ANewItemReadsKindOneWritesNothingAndNeedsItsKind)
{
    // Held through the lite base class, so one loop can check message types that have nothing else
    // in common.
    const struct
    {
        std::shared_ptr<google::protobuf::MessageLite> message;
        const char* name;
    } cases[] = {
        {std::make_shared<daily::DailyRewardResources>(), "DailyRewardResources"},
        {std::make_shared<daily::DailyRewardModule>(), "DailyRewardModule"},
        {std::make_shared<daily::DailyRewardUnits>(), "DailyRewardUnits"},
        {std::make_shared<daily::DailyRewardBuild>(), "DailyRewardBuild"},
        {std::make_shared<daily::DailyReward>(), "DailyReward"},
        {std::make_shared<daily::DailyRewards>(), "DailyRewards"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.daily_rewards.") + c.name);
        // The partial form is needed because most of these messages still lack a required field,
        // which the plain serialiser checks for in debug builds.
        EXPECT_EQ(c.message->SerializePartialAsString(), "") << c.name;
        // Only the day itself has no required field of its own.
        EXPECT_EQ(c.message->IsInitialized(), std::string(c.name) == "DailyReward") << c.name;
    }

    daily::DailyRewardUnits units;
    EXPECT_EQ(units.units_type(), game_logic::units::SPACE_MARINE);
    EXPECT_FALSE(units.has_units_type());
    // The number must belong to UnitType, because the setter asserts it; 3 does.
    units.set_units_type(static_cast<game_logic::units::UnitType>(3));
    units.set_count(8);
    // Each field is a tag byte and a value: 08 is field 1 as a varint, holding 3, and 10 is field
    // 2, holding 8.
    EXPECT_EQ(hex(units.SerializeAsString()), "08 03 10 08");
    // Clear must drop both the value and its presence bit, so the getter goes back to the default
    // and nothing is written.
    units.Clear();
    EXPECT_EQ(units.units_type(), game_logic::units::SPACE_MARINE);
    EXPECT_FALSE(units.has_units_type());
    EXPECT_EQ(units.SerializePartialAsString(), "");

    EXPECT_EQ(daily::DailyRewardResources().resources_type(), game_logic::resources::TITAN);
    EXPECT_EQ(daily::DailyRewardModule().tier_type(), game_logic::modules::SIMPLE);
    EXPECT_EQ(daily::DailyRewardBuild().build_type(), game_logic::builds::btHeadquarters);
}

TEST(DailyRewardItems, AKindOutsideItsSetIsKeptAndLeavesTheItemIncomplete)
{
    using M = daily::DailyRewardModule;
    using U = daily::DailyRewardUnits;
    using B = daily::DailyRewardBuild;
    // The trailing numbers are the field number, the lowest and highest accepted value, and the
    // value read when the field is unset. This form suits only sets without gaps, which is why the
    // resource type is checked separately below.
    const qor_test::EnumFieldCase cases[] = {
        {"DailyRewardModule.tier_type", makeMessage<M>(), hasOf(&M::has_tier_type), getOf(&M::tier_type), 1, 1, 3, 1},
        {"DailyRewardUnits.units_type", makeMessage<U>(), hasOf(&U::has_units_type), getOf(&U::units_type), 1, 1, 10,
         1},
        {"DailyRewardBuild.build_type", makeMessage<B>(), hasOf(&B::has_build_type), getOf(&B::build_type), 1, 1, 56,
         1},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // The stored resources are 1, 2 and 4; 3 is not one of them.
    for (uint64_t type = 0; type <= 5; ++type)
    {
        const bool valid = type == 1 || type == 2 || type == 4;
        const std::string input = WireWriter().varint(1, type).varint(2, 30).str();
        daily::DailyRewardResources item;
        // Parsing succeeds even for a bad type, because proto2 moves an unrecognised enum value to
        // the unknown fields instead of failing.
        ASSERT_TRUE(item.ParsePartialFromString(input)) << type;
        EXPECT_EQ(item.has_resources_type(), valid) << type;
        EXPECT_EQ(item.IsInitialized(), valid) << type;
        EXPECT_EQ(item.percent(), 30u) << type;
        // Unknown fields are written after the known ones, so a bad type changes place. Type 3
        // arrives as 08 03 10 1e and leaves as 10 1e 08 03, while type 4 keeps its order.
        const std::string expected = valid ? input : WireWriter().varint(2, 30).varint(1, type).str();
        EXPECT_EQ(hex(item.SerializePartialAsString()), hex(expected)) << type;
        // Created before the full parse, so that it collects the error protobuf logs when a
        // required field is missing.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(daily::DailyRewardResources().ParseFromString(input), valid) << type;
    }
}

TEST(DailyRewards, ADayIsInitialisedWhenEveryItemIs)
{
    struct Case
    {
        const char* label;
        WireWriter day;
        bool initialised;
    };
    // One bad element is enough to make the day incomplete, even next to a good one of the same
    // kind, as with the resource and building cases. In "module without tier" the nested module is
    // present, but it does not stand in for the item's own field 1.
    const Case cases[] = {
        {"every kind of item",
         WireWriter().message(3, kResource).message(4, kModule).message(5, kUnits).message(6, kBuild), true},
        {"resource of type 3", WireWriter().message(3, kResource).message(3, WireWriter().varint(1, 3)), false},
        {"module of tier 4", WireWriter().message(4, WireWriter().varint(1, 4)), false},
        {"module without tier", WireWriter().message(4, WireWriter().message(2, WireWriter().varint(5, 3))), false},
        {"units of type 11", WireWriter().message(5, WireWriter().varint(1, 11).varint(2, 1)), false},
        {"building of type 57", WireWriter().message(6, kBuild).message(6, WireWriter().varint(1, 57)), false},
        // Neither the given module nor the adviser's share is asked.
        {"module given with a type outside its set",
         WireWriter().message(4, WireWriter(kModule).message(2, WireWriter().varint(3, 99))), true},
        {"adviser share with a resource outside its set",
         WireWriter().message(11, WireWriter().message(3, WireWriter().varint(1, 999))), true},
    };
    for (const Case& c : cases)
    {
        daily::DailyReward day;
        ASSERT_TRUE(day.ParsePartialFromString(c.day.str())) << c.label;
        EXPECT_EQ(day.IsInitialized(), c.initialised) << c.label;

        // The table needs its reset time and every day.
        qor_test::ProtobufLogCapture log;
        daily::DailyRewards table;
        // The empty day ahead of the tested one is complete by itself, and the reset time is
        // given, so the outcome rests on c.day alone.
        EXPECT_EQ(
            table.ParseFromString(WireWriter().varint(1, 1700000000).message(3, WireWriter()).message(3, c.day).str()),
            c.initialised)
            << c.label;
    }

    qor_test::ProtobufLogCapture log;
    daily::DailyRewards table;
    // Field 2 and a day are present but field 1, the reset time, is not, and that alone makes the
    // parse fail.
    EXPECT_FALSE(table.ParseFromString(WireWriter().varint(2, 0).message(3, WireWriter()).str()));
    // Must stop the test on a mismatch, since the next check indexes the first line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find("\"game_logic.daily_rewards.DailyRewards\""), std::string::npos)
        << log.lines()[0].message;

    // The message holds any number of days; a limit is the table's business.
    WireWriter many = WireWriter().varint(1, 1).varint(2, 30);
    for (int i = 0; i < 31; ++i)
        many.message(3, WireWriter().varint(1, 1).varint(7, i));
    // ParseFromString clears the message first, so the day left by the failed parse above is not
    // counted and the size is 31, not 32.
    ASSERT_TRUE(table.ParseFromString(many.str()));
    EXPECT_EQ(table.rewards_size(), 31);
    // Day i carries i in field 7, so the last index, 30, shows that the order of days is kept. Day
    // 0 has an explicit zero there, which must also survive the byte comparison.
    EXPECT_EQ(table.rewards(30).crystals(), 30u);
    EXPECT_EQ(hex(table.SerializeAsString()), hex(many.str()));
}

// A whole day written by hand: every field, several items of each kind.
TEST(DailyRewards, AWholeDayParsesAndWritesBackByteForByte)
{
    const WireWriter module =
        WireWriter().varint(1, 3).message(2, WireWriter().varint(3, 12).varint(4, 3).varint(5, 1).varint(13, 0));
    const WireWriter adviser =
        WireWriter().varint(1, 20).varint(2, 1).message(3, WireWriter().varint(1, 40).varint(2, 500));
    // Fields are added in ascending number, the order the serialiser uses, so the output can be
    // compared with the input directly. Items of one kind keep the order in which they were added.
    const WireWriter day = WireWriter()
                               .varint(1, 1)
                               .varint(2, 0)
                               .message(3, kResource)
                               .message(3, WireWriter().varint(1, 4).varint(2, 5))
                               .message(4, module)
                               .message(5, kUnits)
                               .message(6, kBuild)
                               .varint(7, 100)
                               .varint(8, 2000)
                               .varint(9, 3)
                               .varint(10, 23)
                               .message(11, adviser);
    // An empty day comes first, which puts the full one at index 1 and leaves index 0 to show that
    // an absent adviser share stays absent.
    const WireWriter table = WireWriter().varint(1, 1700086400).varint(2, 1).message(3, WireWriter()).message(3, day);

    daily::DailyRewards rewards;
    ASSERT_TRUE(rewards.ParseFromString(table.str()));
    EXPECT_EQ(rewards.reset_rewards_time(), 1700086400u);
    EXPECT_EQ(rewards.current_day(), 1u);
    ASSERT_EQ(rewards.rewards_size(), 2);
    const daily::DailyReward& d = rewards.rewards(1);
    EXPECT_TRUE(d.is_available());
    // The claimed flag was sent as an explicit 0, so it is present and false; were presence lost,
    // its two bytes would be missing from the output.
    EXPECT_TRUE(d.has_is_claimed());
    EXPECT_FALSE(d.is_claimed());
    ASSERT_EQ(d.resources_rewards_size(), 2);
    EXPECT_EQ(d.resources_rewards(0).resources_type(), game_logic::resources::TITAN);
    EXPECT_EQ(d.resources_rewards(0).percent(), 50u);
    EXPECT_EQ(d.resources_rewards(1).resources_type(), game_logic::resources::ANTIMATTER);
    ASSERT_EQ(d.module_rewards_size(), 1);
    EXPECT_EQ(d.module_rewards(0).tier_type(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(d.module_rewards(0).applyed_module().module_type(), 12);
    EXPECT_EQ(d.module_rewards(0).applyed_module().tier_type(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(d.units_rewards(0).units_type(), 10);
    EXPECT_EQ(d.units_rewards(0).count(), 25u);
    EXPECT_EQ(d.build_rewards(0).build_type(), 56);
    EXPECT_EQ(d.crystals(), 100u);
    EXPECT_EQ(d.antimatter(), 2000u);
    EXPECT_EQ(d.force_units(), 3u);
    EXPECT_EQ(d.mini_boost_type(), 23u);
    EXPECT_EQ(d.adviser_rewards().crystals(), 20u);
    EXPECT_EQ(d.adviser_rewards().resources(0).count(), 500u);
    EXPECT_FALSE(rewards.rewards(0).has_adviser_rewards());
    EXPECT_EQ(hex(rewards.SerializeAsString()), hex(table.str()));
}

using DailyRewardsDeathTest = ::testing::Test;

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites; the
// alias to the plain fixture class exists to give TEST_F that name.
TEST_F(DailyRewardsDeathTest, TheKindSettersAssertTheirSets)
{
    // Each value is one that a parse would keep as unknown. The patterns match the text of a
    // failed assert, setter name first and condition after it, with the parentheses escaped as
    // regex characters. They can match only in a build that has assertions enabled.
    const struct
    {
        const char* label;
        std::function<void()> set;
        const char* assertion;
    } cases[] = {
        {"resource 3",
         [] { daily::DailyRewardResources().set_resources_type(static_cast<game_logic::resources::ResourcesType>(3)); },
         "set_resources_type.*::game_logic::resources::ResourcesType_IsValid\\(value\\)"},
        {"tier 4", [] { daily::DailyRewardModule().set_tier_type(static_cast<game_logic::modules::TierType>(4)); },
         "set_tier_type.*::game_logic::modules::TierType_IsValid\\(value\\)"},
        {"unit 11", [] { daily::DailyRewardUnits().set_units_type(static_cast<game_logic::units::UnitType>(11)); },
         "set_units_type.*::game_logic::units::UnitType_IsValid\\(value\\)"},
        {"building 57",
         [] { daily::DailyRewardBuild().set_build_type(static_cast<game_logic::builds::BuildType>(57)); },
         "set_build_type.*::game_logic::builds::BuildType_IsValid\\(value\\)"},
    };
    // The setter is wrapped in a function and called inside EXPECT_DEATH, so the abort happens in
    // a child process and the loop goes on to the next case.
    for (const auto& c : cases)
        EXPECT_DEATH(c.set(), c.assertion) << c.label;
}
}  // namespace
