#include "gameAPI/logic/StarBase/StarBasePower.h"

#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/heroes/HeroesFixture.h"
#include "gameAPI/logic/modules/ModulesFixture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using gameAPI::Artifact;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using namespace qor_test;

// A base with towers, totems, defending heroes and artifacts on them. Hit
// points are 100 x (level + 1) for the construction configs' types; a
// Gattling tower fires 10 x (level + 1) a second; the weights are 1 and 1.
// Artifact levels 0..3 raise towers by 10, 20, 30, 40 percent and heroes by
// 50, 100, 150, 200 percent.
class StarBasePowerComponentsTest : public HeroesTest
{
protected:
    void SetUp() override
    {
        HeroesTest::SetUp();
        addConfig("towers", [](plist::Elem root) {
            for (const char* name : {"gattling_tower", "am_gattling_tower", "space_sb_gattling_tower"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < kLevels; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "dps", 10 * (level + 1));
            }
        });
        addConfig("attack", [](plist::Elem root) {
            plist::Elem indicator = plist::addDict(root, "base_power_indicator");
            plist::addFloat(indicator, "weight_hp", 1);
            plist::addFloat(indicator, "weight_dps", 1);
            plist::Elem rates = plist::addDict(indicator, "art_power_rates");
            plist::Elem towers = plist::addArray(rates, "towers");
            plist::Elem heroes = plist::addArray(rates, "heroes");
            for (int32_t level = 0; level < 4; ++level)
            {
                plist::addInt(towers, nullptr, 10 * (level + 1));
                plist::addInt(heroes, nullptr, 50 * (level + 1));
            }
        });
        addConfig("modules", [](plist::Elem root) {
            fillModulesConfig(root);
            plist::addInt(root, "artifacts_max_level", 4);
        });
        // Amplifying towers: radius 10 (2 cells of reach past their half
        // size) and +50 percent at level 1; level 2 and past: radius 20, +100.
        addConfig("daily_rewards", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(plist::addDict(root, "buildings"), "amplifying_tower");
            for (auto [radius, value] : {std::pair{0.0f, 0.0f}, std::pair{10.0f, 50.9f}, std::pair{20.0f, 100.0f}})
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addString(entry, "building_group", "tower");
                plist::addString(entry, "property", "dps");
                plist::addFloat(entry, "radius", radius);
                plist::addFloat(entry, "value", value);
            }
        });
    }
    void addArtifact(int32_t type, uint32_t level, int32_t target)
    {
        auto* record = mProfile.mutable_star_base()->mutable_player_modules()->add_artifacts();
        record->set_artifact_type(game_logic::modules::ArtifactType(type + 1));
        record->set_level(level);
        if (Artifact::isForHero(type))
            record->set_hero_type(game_logic::heroes::HeroType(target + 1));
        else
            record->set_tower_type(game_logic::builds::BuildType(typeToProto(target)));
    }
    static uint64_t power(const StarBase* base, const char* key) { return base->getPower().getPower(key); }
};

TEST_F(StarBasePowerComponentsTest, TowersTakeTheirArtifactsAndTheFirstTotemWhoseReachHoldsThem)
{
    addHQ(2);  // 300 hit points; the pod 200
    // Towers are 4 cells wide, totems 2: centres at +1.5 and +0.5.
    addBuilding(20, btGattlingTower, 1, 40, 40);                        // centre (41.5, 41.5)
    addBuilding(21, btGattlingTower_am, 0, 60, 40);                     // centre (61.5, 41.5): no totem reaches it
    addBuilding(22, btSpaceGattlingTower, 0, 10, 60);                   // the other base kind
    addBuilding(30, btAmplifyingTower, 1, 44, 41);                      // centre (44.5, 41.5): 3 cells, reach 3 - no
    addBuilding(31, btAmplifyingTower, 1, 43, 41);                      // centre (43.5, 41.5): 2 cells < 3
    addBuilding(32, btAmplifyingTower, 7, 39, 41);                      // in reach too, but listed later
    addArtifact(Artifact::tTowersRampage, 1, btGattlingTower);          // +20 %
    addArtifact(Artifact::tTowersDurability, 0, btSpaceGattlingTower);  // +10 %, any variant
    addArtifact(Artifact::tTowersQuantum, 3, btRocketLauncher);         // not a Gattling tower
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The towers' hit points and fire: (200 + 100) x 1.3; 20 x 1.3 x 1.5 and 10 x 1.3.
    const std::pair<const char*, uint64_t> values[] = {
        {"towers_hp", 390},
        {"towers_dps", uint64_t(20 * 1.3 * 1.5 + 10 * 1.3)},
        {"heroes_dps", 0},
    };
    for (auto [key, expected] : values)
        EXPECT_EQ(power(base, key), expected) << key;
    // One building: the tower's artifacts and totem, no protections.
    EXPECT_EQ(base->getPower().getBuildingPower(20), uint64_t(200 * 1.3 + 20 * 1.3 * 1.5));
    EXPECT_EQ(base->getPower().getBuildingPower(21), uint64_t(100 * 1.3 + 10 * 1.3));
    EXPECT_EQ(base->getPower().getBuildingPower(22), 0u);
}

