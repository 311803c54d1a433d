// Buildings in a battle: damage within the battle only, the percent rules,
// and the storages' loot as their health falls.
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/buildings/BaseStorage.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::BaseStorage;
using gameAPI::Building;
using namespace qor_test;

// Runs buildings through a loaded enemy base to pin down how battle damage, corporation defence
// bonuses and storage loot affect them. The helpers edit mProfile, so a test calls them before the
// load that is to see their values. The damage and loot tests then move the attack from preview to
// battle, hit a building and compare its health, the counters of AttackInfo and the actions posted
// to the server. Two tests switch the profile to the own-base mode and request the same base
// again, to show that the factor and the damage belong to attacks.
class BuildingBattleTest : public AttackTest
{
protected:
    // "corporation_bonuces" by corporation level: the building-defence bonus
    // of each, the other bonuses 0.
    void addCorporationBonuses(std::initializer_list<int32_t> buildsDefense)
    {
        // The array index is the corporation level: with {0, -20, 20, 30}, level 2 reads 20. The
        // list therefore needs an entry for level 0 as well.
        plist::Element* root = plist::createElement(plist::tArray, nullptr, nullptr);
        for (int32_t bonus : buildsDefense)
        {
            plist::Elem entry = plist::addDict(plist::Elem(root), nullptr);
            plist::addInt(entry, "builds_defense", bonus);
            for (const char* key : {"builds_attack", "titan_mining", "energy_mininig", "add_capacity"})
                plist::addInt(entry, key, 0);
        }
        // The tree is serialised into the profile as a config of its own. The message holds its
        // own copy of the bytes, so both the buffer and the tree are released here.
        uint32_t length = 0;
        uint8_t* bytes = plist::save(root, true, &length);
        auto* entry = mProfile.add_configs();
        entry->set_name("corporation_bonuces");
        entry->set_data(bytes, length);
        entry->set_md5("");
        zyr_free(bytes);
        plist::destroyElement(root);
    }
    // Overwrites the same message on each call, so a test can step through several levels. A new
    // level counts from the next load on.
    void joinCorporation(uint32_t level)
    {
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(level);
        corp->set_trophies(900);
        corp->set_player_position("officer");
    }
};

TEST_F(BuildingBattleTest, ATowersHealthWithBonusesTakesTheCorporationsBuildingDefenceFactor)
{
    // Level 1: -20 % (counts as no bonus), level 2: +20 %, level 3: +30 %.
    addCorporationBonuses({0, -20, 20, 30});
    // One expected health for a type at a level, with the corporation level given by the enclosing
    // entry.
    struct Case
    {
        int32_t type;
        int32_t level;
        int32_t health;  // configured: 100 x (level + 1)
    };
    struct Corporation
    {
        uint32_t level;
        std::vector<Case> cases;
    };
    // Expected values are 100 x (level + 1) x factor: a tower of level 1 under +20 % has 200 x 1.2
    // = 240. In the last row 300 x 1.3 must give 390; a factor slightly below 1.3 would leave 389
    // after the fraction is cut.
    const Corporation corporations[] = {
        {2,
         {{gameAPI::buildings::btGattlingTower, 0, 120},
          {gameAPI::buildings::btGattlingTower, 1, 240},
          {gameAPI::buildings::btGattlingTower_am, 2, 360},
          {gameAPI::buildings::btSpaceGattlingTower, 0, 120},
          {gameAPI::buildings::btWall, 1, 200},  // no tower: factor 1
          {gameAPI::buildings::btHeadquarters, 0, 100}}},
        {1, {{gameAPI::buildings::btGattlingTower, 1, 200}}},  // a factor below 1 counts as 1
        {3, {{gameAPI::buildings::btGattlingTower, 2, 390}}},  // 1.3 exactly, not a float below it
    };
    // Each corporation needs its own load, because the level is put into the profile first and the
    // health is asked of the profile's current base.
    for (const Corporation& corporation : corporations)
    {
        joinCorporation(corporation.level);
        ASSERT_NE(loadAttack(), nullptr);
        for (const Case& c : corporation.cases)
        {
            SCOPED_TRACE(std::to_string(corporation.level) + " " + Building::getTypeName(c.type));
            EXPECT_EQ(Building::getHealthWithBonuses(c.type, c.level), c.health);
        }
    }
    // Without a base there is no corporation to ask, so even a tower type gets the neutral factor.
    EXPECT_DOUBLE_EQ(Building::buildsDefenseFactor(nullptr, gameAPI::buildings::btGattlingTower), 1.0);
}

