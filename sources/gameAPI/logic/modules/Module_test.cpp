// A module record: what it takes from the server's record and a reward,
// which attributes its kind has, the values it reads, its names and type
// conversions, and its half of an upgrade.
#include "gameAPI/logic/modules/Module.h"

#include "gameAPI/logic/modules/ModulesFixture.h"
#include "tools/game_tools/GameTools.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace qor_test;
using gameAPI::Module;

// Loops over the real attribute values only; numAttributes is their count and not one of them. The
// result is a set, so comparisons do not depend on the order in which a config list names the
// attributes.
std::set<int32_t> attributesOf(const Module& module)
{
    std::set<int32_t> out;
    for (int32_t attribute = 0; attribute < Module::numAttributes; ++attribute)
        if (module.hasAttribute(attribute))
            out.insert(attribute);
    return out;
}

// Base of the tests that load modules or read tables. Module::load takes its attribute flags from
// the "modules" config, so the config has to be in place before a test body runs. Tests that need
// no config use ModuleStatic.
class ModuleTest : public ModulesTest
{
protected:
    // The base SetUp comes first because it adds the "modules" config that the tests read. The
    // load() here is the fixture's own, not Module::load; the ASSERT keeps the test body from
    // running when it fails.
    void SetUp() override
    {
        ModulesTest::SetUp();
        ASSERT_TRUE(load());
    }

    // Builds a server record from the game's own numbering by adding the protocol's 1: tTowerTesla
    // (4) is stored as 5, tRare (1) as 2. Other fields stay unset, so a test sets only what it
    // checks.
    static game_logic::modules::Module record(int32_t type, int32_t tier, uint32_t level)
    {
        game_logic::modules::Module out;
        out.set_module_type(game_logic::modules::ModuleType(type + 1));
        out.set_tier_type(game_logic::modules::TierType(tier + 1));
        out.set_level(level);
        return out;
    }
};

// Keeps each call as a (type, tier) pair in order, so a test can tell no call, one call and
// repeated calls apart. The module holds only a bare pointer, so the listener must be alive
// whenever update() may finish an upgrade.
struct Listener : Module::Listener
{
    std::vector<std::pair<int32_t, int32_t>> finished;
    void onModuleUpgradeFinished(int32_t type, int32_t tier) override { finished.emplace_back(type, tier); }
};

TEST_F(ModuleTest, LoadTakesTheRecordsFieldsAndTheSeenFlagTurnsIntoTheNotification)
{
    game_logic::modules::Module info = record(Module::tTowerTesla, Module::tRare, 4);
    info.set_is_active(true);
    info.set_parts_count(7);
    info.set_upgrade_timestamp(123456);
    info.set_not_seen_count(3);
    info.set_flag_7(true);
    // The record says whether the notification was seen, the module whether it is still needed, so
    // the value is inverted on load: false here gives true below.
    info.set_upgrade_notification_seen(false);
    Module module;
    ASSERT_TRUE(module.load(&info));
    EXPECT_EQ(module.getType(), Module::tTowerTesla);
    EXPECT_EQ(module.getTier(), Module::tRare);
    EXPECT_EQ(module.getLevel(), 4);
    EXPECT_TRUE(module.isActive());
    EXPECT_EQ(module.getPartsCount(), 7);
    EXPECT_EQ(module.getUpgradeTimestamp(), 123456u);
    EXPECT_EQ(module.countPlayerNotSeen(), 3);
    EXPECT_TRUE(module.isNeedUpgradeNotification());

    // Loads into the same module again: the second load has to lower a flag that the first one
    // raised.
    info.set_upgrade_notification_seen(true);
    ASSERT_TRUE(module.load(&info));
    EXPECT_FALSE(module.isNeedUpgradeNotification());

    // Reports are matched by the text of the failed check, here the pointer's name. Rewording a
    // check or a message in the module means changing the string in these tests too.
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(module.load(nullptr));
    EXPECT_EQ(reports.countExpression("info"), 1);
}

