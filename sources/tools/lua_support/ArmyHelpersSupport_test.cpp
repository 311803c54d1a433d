/*
 * Runs small pieces of Lua against the exported bindings and compares what they return, as text,
 * with the values of the army fixture. Each test gets its own Lua state; those that need a base
 * call load(), after adding any extra records to the profile. Calls with bad arguments are checked
 * twice: by the fallback value the script receives and by the reports an AssertCapture counts. Two
 * tests shut the profile down and start it again to see what the helpers answer without a base.
 */
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/units/ArmyConfigFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;

class ArmyBindingsTest : public ArmyTest
{
protected:
    void SetUp() override
    {
        ArmyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
    }
    void TearDown() override
    {
        // The Lua state goes before the fixture it was created on top of, the reverse of the order
        // in SetUp.
        luaZyr::destroy();
        ArmyTest::TearDown();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // One row: a Lua expression without its "return", and the text evalLua must give for it.
    // Numbers and booleans are compared as text too, so a speed of 1.5 is written "1.5".
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // Taking the array by reference lets N follow from the table, so rows can be added freely. A
    // failure prints the row's code, and EXPECT_EQ lets the remaining rows run.
    template <size_t N>
    static void expectAll(const Case (&cases)[N])
    {
        for (const Case& c : cases)
            EXPECT_EQ(eval(std::string("return ") + c.code), c.expected) << c.code;
    }
};

TEST_F(ArmyBindingsTest, TheHelperClassesAnswerOnTheirClassTables)
{
    ASSERT_NE(load(), nullptr);
    // The last rows show what a missing entry looks like: researcher type 57, level 0 and resource
    // type 3 for (2, 1, 9), against 10, 2 and 0 for (2, 1, 2). A researcher type of 0 is therefore
    // a real answer and not a gap.
    const Case cases[] = {
        {"UnitsHelper:getUnitName(1)", "grenadier"},
        {"UnitsHelper:getUnitType('grenadier')", "1"},
        {"UnitsHelper:getUnitMaxLevel(0)", "3"},
        {"UnitsHelper:getUnitWithoutResearchMaxLevel(0)", "2"},
        {"UnitsHelper:getUnitHealth(0, 1)", "120"},
        {"UnitsHelper:getUnitProductionTime(0, 1)", "90"},
        {"UnitsHelper:getUnitSpeed(0, 1)", "1.5"},
        {"UnitsHelper:getUnitShootOverWall(0, 1)", "true"},
        {"UnitsHelper:getUnitFavoriteTarget(0, 1)", "7"},
        {"UnitsHelper:getUnitFavoriteTarget(1, 1)", "2"},
        {"UnitsHelper:getUnitResearcher(0, 1)", "10"},
        {"UnitsHelper:getUnitResearcher(1, 1)", "11"},
        {"UnitsHelper:getUnitResearchResouceType(0, 1)", "1"},
        {"UnitsHelper:getUnitResourceCount(0, 2, true)", "30"},
        {"TechsHelper:getTechName(8)", "durty_bomb"},
        {"TechsHelper:getTechType('fury')", "3"},
        {"TechsHelper:getTechMaxLevel(0)", "3"},
        {"TechsHelper:getTechOrder(4)", "7"},
        {"TechsHelper:getTechOrder(12)", "10"},
        {"TechsHelper:getTechResearcher(5, 0)", "34"},
        {"TechsHelper:getTechTarget(0, 1)", "1"},
        {"TechsHelper:getTechResearchResouceCount(0, 2)", "3000"},
        {"TechsHelper:getTechHPS(5, 0)", "12.5"},
        {"TechsHelper:getTechResourceCount(0, 1, false)", "41"},
        {"ResearchedUnlocksHelper:getResearcherType(2, 1, 2)", "10"},
        {"ResearchedUnlocksHelper:getResearcherLevel(2, 1, 2)", "2"},
        {"ResearchedUnlocksHelper:getResearchResouceType(2, 1, 2)", "0"},
        {"ResearchedUnlocksHelper:getResearcherType(1, 25, 3)", "57"},  // under the plain energy generator: none
        {"ResearchedUnlocksHelper:getResearcherType(1, 24, 3)", "0"},   // under the titan mine: the headquarters
        {"ResearchedUnlocksHelper:getResearcherType(2, 1, 9)", "57"},
        {"ResearchedUnlocksHelper:getResearcherLevel(2, 1, 9)", "0"},
        {"ResearchedUnlocksHelper:getResearchResouceType(2, 1, 9)", "3"},
    };
    expectAll(cases);
    // The first argument must be the class table.
    EXPECT_NE(eval("return UnitsHelper.getUnitHealth(0, 1)").find("luaL_UnitsHelper"), std::string::npos);
    // With a dot instead of a colon Lua passes no self, so 7 arrives where the class table
    // belongs. The text that comes back must name the class.
    EXPECT_NE(eval("return TechsHelper.getTechOrder(7, 1)").find("luaL_TechsHelper"), std::string::npos);
}

TEST_F(ArmyBindingsTest, OutOfRangeArgumentsReadAsMissingEntries)
{
    ASSERT_NE(load(), nullptr);
    // Has to exist before the rows run, because the counts below cover what they report.
    zyr_test::AssertCapture asserts;
    // 4000000000 is above 2147483647, so that row covers a level that does not fit a signed 32-bit
    // integer, not merely one past the end of a table.
    const Case cases[] = {
        {"UnitsHelper:getUnitHealth(0, -1)", "0"},
        {"UnitsHelper:getUnitHealth(99, 1)", "0"},
        {"UnitsHelper:getUnitFavoriteTargetDamageCoef(-4, 1)", "1"},
        {"UnitsHelper:getUnitName(10)", ""},
        {"TechsHelper:getTechDamage(0, 4000000000)", "0"},
        {"TechsHelper:getTechName(-1)", ""},
        {"ResearchedUnlocksHelper:getResearcherType(5, 1, 2)", "57"},
        {"ResearchedUnlocksHelper:getResearcherType(1, 57, 3)", "57"},
    };
    expectAll(cases);
    // The first two counts are lower bounds, so a helper may run the same check more than once per
    // call; the third is exact.
    EXPECT_GE(asserts.countExpression("attr.isValid()"), 4);
    EXPECT_GE(asserts.countExpression("unitType < numUnitTypes"), 3);
    EXPECT_EQ(asserts.countExpression("(type > Type::tInvalid) && (type < Type::numTypes)"), 1);
}

TEST_F(ArmyBindingsTest, TheTypeNameFunctions)
{
    // An unknown name answers the number just past the last type: 'Space_marine' gives 10 after
    // heavy_robot's 9, and 'mage' gives 3 after the healer's 2. Turning such a number back into a
    // name gives empty text, as getHeroTypeName(3) shows. Building types 36 and 37 both map to 37,
    // so that mapping cannot be inverted there.
    const Case cases[] = {
        {"getUnitTypeName(9)", "heavy_robot"},
        {"getUnitTypeByName('buggy')", "6"},
        {"getUnitTypeByName('Space_marine')", "10"},
        {"getProtoUnitTypeByUnitType(0)", "1"},
        {"getProtoUnitTypeByUnitType(10)", "11"},
        {"getTechTypeName(1)", "kinetic_armor"},
        {"getTechTypeName(10)", ""},
        {"getHeroTypeName(1)", "killer"},
        {"getHeroTypeName(3)", ""},
        {"getHeroTypeByName('healer')", "2"},
        {"getHeroTypeByName('mage')", "3"},
        // Building types below the space platform move up by one; the types
        // after it keep their number.
        {"getProtoBuildingTypeByBuildingType(0)", "1"},
        {"getProtoBuildingTypeByBuildingType(36)", "37"},
        {"getProtoBuildingTypeByBuildingType(37)", "37"},
        {"getProtoBuildingTypeByBuildingType(38)", "38"},
        {"getProtoBuildingTypeByBuildingType(56)", "56"},
        {"getProtoBuildingTypeByBuildingType(57)", "57"},
    };
    zyr_test::AssertCapture asserts;
    expectAll(cases);
    EXPECT_EQ(asserts.countExpression("!\"SpacePlatform is not a type of building proto!\""), 1);
    // Were 56 out of range, 57 would be too and the count would be 2; so 57 is the first number
    // past the building types.
    EXPECT_EQ(asserts.countExpression("buildingType < numBuildingTypes"), 1);
    EXPECT_EQ(asserts.countExpression("!\"Unknown unit type name!\""), 1);
    EXPECT_EQ(asserts.countExpression("!\"Unknown hero type name!\""), 1);
    EXPECT_EQ(asserts.countExpression("techType < numTechTypes"), 1);
}

TEST_F(ArmyBindingsTest, StarBaseHelperReadsMaximaAndResearchPricesOfTheCurrentBase)
{
    // The record has to be in place before load() is called.
    addResearched(game_logic::research_unlocks::UNIT, 1, 3);  // marine: 3, above its space unlock
    ASSERT_NE(load(), nullptr);
    // Unit 1 must answer 1 although the record added above names 3. The unlock (1, 3, 3) reads as
    // a cost of 0, not as nil or an error.
    const Case cases[] = {
        {"StarBaseHelper:getUnitMaxLevel(0)", "3"},
        {"StarBaseHelper:getUnitMaxLevel(1)", "1"},
        {"StarBaseHelper:getTechMaxLevel(0)", "3"},
        {"StarBaseHelper:getHeroMaxGrade(0)", "2"},
        {"StarBaseHelper:getUnitResearchCost(0, 2)", "600"},
        {"StarBaseHelper:getUnitResearchCostCards(0, 1)", "4"},
        {"StarBaseHelper:getUnitResearchTime(0, 1)", "7200"},
        {"StarBaseHelper:getTechResearchCost(0, 0)", "1000"},
        {"StarBaseHelper:getTechResearchCostCards(0, 3)", "3"},
        {"StarBaseHelper:getTechResearchTime(0, 0)", "86400"},
        {"StarBaseHelper:getResearchUnlockCost(1, 2, 3)", "500"},
        {"StarBaseHelper:getResearchUnlockTime(1, 2, 3)", "3600"},
        {"StarBaseHelper:getResearchUnlockCost(1, 3, 3)", "0"},
    };
    expectAll(cases);
}

TEST_F(ArmyBindingsTest, ProductionCostsAskTheBaseWhenOneIsLoadedAndTheConfigOtherwise)
{
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(eval("return UnitsHelper:getUnitResourceCount(0, 1, false)"), "25");
    // The restart leaves the profile usable but without a base, which the assertion confirms
    // before the call is repeated. The same 25 must then come from the config.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_EQ(gameAPI::profile::getStarBase(), nullptr);
    EXPECT_EQ(eval("return UnitsHelper:getUnitResourceCount(0, 1, false)"), "25");
    EXPECT_EQ(eval("return TechsHelper:getTechResourceCount(0, 3, true)"), "43");
}

TEST_F(ArmyBindingsTest, UnlocksHelperOpensAStateAndReadsTheTemporaryTableWithoutABase)
{
    // Added before load() so that the base starts with this unlock locked. The checks below show
    // MODULES as type 5 and LOCKED as state 1.
    auto* entry = mProfile.mutable_player_info()->add_unlocks();
    entry->set_unlock_type(game_logic::unlocks::MODULES);
    entry->set_unlock_state(game_logic::unlocks::LOCKED);
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(eval("return UnlocksHelper:getState(5)"), "1");
    EXPECT_EQ(eval("return UnlocksHelper:isUnlockedState(5)"), "false");
    // The new state can be read at once, before the action is sent further down.
    EXPECT_EQ(eval("UnlocksHelper:openState(5) return UnlocksHelper:getState(5)"), "3");
    EXPECT_EQ(eval("return UnlocksHelper:isUnlockedState(5)"), "true");
    // Outside the table: not loaded, yet not locked.
    EXPECT_EQ(eval("return UnlocksHelper:getState(-1)"), "0");
    EXPECT_EQ(eval("return UnlocksHelper:isUnlockedState(17)"), "true");
    // Pushes the queued actions out, and settle() has to succeed before the posted ones are read.
    // A single action is expected, so the state queries above must not queue any.
    ASSERT_TRUE(gameAPI::protocol::sendActionsForced(false));
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "set_unlock_state");
    EXPECT_EQ(actions[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"unlock_type", "i:5"}, {"unlock_state", "i:3"}}));

    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    // Created after the restart so that just the two calls below are counted, one log line and one
    // report for each. State 0 goes with a false isUnlockedState here, whereas type 17 with a base
    // loaded reads as unlocked.
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(eval("return UnlocksHelper:getState(5)"), "0");
    EXPECT_EQ(eval("return UnlocksHelper:isUnlockedState(5)"), "false");
    EXPECT_EQ(log.count("StarBase isn't exist! return temp Unlocks"), 2);
    EXPECT_EQ(asserts.countExpression("starBase"), 2);
}
}  // namespace