TEST_F(BuildingBattleTest, AnAttackedBasesTowerTakesTheFactorIntoItsHealthAndTheOwnBaseKeepsTheConfiguredOne)
{
    // Index 2 holds the 20 that joinCorporation(2) selects, so the factor is 1.2 and 200 becomes
    // 240.
    addCorporationBonuses({0, 0, 20});
    joinCorporation(2);
    // The defender's tower is a gattling tower of level 1: 200 configured.
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    Building* tower = base->getBuildingByUID(kEnemyTower);
    ASSERT_NE(tower, nullptr);
    EXPECT_DOUBLE_EQ(tower->getMaxHealth(), 240);
    EXPECT_DOUBLE_EQ(tower->getHealth(), 240);
    // A wall is no tower.
    EXPECT_DOUBLE_EQ(base->getBuildingByUID(kEnemyWallA)->getMaxHealth(), 200);

    // The same base is now requested in own mode with the corporation unchanged, so only the mode
    // can explain the drop from 240 to 200.
    mProfile.set_mode(game_logic::profile_data::MODE_OWN);
    ASSERT_TRUE(gameAPI::profile::requestStarBaseForAttack("enemy-3", false, false, false));
    // The request completes asynchronously; both conditions are needed, since a base may exist
    // while a request is still running.
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    // The tower is looked up again rather than reused, as the earlier pointer belongs to the base
    // loaded for the attack.
    tower = gameAPI::profile::getStarBaseRef().getBuildingByUID(kEnemyTower);
    ASSERT_NE(tower, nullptr);
    EXPECT_DOUBLE_EQ(tower->getMaxHealth(), 200);
}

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
    // Takes out what was posted on the way to the battle, so that the list read at the end holds
    // the actions of the hits alone.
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
    // The rows build on each other and must keep their order. From 200, a hit of 50 leaves 150,
    // which is 75 %, so the last hit is 25. Healing 80 stops at 200 and counts -25. A hit of 199.5
    // leaves 0.5, counted as 1 %, hence 99. The next leaves 0.0005, which becomes 0, and takes
    // that last percent.
    const Case cases[] = {
        {-5, false, 200, 0},                            // healing at full health
        {50, true, 150, 25},    {-80, true, 200, -25},  // healing stops at the maximum
        {199.5, true, 0.5, 99}, {0.4995, true, 0, 1},   // 0.001 or less is gone
        {10, false, 0, 1},                              // nothing left to hit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(tower->makeDamage(c.damage), c.result);
        // The comparison has a tolerance because the health comes from floating-point subtraction.
        EXPECT_NEAR(tower->getHealth(), c.health, 1e-9);
        // A call that returns false leaves the last percent as it was: the final row still reads
        // 1.
        EXPECT_EQ(tower->getLastHitPercent(), c.lastHit);
    }
    EXPECT_EQ(info.getDestroyedBuildings(), 1);
    // The progress goes out as it happens; the hits fold into one at the flush.
    const std::vector<PostedAction> actions = attackActions();
    // Four calls changed the health, yet one building_hit is expected beside the progress action,
    // because the hits on one building are merged.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "attack_progress");
    EXPECT_EQ(actions[1].name, "building_hit");
    EXPECT_EQ(actions[1].args[0], (std::pair<std::string, std::string>{"buildingUID", "i:8"}));
}

TEST_F(BuildingBattleTest, TheOwnBaseTakesNoDamage)
{
    // The mode is set before the request, so the tower exists with full health but no battle is
    // running around it.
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
    // The storage holds 2000: 50 % offers 1000, a percent of 0 falls back to the configured share
    // of 400, and ignoring the coefficient offers all 2000 whatever the percent says.
    const Case cases[] = {
        {"the attack's grab percent", 50, false, 1000},
        {"the configured percent", 0, false, 400},
        {"everything", 50, true, 2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The attack's record is changed before loadAttack, which reads it; each case thus starts
        // with a fresh, full storage.
        attack()->mutable_grab_resource_percent()->set_storage_percent(c.storagePercent);
        attack()->set_ignore_resource_loot_coef(c.ignoreCoef);
        gameAPI::StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        auto* storage = static_cast<BaseStorage*>(base->getBuildingByUID(kEnemyStorage));
        ASSERT_TRUE(info.startPreview());
        EXPECT_EQ(storage->getLootableResource(resources::titan), c.lootable);
        // Only a lower bound, since the total covers the whole base and not just this storage.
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
        // The health went from 150 to 180 by healing, so this hit brings it to 0. Only the fall
        // below the earlier low of 150 frees more loot, which is the second half of the share.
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
        // The merged hit carries the sum of both halves, for example "f:1000.000000", as
        // std::to_string writes six decimals.
        EXPECT_EQ(hits[0].args[2].second, "f:" + std::to_string(double(c.lootable)));
    }
}
}  // namespace
