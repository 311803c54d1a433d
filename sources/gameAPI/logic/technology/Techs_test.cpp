/*
 * Checks the technology readers against fixed tables and a small config. The first group of tests
 * needs no base: it maps names, display positions and object types to enumeration values. The
 * second group runs on TechConfigTest, which loads a base first because the level tables arrive
 * with the profile. Bad input is tested through AssertCapture, which lets a test count failed
 * asserts by their expression text while the reader goes on to return its default.
 */
#include "gameAPI/logic/technology/Techs.h"

#include "gameAPI/logic/units/ArmyConfigFixture.h"

namespace
{
using namespace qor_test;
using namespace gameAPI::techs;
namespace units = gameAPI::units;
namespace buildings = gameAPI::buildings;

TEST(TechTypes, TheDisplayOrderAndItsEnd)
{
    // Indexed by position, with the type as the value: position 2 shows type 3, and type 2 comes
    // only at position 5.
    const int32_t expected[] = {0, 1, 3, 4, 7, 2, 5, 6, 8, 9};
    for (int32_t position = 0; position < numTechTypes; ++position)
        EXPECT_EQ(getTechOrder(position), expected[position]) << position;
    // Just past the end, further past it and below zero all get the same end value, so a caller
    // can walk the positions until numTechTypes appears.
    for (int32_t position : {10, 12, -1})
        EXPECT_EQ(getTechOrder(position), numTechTypes) << position;
}

TEST(TechTypes, NamesOfTypesTargetsAndGroups)
{
    // The capture keeps counting until the end of its scope, so later totals include earlier
    // reports.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(getTechType("durty_bomb"), ttDurtyBomb);
    EXPECT_EQ(getTechType("hacking"), ttHacking);
    EXPECT_EQ(asserts.count(), 0u);
    // The key is matched as the config spells it, "durty_bomb". Correcting the spelling in the
    // name table alone would stop that config entry from being found.
    EXPECT_EQ(getTechType("dirty_bomb"), numTechTypes);
    EXPECT_EQ(getTechType(nullptr), numTechTypes);
    // Two reports: one for the misspelt name and one for the null pointer, which is handled as an
    // unknown name.
    EXPECT_EQ(asserts.countExpression("!\"Unknown tech type name!\""), 2);

    EXPECT_EQ(getTargetTypeByName("all"), ttAny);
    EXPECT_EQ(getTargetTypeByName("building"), ttBase);
    EXPECT_EQ(getTargetTypeByName("unit"), ttUnits);
    EXPECT_EQ(getTargetTypeByName(""), numTargetTypes);
    EXPECT_EQ(asserts.countExpression("!\"Unknown tech target type name!\""), 1);

    EXPECT_STREQ(getObjectsGroupName(ogGroundUnits), "groud_units_rate");
    EXPECT_STREQ(getObjectsGroupName(ogGroundHeroes), "ground_heroes_rate");
    EXPECT_STREQ(getObjectsGroupName(numObjectsGroups), "");
    // numObjectsGroups is the smallest value outside the table, so this pins the exact bound of
    // the check.
    EXPECT_EQ(asserts.countExpression("objectsGroup < numObjectsGroups"), 1);
}

TEST(TechTypes, ObjectsGroupsOfUnitsHeroesAndBuildings)
{
    // Pairs of unit type and expected group. Both ends outside the enumeration give
    // numObjectsGroups; this loop runs before the capture exists, so it does not state whether
    // they are reported.
    const std::pair<int32_t, int32_t> unitGroups[] = {
        {units::utMarine, ogGroundUnits},
        {units::utRoboMine, ogFlyUnits},
        {units::utHelicopter, ogFlyUnits},
        {units::utBuggy, ogGroundUnits},
        {units::utProtoplasmemitter, ogFlyUnits},
        {units::utBattleCruiser, ogFlyUnits},
        {units::utHeavyRobot, ogGroundUnits},
        {units::numUnitTypes, numObjectsGroups},
        {-1, numObjectsGroups},
    };
    for (const auto& [type, group] : unitGroups)
        EXPECT_EQ(getObjectsGroupByUnitType(type), group) << type;

    zyr_test::AssertCapture asserts;
    EXPECT_EQ(getObjectsGroupByHeroType(gameAPI::heroes::tank), ogGroundHeroes);
    EXPECT_EQ(getObjectsGroupByHeroType(gameAPI::heroes::killer), ogGroundHeroes);
    EXPECT_EQ(getObjectsGroupByHeroType(gameAPI::heroes::healer), ogFlyHeroes);
    EXPECT_EQ(asserts.count(), 0u);
    // 3 is the first value after the heroes.
    EXPECT_EQ(getObjectsGroupByHeroType(3), numObjectsGroups);
    EXPECT_EQ(asserts.countExpression("Unknown hero :("), 1);

    // The science facility and the space platform belong to no group and give numObjectsGroups.
    // That is a regular answer for a known type, unlike the ogBuildings fallback for a type past
    // the table.
    const std::pair<int32_t, int32_t> buildingGroups[] = {
        {buildings::btHeadquarters, ogHQ},
        {buildings::btSpaceHeadquarters, ogHQ},
        {buildings::btDronPod, ogBuildings},
        {buildings::btSpaceAmplifyingTower, ogTowers},
        {buildings::btTitanMine_am, ogMinings},
        {buildings::btGenerator_TE_am, ogMinings},
        {buildings::btAntimatterStorage, ogStorages},
        {buildings::btScienceFacility, numObjectsGroups},
        {buildings::btSpacePlatform, numObjectsGroups},
        {buildings::btSpaceWall, ogWalls},
        {buildings::btAmplifyingTower, ogTowers},
        {buildings::btSpaceHeroPad, ogBuildings},
    };
    for (const auto& [type, group] : buildingGroups)
        EXPECT_EQ(getObjectsGroupByBuildingType(type), group) << type;
    // Still only the hero report from above, so none of the buildings in the table raised one, not
    // even the two without a group.
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(getObjectsGroupByBuildingType(buildings::numBuildingTypes), ogBuildings);
    EXPECT_EQ(asserts.countExpression("Unknown building :("), 1);
}

// Gives each test a loaded base. The readers take no base argument, but the config they read comes
// with the profile.
class TechConfigTest : public ArmyTest
{
protected:
    void SetUp() override
    {
        ArmyTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests need not check the
        // load again.
        ASSERT_NE(load(), nullptr);
    }
};

TEST_F(TechConfigTest, LevelReadersRatesAndTheResearcher)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(getTechProductionTime(ttAirStrike, 1), 45.0f);
    EXPECT_EQ(getTechResourceType(ttAirStrike, 1), resources::energy);
    EXPECT_EQ(getTechProductionCost(ttAirStrike, 3), 43);
    EXPECT_EQ(getTechPlacesCount(ttAirStrike, 1), 2);
    EXPECT_EQ(getTechDamage(ttAirStrike, 2), 302.0f);
    EXPECT_EQ(getTechRange(ttAirStrike, 0), 3.0f);
    EXPECT_EQ(getTechTarget(ttAirStrike, 0), ttBase);
    EXPECT_EQ(getTechResearcherLevel(ttAirStrike, 0), 1);
    // One day in seconds: 24 * 60 * 60 = 86400.
    EXPECT_EQ(getTechResearchTime(ttAirStrike, 0), 86400.0f);
    EXPECT_EQ(getTechResearchResouceType(ttAirStrike, 0), resources::titan);
    EXPECT_EQ(getTechResearchCost(ttAirStrike, 1), 2000);
    EXPECT_EQ(getTechResearchCostCards(ttAirStrike, 3), 3);
    EXPECT_EQ(getTechHPS(ttNanoHeal, 0), 12.5f);
    EXPECT_EQ(getTechCapacity(ttNanoHeal, 0), 6);
    EXPECT_EQ(getTechWorkTime(ttNanoHeal, 0), 9);
    EXPECT_EQ(getTechPerfomance(ttNanoHeal, 0), 0.5f);
    // These three expect 0 and, by the count further down, no report. A level that has no entry at
    // all is reported instead.
    EXPECT_EQ(getTechDPS(ttNanoHeal, 0), 0.0f);
    EXPECT_EQ(getTechShield(ttNanoHeal, 0), 0.0f);
    EXPECT_EQ(getTechDuration(ttNanoHeal, 0), 0.0f);

