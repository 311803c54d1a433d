/*
 * Checks the readers of the unit config together with the asserts they raise: a fallback value
 * counts as right only if it is also reported, or kept silent, as expected. The name conversions
 * run as plain tests without loading a base, while the readers of levels and maxima use a fixture
 * whose SetUp loads the army config first. Table rows open their own AssertCapture inside the
 * loop, so the counts of one row do not run into the next.
 */
#include "gameAPI/logic/units/Units.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/units/ArmyConfigFixture.h"

#include <string>

namespace
{
using namespace qor_test;
using namespace gameAPI::units;
using gameAPI::Building;

class UnitConfigTest : public ArmyTest
{
protected:
    // ArmyTest is set up before load() is called on it. A fatal failure here makes googletest skip
    // the test body, so the tests below need not check for a missing base themselves.
    void SetUp() override
    {
        ArmyTest::SetUp();
        ASSERT_NE(load(), nullptr);
    }
};

TEST(UnitNames, TargetDamageAndPriorityNamesWithTheirFallbacks)
{
    struct Case
    {
        // The three converters share one signature, which lets one table run them all.
        int32_t (*convert)(const char*);
        const char* name;
        int32_t type;
        const char* report;  // null: converted silently
    };
    // Names match by exact case and spelling: "Air" and "favourite" fail where "air" and
    // "favorite" pass. An unknown, empty or null name answers the count of its enumeration, one
    // past the last valid value.
    const Case cases[] = {
        {gameAPI::units::getTargetTypeByName, "ground", ttGround, nullptr},
        {gameAPI::units::getTargetTypeByName, "air", ttAir, nullptr},
        {gameAPI::units::getTargetTypeByName, "all", ttAll, nullptr},
        {gameAPI::units::getTargetTypeByName, "Air", gameAPI::units::numTargetTypes, "!\"Unknown target type name!\""},
        {gameAPI::units::getTargetTypeByName, nullptr, gameAPI::units::numTargetTypes,
         "!\"Unknown target type name!\""},
        {getDamageTypeByName, "unit", dtUnit, nullptr},
        {getDamageTypeByName, "splash", dtSplash, nullptr},
        {getDamageTypeByName, "", numDamageTypes, "!\"Unknown damage type name!\""},
        {getPriorityTargetTypeByName, "closest", pttClosest, nullptr},
        {getPriorityTargetTypeByName, "favorite", pttFavorite, nullptr},
        {getPriorityTargetTypeByName, "favourite", numPriorityTargetTypes, "!\"Unknown priority target type name!\""},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        // A null char pointer must not be streamed into the message, so "(null)" is printed in its
        // place.
        EXPECT_EQ(c.convert(c.name), c.type) << (c.name ? c.name : "(null)");
        EXPECT_EQ(asserts.count(), c.report ? 1u : 0u) << (c.name ? c.name : "(null)");
        // With the total of 1 checked above, this proves that the single assert raised is the
        // expected one and not some other.
        if (c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
    }
}

TEST(UnitNames, CardResourcesFollowTheUnitTypes)
{
    EXPECT_EQ(getUnitCardResource(utMarine), ResourceWS::SPACE_MARINE_CARD);
    EXPECT_EQ(getUnitCardResource(utHeavyRobot), ResourceWS::HEAVY_ROBOTS_CARD);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(getUnitCardResource(numUnitTypes), ResourceWS::numResourceWSTypes);
    EXPECT_EQ(getUnitCardResource(-1), ResourceWS::numResourceWSTypes);
    // The negative type fails the same upper bound expression as the one past the end, so both bad
    // calls count under one text.
    EXPECT_EQ(asserts.countExpression("unitType < numUnitTypes"), 2);
}

TEST_F(UnitConfigTest, LevelReadersTakeTheirKeysAndTheDefaultsOfMissingOnes)
{
    // One capture spans the whole test and its counts add up: still 0 after level 1 and after the
    // named favourites, so the single report at the end can only come from the level 0 reads.
    zyr_test::AssertCapture asserts;
    // Level 1 carries every key.
    EXPECT_EQ(getUnitProductionTime(utMarine, 1), 90.0f);
    EXPECT_EQ(getUnitResourceType(utMarine, 1), resources::titan);
    EXPECT_EQ(getUnitProductionCost(utMarine, 1), 25);
    EXPECT_EQ(getUnitHealth(utMarine, 1), 120);
    EXPECT_EQ(getUnitSpeed(utMarine, 1), 1.5f);
    EXPECT_EQ(getUnitRange(utMarine, 1), 2.5f);
    EXPECT_EQ(getUnitDPS(utMarine, 1), 14);
    EXPECT_EQ(getUnitAttackSpeed(utMarine, 1), 0.75f);
    EXPECT_EQ(getUnitSplashSize(utMarine, 1), 0.5f);
    EXPECT_EQ(getUnitTargetType(utMarine, 1), ttGround);
    EXPECT_EQ(getUnitPriorityTargetType(utMarine, 1), pttClosest);
    EXPECT_EQ(getUnitPlacesCount(utMarine, 1), 1);
    EXPECT_TRUE(getUnitShootOverWall(utMarine, 1));
    EXPECT_EQ(getUnitFavoriteTarget(utMarine, 1), Building::numBuildingGroups);  // empty: no favourite
    EXPECT_EQ(getUnitFavoriteTargetDamageCoef(utMarine, 1), 1.0f);               // missing: 1
    EXPECT_EQ(getUnitResearcher(utMarine, 1), gameAPI::buildings::btAcademy);    // empty: the academy
    EXPECT_EQ(getUnitResearcherLevel(utMarine, 1), 2);
    EXPECT_EQ(getUnitResearchTime(utMarine, 1), 7200.0f);
    EXPECT_EQ(getUnitResearchResouceType(utMarine, 1), resources::energy);
    EXPECT_EQ(getUnitResearchCost(utMarine, 1), 300);
    EXPECT_EQ(getUnitResearchCostCards(utMarine, 1), 4);
    EXPECT_EQ(asserts.count(), 0u);

    // Named favourites and researchers.
    EXPECT_EQ(getUnitFavoriteTarget(utGrenadier, 2), Building::bgTower);
    EXPECT_EQ(getUnitFavoriteTargetDamageCoef(utGrenadier, 2), 2.0f);
    EXPECT_EQ(getUnitResearcher(utGrenadier, 0), gameAPI::buildings::btMachineShop);
    EXPECT_EQ(getUnitTargetType(utGrenadier, 0), ttAir);
    EXPECT_EQ(getUnitPriorityTargetType(utGrenadier, 0), pttFavorite);
    EXPECT_EQ(asserts.count(), 0u);

    // Level 0 has an entry without keys: defaults, names of nothing reported.
    EXPECT_EQ(getUnitHealth(utMarine, 0), 0);
    EXPECT_EQ(getUnitProductionTime(utMarine, 0), 0.0f);
    EXPECT_FALSE(getUnitShootOverWall(utMarine, 0));
    // An entry without keys still counts as found. This separates it from a missing entry, which
    // the next test expects to be reported under this expression.
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 0);
    // The absent key does not silently become a valid priority: it goes through the name
    // conversion, which reports it and answers the count of the enumeration.
    EXPECT_EQ(getUnitPriorityTargetType(utMarine, 0), numPriorityTargetTypes);
    EXPECT_EQ(asserts.countExpression("!\"Unknown priority target type name!\""), 1);
}

TEST_F(UnitConfigTest, AMissingEntryIsReportedAndAnswersTheDefault)
{
    struct Case
    {
        int32_t type, level;
        int32_t typeReports;
    };
    // Past the levels, a negative level, an unconfigured unit, types outside the enumeration.
    const Case cases[] = {{utMarine, 4, 0}, {utMarine, -1, 0}, {utBuggy, 0, 0}, {numUnitTypes, 1, 1}, {-3, 1, 1}};
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        // The marine's entries end at level 3, so level 4 is the first one past them.
        EXPECT_EQ(getUnitHealth(c.type, c.level), 0) << c.type << " " << c.level;
        // The coefficient falls back to 1 and not to 0, the factor that leaves a product
        // unchanged.
        EXPECT_EQ(getUnitFavoriteTargetDamageCoef(c.type, c.level), 1.0f);
        EXPECT_EQ(getUnitResearchCost(c.type, c.level), 0);
        // Three reads are made above and each reports the invalid entry once, for a type outside
        // the enumeration too.
        EXPECT_EQ(asserts.countExpression("attr.isValid()"), 3) << c.type << " " << c.level;
        // Only a lower bound is checked: the range report comes on top of the entry report, and
        // how often it is repeated is left open.
        EXPECT_GE(asserts.countExpression("unitType < numUnitTypes"), c.typeReports);
    }
}

