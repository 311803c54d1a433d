#include "tools/lua_support/HeroesSupport.h"

#include "gameAPI/logic/heroes/HeroesFixture.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <set>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::HeroPad;
using gameAPI::StarBase;

// The hero classes over an own base with a tank and two killer clones, a
// healer's cards, an empty hero pad and the drone pod.
class HeroBindingsTest : public HeroesTest
{
protected:
    void SetUp() override
    {
        HeroesTest::SetUp();
        game_logic::builds::Build* record = addHQ();
        addHero(record, 0, 1, 1, {{0}});
        addHero(record, 1, 2, 2, {{0}, {1, 10, mNow + 500, mNow}});
        addHeroCards(2, uint32_t(2 * kGradeCards[0]));
        addPad(kPad, -1);
        ASSERT_NE(mBase = loadStarted(), nullptr);
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kPad));
        lua_setglobal(L, "pad");
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kHeroPod));
        lua_setglobal(L, "pod");
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // The method names of a class's metatable.
    static std::set<std::string> methods(const char* metatable)
    {
        lua_State* L = luaZyr::getState();
        std::set<std::string> names;
        luaL_getmetatable(L, metatable);
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
                names.insert(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return names;
    }
    StarBase* mBase = nullptr;
};

struct Row
{
    const char* code;
    const char* expected;
};

TEST_F(HeroBindingsTest, HelperAndStarBaseRowsAnswerFromTheConfigAndTheBase)
{
    const Row rows[] = {
        {"return HeroesHelper:getMaxLevel(0, 1)", "3"},
        {"return HeroesHelper:getMaxGrade(0)", "3"},
        {"return HeroesHelper:getMaxGradeWithoutResearch(0)", "2"},
        {"return HeroesHelper:getNumCardForUpgrade(0, 2)", "5"},
        {"return HeroesHelper:getNumModuleSlot(1, 3)", "3"},
        {"return HeroesHelper:getHeroHealth(0, 2, 1)", "200"},
        {"return HeroesHelper:getHeroLevelUpCost(0, 2)", "201"},
        {"return HeroesHelper:getHeroLevelUpTime(0, 2)", "120"},
        {"return HeroesHelper:getHeroLevelUpResourceType(2, 3)", "0"},
        {"return HeroesHelper:getAbilityTypeByHeroType(2)", "2"},
        {"return HeroesHelper:getDamageTypeName(1)", "splash"},
        {"return HeroesHelper:canUpgradeOrLevelUpAny()", "true"},
        {"return Hero:getTypeName(2)", "healer"},
        {"return Hero:getAbilityTypeName(1)", "critical_damage"},
        {"return StarBaseHelper:getHeroesCount()", "3"},
        {"return StarBaseHelper:getHeroesCountByType(1)", "2"},
        {"return StarBaseHelper:getHeroesCountByType(-7)", "0"},
        {"return StarBaseHelper:getHeroByID(2):getLevel()", "2"},
        {"return StarBaseHelper:getHeroByType(1):getGrade()", "2"},
        {"return StarBaseHelper:getHeroByType(2)", "nil"},
        {"return StarBaseHelper:getHeroByType(-1)", "nil"},
        {"return StarBaseHelper:getFirstHeroInRepair(1):getReceiveDamage()", "10"},
        {"return StarBaseHelper:getAvailableHeroesCount(1)", "1"},
        {"return StarBaseHelper:getTotalHeroRepairTime(1)", "500"},
        {"return StarBaseHelper:getHeroInventory():getFreeAttackerSlot(false)", "1"},
        {"return StarBaseHelper:getHeroInventory():getHeroCardNum(2)", "4"},
        {"return heroPad_getdetectionRadius(35, 0)", "50"},
        {"return StarBaseHelper:startLevelUp(2)", "0"},
        {"return StarBaseHelper:startLevelUp(0)", "1"},
        {"return StarBaseHelper:getHeroByType(0):isLevelUpInProgress()", "true"},
        // The drone is busy now: the start is refused, the answer stays 1.
        {"return StarBaseHelper:startLevelUp(1)", "1"},
        {"return StarBaseHelper:getHeroByType(1):isLevelUpInProgress()", "false"},
    };
    zyr_test::AssertCapture asserts;
    for (const Row& row : rows)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    EXPECT_EQ(asserts.countExpression("speedAttr.isValid()"), 1);
    EXPECT_EQ(asserts.countExpression("can"), 1);
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_research_start"}));
}