// Expected sets mirror the lists written by fillModulesConfig. Towers and units have one group
// each, while heroes have three, one per SubType, so tHeroKiller_attack reads "heroes_attack" and
// tHeroTank_health reads "heroes_health".
TEST_F(ModuleTest, AttributesComeFromTheListOfTheModulesKindAndTier)
{
    struct Case
    {
        int32_t type, tier;
        std::set<int32_t> attributes;
    };
    const Case cases[] = {
        {Module::tTowerGatling, Module::tSimple, {Module::aDamage, Module::aHealth, Module::aHealthBuildings}},
        {Module::tTowerPlasma,
         Module::tRare,
         {Module::aDamage, Module::aHealth, Module::aRange, Module::aHealthBuildings}},
        {Module::tUnitHeavyRobot, Module::tLegendary, {Module::aDamage, Module::aRange, Module::aBonus}},
        {Module::tHeroKiller_attack, Module::tSimple, {Module::aDamage}},
        {Module::tHeroTank_health, Module::tRare, {Module::aHealth}},
        {Module::tHeroHealer_shield, Module::tLegendary, {Module::aShield}},
        // Technologies list theirs by their own name, never from a group.
        {Module::tTechAirStrike, Module::tRare, {Module::aDuration, Module::aRange}},
        {Module::tTechFury, Module::tSimple, {Module::aDamage}},
        {Module::tTechHacking, Module::tSimple, {}},
    };
    // The level is 0 throughout because only type and tier choose the list. Each case gets a fresh
    // module, so no flag can carry over from the case before.
    for (const Case& c : cases)
    {
        const game_logic::modules::Module info = record(c.type, c.tier, 0);
        Module module;
        ASSERT_TRUE(module.load(&info));
        EXPECT_EQ(attributesOf(module), c.attributes) << Module::getTypeName(c.type) << " " << c.tier;
    }
}

TEST_F(ModuleTest, AnUnknownAttributeNameIsReportedAndTheOthersStay)
{
    const game_logic::modules::Module info = record(Module::tTowerAntiAir, Module::tLegendary, 0);
    // Must exist before load, since the names are turned into attributes there. The legendary
    // towers list ends in a name that matches nothing; its lookup gives numAttributes, which is
    // one past the flag array and so must not be used as an index.
    zyr_test::AssertCapture reports;
    Module module;
    ASSERT_TRUE(module.load(&info));
    EXPECT_EQ(attributesOf(module), (std::set<int32_t>{Module::aDamage, Module::aHealth, Module::aHealthBuildings}));
    EXPECT_EQ(reports.countExpression("Couldn't find atribute by name!"), 1);
}

TEST_F(ModuleTest, ARecordWithoutTypeOrTierKeepsTheValueAndTakesEveryFallback)
{
    // Type and tier are left unset and read as 0, which the shift from the protocol form turns
    // into -1.
    game_logic::modules::Module info;
    info.set_level(2);
    Module module;
    zyr_test::AssertCapture reports;
    // An out-of-range type or tier does not make load fail; only a null record does.
    ASSERT_TRUE(module.load(&info));
    EXPECT_EQ(module.getType(), -1);
    EXPECT_EQ(module.getTier(), -1);
    EXPECT_FALSE(module.hasAnyAttribute());
    EXPECT_EQ(module.getAttributeValue(Module::aDamage, false), 0);
    // Both 3s are none values: heroes count from 0 to 2, and the resource answer is
    // numResourceTypes.
    EXPECT_EQ(module.getHeroTypeMatching(), 3);
    EXPECT_EQ(module.getSellResourceType(), 3);
    EXPECT_STREQ(Module::getTypeName(module.getType()), "");
    EXPECT_EQ(reports.countExpression("type < numTypes"), 1);
}

// Every cell of the test tables has its own number, so a wrong row, tier or table shows in the
// result. Rare, level 3, aRange (2) is 2000 + 300 + 2 = 2302; the hero cell for aHealth (1) is
// 50000 + 2000 + 300 + 1 = 52301.
TEST_F(ModuleTest, AttributeValuesReadTheRowOfTheLevelAndTheKeyOfTierAndAttribute)
{
    const game_logic::modules::Module info = record(Module::tTowerTesla, Module::tRare, 3);
    Module module;
    ASSERT_TRUE(module.load(&info));
    EXPECT_EQ(module.getAttributeValue(Module::aRange, false), moduleStat(Module::tRare, 3, Module::aRange));
    EXPECT_EQ(module.getAttributeValue(Module::aHealth, true), heroModuleStat(Module::tRare, 3, Module::aHealth));
    EXPECT_EQ(Module::getInfo_attributeValue(Module::aHealth, Module::tLegendary, 4),
              moduleStat(Module::tLegendary, 4, Module::aHealth));
    EXPECT_EQ(Module::getInfo_attributeValueForHero(Module::aDamage, Module::tSimple, 1),
              heroModuleStat(Module::tSimple, 1, Module::aDamage));
}

