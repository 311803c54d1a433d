/*
 * Checks the static lookups of Hero, first the conversions between names, protocol numbers and
 * enum values, then the values read from the hero configuration. The first test needs no
 * configuration, while the others use a fixture that loads a base beforehand. Valid calls come
 * first and must leave the assert capture empty. Bad input follows and must give a fallback value,
 * mostly with a report whose text is counted. The counts add up within one capture, so the order
 * of the calls matters in a test.
 */
#include "gameAPI/logic/heroes/Hero.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/units/ArmyConfigFixture.h"

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::Building;
using gameAPI::Hero;
namespace units = gameAPI::units;

TEST(HeroTypes, NamesAndProtocolValuesWithTheirFallbacks)
{
    zyr_test::AssertCapture asserts;
    EXPECT_STREQ(Hero::getTypeName(2), "healer");
    EXPECT_EQ(Hero::getTypeByName("killer"), 1);
    EXPECT_EQ(Hero::typeFromProto(3), 2);
    EXPECT_EQ(Hero::typeToProto(0), 1);
    EXPECT_STREQ(Hero::getAbilityTypeName(Hero::criticalDamage), "critical_damage");
    EXPECT_STREQ(Hero::getDamageTypeName(units::dtSplash), "splash");
    EXPECT_EQ(Hero::getTargetTypeByName("air"), units::ttAir);
    EXPECT_EQ(Hero::getPriorityTargetTypeByName("closest"), units::pttClosest);
    EXPECT_EQ(Hero::getAbilityTypeByHeroType(2), Hero::healing);
    EXPECT_EQ(Hero::getPlacesCount(), 1);
    EXPECT_EQ(asserts.count(), 0u);

    struct Case
    {
        // Lookups that return text are stored as the length of that text, so an expected 0 stands
        // for an empty name.
        int32_t result, expected;
        const char* report;
    };
    // The calls run while this array is being built, so their reports have been captured before
    // the loop below reads any count.
    const Case cases[] = {
        {int32_t(std::string(Hero::getTypeName(3)).size()), 0, "type < numTypes"},
        {Hero::getTypeByName("Tank"), Hero::numTypes, "!\"Unknown hero type name!\""},
        {Hero::getTypeByName(nullptr), Hero::numTypes, "!\"Unknown hero type name!\""},
        {Hero::typeFromProto(4), Hero::numTypes, "!\"Unknown hero type from proto!\""},
        {Hero::typeToProto(3), 4, "type >=0 && type < numTypes"},
        {int32_t(std::string(Hero::getAbilityTypeName(3)).size()), 0, "type < Hero::numAbilityTypes"},
        {int32_t(std::string(Hero::getDamageTypeName(2)).size()), 0, "damageType < numDamageTypes"},
        {Hero::getTargetTypeByName("sky"), units::numTargetTypes, "!\"Unknown target type name!\""},
        // An unknown priority name means the favourite, unlike the units'.
        {Hero::getPriorityTargetTypeByName("nearest"), units::pttFavorite, "!\"Unknown priority target type name!\""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result, c.expected) << c.report;
        // Rows may share a report text, and the capture counts them together. "Tank" and the null
        // name both give the unknown type report, so the expected count is 2 for either row, and 1
        // for a text that occurs once.
        int32_t sameReport = 0;
        for (const Case& other : cases)
            sameReport += std::string(other.report) == c.report;
        EXPECT_EQ(asserts.countExpression(c.report), sameReport) << c.report;
    }
    EXPECT_EQ(Hero::getAbilityTypeByHeroType(3), Hero::numAbilityTypes);
}

// Builds the army test environment and then loads a base before each test body. A failed load is a
// fatal assertion in SetUp, so GoogleTest skips the body instead of running lookups without their
// setup.
class HeroConfigTest : public ArmyTest
{
protected:
    void SetUp() override
    {
        ArmyTest::SetUp();
        ASSERT_NE(load(), nullptr);
    }
};

TEST_F(HeroConfigTest, MaximumLevelTakesTheSmallerOfTheGradeAndTheLevelCountLessOne)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Hero::getMaxLevel(0, 1), 2);  // "max_hero_level" 2
    EXPECT_EQ(Hero::getMaxLevel(0, 0), 2);  // grade 0 reads the first grade
    EXPECT_EQ(Hero::getMaxLevel(0, 2), 4);  // 10 against five levels: 4
    EXPECT_EQ(asserts.count(), 0u);
    // A grade without an entry has no desired level.
    EXPECT_EQ(Hero::getMaxLevel(0, 9), 0);
    // Missing grades and missing levels are told apart by the report text, as both calls return 0.
    EXPECT_EQ(asserts.countExpression("maxDesiredLevel > 0"), 1);
    // A type without levels.
    EXPECT_EQ(Hero::getMaxLevel(1, 1), 0);
    EXPECT_EQ(asserts.countExpression("levelsAttr.isValid()"), 1);
}

