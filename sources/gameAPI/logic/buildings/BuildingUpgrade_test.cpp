#include "gameAPI/logic/buildings/Building.h"

#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using qor_test::ConstructionTest;

TEST_F(ConstructionTest, CountLimitsComeFromTheTypeRowTheSharedSpaceTowerRowOrThePlatformRow)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    zyr_test::AssertCapture asserts;
    struct Case
    {
        int32_t type;
        int32_t hqLevel;
        int32_t expected;
        const char* report;  // "" when none
    };
    const Case cases[] = {
        {btTitanStorage, 0, 0, ""},
        {btTitanStorage, 2, 3, ""},
        {btTitanStorage, 9, 0, ""},  // past the row
        {btGattlingTower_am, 3, 4, ""},
        {btRocketLauncher, 2, 0, ""},  // no row
        {btSpaceGattlingTower, 1, 2, ""},  // the six space towers share one row
        {btSpaceRocketLauncher, 3, 3, ""},
        {btSpaceTeslaTower, 9, 0, "attr.isValid()"},
        {btSpacePlatform, 1, 1, ""},
        {btSpacePlatform, 3, 4, ""},
        {btSpacePlatform, 8, 4, ""},  // the last row holds above the table
        {btSpacePlatform, 0, 0, "headquartersLevel > 0"},
        {57, 1, 0, "type >= 0 && type < Building::numBuildingTypes"},
    };
    for (const Case& c : cases)
    {
        asserts.clear();
        EXPECT_EQ(Building::getMaxCount(c.type, c.hqLevel), c.expected) << c.type << " at " << c.hqLevel;
        if (*c.report)
            EXPECT_EQ(asserts.countExpression(c.report), 1) << c.type << " at " << c.hqLevel;
        else
            EXPECT_EQ(asserts.count(), 0u) << c.type << " at " << c.hqLevel;
    }
    EXPECT_EQ(Building::getSpaceTowersMaxCount(2), 2);
}

TEST_F(ConstructionTest, PricesInTheirResourceInAntimatterOrInCrystalsOfTheNthBuilding)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Building::getUpgradeCost(btTitanStorage, 2), 301);
    EXPECT_EQ(Building::getUpgradeCostResource(btTitanStorage, 2), resources::titan);
    EXPECT_EQ(Building::getUpgradeCostResource(btEnergyStorage, 0), resources::energy);
    EXPECT_FALSE(Building::needAntimatterForBuild(btGattlingTower, 0));
    EXPECT_TRUE(Building::needAntimatterForBuild(btGattlingTower_am, 0));
    EXPECT_EQ(Building::getNumAntimatterForBuild(btGattlingTower_am, 1), 201);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(Building::getNumAntimatterForBuild(btGattlingTower, 1), -1);
    EXPECT_EQ(asserts.countExpression("isAm"), 1);
    // The platform's price is the row of the next platform.
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 50);
    EXPECT_EQ(Building::getUpgradeCostResource(btSpacePlatform, 0), resources::antimatter);
    EXPECT_EQ(Building::getBuildTime(btSpacePlatform, 0), 10);
    EXPECT_EQ(Building::getHqMinLevel(btSpacePlatform, 0), 1);
    EXPECT_EQ(Building::getBuildTime(btGattlingTower, 0), 60);
    EXPECT_EQ(Building::getBuildTime(btGattlingTower, 1), 3600);
    EXPECT_EQ(Building::getCardsRequired(btWall, 2), 2);
    EXPECT_EQ(Building::getHqMinLevel(btWall, 0), 1);
    EXPECT_EQ(Building::getHqMinLevel(btWall, 3), 3);

    EXPECT_TRUE(Building::needCrystalsForBuild(btHeroPad));
    EXPECT_FALSE(Building::needCrystalsForBuild(btWall));
    asserts.clear();
    struct Crystals
    {
        int32_t n;
        int32_t price;
        int32_t discounted;  // the normal price where the entry has no discount
    };
    for (const Crystals& c : {Crystals{0, 50, 30}, Crystals{1, 80, 80}, Crystals{2, 120, 90}})
    {
        EXPECT_EQ(Building::getNumCrystalsForBuildNew(btHeroPad, c.n), c.price) << c.n;
        EXPECT_EQ(Building::getNumCrystalsForBuildNewWithDiscount(btHeroPad, c.n), c.discounted) << c.n;
    }
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(Building::getNumCrystalsForBuildNew(btHeroPad, 3), -1);
    EXPECT_EQ(Building::getNumCrystalsForBuildNew(btWall, 0), -1);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 2);
}

TEST_F(ConstructionTest, MaxLevelsStopBelowTheSpaceUnlockAndAtTheGlobalCap)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    struct Case
    {
        int32_t type;
        int32_t max;            // getTypeMaxLevel without the space unlock
        int32_t maxUnlocked;    // with it
        bool locked;            // hasLockForMaxLevel
        int32_t maxWithLimits;  // getMaxLevelWithLimits
    };
    const Case cases[] = {
        {btWall, kLevels - 1, kLevels - 1, false, kLevels - 1},
        {btGattlingTower, kLevels - 1, 2, true, kLevels - 1},  // level 3 needs the space unlock
        {btEnergyStorage, kLevels - 1, kLevels - 1, false, 2},  // "building_level_limits"
        {btSpacePlatform, 1, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Building::getTypeMaxLevel(c.type, false), c.max) << c.type;
        EXPECT_EQ(Building::getTypeMaxLevel(c.type, true), c.maxUnlocked) << c.type;
        EXPECT_EQ(Building::hasLockForMaxLevel(c.type), c.locked) << c.type;
        EXPECT_EQ(Building::getMaxLevelWithLimits(c.type), c.maxWithLimits) << c.type;
    }
}
}  // namespace