TEST_F(ModuleTest, MissingAttributesRowsAndKeysGiveZero)
{
    zyr_test::AssertCapture reports;
    // Level 9 has no row: a module without the attribute does not look.
    const game_logic::modules::Module far = record(Module::tTowerGatling, Module::tSimple, 9);
    Module module;
    ASSERT_TRUE(module.load(&far));
    // The simple towers list has no "range", so the answer is 0 before any table is opened, and
    // nothing is reported.
    EXPECT_EQ(module.getAttributeValue(Module::aRange, false), 0);
    EXPECT_EQ(reports.count(), 0u);
    // Damage is in the list, so this call does look for row 9. The tables hold rows 0 to 4, hence
    // the report.
    EXPECT_EQ(module.getAttributeValue(Module::aDamage, false), 0);
    EXPECT_EQ(reports.countExpression("statElem.isValid()"), 1);
    // The unit's personal bonus has no key in the table.
    const game_logic::modules::Module unit = record(Module::tUnitMarine, Module::tLegendary, 1);
    ASSERT_TRUE(module.load(&unit));
    EXPECT_EQ(module.getAttributeValue(Module::aBonus, false), 0);
    EXPECT_EQ(reports.countExpression("valueElem.isValid()"), 1);
    EXPECT_EQ(module.getAttributeValue(Module::numAttributes, false), 0);
    EXPECT_EQ(reports.countExpression("attribute < numAttributes"), 1);
    // The static readers know no module and skip the attribute flags, so they check tier and
    // attribute themselves. Their check texts carry "Module::", which keeps their counts apart
    // from the member's check above.
    EXPECT_EQ(Module::getInfo_attributeValue(Module::aDamage, Module::numTiers, 1), 0);
    EXPECT_EQ(reports.countExpression("tier < Module::numTiers"), 1);
    EXPECT_EQ(Module::getInfo_attributeValue(Module::numAttributes, Module::tRare, 1), 0);
    EXPECT_EQ(reports.countExpression("attribute < Module::numAttributes"), 1);
}

TEST_F(ModuleTest, PersonalBonusAnswersItsNoneValuesWithOrWithoutTheAttribute)
{
    const game_logic::modules::Module withBonus = record(Module::tUnitBuggy, Module::tLegendary, 0);
    const game_logic::modules::Module without = record(Module::tUnitBuggy, Module::tSimple, 0);
    // The legendary units list holds "personal_bonus" and the simple one does not, so both ways
    // through the getters are taken and must give the same answers.
    for (const auto* info : {&withBonus, &without})
    {
        Module module;
        ASSERT_TRUE(module.load(info));
        EXPECT_EQ(module.getPersonalBonusType(), Module::numPersonalBonusTypes);
        EXPECT_EQ(module.getPersonalBonusUnitType(), 10);
        EXPECT_EQ(module.getPersonalBonusBuildingType(), 57);
        EXPECT_FALSE(module.isPersonalBonusForGroup(gameAPI::techs::ogTowers));
    }
    zyr_test::AssertCapture reports;
    Module module;
    // This module was never loaded and has no attributes, yet the group is still reported: the
    // range check does not depend on having the bonus.
    EXPECT_FALSE(module.isPersonalBonusForGroup(10));
    EXPECT_EQ(reports.countExpression("(group >= 0) && (group < techs::ObjectsGroup::numObjectsGroups)"), 1);
}