TEST_F(HeroConfigTest, MaximumGradeStopsBeforeTheSpaceUnlockWhenLimited)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Hero::getMaxGrade(0, false), 4);
    EXPECT_EQ(Hero::getMaxGrade(0, true), 2);  // the third grade needs the space unlock
    EXPECT_EQ(asserts.count(), 0u);
    // Type 2 has no levels here, so the grade search reports that and gives 0 instead of a first
    // grade.
    EXPECT_EQ(Hero::getMaxGrade(2, false), 0);
    EXPECT_EQ(asserts.countExpression("numLevels > 0"), 1);
}

TEST_F(HeroConfigTest, LevelAndGradeValuesAddUpAndDefaultsFillTheGaps)
{
    zyr_test::AssertCapture asserts;
    // Health is a level part plus a grade part: level 2 gives 2000 and grade 3 gives 300.
    EXPECT_EQ(Hero::getHeroHealth(0, 2, 3), 2000 + 300);
    EXPECT_EQ(Hero::getHeroDPS(0, 0, 0), 10 + 1);  // 0 reads the first entries
    EXPECT_EQ(Hero::getHeroSpeed(0, 5), 1.0f);
    EXPECT_EQ(Hero::getHeroTargetType(0, 1), units::ttAll);
    EXPECT_EQ(Hero::getHeroPriorityTargetType(0, 1), units::numPriorityTargetTypes);  // empty text
    EXPECT_EQ(Hero::getHeroPriorityTargetType(0, 2), units::pttFavorite);
    EXPECT_EQ(Hero::getHeroFavoriteTarget(0, 1), Building::numBuildingGroups);
    EXPECT_EQ(Hero::getHeroFavoriteTarget(0, 2), Building::bgWall);
    EXPECT_EQ(Hero::getHeroFavoriteTargetDamageCoef(0, 2), 1.0f);
    EXPECT_FALSE(Hero::getHeroShootOverWall(0, 2));
    EXPECT_EQ(Hero::getNumCardForUpgrade(0, 3), 15);
    EXPECT_EQ(Hero::getNumModuleSlot(0, 2), 2);
    EXPECT_EQ(Hero::getHeroAbilityParameterInt(Hero::fullShield, "duration"), 4);
    EXPECT_EQ(Hero::getHeroAbilityParameterFloat(Hero::fullShield, "ratio"), 0.25f);
    EXPECT_EQ(asserts.count(), 0u);

    // A grade without a slot count yields -1, which keeps it distinct from a grade that has 0
    // slots.
    EXPECT_EQ(Hero::getNumModuleSlot(0, 4), -1);
    EXPECT_EQ(asserts.countExpression("moduleSlots >= 0"), 1);
    // The missing level part adds 0 and is reported once, while the grade 1 part still counts,
    // which leaves 100.
    EXPECT_EQ(Hero::getHeroHealth(0, 6, 1), 100);  // no sixth level
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
    EXPECT_EQ(Hero::getHeroAbilityParameterInt(Hero::healing, "duration"), 0);
    // The capture still holds the report of the missing sixth level, so this failed ability lookup
    // brings the total to 2.
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 2);
    EXPECT_EQ(Hero::getHeroHealth(3, 1, 1), 0);
    // Only a lower bound is checked, so further range checks on the way to the 0 do not break the
    // test.
    EXPECT_GE(asserts.countExpression("type < numTypes"), 2);
}

TEST_F(HeroConfigTest, LevelUpPricesComeFromTheTargetLevelAlone)
{
    zyr_test::AssertCapture asserts;
    struct Case
    {
        int32_t type, level;
        int32_t cost, seconds, resource;
    };
    const Case cases[] = {
        {0, 2, 1400, 600, resources::energy},
        {2, 2, 1400, 600, resources::energy},  // the type does not enter
        {1, 3, 2100, 3601, resources::antimatter},
        {0, 1, 700, 600, resources::energy},
    };
    for (const Case& c : cases)
    {
        // Cost, time and resource are read for the same target level, and the resource lookup
        // takes no type at all.
        EXPECT_EQ(Hero::getLevelUpBaseCost(c.type, c.level), c.cost) << c.level;
        EXPECT_EQ(Hero::getLevelUpBaseTime(c.type, c.level), c.seconds) << c.level;
        EXPECT_EQ(Hero::getHeroLevelUpResourceType(c.level), c.resource) << c.level;
    }
    EXPECT_EQ(asserts.count(), 0u);
    // Levels outside the price list, above or below, give 0. One cost call and one time call
    // report once each, hence the 2 below.
    EXPECT_EQ(Hero::getLevelUpBaseCost(0, 4), 0);
    EXPECT_EQ(Hero::getLevelUpBaseTime(0, -1), 0);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 2);
}
}  // namespace
