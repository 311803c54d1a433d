// One battle's record as the server reports it: the load's order and
// refusals, its caps and sums, and the getters' answers out of range.
#include "gameAPI/logic/MatchLogs/MatchLog.h"

#include "gameAPI/profile/GameAPITestFixture.h"
#include "testing/LogCapture.h"

#include "pvp_match.pb.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using game_logic::pvp_match::PVPMatch;
using gameAPI::MatchLog;

// Fills one side of the battle. The experience and the tutorial flag are the same for both sides;
// name, rank and trophies come from the caller, so a load that mixed up attacker and defender
// would show.
void side(game_logic::player_info::PlayerInfo* info, const char* name, uint32_t rank, uint32_t trophies)
{
    info->set_name(name);
    info->set_exp(0);
    info->set_rank(rank);
    info->set_trophies(trophies);
    info->set_is_tutorial(false);
}

// Serves the spawned units, the saved units and the technologies: their messages differ in type
// but share the fields type, count and level. A level or count of 0 is passed on as it is, which
// the tests of bad entries use.
template <class Repeated>
void addGroup(Repeated* list, int32_t protoType, uint32_t count, uint32_t level)
{
    auto* entry = list->Add();
    // The number is cast to whichever enum the entry's own type field has. It is the protocol's
    // number, not the game's: 3 in the spawned units reads back as utRider.
    entry->set_type(decltype(entry->type())(protoType));
    entry->set_count(count);
    entry->set_level(level);
}

// Modules are appended, so the order of the calls is the order in the message, which the log has
// to keep.
void addRewardModule(PVPMatch& m, game_logic::modules::ModuleType type, game_logic::modules::TierType tier,
                     uint32_t level)
{
    auto* module = m.mutable_rewards_modules()->add_modules();
    module->set_module_type(type);
    module->set_tier_type(tier);
    module->set_level(level);
}

// A match with every field the log reads.
PVPMatch fullMatch()
{
    PVPMatch m;
    m.set_match_id("m-77");
    m.set_time(5000);
    m.set_start_time(4800);
    m.set_can_recreate_units(false);
    side(m.mutable_attacker_player_info(), "Nova", 4, 1500);
    side(m.mutable_defenser_player_info(), "Orion", 6, 2100);
    m.set_num_stars(2);
    // A lost battle's trophies can be below 0, so this amount has to pass through the load as a
    // signed number.
    m.set_num_trophies(-12);
    m.set_destroyed_percent(64);
    m.set_is_attacker_win(true);
    m.set_is_new(true);
    addGroup(m.mutable_spawned_units(), 3, 10, 2);  // raiders
    addGroup(m.mutable_saved_units(), 1, 4, 2);
    addGroup(m.mutable_used_techs(), 2, 1, 5);
    auto* hero = m.add_used_heroes();
    hero->set_hero_type(game_logic::heroes::HEALER);
    hero->set_level(7);
    hero->set_timestamp(4900);
    // Titan comes twice with antimatter between: the log must add 100 and 50 to 150, where keeping
    // the last entry would give 50.
    for (auto [type, count] : {std::pair{game_logic::resources::TITAN, 100u},
                               {game_logic::resources::ANTIMATTER, 7u},
                               {game_logic::resources::TITAN, 50u}})
    {
        auto* grab = m.add_grab_resources();
        grab->set_type(type);
        grab->set_count(count);
    }
    m.set_attacker_player_id("P9");
    m.set_defenser_player_id("P1");
    m.set_is_revenge(true);
    m.set_attacker_corp_id("c1");
    m.set_attacker_corp_name("Wolves");
    m.set_attacker_corp_crystals(300);
    m.set_defenser_corp_id("c2");
    m.set_defenser_corp_name("Hawks");
    m.set_is_deleted(true);
    m.set_sharing_countdown(60);
    m.mutable_units_recreation_resource()->set_type(game_logic::resources::ENERGY);
    m.mutable_units_recreation_resource()->set_count(900);
    m.set_units_recreation_cost_crystals(25);
    m.set_units_recreation_cost_crystals_without_discount(40);
    m.set_units_recreation_time(120);
    auto* cost = m.add_techs_recreation_cost();
    cost->set_type(game_logic::resources::ANTIMATTER);
    cost->set_count(33);
    m.set_need_show_ads(true);
    // The message holds a number here, while the log answers with a bool: 2 has to read as true.
    m.set_is_buyer(2);
    m.set_is_space_base_detected(true);
    m.set_is_space_attack(true);
    // Above the 32-bit range, so a load that narrowed the power would lose it entirely.
    m.set_star_base_power(1ull << 40);
    addRewardModule(m, game_logic::modules::TOWER_PLASMA, game_logic::modules::LEGENDARY, 3);
    addRewardModule(m, game_logic::modules::UNIT_MARINE, game_logic::modules::SIMPLE, 1);
    m.mutable_corp_massacre_data()->set_credits(11);
    m.mutable_massacre_data()->set_credits(12);
    // The forced video comes second, so taking the first entry whatever its kind would give "v-1"
    // instead of "v-2".
    for (auto type : {game_logic::video::MULTIPLICATION_OF_RESOURCES, game_logic::video::FORCED_VIDEO_AFTER_BATTLE})
    {
        auto* video = m.mutable_player_video()->add_videos();
        video->set_video_type(type);
        video->mutable_forced_ads_video()->set_video_id(type == game_logic::video::FORCED_VIDEO_AFTER_BATTLE ? "v-2"
                                                                                                             : "v-1");
        // Each video carries two reward items, 5 and 8, so the crystals of the forced one add up
        // to 13. The other video has the same items, and counting both would give 26.
        for (uint32_t count : {5u, 8u})
        {
            auto* item = video->mutable_forced_ads_video()->mutable_reward()->add_items();
            item->set_item_type(game_logic::reward_item_types::RewardItemType(1));
            item->set_count(count);
        }
    }
    return m;
}

