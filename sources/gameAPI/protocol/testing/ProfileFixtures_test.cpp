/*
 * Checks the fixtures by sending them through protobuf: build, serialise, parse, compare the
 * fields, then serialise again and compare the bytes. One helper does the parse and the byte
 * comparison for the tests that need them and also fails on anything the protobuf runtime logs.
 * Further tests cover the reuse of memory after Clear and how close sized profiles come to their
 * target.
 */
#include "gameAPI/protocol/testing/ProfileFixtures.h"

#include <gtest/gtest.h>

#include <string>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"

namespace pd = game_logic::profile_data;

namespace
{
// Parses `bytes` as the profile handler does and checks that they come back
// unchanged.
void expectRoundTrip(pd::ProfileData& into, const std::string& bytes, const char* label)
{
    // Has to exist before the parse, or the lines logged by it would be missed.
    qor_test::ProtobufLogCapture log;
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(into.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) << label;
    EXPECT_TRUE(log.lines().empty()) << label;
    // Comparing to a bool keeps a failure short: gtest would otherwise print both byte strings in
    // full.
    EXPECT_EQ(into.SerializeAsString() == bytes, true) << label << ": " << bytes.size() << " bytes";
}

TEST(ProfileFixtures, TheOwnBaseParsesReadsBackAndWritesTheSameBytes)
{
    pd::ProfileData built;
    qor_fixture::buildOwnBaseProfile(built);
    ASSERT_TRUE(built.IsInitialized());
    const std::string bytes = qor_fixture::serialise(built);

    pd::ProfileData p;
    expectRoundTrip(p, bytes, "own base");
    EXPECT_EQ(p.mode(), pd::MODE_OWN);
    EXPECT_EQ(p.star_base().buildings_size(), 300);
    EXPECT_EQ(p.star_base().garbage_size(), 40);
    EXPECT_EQ(p.star_base().decorations_size(), 60);
    // 300 buildings, 40 pieces of garbage and 60 decorations, numbered from 1.
    EXPECT_EQ(p.star_base().last_uid(), 400u);
    const game_logic::builds::Build& port = p.star_base().buildings(2);
    EXPECT_EQ(port.type(), game_logic::builds::btStarPort);
    EXPECT_EQ(port.production_unit_tasks_size(), 3);
    EXPECT_EQ(port.heroes_size(), 1);
    // Index 0 is divisible by 3 and not a star port, so it has an upgrade.
    EXPECT_TRUE(p.star_base().buildings(0).has_upgrade_process());
    EXPECT_EQ(p.pvp_matches_size(), 10);
    EXPECT_EQ(p.pvp_matches(1).num_trophies(), -12);
    EXPECT_EQ(p.special_offers_size(), 1);
    EXPECT_EQ(p.player_rewards_size(), 3);
    EXPECT_EQ(p.missions_size(), 4);
    EXPECT_TRUE(p.revenge().has_attack_match());
    EXPECT_TRUE(p.space_star_base().is_space_base());
    EXPECT_EQ(p.space_star_base().buildings_size(), 12);
    EXPECT_EQ(p.space_star_base().space_tiles_size(), 4);

    // The same options give the same bytes.
    pd::ProfileData again;
    qor_fixture::buildOwnBaseProfile(again);
    EXPECT_TRUE(qor_fixture::serialise(again) == bytes);
}

// Protobuf's Clear keeps submessages and list elements for the next parse. The addresses are taken
// before it and compared with those after the second parse, so the test fails if the memory is
// allocated anew.
TEST(ProfileFixtures, AReparseAfterClearReusesTheAllocations)
{
    pd::ProfileData built;
    qor_fixture::buildOwnBaseProfile(built);
    const std::string bytes = qor_fixture::serialise(built);

    pd::ProfileData p;
    ASSERT_TRUE(p.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    const pd::StarBase* base = &p.star_base();
    const game_logic::builds::Build* first = &p.star_base().buildings(0);
    const game_logic::pvp_match::PVPMatch* match = &p.pvp_matches(0);
    p.Clear();
    EXPECT_FALSE(p.has_star_base());
    EXPECT_EQ(p.star_base().buildings_size(), 0);
    expectRoundTrip(p, bytes, "second parse");
    EXPECT_EQ(&p.star_base(), base);
    EXPECT_EQ(&p.star_base().buildings(0), first);
    EXPECT_EQ(&p.pvp_matches(0), match);
}

TEST(ProfileFixtures, AttackAndReplayProfilesCarryTheirModeData)
{
    pd::ProfileData built;
    qor_fixture::buildAttackProfile(built);
    pd::ProfileData p;
    expectRoundTrip(p, qor_fixture::serialise(built), "attack");
    EXPECT_EQ(p.mode(), pd::MODE_ATTACK);
    const pd::AttackModeData& a = p.attack_mode_data();
    EXPECT_EQ(a.star_ports_size(), 3);
    EXPECT_EQ(a.units(2).star_port_uid(), a.star_ports(2).star_port_uid());
    EXPECT_EQ(a.trophies_by_stars_size(), 4);
    EXPECT_EQ(a.war_star_bases_size(), 10);
    EXPECT_TRUE(a.war_star_bases(4).is_selected());
    EXPECT_EQ(a.corp_massacre_data().star_bases_size(), 10);
    EXPECT_EQ(a.massacre_data().star_bases_size(), 10);
    EXPECT_EQ(a.corporation_info().player_position(), "officer");

    // Both messages are used again: the builder clears built, and ParseFromArray clears p before
    // it reads.
    qor_fixture::buildReplayProfile(built);
    expectRoundTrip(p, qor_fixture::serialise(built), "replay");
    EXPECT_EQ(p.mode(), pd::MODE_REPLAY);
    EXPECT_TRUE(p.has_attack_mode_data());
    EXPECT_EQ(p.replay_mode_data().replay_data().size(), 2048u);
    EXPECT_EQ(p.replay_mode_data().match_type(), game_logic::pvp_match::MATCH_WAR);
}

TEST(ProfileFixtures, SizedOwnBasesComeCloseToTheirTarget)
{
    // The band is 20 percent either way: for 204800 bytes the size must lie between 163840 and
    // 245760. If the content of a building grows, the constants in ownBaseOfAbout have to follow.
    for (const size_t target : {size_t{200} * 1024, size_t{1024} * 1024})
    {
        pd::ProfileData built;
        qor_fixture::buildOwnBaseProfile(built, qor_fixture::ownBaseOfAbout(target));
        const size_t size = qor_fixture::serialise(built).size();
        EXPECT_GT(size, target * 8 / 10) << target;
        EXPECT_LT(size, target * 12 / 10) << target;
    }
}
}  // namespace