TEST_F(StarBasePowerComponentsTest, OnlyDefendingHeroesCountRaisedByTheArtifactsOnTheirType)
{
    game_logic::builds::Build* hq = addHQ(2);
    addHero(hq, 0, 2, 1);  // the tank, on the pad
    addHero(hq, 1, 3, 1);  // the killer, not defending
    addPad(kPad, 0);
    addArtifact(Artifact::tHeroesBerserk, 1, 0);  // +100 % on the tank
    addArtifact(Artifact::tHeroesQuantum, 3, 1);  // on the killer, who stays home
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t tank = gameAPI::Hero::getHeroHealth(0, 2, 1);
    ASSERT_GT(tank, 0);
    // heroes_hp has no key of its own: it is the rest of the total hit points.
    const uint64_t buildings = power(base, "buildings_hp") + power(base, "towers_hp") + power(base, "walls_hp");
    EXPECT_EQ(power(base, "base_total_hp") - buildings, uint64_t(tank * 2));

    // A category recompute leaves the others as they were.
    base->getBuildingByUID(kHeroPod)->setLevel(3);
    gameAPI::StarBasePower& indicator = const_cast<gameAPI::StarBasePower&>(base->getPower());
    const uint64_t before = power(base, "buildings_hp");
    indicator.recalculate(false, "heroes");
    EXPECT_EQ(power(base, "buildings_hp"), before);
    indicator.recalculate(false, "buildings");
    EXPECT_EQ(power(base, "buildings_hp"), before + 200);
    EXPECT_EQ(power(base, ""), power(base, "base_total_hp"));
}

TEST_F(StarBasePowerComponentsTest, HeroChangesRecomputeTheHeroesPowerAndTellTheScripts)
{
    game_logic::builds::Build* hq = addHQ(2);
    addHero(hq, 0, 1, 1);
    addPad(kPad, 0);
    addHeroCards(0, 20);
    addHeroCards(2, 20);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    auto heroesHP = [&] {
        return power(base, "base_total_hp") - power(base, "buildings_hp") - power(base, "towers_hp") -
               power(base, "walls_hp");
    };
    auto* pad = static_cast<gameAPI::HeroPad*>(base->getBuildingByUID(kPad));
    const uint64_t onPad = heroesHP();
    ASSERT_GT(onPad, 0u);
    struct Step
    {
        const char* what;
        std::function<bool()> act;
        uint64_t expected;  // the heroes' hit points after it
    };
    const Step steps[] = {
        {"taken off the pad", [&] { return pad->removeHero(); }, 0},
        {"back on the pad", [&] { return pad->setHero(0); }, onPad},
        {"a grade up", [&] { return heroes(base).getHeroByType(0)->upgrade(); },
         uint64_t(gameAPI::Hero::getHeroHealth(0, 1, 2))},
        {"the healer unlocked, not defending", [&] { return heroes(base).unlockHero(2) != nullptr; },
         uint64_t(gameAPI::Hero::getHeroHealth(0, 1, 2))},
        {"a level bought", [&] { return heroes(base).getHeroByType(0)->levelUpInstantly(); },
         uint64_t(gameAPI::Hero::getHeroHealth(0, 2, 2))},
    };
    for (const Step& step : steps)
    {
        ASSERT_TRUE(step.act()) << step.what;
        EXPECT_EQ(heroesHP(), step.expected) << step.what;
        EXPECT_NE(journal().find("onUpdatePower"), std::string::npos) << step.what;
    }
}