class MatchLogTest : public qor_test::GameAPITest
{
};

// Amounts are unsigned on the wire: one past the signed range, or a sum
// that passes it, is held at the largest amount with one warning; sums that
// fit stay exact.
TEST_F(MatchLogTest, GrabbedAmountsPastTheLargestAreHeldThere)
{
    // One answer's titan amounts in order, the sum expected from them and the number of warnings,
    // one for each amount that did not fit.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> amounts;
        int32_t titan;
        int warnings;
    };
    // 2147483000 + 647 is exactly 2147483647 and passes without a warning; 1507 + 2147483460 is
    // 1320 above it and is held. In the last case 1000 passes the limit, the sum stays there, and
    // the 5 that follows no longer fits either: two warnings. The single 4000000000 would be
    // negative if it were just cast to a signed number.
    const Case cases[] = {
        {"the largest amount alone", {2147483647u}, 2147483647, 0},
        {"one amount past it", {4000000000u}, 2147483647, 1},
        {"a sum that reaches it", {2147483000u, 647u}, 2147483647, 0},
        {"a sum past it", {1507u, 2147483460u}, 2147483647, 1},
        {"a sum past it, then more", {2147483000u, 1000u, 5u}, 2147483647, 2},
    };
    for (const Case& c : cases)
    {
        PVPMatch match = fullMatch();
        // The full match brings 150 titan and 7 antimatter of its own, which would spoil the sums
        // and the check that antimatter stays 0.
        match.clear_grab_resources();
        for (uint32_t amount : c.amounts)
        {
            auto* grab = match.add_grab_resources();
            grab->set_type(game_logic::resources::TITAN);
            grab->set_count(amount);
        }
        MatchLog log;
        // A new capture for each case, opened before the load, so the count covers the warnings of
        // this load alone.
        zyr_test::LogCapture lines;
        ASSERT_TRUE(log.load(match)) << c.what;
        EXPECT_EQ(log.getGrabResources(resources::titan), c.titan) << c.what;
        EXPECT_EQ(log.getGrabResources(resources::antimatter), 0) << c.what;
        EXPECT_EQ(lines.count("grabbed resources of type 1 add up past"), c.warnings) << c.what;
    }
}

