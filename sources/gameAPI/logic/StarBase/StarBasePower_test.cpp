#include "gameAPI/logic/StarBase/StarBasePower.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using namespace gameAPI::buildings;

// Hit points are 100 x (level + 1) for every type of the construction
// configs; a Gattling tower fires 10 x (level + 1) a second on either base.
class StarBasePowerTest : public qor_test::ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addConfig("towers", [](plist::Elem root) {
            for (const char* name : {"gattling_tower", "space_sb_gattling_tower"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < kLevels; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "dps", 10 * (level + 1));
            }
        });
        addHeadquarters(2, 1000);  // 300 hit points
        addBuilding(5, btDronPod, 1);
    }
    // The configs stay from one test to the next: each test names its weights.
    void useWeights(float hp, float dps)
    {
        addConfig("attack", [hp, dps](plist::Elem root) {
            plist::Elem indicator = plist::addDict(root, "base_power_indicator");
            plist::addFloat(indicator, "weight_hp", hp);
            plist::addFloat(indicator, "weight_dps", dps);
        });
    }
    static uint64_t power(const StarBase* base, const char* key) { return base->getPower().getPower(key); }
};

TEST_F(StarBasePowerTest, TheLoadedBaseCountsItsBuildingsTowersAndWallsOfTheGroundSide)
{
    addBuilding(10, btWall, 1);                // 200
    addBuilding(11, btWall, 2);                // 300
    addBuilding(12, btGattlingTower, 1, 40);   // 200 hit points, 20 a second
    addBuilding(13, btSpaceGattlingTower, 3);  // the other base kind: nothing
    useWeights(2, 10);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // The headquarters and the pod (200) are buildings.
    const std::pair<const char*, uint64_t> values[] = {
        {"buildings_hp", 500},
        {"walls_hp", 500},
        {"towers_hp", 200},
        {"towers_dps", 20},
        {"heroes_dps", 0},
        {"base_total_hp", 1200},
        {"base_total_dps", 20},
        // Weighted by 2 and 10.
        {"", 1200 * 2 + 20 * 10},
        {"no such key", 1200 * 2 + 20 * 10},
    };
    for (auto [key, expected] : values)
        EXPECT_EQ(power(base, key), expected) << key;
    EXPECT_EQ(base->getPower().getBuildingPower(12), 200u * 2 + 20u * 10);
    EXPECT_EQ(base->getPower().getBuildingPower(10), 200u * 2);
    EXPECT_EQ(base->getPower().getBuildingPower(13), 0u);  // not of the side in view
    EXPECT_EQ(base->getPower().getBuildingPower(999), 0u);
}

TEST_F(StarBasePowerTest, TheAttackConfigsWeightsWeighTheTotal)
{
    useWeights(0.5f, 3.0f);
    addBuilding(12, btGattlingTower, 0, 40);  // 100 hit points, 10 a second
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(power(base, "base_total_hp"), 600u);
    EXPECT_EQ(power(base, ""), uint64_t(600 * 0.5 + 10 * 3));
}

TEST_F(StarBasePowerTest, ChangesOfTheBaseRefreshTheirCategoryAndTellTheScripts)
{
    useWeights(2, 10);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    base->start();
    journal();
    ASSERT_EQ(power(base, "towers_hp"), 0u);
    Building* tower = base->createBuilding(btGattlingTower, Vec2(40, 40), false);
    ASSERT_NE(tower, nullptr);
    // At level 0 under construction it stands and counts.
    EXPECT_EQ(power(base, "towers_hp"), 100u);
    EXPECT_EQ(power(base, "towers_dps"), 10u);
    EXPECT_NE(journal().find("onUpdatePower"), std::string::npos);

    // The end of its construction counts its level 1.
    ASSERT_TRUE(tower->forceUpgrade(3600));
    EXPECT_EQ(tower->getLevel(), 1);
    EXPECT_EQ(power(base, "towers_hp"), 200u);
    EXPECT_EQ(power(base, "towers_dps"), 20u);
    EXPECT_NE(journal().find("onUpdatePower"), std::string::npos);

    // A category leaves the others as they were; the total follows them all.
    Building::create(btWall, 0, base)->setLevel(1);
    gameAPI::StarBasePower& indicator = const_cast<gameAPI::StarBasePower&>(base->getPower());
    indicator.recalculate(false, "heroes");
    EXPECT_EQ(power(base, "walls_hp"), 0u);
    indicator.recalculate(false, "buildings");
    EXPECT_EQ(power(base, "walls_hp"), 200u);
    EXPECT_EQ(power(base, ""), (500u + 200u + 200u) * 2 + 20u * 10);
}
}  // namespace
