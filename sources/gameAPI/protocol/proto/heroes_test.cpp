/*
 * Pins down how the hero messages are encoded and what they read when fields are absent, out of
 * range or oversized. Messages are filled either through setters or from hand-built bytes, then
 * compared as hex with the expected output. Known fields come out in field-number order whatever
 * order they were set in, and unrecognised enum values follow them. Apart from the debug attack
 * group, the messages checked here are complete even when empty.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "heroes.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace heroes = game_logic::heroes;

namespace
{
TEST(HeroMessages, CloneRecordsAreWrittenBetweenFieldsTenAndTwelve)
{
    heroes::Hero hero;
    hero.set_space_attack_slot_number(2);
    hero.set_is_tutorial(true);
    hero.set_attack_slot_number(1);
    heroes::HeroClones* clone = hero.add_clones();
    clone->set_clone_uid(3);
    clone->set_finish_repair_timestamp(1000);
    hero.set_hero_type(heroes::KILLER);
    hero.set_level(4);
    const std::string out = hero.SerializeAsString();
    // The setters above run out of order on purpose. Field 11, the repeated clone record, must
    // still land between attack_slot_number (10) and is_tutorial (12), and KILLER is written as 2
    // in field 1.
    EXPECT_EQ(hex(out), hex(WireWriter()
                                .varint(1, 2)
                                .varint(2, 4)
                                .varint(10, 1)
                                .message(11, WireWriter().varint(1, 3).varint(4, 1000))
                                .varint(12, 1)
                                .varint(14, 2)
                                .str()));
}

TEST(HeroMessages, EveryFieldRoundTrips)
{
    // Inside a clone the hero type is field 2 and the repair start is field 5, whereas the hero
    // itself keeps them in fields 1 and 8.
    const WireWriter clone = WireWriter().varint(1, 2).varint(2, 3).varint(3, 40).varint(4, 1000).varint(5, 400);
    const WireWriter input = WireWriter()
                                 .varint(1, 3)
                                 .varint(2, 7)
                                 .varint(3, 1000)
                                 .varint(5, 55)
                                 .varint(6, 1)
                                 .varint(7, 2)
                                 .varint(8, 400)
                                 .varint(9, 1)
                                 .varint(10, 0)
                                 .message(11, clone)
                                 .varint(12, 1)
                                 .varint(13, 1)
                                 .varint(14, 6);
    heroes::Hero hero;
    ASSERT_TRUE(hero.ParseFromString(input.str()));
    EXPECT_EQ(hero.hero_type(), heroes::HEALER);
    EXPECT_EQ(hero.level(), 7u);
    // Finish is field 3 (1000) and start is field 8 (400), so swapping the two would not give 600.
    EXPECT_EQ(hero.finish_repair_timestamp() - hero.start_repair_timestamp(), 600u);
    EXPECT_EQ(hero.receive_damage(), 55u);
    EXPECT_TRUE(hero.enabled_for_attack());
    EXPECT_EQ(hero.grade(), 2u);
    EXPECT_TRUE(hero.need_show_new_level());
    // The slot was sent as 0, which is also what an unset slot reads, so only the presence check
    // tells them apart.
    EXPECT_TRUE(hero.has_attack_slot_number());
    ASSERT_EQ(hero.clones_size(), 1);
    EXPECT_EQ(hero.clones(0).hero_type(), heroes::HEALER);
    EXPECT_EQ(hero.clones(0).start_repair_timestamp(), 400u);
    EXPECT_TRUE(hero.is_tutorial());
    EXPECT_TRUE(hero.enabled_for_space_attack());
    EXPECT_EQ(hero.space_attack_slot_number(), 6u);
    EXPECT_EQ(hex(hero.SerializeAsString()), hex(input.str()));
}

TEST(HeroMessages, AnyNonZeroVarintIsTrue)
{
    heroes::Hero hero;
    // The value 0x100000000 has its low 32 bits all zero, so a parser that truncated before
    // testing for non-zero would read false. The bool is written back normalised as 1, and the
    // explicit false of field 13 is kept as 68 00.
    ASSERT_TRUE(hero.ParseFromString(WireWriter().varint(6, 0x100000000ull).varint(13, 0).str()));
    EXPECT_TRUE(hero.enabled_for_attack());
    EXPECT_TRUE(hero.has_enabled_for_space_attack());
    EXPECT_FALSE(hero.enabled_for_space_attack());
    EXPECT_EQ(hex(hero.SerializeAsString()), "30 01 68 00");
}

TEST(HeroMessages, UnknownHeroTypeReadsAsTank)
{
    heroes::Hero hero;
    ASSERT_TRUE(hero.ParseFromString(WireWriter().varint(1, 4).varint(2, 0).str()));
    EXPECT_FALSE(hero.has_hero_type());
    EXPECT_EQ(hero.hero_type(), heroes::TANK);
    EXPECT_TRUE(hero.IsInitialized());
    // Type 4 is not in the enum, so it is held as an unknown field and written after the level: 10
    // 00 comes first, then the original 08 04.
    EXPECT_EQ(hex(hero.SerializeAsString()), "10 00 08 04");
}

TEST(HeroMessages, OnlyTheGroupHasARequiredField)
{
    EXPECT_TRUE(heroes::Hero().IsInitialized());
    EXPECT_TRUE(heroes::HeroClones().IsInitialized());
    EXPECT_TRUE(heroes::HeroAttack().IsInitialized());
    EXPECT_TRUE(heroes::HeroDefender().IsInitialized());

    heroes::HeroCard card;
    EXPECT_TRUE(card.IsInitialized());
    EXPECT_EQ(card.SerializeAsString(), "");
    EXPECT_EQ(card.hero_type(), heroes::TANK);
    EXPECT_EQ(card.count(), 0u);

    heroes::DebugHeroesAttackGroup group;
    // An added hero with nothing set is still an element. It is written as 12 00, a field 2 of
    // length zero, after group id 12 (08 0c).
    group.add_heroes();
    EXPECT_FALSE(group.IsInitialized());
    group.set_group_id(12);
    EXPECT_TRUE(group.IsInitialized());
    EXPECT_EQ(hex(group.SerializeAsString()), "08 0c 12 00");
}

TEST(HeroMessages, ClearResetsEveryFieldAndCopiesAreIndependent)
{
    heroes::HeroAttack attack;
    attack.set_hero_type(heroes::HEALER);
    attack.set_level(2);
    attack.set_timestamp(99);
    attack.Clear();
    EXPECT_EQ(attack.hero_type(), heroes::TANK);
    EXPECT_EQ(attack.SerializeAsString(), "");

    heroes::HeroCard card;
    card.set_hero_type(heroes::KILLER);
    card.set_count(3);
    heroes::HeroCard copy(card);
    // Changing the source after the copy shows that the copy holds its own count of 3.
    card.set_count(1);
    EXPECT_EQ(copy.hero_type(), heroes::KILLER);
    EXPECT_EQ(copy.count(), 3u);
}
}  // namespace
