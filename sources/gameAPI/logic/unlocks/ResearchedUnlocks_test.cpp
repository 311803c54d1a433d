/*
 * Checks the list of researched levels first on its own, then the config lookups, then a loaded
 * star base that uses both. The first two tests need no config and feed load() and setLevel()
 * directly; the others run on the army fixture, whose profile must be filled before load().
 * Expected values are plain numbers from the fixture's config, and captured logs and asserts show
 * which inputs are skipped with a warning, which are refused with a report and which are an
 * ordinary miss.
 */
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/units/ArmyConfigFixture.h"

#include "research_unlocks.pb.h"

#include <google/protobuf/repeated_ptr_field.h>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::ResearchedUnlocks;
namespace ru = gameAPI::researchedUnlocks;
namespace proto = game_logic::research_unlocks;
using namespace gameAPI::buildings;

// Builds a profile list from rows of (research type, target, level) in wire values, not in the
// game's own types. A research type outside the schema is not made this way; the test below parses
// it from bytes.
google::protobuf::RepeatedPtrField<proto::ResearchedUnlock>
entries(std::initializer_list<std::tuple<int32_t, uint32_t, uint32_t>> rows)
{
    google::protobuf::RepeatedPtrField<proto::ResearchedUnlock> out;
    for (auto [type, target, level] : rows)
    {
        proto::ResearchedUnlock* entry = out.Add();
        entry->set_research_type(proto::ResearchedUnlockType(type));
        entry->set_target_type(target);
        entry->set_level(level);
    }
    return out;
}

TEST(ResearchedUnlocksLoad, TargetsConvertByKindAndBadEntriesAreSkipped)
{
    // Units, heroes and technologies are numbered from 1 on the wire, so 1 becomes unit 0, 3 hero
    // 2 and 10 technology 9. Buildings go through a mapping of their own: 3 becomes 2, yet 40
    // stays 40.
    auto list = entries({
        {1, 3, 4},            // building 2 (titan mine), level 4
        {1, 3, 2},            // the same pair lower: the level stays 4
        {2, 1, 2},            // unit 0
        {2, 1, 5},            // the same pair higher: 5
        {3, 3, 3},            // hero 2
        {4, 10, 1},           // technology 9
        {1, 40, 7},           // BuildType 40 is building type 40
        {2, 0, 3},            // no target
        {3, 2, 4294967295u},  // a level that is no non-negative whole number
        {4, 3000000000u, 1},  // a target past the int range
    });
    // A research type this client does not know: field 1 = 7, 2 = 1, 3 = 2 on the wire.
    const std::string unknownType("\x08\x07\x10\x01\x18\x02", 6);
    // Parsing succeeds although the value is unknown, because protobuf sets it aside among the
    // unknown fields. The next line makes sure of that, since the branch in load() under test
    // depends on it.
    ASSERT_TRUE(list.Add()->ParseFromString(unknownType));
    ASSERT_FALSE(list.Get(list.size() - 1).has_research_type());

    zyr_test::LogCapture log;
    ResearchedUnlocks unlocks;
    unlocks.load(list);
    // Four of the eleven entries are skipped: target 0, the oversized level, the oversized target
    // and the unknown type. Two more merge into a pair already held, which leaves the five
    // expected below.
    EXPECT_EQ(log.count("ResearchedUnlocks: the profile's entry"), 4);
    // The warning prints the raw wire target 2, not the converted hero type.
    EXPECT_TRUE(log.contains("(research type 3, target 2, level 4294967295) is skipped"));
    // The unknown type is logged as 0 and not as 7, because load() replaces it by tInvalid before
    // it converts the target.
    EXPECT_TRUE(log.contains("(research type 0, target 1, level 2) is skipped"));

    // Entries stay in order of first appearance, and a repeated pair only changes the level of the
    // existing one.
    const ResearchedUnlocks::Entry expected[] = {
        {ru::tBuilding, btTitanMine, 4},         {ru::tUnit, 0, 5}, {ru::tHero, 2, 3}, {ru::tTech, 9, 1},
        {ru::tBuilding, btAntimatterStorage, 7},
    };
    ASSERT_EQ(unlocks.getEntries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(unlocks.getEntries()[i].type, expected[i].type) << i;
        EXPECT_EQ(unlocks.getEntries()[i].target, expected[i].target) << i;
        EXPECT_EQ(unlocks.getEntries()[i].level, expected[i].level) << i;
    }
    EXPECT_EQ(unlocks.getLevel(ru::tUnit, 0), 5);
    EXPECT_EQ(unlocks.getLevel(ru::tUnit, 1), 0);
    EXPECT_EQ(unlocks.getLevel(ru::tBuilding, 0), 0);
}