    // A group without a rate entry gets 1.
    EXPECT_EQ(getTechRate(ttAirStrike, 1, ogTowers), 0.5f);
    EXPECT_EQ(getTechRate(ttAirStrike, 1, ogHQ), 0.25f);
    EXPECT_EQ(getTechRate(ttAirStrike, 1, ogWalls), 1.0f);
    EXPECT_EQ(getTechRate(ttNanoHeal, 0, ogTowers), 1.0f);
    EXPECT_EQ(asserts.count(), 0u);

    // Every technology is researched by the ground tech facility.
    for (int32_t type : {int32_t(ttAirStrike), int32_t(ttHacking), int32_t(numTechTypes)})
        EXPECT_EQ(getTechResearcher(type, 7), buildings::btTechCenter);
    EXPECT_EQ(getTechCardResource(ttKineticArmor), ResourceWS::KINETIC_ARMOR_CARD);
}

TEST_F(TechConfigTest, MaximumLevelsAndMissingEntries)
{
    zyr_test::AssertCapture asserts;
    // Four entries, levels 0 to 3, so the highest level is 4 - 1 = 3.
    EXPECT_EQ(getTechMaxLevel(ttAirStrike), 3);
    EXPECT_EQ(getTechWithoutResearchMaxLevel(ttAirStrike), 1);  // level 2 needs the space unlock
    // A single entry makes level 0 the highest, which is distinct from the -1 of a type without
    // entries.
    EXPECT_EQ(getTechMaxLevel(ttNanoHeal), 0);
    EXPECT_EQ(getTechWithoutResearchMaxLevel(ttNanoHeal), 0);
    EXPECT_EQ(asserts.count(), 0u);

    EXPECT_EQ(getTechMaxLevel(ttHacking), -1);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
    // The result is -1 again, but a different check reports it: the type itself is out of range,
    // while hacking is a valid type without entries.
    EXPECT_EQ(getTechMaxLevel(numTechTypes), -1);
    EXPECT_EQ(asserts.countExpression("techType < numTechTypes"), 1);

    // Four ways to miss an entry: one level past the last, a negative level, a valid type without
    // entries, and a negative type.
    for (auto [type, level] : {std::pair{int32_t(ttAirStrike), 4}, std::pair{int32_t(ttAirStrike), -2},
                               std::pair{int32_t(ttFury), 0}, std::pair{-1, 0}})
    {
        // A capture for each pass, so the count below starts from zero for every pair.
        zyr_test::AssertCapture missing;
        EXPECT_EQ(getTechProductionCost(type, level), 0) << type << " " << level;
        // The default is 1, not 0, so a missing entry leaves a value multiplied by the rate
        // unchanged.
        EXPECT_EQ(getTechRate(type, level, ogTowers), 1.0f);
        // One report from each of the two readers above.
        EXPECT_EQ(missing.countExpression("attr.isValid()"), 2) << type << " " << level;
    }
}
}  // namespace
