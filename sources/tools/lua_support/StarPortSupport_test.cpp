#include "tools/lua_support/StarPortSupport.h"

#include "gameAPI/logic/buildings/StarPortFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;

// The StarPort and CommandCenter classes over an own base with two star
// ports (the second, of the lower UID, holding marines) and a command centre.
class StarPortBindingsTest : public StarPortTest
{
protected:
    void SetUp() override
    {
        StarPortTest::SetUp();
        addStarPort(kPortA, 1, {1}, {{utMarine, 7}});
        addStarPort(30, 1, {});
        addBuilding(kCommandCenter, btCommandCenter, 2, 60, 20);
        ASSERT_NE(mBase = loadStarted(), nullptr);
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kPortA));
        lua_setglobal(L, "port");
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kCommandCenter));
        lua_setglobal(L, "center");
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    StarBase* mBase = nullptr;
};

TEST_F(StarPortBindingsTest, ThePortAndTheCentreReachTheScriptsUnderTheirClasses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"return getmetatable(port) == StarPort", "true"},
        {"return getmetatable(center) == CommandCenter", "true"},
        {"return port:getBuildingType()", "9"},
        {"return port:getNumShips()", "1"},
        {"return port:units_getTotalCapacity()", "5"},
        // Over the capacity: the free space goes below 0.
        {"return port:units_getTotalFreeSpace()", "-2"},
        {"return port:units_getStoredCount(5)", "10"},
        {"return port:getUpgradingShipIndex()", "-1"},
        {"return port:getTotalMercenariesProcessTime()", "-1"},
        // The configuration readers answer on the class table too.
        {"return StarPort:getInfo_shipCapacity(2)", "10"},
        {"return port:getInfo_shipCapacity(2)", "10"},
        {"return StarPort:getInfo_shipMaxLevel()", "3"},
        {"return StarPort:getInfo_shipsMaxCount(3)", "4"},
        {"return CommandCenter:getInfo_productionSpeedCoef(3)", "4"},
        {"return center:isResearchAvailable(2, 0)", "false"},
        {"return center:getResearchingUnlockType()", "5"},
        {"return center:getResearchingTargetType()", "-1"},
        {"return StarBaseHelper:getStarportsCount()", "2"},
        {"return StarBaseHelper:getStarportAtIndex(0):getUID()", "30"},
        {"return StarBaseHelper:getStarportAtIndex(2)", "nil"},
        {"return StarBaseHelper:getUnitProductionTime(0, 1, false)", "5"},
        {"return StarBaseHelper:getUnitProductionTimeForCrystalsCost(0, 1, false)", "10"},
        {"return StarBaseHelper:convertToUnitsProductionTimeWithCommandCenter(30)", "15"},
        {"return StarBaseHelper:getStarPortShipUpgradeCost(1)", "200"},
    };
    for (auto [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
    // An object method on the class table has no port to work on.
    EXPECT_EQ(eval("return StarPort:getNumShips()"), "nil");
}

// A time the command centre's coefficient (2 here) takes past the int range
// is held at its end, as a script's huge time is: the conversion was
// undefined.
TEST_F(StarPortBindingsTest, ATimeScaledPastTheIntRangeIsHeldAtItsEnd)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {30, 60},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {-30, -60},
    };
    for (auto [seconds, expected] : cases)
        EXPECT_EQ(mBase->applyProductionSpeedUp(seconds), expected) << seconds;
    EXPECT_EQ(eval("return StarBaseHelper:convertToUnitsProductionTimeWithCommandCenter(2147483647)"), "1073741824");
}

TEST_F(StarPortBindingsTest, QueuingFromScriptsFoldsTheOrdersAndTheTotalTimeIsTheQueuesTime)
{
    EXPECT_EQ(eval("return port:units_getProductionTotalTime()"), "0");
    EXPECT_EQ(eval("return port:units_addToProduction(0, 2) and port:units_addToProduction(0, 1)"), "true");
    // The centre's level 2 halves the marine's 10 s.
    EXPECT_EQ(eval("return port:units_getProductionTotalTime()"), "15");
    EXPECT_EQ(eval("return port:units_getProductionCurrentType()"), "0");
    EXPECT_EQ(eval("return port:units_removeFromProduction(0, 5)"), "false");
    const std::vector<PostedAction> sent = starPortActions(flushedActions());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<std::pair<std::string, std::string>>{
                                {"objUID", "i:46"}, {"type", "i:1"}, {"value", "i:3"}}));
    EXPECT_EQ(eval("return port:dev_setUnits(0, 1)"), "false");  // not a developer base
}
}  // namespace