TEST_F(ModuleTest, AnUpgradeSpendsTheLevelsPartsAndEndsOnTheServerClock)
{
    game_logic::modules::Module info = record(Module::tTowerGatling, Module::tRare, 1);
    // One part fewer than needed. The refused start has to leave both the parts and the upgrade
    // end as they were.
    info.set_parts_count(1);
    Module module;
    Listener listener;
    ASSERT_TRUE(module.load(&info));
    module.setListener(&listener);
    // Level 1 to 2 takes 3 - 1 parts.
    EXPECT_FALSE(module.startUpgrade());
    EXPECT_EQ(module.getPartsCount(), 1);
    EXPECT_FALSE(module.isUpgrading());

    info.set_parts_count(2);
    // Loading again replaces the parts but must keep the listener set above, because the finish at
    // the end of the test is expected to reach it.
    ASSERT_TRUE(module.load(&info));
    // The exact comparison of the end time works because the test moves the clock itself through
    // mClock. From level 1 the upgrade takes 60 * (1 + 1) = 120 seconds, so the end is start +
    // 120.
    const int64_t start = game_tools::getServerTime();
    ASSERT_TRUE(module.startUpgrade());
    EXPECT_EQ(module.getPartsCount(), 0);
    EXPECT_EQ(module.getUpgradeTimestamp(), uint32_t(start + moduleUpgradeSeconds(1)));
    EXPECT_EQ(module.getUpgradeTime(), moduleUpgradeSeconds(1));
    // A second start while it runs is refused.
    EXPECT_FALSE(module.startUpgrade());

    // At 119 of 120 seconds update() must change nothing. One second later the time equals the
    // end, and equality already counts as finished.
    mClock.advanceSeconds(moduleUpgradeSeconds(1) - 1.0);
    module.update();
    EXPECT_EQ(module.getLevel(), 1);
    EXPECT_TRUE(listener.finished.empty());
    mClock.advanceSeconds(1.0);
    module.update();
    EXPECT_EQ(module.getLevel(), 2);
    EXPECT_FALSE(module.isUpgrading());
    EXPECT_EQ(listener.finished, (std::vector<std::pair<int32_t, int32_t>>{{Module::tTowerGatling, Module::tRare}}));
}

TEST_F(ModuleTest, AnUpgradePastTheTablesIsRefused)
{
    // Level 3 is the last the level-to-count table holds.
    game_logic::modules::Module info = record(Module::tTowerGatling, Module::tSimple, 3);
    // Far more parts than any level takes, so the refusal can only come from the tables.
    // Level-to-count has entries 0 to 3, so the difference from level 3 to 4 cannot be formed.
    info.set_parts_count(100);
    Module module;
    ASSERT_TRUE(module.load(&info));
    int32_t parts = 0;
    EXPECT_FALSE(module.getPartsForNextLevel(parts));
    EXPECT_FALSE(module.startUpgrade());
    EXPECT_EQ(module.getPartsCount(), 100);
    EXPECT_FALSE(module.isUpgrading());
}

TEST_F(ModuleTest, SpendingMorePartsThanHeldIsReported)
{
    game_logic::modules::Module info = record(Module::tTowerGatling, Module::tSimple, 0);
    info.set_parts_count(3);
    Module module;
    ASSERT_TRUE(module.load(&info));
    zyr_test::AssertCapture reports;
    // 3 - 2 leaves 1. The second call asks for 2, is refused whole and leaves that 1 in place, so
    // the count cannot go negative.
    EXPECT_TRUE(module.spendParts(2));
    EXPECT_FALSE(module.spendParts(2));
    EXPECT_EQ(module.getPartsCount(), 1);
    EXPECT_EQ(reports.countExpression("Invalid attempt to spend module parts!"), 1);
}

TEST_F(ModuleTest, SaleAndHeadquartersLevelsReadTheUpgradeRows)
{
    // 5 * (2 + 1) = 15, held by the level 0 row only; the later rows store 0, so reading another
    // row would show.
    EXPECT_EQ(Module::getSalePrice(Module::tLegendary), moduleSalePrice(Module::tLegendary));
    EXPECT_EQ(Module::getSaleResourceType(Module::tRare), resources::energy);
    // Level 0 has no row before it, so the answer is 0 without a lookup.
    EXPECT_EQ(Module::getHQLevelForUpgrade(Module::tRare, 0, 0), 0);
    // Level 3 reads the row of level 2.
    EXPECT_EQ(Module::getHQLevelForUpgrade(Module::tRare, 0, 3), 4);
    zyr_test::AssertCapture reports;
    EXPECT_EQ(Module::getSalePrice(Module::numTiers), 0);
    // Tier -1 fails the same check as numTiers, although the text names only the upper bound;
    // together they make the two reports counted next.
    EXPECT_EQ(Module::getHQLevelForUpgrade(-1, 0, 2), 0);
    EXPECT_EQ(reports.countExpression("tier < numTiers"), 2);
    EXPECT_EQ(Module::getSaleResourceType(Module::numTiers), resources::numResourceTypes);
}

