// Buildings in a battle: damage within the battle only, the percent rules,
// and the storages' loot as their health falls.
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/buildings/BaseStorage.h"

namespace
{
using gameAPI::AttackInfo;
using gameAPI::BaseStorage;
using gameAPI::Building;
using namespace qor_test;

class BuildingBattleTest : public AttackTest
{
};

TEST_F(BuildingBattleTest, DamageCountsOnlyInTheBattleOfAnAttack)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    Building* tower = base->getBuildingByUID(kEnemyTower);
    ASSERT_NE(tower, nullptr);
    EXPECT_FALSE(tower->makeDamage(10));  // the preview has not even begun
    ASSERT_TRUE(info.startPreview());
    EXPECT_FALSE(tower->makeDamage(10));
    EXPECT_DOUBLE_EQ(tower->getHealth(), tower->getMaxHealth());
    ASSERT_TRUE(toBattle(info));
    attackActions();

    // Health 200: the percent before is at least 1, after a positive
    // health below a whole percent is 1.
    struct Case
    {
        double damage;
        bool result;
        double health;
        int32_t lastHit;
    };
    const Case cases[] = {
        {-5, false, 200, 0},    // healing at full health
        {50, true, 150, 25},
        {-80, true, 200, -25},  // healing stops at the maximum
        {199.5, true, 0.5, 99},
        {0.4995, true, 0, 1},   // 0.001 or less is gone
        {10, false, 0, 1},      // nothing left to hit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(tower->makeDamage(c.damage), c.result);
        EXPECT_NEAR(tower->getHealth(), c.health, 1e-9);
        EXPECT_EQ(tower->getLastHitPercent(), c.lastHit);
    }
    EXPECT_EQ(info.getDestroyedBuildings(), 1);
    // The progress goes out as it happens; the hits fold into one at the flush.
    const std::vector<PostedAction> actions = attackActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "attack_progress");
    EXPECT_EQ(actions[1].name, "building_hit");
    EXPECT_EQ(actions[1].args[0], (std::pair<std::string, std::string>{"buildingUID", "i:8"}));
}

TEST_F(BuildingBattleTest, TheOwnBaseTakesNoDamage)
{
    mProfile.set_mode(game_logic::profile_data::MODE_OWN);
    ASSERT_TRUE(gameAPI::profile::requestStarBaseForAttack("enemy-3", false, false, false));
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    Building* tower = gameAPI::profile::getStarBaseRef().getBuildingByUID(kEnemyTower);
    ASSERT_NE(tower, nullptr);
    EXPECT_FALSE(tower->makeDamage(10));
    EXPECT_DOUBLE_EQ(tower->getHealth(), tower->getMaxHealth());
}

TEST_F(BuildingBattleTest, StoragesOfferTheirShareAndLoseTheirStoreAsTheyLoseHealth)
{
    struct Case
    {
        const char* name;
        uint32_t storagePercent;
        bool ignoreCoef;
        int32_t lootable;  // of the storage holding 2000
    };
    const Case cases[] = {
        {"the attack's grab percent", 50, false, 1000},
        {"the configured percent", 0, false, 400},
        {"everything", 50, true, 2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        attack()->mutable_grab_resource_percent()->set_storage_percent(c.storagePercent);
        attack()->set_ignore_resource_loot_coef(c.ignoreCoef);
        gameAPI::StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        auto* storage = static_cast<BaseStorage*>(base->getBuildingByUID(kEnemyStorage));
        ASSERT_TRUE(info.startPreview());
        EXPECT_EQ(storage->getLootableResource(resources::titan), c.lootable);
        EXPECT_GE(info.getAvailableResource(resources::titan), c.lootable);
        ASSERT_TRUE(toBattle(info));
        attackActions();
        const int32_t available = info.getAvailableResource(resources::titan);

        // Health 300 falls to 150: half the store and half the share go.
        ASSERT_TRUE(storage->makeDamage(150));
        EXPECT_DOUBLE_EQ(storage->getResource(resources::titan), 1000.0);
        EXPECT_EQ(info.getLootedResource(resources::titan), c.lootable / 2);
        EXPECT_EQ(storage->getResourceAvailableForLoot(resources::titan), c.lootable / 2);
        EXPECT_EQ(info.getAvailableResource(resources::titan), available - c.lootable / 2);
        // Healing gives nothing back.
        ASSERT_TRUE(storage->makeDamage(-30));
        EXPECT_EQ(info.getLootedResource(resources::titan), c.lootable / 2);
        ASSERT_TRUE(storage->makeDamage(180));
        EXPECT_DOUBLE_EQ(storage->getResource(resources::titan), 0.0);
        EXPECT_EQ(info.getLootedResource(resources::titan), c.lootable);
        // The healed hit takes only what the lowest health had not yet freed.
        std::vector<PostedAction> hits;
        for (const PostedAction& action : attackActions())
            if (action.name == "building_hit")
                hits.push_back(action);
        ASSERT_EQ(hits.size(), 1u);
        ASSERT_EQ(hits[0].args.size(), 3u);
        EXPECT_EQ(hits[0].args[2].second, "f:" + std::to_string(double(c.lootable)));
    }
}
}  // namespace
