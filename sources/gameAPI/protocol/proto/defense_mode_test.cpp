/*
 * Checks how the defense mode record and its hero states are stored: an empty record, the width of
 * the damage total, the exact bits of a health value, and a full record that must come back byte
 * for byte. Values are set or parsed from hand-built bytes, read through accessors and serialised
 * again. Float inputs go through a small helper that exposes their bit pattern, because the wire
 * writer takes fixed 32-bit integers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "defense_mode.pb.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace defense_mode = game_logic::defense_mode;

namespace
{
// Copies the bytes instead of casting the pointer, which would break the aliasing rules. For
// example, 1.0f gives 0x3f800000. Comparing these bits is stricter than comparing floats, since
// 0.0f and -0.0f are equal but differ here.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(DefenseModeData, AnEmptyRecordWritesNothingAndIsInitialised)
{
    defense_mode::DefenseModeData data;
    EXPECT_EQ(data.GetTypeName(), "game_logic.defense_mode.DefenseModeData");
    EXPECT_EQ(defense_mode::HeroState().GetTypeName(), "game_logic.defense_mode.HeroState");
    // No field is required, so an empty record counts as complete and empty input parses.
    EXPECT_TRUE(data.IsInitialized());
    EXPECT_EQ(data.SerializeAsString(), "");
    ASSERT_TRUE(data.ParseFromString(""));
    EXPECT_FALSE(data.is_finished());
    EXPECT_FALSE(data.reward_collected());
    EXPECT_EQ(data.rewards_size(), 0);
    EXPECT_EQ(data.last_results_size(), 0);
    EXPECT_EQ(data.total_damage(), 0u);
}

TEST(DefenseModeData, TheTotalDamageIsAPlainSixtyFourBitVarint)
{
    const struct
    {
        uint64_t damage;
        const char* bytes;
    } cases[] = {
        {uint64_t{1} << 32, "40 80 80 80 80 10"},
        {0xffffffffu, "40 ff ff ff ff 0f"},
        {~uint64_t{0}, "40 ff ff ff ff ff ff ff ff ff 01"},
    };
    for (const auto& c : cases)
    {
        defense_mode::DefenseModeData data;
        data.set_total_damage(c.damage);
        EXPECT_EQ(hex(data.SerializeAsString()), c.bytes);
        defense_mode::DefenseModeData back;
        ASSERT_TRUE(back.ParseFromString(data.SerializeAsString()));
        EXPECT_EQ(back.total_damage(), c.damage);
    }
}

TEST(HeroState, HealthIsAFourByteFloat)
{
    defense_mode::HeroState hero;
    hero.set_hero_type(1);
    hero.set_health(0.5f);
    // Tag 15 is field 2 with a four-byte value. The bits of 0.5f are 0x3f000000, stored lowest
    // byte first.
    EXPECT_EQ(hex(hero.SerializeAsString()), "08 01 15 00 00 00 3f");

    // The float nearest to 0.001 keeps its bits exactly.
    defense_mode::HeroState back;
    ASSERT_TRUE(back.ParseFromString(WireWriter().varint(1, 0).fixed32(2, bitsOf(0.001f)).str()));
    EXPECT_EQ(bitsOf(back.health()), bitsOf(0.001f));
    // The nearest float lies slightly above the double 0.001, so this shows that the value was not
    // held at double precision.
    EXPECT_GT(static_cast<double>(back.health()), 0.001);

    // A varint under the health's number is another field: kept as unknown.
    ASSERT_TRUE(back.ParseFromString(WireWriter().varint(2, 1).str()));
    // The parse cleared the earlier health. Tag 10 has the same field number as 15 but another
    // wire type, so the two bytes are kept without being read as a float.
    EXPECT_FALSE(back.has_health());
    EXPECT_EQ(hex(back.SerializeAsString()), "10 01");
}

// A whole defense record written by hand: every field, with elements in each
// of the three lists.
TEST(DefenseModeData, AWholeRecordParsesAndWritesBackByteForByte)
{
    const WireWriter credits = WireWriter().varint(1, 40).varint(2, 1250);
    // Fields are in ascending order so that the output can equal the input. Zeros are sent
    // explicitly in several places, and the damage exceeds 32 bits, so lost presence or a narrowed
    // total would show up.
    const WireWriter input = WireWriter()
                                 .varint(1, 1700086400)
                                 .varint(2, 1700000000)
                                 .message(3, credits)
                                 .message(4, WireWriter().message(1, credits).message(1, credits))
                                 .message(4, WireWriter())
                                 .varint(5, 0)
                                 .varint(6, 1)
                                 .varint(7, 14)
                                 .varint(8, 123456789012)
                                 .message(9, WireWriter().varint(1, 0).fixed32(2, bitsOf(1.0f)))
                                 .message(9, WireWriter().varint(1, 2).fixed32(2, 0))
                                 .varint(10, 300)
                                 .varint(11, 0xffffffffu);
    defense_mode::DefenseModeData data;
    ASSERT_TRUE(data.ParseFromString(input.str()));
    EXPECT_EQ(data.end_time(), 1700086400u);
    EXPECT_EQ(data.start_time(), 1700000000u);
    ASSERT_EQ(data.rewards_size(), 1);
    EXPECT_EQ(data.rewards(0).count(), 1250u);
    ASSERT_EQ(data.last_results_size(), 2);
    EXPECT_EQ(data.last_results(0).resources_size(), 2);
    EXPECT_EQ(data.last_results(1).resources_size(), 0);
    // Sent as 0, so the field is present although it reads the same as an unset one.
    EXPECT_TRUE(data.has_reward_collected());
    EXPECT_FALSE(data.reward_collected());
    EXPECT_TRUE(data.is_finished());
    EXPECT_EQ(data.wave_number(), 14u);
    EXPECT_EQ(data.total_damage(), 123456789012u);
    ASSERT_EQ(data.hero_states_size(), 2);
    EXPECT_EQ(data.hero_states(0).health(), 1.0f);
    // The hero type is a plain integer here, so the 0 sent for the first hero is stored like any
    // other number.
    EXPECT_EQ(data.hero_states(1).hero_type(), 2u);
    EXPECT_EQ(data.hero_states(1).health(), 0.0f);
    EXPECT_EQ(data.battle_time_left(), 300u);
    EXPECT_EQ(data.reset_progress_time(), 0xffffffffu);
    EXPECT_TRUE(data.IsInitialized());
    EXPECT_EQ(hex(data.SerializeAsString()), hex(input.str()));
}
}  // namespace