TEST_F(StarBasePowerComponentsTest, ActiveModulesRaiseTheirTowersTheirHeroesAndTheOtherBuildings)
{
    using gameAPI::Module;
    game_logic::builds::Build* hq = addHQ(2);  // 300 hit points; the pod 200
    addHero(hq, 0, 2, 1);                      // the tank, on the pad
    addPad(kPad, 0);
    addBuilding(20, btGattlingTower, 1, 40, 40);  // 200 hit points, 20 a second
    addModuleRecord(mProfile, Module::tTowerGatling, Module::tRare, 1, true);
    addModuleRecord(mProfile, Module::tTowerTesla, Module::tSimple, 0, true);  // no Tesla tower here
    addModuleRecord(mProfile, Module::tHeroTank_health, Module::tSimple, 2, true);
    addModuleRecord(mProfile, Module::tHeroTank_health, Module::tRare, 0, false);
    addModuleRecord(mProfile, Module::tHeroKiller_health, Module::tLegendary, 0, true);  // the killer stays home
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    gameAPI::Inventory& inventory = base->getInventory();
    Module* tower = inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare);
    Module* tank = inventory.getModuleByTypeAndTier(Module::tHeroTank_health, Module::tSimple);
    ASSERT_TRUE(tower && tank);
    const auto f = [](double percent) { return 1.0 + percent * 0.01; };
    const double tankHP = gameAPI::Hero::getHeroHealth(0, 2, 1);
    ASSERT_GT(tankHP, 0);
    auto heroesHP = [&] {
        return double(power(base, "base_total_hp") - power(base, "buildings_hp") - power(base, "towers_hp") -
                      power(base, "walls_hp"));
    };
    struct Expected
    {
        double towersHP, towersDPS, buildingsHP, heroesHP;
    };
    auto check = [&](const char* what, const Expected& e) {
        EXPECT_NEAR(double(power(base, "towers_hp")), e.towersHP, 1.0) << what;
        EXPECT_NEAR(double(power(base, "towers_dps")), e.towersDPS, 1.0) << what;
        EXPECT_NEAR(double(power(base, "buildings_hp")), e.buildingsHP, 1.0) << what;
        EXPECT_NEAR(heroesHP(), e.heroesHP, 2.0) << what;
    };
    const double buildings = 300 + 200 + 200;  // the headquarters, the pod and the pad
    const double health = qor_test::moduleStat(Module::tRare, 1, Module::aHealth);
    const double damage = qor_test::moduleStat(Module::tRare, 1, Module::aDamage);
    // Only the Gattling module's building bonus counts: the base has no Tesla tower.
    const double bonus = qor_test::moduleStat(Module::tRare, 1, Module::aHealthBuildings);
    const double tankModule = qor_test::heroModuleStat(Module::tSimple, 2, Module::aHealth);
    check("loaded", {f(health) * 200, f(damage) * 20, f(bonus) * buildings, f(tankModule) * tankHP});
    // One building: its own module, no protections; another building takes the bonus.
    EXPECT_NEAR(double(base->getPower().getBuildingPower(20)), f(health) * 200 + f(damage) * 20, 1.0);
    EXPECT_NEAR(double(base->getPower().getBuildingPower(kHQ)), f(bonus) * 300, 1.0);

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        Expected expected;
    };
    const double tankNext = qor_test::heroModuleStat(Module::tSimple, 3, Module::aHealth);
    const Step steps[] = {
        {"the tower module off",
         [&] { return inventory.deactivateModule(tower); },
         {200, 20, buildings, f(tankModule) * tankHP}},
        {"the tower module on",
         [&] { return inventory.activateModule(tower); },
         {f(health) * 200, f(damage) * 20, f(bonus) * buildings, f(tankModule) * tankHP}},
        {"the hero module off",
         [&] { return inventory.deactivateModule(tank); },
         {f(health) * 200, f(damage) * 20, f(bonus) * buildings, tankHP}},
        {"the hero module on",
         [&] { return inventory.activateModuleToHero(tank, 0, 0); },
         {f(health) * 200, f(damage) * 20, f(bonus) * buildings, f(tankModule) * tankHP}},
        {"the hero module's upgrade ends",
         [&] { return tank->finishUpgradeNow(); },
         {f(health) * 200, f(damage) * 20, f(bonus) * buildings, f(tankNext) * tankHP}},
    };
    for (const Step& step : steps)
    {
        journal();
        ASSERT_TRUE(step.act()) << step.what;
        check(step.what, step.expected);
        EXPECT_NE(journal().find("onUpdatePower"), std::string::npos) << step.what;
    }
}

TEST(BaseTotemParameters, LevelsPastTheTableUseItsLastEntry)
{
    // Needs no base: the reader answers from the config alone, so a missing
    // config is reported and gives the defaults.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(gameAPI::BaseTotem::getActionValue(btAmplifyingTower, 3), 0);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
}

TEST_F(StarBasePowerComponentsTest, TotemParametersConvertTheirTextsAndClampTheLevel)
{
    ASSERT_NE(load(), nullptr);
    using gameAPI::BaseTotem;
    EXPECT_EQ(BaseTotem::getActionValue(btAmplifyingTower, 1), 50);  // whole part of 50.9
    EXPECT_EQ(BaseTotem::getActionValue(btAmplifyingTower, 7), 100);
    EXPECT_EQ(BaseTotem::getActionRadius(btAmplifyingTower, 9), 20.0f);
    EXPECT_EQ(BaseTotem::getTargetType(btAmplifyingTower, 1), gameAPI::Building::bgTower);
    EXPECT_EQ(BaseTotem::getTargetProperty(btAmplifyingTower, 1), BaseTotem::tpDPS);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(BaseTotem::getActionValue(btSpaceAmplifyingTower, 1), 0);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
}
}  // namespace