TEST(ResearchedUnlocksLoad, SetLevelRefusesUnknownTypesAndNeverLowersALevel)
{
    ResearchedUnlocks unlocks;
    EXPECT_TRUE(unlocks.setLevel(ru::tTech, 3, 2));
    // A lower level is still accepted as a call. It answers true and leaves the 2 in place, as the
    // next line shows.
    EXPECT_TRUE(unlocks.setLevel(ru::tTech, 3, 1));
    EXPECT_EQ(unlocks.getLevel(ru::tTech, 3), 2);
    EXPECT_TRUE(unlocks.setLevel(ru::tTech, 3, 6));
    EXPECT_EQ(unlocks.getLevel(ru::tTech, 3), 6);
    EXPECT_TRUE(unlocks.setLevel(ru::tHero, 3, 1));  // another kind, the same target
    EXPECT_EQ(unlocks.getLevel(ru::tHero, 3), 1);

    // The values next to the valid range 1..4 on both sides, and a negative one.
    for (int32_t type : {0, 5, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(unlocks.setLevel(type, 3, 9)) << type;
        EXPECT_EQ(asserts.countExpression("(type > Type::tInvalid) && (type < Type::numTypes)"), 1) << type;
    }
    // One entry for the technology and one for the hero: the refused calls added nothing, and the
    // same target number under two kinds does not collide.
    EXPECT_EQ(unlocks.getEntries().size(), 2u);
}

// Adds nothing to the fixture; it gives the config tests below a suite name of their own.
class ResearchedUnlocksTest : public ArmyTest
{
};

TEST_F(ResearchedUnlocksTest, LookupsFindTheResearcherAndThePriceOrTheFallbacks)
{
    ASSERT_NE(load(), nullptr);
    struct Case
    {
        int32_t type, target, level;
        int32_t researcher, researcherLevel, resource, seconds, cost;
    };
    // The researcher level is the position in the researcher's list, so the headquarters' second
    // list gives 1. A miss answers numBuildingTypes, 0, numResourceTypes, 0 and 0 across the five
    // getters.
    const Case cases[] = {
        {ru::tBuilding, btTitanMine, 3, btHeadquarters, 1, resources::titan, 3600, 500},
        // The antimatter variant is looked up under its base type.
        {ru::tBuilding, btTitanMine_am, 3, btHeadquarters, 1, resources::titan, 3600, 500},
        {ru::tUnit, 0, 4, btHeadquarters, 2, resources::energy, 1800, 200},
        {ru::tHero, 0, 4, btHeadquarters, 2, resources::antimatter, 7200, 40},
        {ru::tTech, 0, 4, btHeadquarters, 2, resources::titan, 86400, 900},
        {ru::tUnit, 1, 2, btAcademy, 2, resources::titan, 600, 50},
        // Missing: another level, another target, a target outside its kind.
        {ru::tUnit, 0, 5, numBuildingTypes, 0, resources::numResourceTypes, 0, 0},
        {ru::tBuilding, btEnergyGenerator, 3, numBuildingTypes, 0, resources::numResourceTypes, 0, 0},
        {ru::tBuilding, numBuildingTypes, 3, numBuildingTypes, 0, resources::numResourceTypes, 0, 0},
        {ru::tHero, 3, 4, numBuildingTypes, 0, resources::numResourceTypes, 0, 0},
        {ru::tUnit, -1, 4, numBuildingTypes, 0, resources::numResourceTypes, 0, 0},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        const std::string what =
            std::to_string(c.type) + "/" + std::to_string(c.target) + "/" + std::to_string(c.level);
        EXPECT_EQ(ResearchedUnlocks::getResearcherType(c.type, c.target, c.level), c.researcher) << what;
        EXPECT_EQ(ResearchedUnlocks::getResearcherLevel(c.type, c.target, c.level), c.researcherLevel) << what;
        EXPECT_EQ(ResearchedUnlocks::getResearchResouceType(c.type, c.target, c.level), c.resource) << what;
        EXPECT_EQ(ResearchedUnlocks::getResearchDuration(c.type, c.target, c.level), c.seconds) << what;
        EXPECT_EQ(ResearchedUnlocks::getResearchCost(c.type, c.target, c.level), c.cost) << what;
        // The missing rows must stay silent as well: a target without an unlock is an ordinary
        // answer, unlike a bad research type.
        EXPECT_EQ(asserts.count(), 0u) << what;
    }
    // Only a research type outside 1..4 is reported, once per lookup, and the getter still answers
    // its fallback.
    for (int32_t type : {0, 5})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ResearchedUnlocks::getResearcherType(type, 0, 4), numBuildingTypes);
        EXPECT_EQ(asserts.countExpression("(type > Type::tInvalid) && (type < Type::numTypes)"), 1);
    }
}