TEST_F(ModuleTest, ARewardModuleIsActiveWithoutPartsAndSeen)
{
    game_logic::modules::ModuleReward reward;
    // Uses the protocol's named constants instead of adding 1, which ties the shift to the names:
    // HERO_KILLER_HEALTH has to arrive as tHeroKiller_health.
    reward.set_module_type(game_logic::modules::HERO_KILLER_HEALTH);
    reward.set_tier_type(game_logic::modules::LEGENDARY);
    reward.set_level(2);
    Module module;
    ASSERT_TRUE(module.loadReward(&reward));
    EXPECT_EQ(module.getType(), Module::tHeroKiller_health);
    EXPECT_EQ(module.getTier(), Module::tLegendary);
    EXPECT_EQ(module.getLevel(), 2);
    EXPECT_TRUE(module.isActive());
    EXPECT_EQ(module.getPartsCount(), 0);
    EXPECT_FALSE(module.isNeedUpgradeNotification());
    // A reward module gets its attribute flags from the config lists just as an inventory module
    // does.
    EXPECT_EQ(attributesOf(module), std::set<int32_t>{Module::aHealth});
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(module.loadReward(nullptr));
    EXPECT_EQ(reports.countExpression("info"), 1);
}

TEST(ModuleStatic, TypeConversionsAndTheirReports)
{
    struct Case
    {
        const char* name;
        // Fits the conversions that take one argument; getTypeForHero takes two and is checked
        // after the loop.
        int32_t (*convert)(int32_t);
        int32_t in, out;
        const char* report;  // null: none
    };
    // Several building types share one tower module: 16, 31 and 45 are covered here. The way back
    // gives a single building, 19 for module type 3. Space towers do not follow the module order
    // (anti-air 42, gatling 45, tesla 53), so no fixed offset fits them. Conversions to a module
    // type report an unknown input, while those from a module type answer their none value (10, 57
    // or 3) silently.
    const Case cases[] = {
        {"unit 0", Module::getTypeForUnit, 0, Module::tUnitMarine, nullptr},
        {"unit 9", Module::getTypeForUnit, 9, Module::tUnitHeavyRobot, nullptr},
        {"unit 10", Module::getTypeForUnit, 10, Module::numTypes, "Unknown unit type!!"},
        {"ground gatling", Module::getTypeForBuilding, 16, Module::tTowerGatling, nullptr},
        {"am plasma", Module::getTypeForBuilding, 31, Module::tTowerPlasma, nullptr},
        {"space gatling", Module::getTypeForBuilding, 45, Module::tTowerGatling, nullptr},
        {"space anti-air", Module::getTypeForBuilding, 42, Module::tTowerAntiAir, nullptr},
        {"space tesla", Module::getTypeForBuilding, 53, Module::tTowerTesla, nullptr},
        {"wall", Module::getTypeForBuilding, 22, Module::numTypes, "Unknown building type!!"},
        {"tech 4", Module::getTypeForTech, 4, Module::tTechEMPBlock, nullptr},
        {"tech -1", Module::getTypeForTech, -1, Module::numTypes, "Unknown tech type!!"},
        {"unit of 6", Module::getUnitTypeOfType, 6, 0, nullptr},
        {"unit of 16", Module::getUnitTypeOfType, 16, 10, nullptr},
        {"building of 3", Module::getBuildingTypeOfType, 3, 19, nullptr},
        {"building of 6", Module::getBuildingTypeOfType, 6, 57, nullptr},
        {"tech of 25", Module::getTechTypeOfType, 25, 9, nullptr},
        {"tech of 26", Module::getTechTypeOfType, 26, 10, nullptr},
        {"hero of 31", Module::getHeroTypeOfType, 31, 1, nullptr},
        {"hero of 32", Module::getHeroTypeOfType, 32, 2, nullptr},
        {"hero of 25", Module::getHeroTypeOfType, 25, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the total below belongs to one conversion and an
        // unexpected extra report fails as well.
        zyr_test::AssertCapture reports;
        EXPECT_EQ(c.convert(c.in), c.out) << c.name;
        EXPECT_EQ(reports.count(), c.report ? 1u : 0u) << c.name;
        if (c.report)
        {
            EXPECT_EQ(reports.countExpression(c.report), 1) << c.name;
        }
    }
    // Hero modules start at 26 in groups of three: hero 1 with tsShield is 26 + 3 * 1 + 2 = 31,
    // hero 2 with tsAttack is 26 + 3 * 2 + 0 = 32.
    EXPECT_EQ(Module::getTypeForHero(1, Module::tsShield), Module::tHeroKiller_shield);
    EXPECT_EQ(Module::getTypeForHero(2, Module::tsAttack), Module::tHeroHealer_attack);
    zyr_test::AssertCapture reports;
    EXPECT_EQ(Module::getTypeForHero(5, Module::tsAttack), Module::numTypes);
    EXPECT_EQ(reports.countExpression("Unknown hero type!!"), 1);
    Module::getTypeForHero(0, 3);
    EXPECT_EQ(reports.countExpression("subType < SubType::tsNumSubTypes"), 1);
}

TEST(ModuleStatic, NamesBothWays)
{
    // The round trip fails if two values share a name, but it would still pass if two names were
    // swapped. The fixed names after the loops cover that for a few values.
    for (int32_t type = 0; type < Module::numTypes; ++type)
        EXPECT_EQ(Module::getTypeByName(Module::getTypeName(type)), type);
    for (int32_t tier = 0; tier < Module::numTiers; ++tier)
        EXPECT_EQ(Module::getTierByName(Module::getTierName(tier)), tier);
    for (int32_t attribute = 0; attribute < Module::numAttributes; ++attribute)
        EXPECT_EQ(Module::getAttributeByName(Module::getAttributeName(attribute)), attribute);
    EXPECT_STREQ(Module::getTypeName(Module::tTowerAntiAir), "aa");
    EXPECT_STREQ(Module::getTypeName(Module::tUnitEmitter), "protoplasm_emitter");
    EXPECT_EQ(Module::getAttributeByName("range"), Module::aRange);

    struct Case
    {
        int32_t (*byName)(const char*);
        const char* name;
        int32_t out;
        const char* report;
    };
    // Null and empty fail one shared check, which tests the pointer before reading through it.
    // Lookup needs the whole name: "gatling_tower" is unknown although it begins with "gatling".
    const Case cases[] = {
        {Module::getTypeByName, "", Module::numTypes, "typeName && *typeName"},
        {Module::getTypeByName, nullptr, Module::numTypes, "typeName && *typeName"},
        {Module::getTypeByName, "gatling_tower", Module::numTypes, "Couldn't find type by name!"},
        {Module::getTierByName, "", Module::numTiers, "tierName && *tierName"},
        {Module::getTierByName, "epic", Module::numTiers, "Couldn't find tier by name!"},
        {Module::getAttributeByName, "", Module::numAttributes, "attributeName && *attributeName"},
        {Module::getAttributeByName, "speed", Module::numAttributes, "Couldn't find atribute by name!"},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture reports;
        EXPECT_EQ(c.byName(c.name), c.out) << (c.name ? c.name : "null");
        EXPECT_EQ(reports.countExpression(c.report), 1) << (c.name ? c.name : "null");
    }
    zyr_test::AssertCapture reports;
    EXPECT_STREQ(Module::getTierName(3), "");
    EXPECT_EQ(reports.countExpression("tier < numTiers"), 1);
}

TEST(ModuleStatic, ProtocolFormsAreOneMoreAndReportPastTheEnd)
{
    zyr_test::AssertCapture reports;
    // The last valid protocol type is numTypes itself: 35 - 1 = 34, tHeroHealer_shield.
    EXPECT_EQ(Module::typeFromProto(35), Module::tHeroHealer_shield);
    EXPECT_EQ(Module::tierFromProto(1), Module::tSimple);
    EXPECT_EQ(Module::typeToProto(Module::tTowerGatling), 1);
    EXPECT_EQ(Module::tierToProto(Module::tLegendary), 3);
    EXPECT_EQ(reports.count(), 0u);
    // A value past the end is reported but still shifted, not clamped: 36 becomes 35 and 35
    // becomes 36. Each direction adds one report, which makes the two counted below; tiers behave
    // alike with 4 and 3.
    EXPECT_EQ(Module::typeFromProto(36), 35);
    EXPECT_EQ(Module::typeToProto(35), 36);
    EXPECT_EQ(reports.countExpression("moduleType < numTypes"), 2);
    EXPECT_EQ(Module::tierFromProto(4), 3);
    EXPECT_EQ(Module::tierToProto(3), 4);
    EXPECT_EQ(reports.countExpression("moduleTier < numTiers"), 2);
}
}  // namespace