TEST_F(MatchLogTest, AFullMatchLoadsEveryFieldWithTheGrabbedAmountsSummedByType)
{
    MatchLog log;
    ASSERT_TRUE(log.load(fullMatch()));
    EXPECT_TRUE(log.isValid());
    EXPECT_STREQ(log.getMatchId(), "m-77");
    EXPECT_EQ(log.getTime(), 5000u);
    EXPECT_EQ(log.getStartTime(), 4800u);
    EXPECT_FALSE(log.isCanRecreateUnits());
    EXPECT_STREQ(log.getAttackerPlayerName(), "Nova");
    EXPECT_STREQ(log.getDefenserPlayerName(), "Orion");
    EXPECT_EQ(log.getAttackerPlayerRank(), 4);
    EXPECT_EQ(log.getDefenserPlayerTrophies(), 2100);
    EXPECT_EQ(log.getNumStars(), 2);
    EXPECT_EQ(log.getNumTrophies(), -12);
    EXPECT_EQ(log.getDestroyedPersent(), 64);
    EXPECT_TRUE(log.isAttackerWin());
    EXPECT_TRUE(log.isNew());
    // Asserted rather than expected, as the reads at index 0 below have no meaning without a
    // group.
    ASSERT_EQ(log.getNumSpawnedUnitGroups(), 1);
    EXPECT_EQ(log.getSpawnedUnitType(0), gameAPI::units::utRider);
    EXPECT_EQ(log.getSpawnedUnitCount(0), 10);
    EXPECT_EQ(log.getSavedUnitType(0), gameAPI::units::utMarine);
    EXPECT_EQ(log.getUsedTechType(0), gameAPI::techs::ttKineticArmor);
    EXPECT_EQ(log.getUsedTechLevel(0), 5);
    EXPECT_EQ(log.getUsedHeroType(0), 2);
    EXPECT_EQ(log.getUsedHeroTimestamp(0), 4900u);
    EXPECT_EQ(log.getGrabResources(resources::titan), 150);
    // A resource the match does not list reads as 0, not as an error.
    EXPECT_EQ(log.getGrabResources(resources::energy), 0);
    EXPECT_EQ(log.getGrabResources(resources::antimatter), 7);
    EXPECT_STREQ(log.getAttackerPlayerID(), "P9");
    EXPECT_STREQ(log.getDefenserPlayerID(), "P1");
    EXPECT_TRUE(log.isRevenge());
    EXPECT_STREQ(log.getAttackerCorpName(), "Wolves");
    EXPECT_EQ(log.getAttackerCorpCrystals(), 300);
    EXPECT_STREQ(log.getDefenserCorpID(), "c2");
    // The checks below dereference the modules, and getRewardModule() answers null past the end,
    // so a wrong number must stop the test here.
    ASSERT_EQ(log.getNumRewardModules(), 2);
    EXPECT_EQ(log.getRewardModule(0)->getType(), gameAPI::Module::tTowerPlasma);
    EXPECT_EQ(log.getRewardModule(0)->getTier(), gameAPI::Module::tLegendary);
    EXPECT_EQ(log.getRewardModule(0)->getLevel(), 3);
    EXPECT_EQ(log.getRewardModule(1)->getType(), gameAPI::Module::tUnitMarine);
    EXPECT_EQ(log.getRewardModule(1)->getTier(), gameAPI::Module::tSimple);
    EXPECT_TRUE(log.isDeleted());
    EXPECT_EQ(log.sharingCountdown(), 60u);
    EXPECT_EQ(log.getUnitsRecreationCostResourceType(), resources::energy);
    EXPECT_EQ(log.getUnitsRecreationCostResourceCount(), 900);
    EXPECT_EQ(log.getUnitsRecreationCostCrystals(), 25);
    EXPECT_EQ(log.getUnitsRecreationCostCrystalsWithoutDiscount(), 40);
    EXPECT_EQ(log.getUnitsRecreationTime(), 120);
    EXPECT_EQ(log.getTechsRecreationCostByResource(resources::antimatter), 33);
    EXPECT_TRUE(log.getNeedShowAds());
    EXPECT_TRUE(log.isBuyer());
    EXPECT_TRUE(log.isSpaceBaseDetected());
    EXPECT_TRUE(log.isSpaceAttack());
    // Compared as a 64-bit value; the power lies beyond what 32 bits hold.
    EXPECT_EQ(log.getStarBasePower(), 1ull << 40);
    EXPECT_EQ(log.getCorpMassacreCredits(), 11u);
    EXPECT_EQ(log.getPlayerMassacreCredits(), 12u);
    // The first video of the forced kind, its crystals added up.
    EXPECT_STREQ(log.getForceVideoId(), "v-2");
    EXPECT_EQ(log.getForceVideoCrystals(), 13u);
    log.resetIsNew();
    EXPECT_FALSE(log.isNew());
    // The countdown can be changed after the load: the call returns 0 and 9 takes the place of the
    // 60 that was loaded.
    EXPECT_EQ(log.setSharingCountdown(9), 0);
    EXPECT_EQ(log.sharingCountdown(), 9u);
}