TEST_F(ResearchedUnlocksTest, TheBaseLoadsItsEntriesAndRaisesMaximaWithThem)
{
    using proto::ResearchedUnlockType;
    // Targets are wire values here, so 2 is unit 1, the grenadier. The entries have to be added
    // before load(), which builds the base from the profile.
    addResearched(proto::UNIT, 2, 2);            // grenadier: researched 2, capped at 1
    addResearched(proto::TECH, 1, 3);            // rocket strike: 3
    addResearched(proto::HERO, 1, 4);            // tank: grade 4
    addResearched(proto::UNIT, 1, 4294967295u);  // a negative level: skipped
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Four were added and the one with the oversized level was skipped.
    EXPECT_EQ(base->getResearchedUnlocks().getEntries().size(), 3u);

    struct Case
    {
        const char* what;
        int32_t value, expected;
    };
    // The capture has to be open before the table, because the base is called while the table is
    // being initialised and the reports arise there, not in the loop below.
    zyr_test::AssertCapture asserts;
    // The grenadier shows the order of the rules: research raises it to 2, then the cap brings it
    // back to 1. The marine has no usable research entry and stays at 2, the last level before the
    // space unlock.
    const Case cases[] = {
        // Without research: the levels before the space unlock, the limited grade.
        {"marine", base->getUnitMaxLevel(0), 2},
        {"grenadier", base->getUnitMaxLevel(1), 1},
        {"rocket strike", base->getTechMaxLevel(0), 3},
        {"nano heal", base->getTechMaxLevel(5), 0},
        {"tank", base->getHeroMaxGrade(0), 4},
        {"unit research cost", base->getUnitResearchCost(0, 2), 600},
        {"unit research cards", base->getUnitResearchCostCards(0, 1), 4},
        {"unit research time", base->getUnitResearchTime(0, 1), 7200},
        {"tech research cost", base->getTechResearchCost(0, 2), 3000},
        {"tech research cards", base->getTechResearchCostCards(0, 2), 2},
        {"tech research time", base->getTechResearchTime(0, 0), 86400},
        {"unlock cost", base->getResearchUnlockCost(ru::tUnit, 1, 2), 50},
        {"unlock time", base->getResearchUnlockTime(ru::tUnit, 1, 2), 600},
        {"missing unlock", base->getResearchUnlockCost(ru::tUnit, 1, 3), 0},
        {"hero level-up cost", base->getHeroLevelUpCost(1, 3), 2100},
        {"hero level-up time", base->getHeroLevelUpTime(1, 3), 3601},
        {"unit production", base->getUnitProductionCost(0, 2), 30},
        {"tech production", base->getTechProductionCost(0, 1), 41},
    };
    // The values were computed with the table; the loop only compares them. The marine's maximum
    // was read once there, hence the single report expected below.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;
    // The marine's cap of 5 lies above its maximum: reported, the maximum stands.
    EXPECT_EQ(asserts.countExpression("levelLimit <= maxLevel"), 1);
}
}  // namespace