TEST_F(HeroBindingsTest, HeroObjectsActAndRefuseWithoutChange)
{
    const Row rows[] = {
        {"tank = StarBaseHelper:getHeroByType(0) return tank:getTypeName()", "tank"},
        {"return tank:setToAttack(false, 2, true)", "true"},
        {"return tank:setToAttack(false, 3, true)", "false"},
        {"return tank:getAttackSlotNumber(false)", "2"},
        {"return StarBaseHelper:getHeroInventory():getFreeAttackerSlot(false)", "1"},
        {"return tank:isEnabledForDefense()", "false"},
        {"return tank:getHeroPadUID()", "0"},
        {"return tank:canLevelUp()", "true"},
        {"return tank:startLevelUp()", "true"},
        {"return tank:getLevelUpTotalTime()", "120"},
        {"return tank:cancelLevelUp()", "true"},
        {"return tank:getType()", "0"},
        {"return Hero.getType(Hero)", "nil"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    EXPECT_EQ(names(heroActions()),
              (std::vector<std::string>{"hero_enable_to_attack", "hero_research_start", "hero_research_cancel"}));
    // Only the tank's lines: the flush above runs frames for as long as the
    // server takes to answer, which may reach the killer's repair end.
    const std::string lines = heroJournal();
    std::string tankLines;
    for (const char* line : {"onHeroLevelUpStarted 0", "onHeroLevelUpCancel 0", "onHeroLevelUpComplete 0"})
        if (lines.find(line) != std::string::npos)
            tankLines += (tankLines.empty() ? "" : "; ") + std::string(line);
    EXPECT_EQ(tankLines, "onHeroLevelUpStarted 0; onHeroLevelUpCancel 0");
}

TEST_F(HeroBindingsTest, AnEmptyPadAndOneWithHeroes)
{
    const Row rows[] = {
        {"return pad:getHero()", "nil"},
        {"return pad:getHeroType()", "3"},
        {"return pad:getHeroLevel()", "0"},
        {"return pad:getHeroGrade()", "0"},
        {"return pad:setHeroToDefence()", "false"},
        {"return pad:removeHero()", "false"},
        {"return pad:setHero(-4)", "true"},
        {"return pad:getHeroesSize()", "0"},
        {"return pad:setHero(1)", "true"},
        {"return pad:getHeroesSize()", "2"},
        {"return pad:getHero():getType()", "1"},
        {"return pad:getHeroLevel() .. ' ' .. pad:getHeroGrade()", "2 2"},
        {"return StarBaseHelper:getHeroByType(1):getHeroPadUID()", "3"},
        {"return pad:getBuildingType()", "35"},
        {"return pod:getBuildingType()", "1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_enable_to_defense"}));

    // The pod has the Building method set and nothing more; the pad adds its own.
    std::set<std::string> padOwn = methods("luaL_HeroPad");
    for (const char* own : {"getHeroType", "getHeroLevel", "getHeroGrade", "getHeroesSize", "getHero", "setHero",
                            "setHeroToDefence", "removeHero"})
        EXPECT_EQ(padOwn.erase(own), 1u) << own;
    EXPECT_EQ(methods("luaL_DronPod"), padOwn);
    EXPECT_EQ(padOwn.count("getUpgradeTime"), 1u);
}

TEST_F(HeroBindingsTest, AValueCopySharesTheHeroesAndUnlocksIntoItsOwnList)
{
    lua_State* L = luaZyr::getState();
    lua_support::pushHeroesInventoryCopy(L, mBase->getHeroesInventory());
    lua_setglobal(L, "copy");
    const Row rows[] = {
        {"healer = copy:unlockHero(2) return healer:getGrade()", "1"},
        {"return copy:canUnlockHero(2)", "false"},
        // The base's own list has no healer; the cards went from the base.
        {"return StarBaseHelper:getHeroesCountByType(2)", "0"},
        {"return StarBaseHelper:getHeroInventory():getHeroCardNum(2)", "2"},
        {"return StarBaseHelper:getHeroInventory():canUnlockHero(2)", "true"},
        {"return copy:unlockHero(5)", "nil"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_upgrade"}));
}

TEST_F(HeroBindingsTest, ObjectsKeptPastTheirBaseAreRefused)
{
    lua_State* L = luaZyr::getState();
    lua_support::pushHeroesInventoryCopy(L, mBase->getHeroesInventory());
    lua_setglobal(L, "copy");
    ASSERT_EQ(eval("hero = StarBaseHelper:getHeroByType(1) inventory = StarBaseHelper:getHeroInventory() "
                   "return hero:getLevel()"),
              "2");
    ASSERT_NE(load(), nullptr);
    for (const char* code : {"return hero:getLevel()", "return inventory:isTutorial()", "return copy:isTutorial()",
                             "return pad:getHeroType()"})
        EXPECT_NE(eval(code).find("used after its star base was released"), std::string::npos) << code;
}
}  // namespace