TEST_F(MatchLogTest, ABadEntryEndsTheLoadKeepingWhatCameBeforeAndLeavesTheLogInvalid)
{
    // Each case spoils one entry of a different list, so the load is stopped at the spawned units,
    // the saved units, the technologies and the heroes in turn.
    struct Case
    {
        const char* what;
        std::function<void(PVPMatch&)> spoil;
        int32_t spawnedKept;
    };
    // The first three cases append a bad entry behind the good one of the full match; the last one
    // changes the only hero. One spawned group is kept in each: in the first case the bad second
    // group is dropped, in the others the spawned units were already read.
    const Case cases[] = {
        {"spawned level 0", [](PVPMatch& m) { addGroup(m.mutable_spawned_units(), 2, 3, 0); }, 1},
        {"saved count 0", [](PVPMatch& m) { addGroup(m.mutable_saved_units(), 2, 0, 1); }, 1},
        {"technology level 0", [](PVPMatch& m) { addGroup(m.mutable_used_techs(), 2, 1, 0); }, 1},
        {"hero level 0", [](PVPMatch& m) { m.mutable_used_heroes(0)->set_level(0); }, 1},
    };
    for (const Case& c : cases)
    {
        PVPMatch match = fullMatch();
        c.spoil(match);
        MatchLog log;
        zyr_test::LogCapture lines;
        EXPECT_FALSE(log.load(match)) << c.what;
        EXPECT_FALSE(log.isValid()) << c.what;
        // A refused match is reported once, with its id, which is read before the lists and so is
        // known by then.
        EXPECT_EQ(lines.count("MatchLog: match 'm-77'"), 1) << c.what;
        // Read before the entries: kept; read after them: not yet.
        EXPECT_EQ(log.getNumStars(), 2) << c.what;
        EXPECT_EQ(log.getNumSpawnedUnitGroups(), c.spawnedKept) << c.what;
        // The message holds "P9", 300 crystals and two modules, but these are read after the
        // lists. The log therefore still shows its defaults: an empty id, -1 and no modules.
        EXPECT_STREQ(log.getAttackerPlayerID(), "") << c.what;
        EXPECT_EQ(log.getAttackerCorpCrystals(), -1) << c.what;
        EXPECT_EQ(log.getNumRewardModules(), 0) << c.what;
    }
}

TEST_F(MatchLogTest, ListsHoldThirtyTwoGroupsAndCorporationCrystalsAreMinusOneWithoutTheirField)
{
    PVPMatch match = fullMatch();
    match.clear_spawned_units();
    // Forty groups with counts from 1 to 40. The types run from 1 to 10 and start over, so each
    // entry is a good one and only the cap is tested.
    for (int32_t i = 0; i < 40; ++i)
        addGroup(match.mutable_spawned_units(), 1 + i % 10, uint32_t(i + 1), 1);
    match.clear_attacker_corp_crystals();
    MatchLog log;
    ASSERT_TRUE(log.load(match));
    EXPECT_EQ(log.getNumSpawnedUnitGroups(), 32);
    // Index 31 has count 32, so the first 32 groups were kept in order. The eight beyond the cap
    // are dropped without failing the load.
    EXPECT_EQ(log.getSpawnedUnitCount(31), 32);
    EXPECT_EQ(log.getAttackerCorpCrystals(), -1);
    // A log that was never loaded answers -1 for the crystals as well, and numResourceTypes as the
    // resource type while no recreation cost is known.
    MatchLog fresh;
    EXPECT_FALSE(fresh.isValid());
    EXPECT_EQ(fresh.getAttackerCorpCrystals(), -1);
    EXPECT_EQ(fresh.getUnitsRecreationCostResourceType(), resources::numResourceTypes);
}

