// The script classes of the daily rewards and the small shops: the helpers
// with and without a base, the pointer classes' answers and defaults, the
// calls on a class table, and the pack-type argument.
#include "tools/lua_support/DailyRewardsSupport.h"

#include "gameAPI/logic/DailyRewards/DailyRewardsFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

// Runs script expressions against a base built by the daily rewards fixture. It adds a small table
// form for cases, each an expression and the text it must give.
class DailyRewardsBindingsTest : public DailyRewardsTest
{
protected:
    struct Case
    {
        // Both members are borrowed pointers, so text made at run time must outlive the table.
        const char* code;
        const char* expected;
    };
    template <size_t N>
    void expectAll(const Case (&cases)[N])
    {
        // The prefix "return " means a case has to be an expression. Statements such as
        // claimReward are run with luaL_dostring instead.
        for (const Case& c : cases)
            EXPECT_EQ(evalLua(std::string("return ") + c.code), c.expected) << c.code;
    }
};

// No base is loaded here on purpose: each helper must report it and still give the script a nil to
// test for.
TEST_F(DailyRewardsBindingsTest, WithoutABaseTheHelpersReportAndPushNil)
{
    zyr_test::AssertCapture asserts;
    const Case cases[] = {
        {"DailyRewardsHelper:getDailyRewardsHelper()", "nil"},
        {"CardsShopHelper:getCardsShopHelper()", "nil"},
        {"CreditsShopHelper:getCreditsShopHelper()", "nil"},
    };
    expectAll(cases);
    // One report for each of the three calls, so none of the helpers stays silent.
    EXPECT_EQ(asserts.countExpression("gStarBase != nullptr"), int(std::size(cases)));
}

// Reads a calendar of two days with good and bad indexes, then claims a building and places it,
// following the day's state.
TEST_F(DailyRewardsBindingsTest, TheCalendarThroughItsObjectWithTheDefaultsOfBadIndexes)
{
    DayMessage first = day(false, true);
    first.set_crystals(30);
    DayMessage second = day(true);
    // The second day gets two rewards, in this order: item 0 is the energy share and item 1 the
    // wall. Item 2 therefore does not exist, and getBuildingType(1, 2) gives the "no building"
    // value.
    addResourceShare(second, game_logic::resources::ENERGY, 20);
    addBuilding(second, gameAPI::buildings::btWall);
    second.set_antimatter(9);
    // Day 1, counted from 0, is the current one.
    setTable({first, second}, 1);
    ASSERT_NE(loadWithHandler(), nullptr);
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "dr = DailyRewardsHelper:getDailyRewardsHelper()"), 0);
    // A named string, because the table below keeps its c_str() and a temporary would be gone
    // before the cases run.
    const std::string wall = std::to_string(gameAPI::buildings::btWall);
    const Case cases[] = {
        {"dr:getDaysCount()", "2"},
        {"dr:isValid()", "true"},
        {"dr:getCurrentDay()", "1"},
        {"dr:checkCanTakeCurrentDay()", "true"},
        {"dr:getDayState(0)", "1"},
        {"dr:getDayState(2)", "3"},
        {"dr:isCurrentDay(1)", "true"},
        {"dr:getCrystalsCount(0)", "30"},
        {"dr:getAntimatterCount(1)", "9"},
        {"dr:getRewardsCount(1)", "2"},
        {"dr:getRewardType(1, 0)", "1"},
        {"dr:getResourceType(1, 0)", "1"},
        {"dr:getRewardItemPercent(1, 0)", "20"},
        {"dr:getBuildingType(1, 1)", wall.c_str()},
        {"dr:getBuildingType(1, 2)", "57"},
        {"dr:getBuildingType(2, 0)", "57"},
        {"dr:getModule(1, 0)", "nil"},
        {"dr:getPowerUpTarget(1, 5)", "-1"},
        {"dr:getAdvisorResourceWSCount(1, 40)", "0"},
        // On the class table nothing is acted on.
        {"DailyRewards:getDaysCount()", "0"},
        {"DailyRewards:getDayState(0)", "3"},
        {"DailyRewards.drBuilding", "4"},
    };
    expectAll(cases);
    // Claiming on the class table must not reach the base, so the journal of script events stays
    // empty.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "DailyRewards:claimReward(1)"), 0);
    EXPECT_EQ(takeJournal(), "");
    // The same claim on the object tells the scripts which building to place. The day stays in
    // state 2 until onBuildBuilding reports that building, and then moves to state 1, the state
    // day 0 already has.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "dr:claimReward(1)"), 0);
    EXPECT_EQ(takeJournal(), "onDailyRewardsBuildBuilding " + wall);
    EXPECT_EQ(evalLua("return dr:getDayState(1)"), "2");
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), ("dr:onBuildBuilding(" + wall + ")").c_str()), 0);
    EXPECT_EQ(evalLua("return dr:getDayState(1)"), "1");
}

// Reads prices and amounts from a config made here, then gives the card shop pack types that do
// not exist.
TEST_F(DailyRewardsBindingsTest, TheShopsThroughTheirObjectsAndABadPackType)
{
    addConfig("resources_without_storage_shop", [](plist::Elem root) {
        // Only this button of this pack has a price, and getResultPrice(1, 0) finds its 12.
        plist::Elem pack = plist::addDict(plist::addDict(root, "cards_shop"), "attack_cards");
        plist::addInt(plist::addDict(pack, "first_purchase_button"), "cost", 12);
        // The amounts are keyed by headquarters level and then by pack name. Only "small" is set
        // up, so asking for "large" answers 0.
        plist::Elem small = plist::addDict(
            plist::addDict(plist::addDict(plist::addDict(root, "credits_shop"), "credits_by_hq"), "1"), "small");
        plist::addInt(small, "credits", 100);
        plist::addInt(small, "free_credits", 15);
        plist::addInt(small, "crystals_cost", 40);
    });
    ASSERT_NE(loadWithHandler(), nullptr);
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "cs = CardsShopHelper:getCardsShopHelper() "
                                                "cr = CreditsShopHelper:getCreditsShopHelper()"),
              0);
    // Created after loading, so it counts only what the cases raise.
    zyr_test::AssertCapture asserts;
    const Case cases[] = {
        {"cs:getPackTypeName(CardsShop.ptAttackCards)", "attack_cards"},
        {"cs:getPackTypeName(3)", ""},
        {"cs:getResultPrice(1, 0)", "12"},
        {"cs:canBuyPack(1, 0)", "false"},
        {"cs:getNeedHQLevel()", "15"},
        {"cs:lastBoughtCardsCount()", "0"},
        {"cs:lastBoughtCardType(0)", "53"},
        {"CardsShop:buyPack(1, 0)", "false"},
        {"cr:getCount('small', false)", "100"},
        {"cr:getCount('small', true)", "15"},
        {"cr:getCount('large', true)", "0"},
        {"cr:getCrystalsCost('small')", "40"},
        {"CreditsShop:getCount('small', false)", "0"},
    };
    expectAll(cases);
    // Only getPackTypeName(3) passes a type out of range, and it must both assert and answer an
    // empty name.
    EXPECT_EQ(asserts.countExpression("pt < numPackTypes"), 1);
    // A pack type that is no number reads as the buildings cards.
    EXPECT_EQ(evalLua("return cs:getPackTypeName('x')"), "buildings_cards");
    // The wrong argument type is a line in the log and not an assertion, and it appears once.
    EXPECT_EQ(mLogLines.count("function must return a number, actual return type is [string]\n"), 1);
}
}  // namespace