TEST_F(UnitConfigTest, MaximumLevelsCountTheEntriesStopBeforeTheSpaceUnlockAndTakeTheCap)
{
    struct Case
    {
        int32_t type;
        // A maximum level is the index of the last entry, so a type with no entries gives -1 and
        // not 0. The limit is the smaller of that maximum and the configured cap: 5 against 3
        // gives 3 for the marine, 1 against 2 gives 1 for the grenadier.
        int32_t maxLevel, withoutResearch, limit;
        const char* report;  // what the reads report, null for nothing
    };
    const Case cases[] = {
        {utMarine, 3, 2, 3, "levelLimit <= maxLevel"},  // cap 5 above the maximum 3
        {utGrenadier, 2, 2, 1, nullptr},                // no space unlock; capped at 1
        {utRider, -1, -1, -1, "attr.getNumElems() > 0"},
        {utBuggy, -1, -1, -1, "attr.isValid()"},
        {numUnitTypes, -1, -1, -1, "unitType < numUnitTypes"},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(getUnitMaxLevel(c.type), c.maxLevel) << c.type;
        EXPECT_EQ(getUnitWithoutResearchMaxLevel(c.type), c.withoutResearch) << c.type;
        EXPECT_EQ(getUnitLevelLimit(c.type), c.limit) << c.type;
        if (c.report)
        {
            // Several of the three reads may report the same expression, so at least one is asked
            // for.
            EXPECT_GE(asserts.countExpression(c.report), 1) << c.type;
        }
        else
        {
            EXPECT_EQ(asserts.count(), 0u) << c.type;
        }
    }
}
}  // namespace