TEST_F(MatchLogTest, RewardModulesKeepTheAnswersOrderUpToSixteen)
{
    PVPMatch match = fullMatch();
    match.clear_rewards_modules();
    // Eighteen modules with protocol types 1 to 18 and levels that match, two more than the log
    // holds.
    for (uint32_t i = 0; i < 18; ++i)
        addRewardModule(match, game_logic::modules::ModuleType(1 + i), game_logic::modules::RARE, i + 1);
    MatchLog log;
    ASSERT_TRUE(log.load(match));
    ASSERT_EQ(log.getNumRewardModules(), 16);
    for (int32_t i = 0; i < 16; ++i)
    {
        // The game's type is the protocol's number less one, so the module at index i, sent as 1 +
        // i, reads back as i. Its level stays i + 1; the pair shows both the order and the
        // conversion.
        EXPECT_EQ(log.getRewardModule(i)->getType(), i) << i;
        EXPECT_EQ(log.getRewardModule(i)->getLevel(), i + 1) << i;
    }
    zyr_test::AssertCapture asserts;
    // Index 16 was in the answer but not kept, so it is out of range just like -1: each gives null
    // and one report.
    EXPECT_EQ(log.getRewardModule(16), nullptr);
    EXPECT_EQ(log.getRewardModule(-1), nullptr);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < mRewardModules.size()"), 2);
}

TEST_F(MatchLogTest, LongTextsAreCutToSixtyThreeCharactersWithTheStringsReport)
{
    PVPMatch match = fullMatch();
    // One text well past the limit and, below, one of 64 characters, the shortest that has to be
    // cut.
    match.set_match_id(std::string(70, 'x'));
    match.set_attacker_corp_name(std::string(64, 'y'));
    // Opened before the load, because the texts are cut and reported while the match is read. The
    // load still succeeds.
    zyr_test::AssertCapture asserts;
    MatchLog log;
    ASSERT_TRUE(log.load(match));
    EXPECT_EQ(std::string(log.getMatchId()), std::string(63, 'x'));
    EXPECT_EQ(std::string(log.getAttackerCorpName()), std::string(63, 'y'));
    // One report for each cut text, so the other texts of the match went in whole.
    EXPECT_EQ(asserts.countExpression("!*p"), 2);
}

TEST_F(MatchLogTest, GettersOutOfRangeReportAndAnswerTheirDefaults)
{
    MatchLog log;
    ASSERT_TRUE(log.load(fullMatch()));
    struct Case
    {
        // The getters return enums, signed and unsigned numbers; widening them all to 64 bits lets
        // one table hold them.
        std::function<int64_t()> get;
        int64_t expected;
        const char* report;
    };
    // The full match has one entry in each of these lists, so index 1 is already the first past
    // the end. Type getters answer 10 or 3 there, not 0, which keeps a wrong index apart from a
    // first type; counts, times and amounts answer 0.
    const Case cases[] = {
        {[&] { return log.getSpawnedUnitType(1); }, 10, "group >= 0 && group < mSpawnedUnits.size()"},
        {[&] { return log.getSpawnedUnitCount(-1); }, 0, "group >= 0 && group < mSpawnedUnits.size()"},
        {[&] { return log.getSavedUnitType(5); }, 10, "group >= 0 && group < mSavedUnits.size()"},
        {[&] { return log.getUsedTechType(1); }, 10, "group >= 0 && group < mUsedTechs.size()"},
        {[&] { return log.getUsedTechCount(1); }, 0, "group >= 0 && group < mUsedTechs.size()"},
        {[&] { return log.getUsedHeroType(1); }, 3, "index >= 0 && index < mUsedHeroes.size()"},
        {[&] { return log.getUsedHeroTimestamp(-1); }, 0, "index >= 0 && index < mUsedHeroes.size()"},
        {[&] { return log.getGrabResources(3); }, 0, "resourceType < resources::numResourceTypes"},
        {[&] { return log.getTechsRecreationCostByResource(-1); }, 0,
         "resourcesType >= 0 && resourcesType < resources::numResourceTypes"},
    };
    for (const Case& c : cases)
    {
        // Opened anew for each getter, so the single report expected below is its own.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(c.get(), c.expected) << c.report;
        EXPECT_EQ(asserts.countExpression(c.report), 1) << c.report;
    }
}
}  // namespace
