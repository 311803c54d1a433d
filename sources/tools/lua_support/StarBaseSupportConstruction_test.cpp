// Construction, upgrades and drones as scripts reach them: the Building
// method set's upgrade rows, the construction queries on the Building table
// and the StarBaseHelper rows.
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
using namespace gameAPI::buildings;

class ConstructionBindingsTest : public qor_test::ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(1, 1000);
        addBuilding(5, btDronPod, 1);
        addStorage(8, btTitanStorage, 1);
        auto* cards = mProfile.add_resources_without_storage();
        cards->set_type(
            game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::getCardTypeForBuilding(btTitanStorage) + 1));
        cards->set_count(3);
        ASSERT_NE(mBase = loadWithHandler(), nullptr);
        mBase->start();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    gameAPI::StarBase* mBase = nullptr;
};

TEST_F(ConstructionBindingsTest, TheConstructionQueriesAnswerOnTheBuildingTable)
{
    struct Case
    {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"Building:getInfo_maxCount(Building.btTitanStorage, 2)", "3"},
        {"Building:getInfo_maxCount(Building.btSpaceRocketLauncher, 3)", "3"},  // the space towers' row
        {"Building:getInfo_spaceTowersMaxCount(1)", "2"},
        {"Building:getInfo_hqMinLevel(Building.btWall, 3)", "3"},
        {"Building:getInfo_upgradeCost(Building.btWall, 1)", "201"},
        {"Building:getInfo_upgradeCostResource(Building.btGattlingTower_am, 0)", "2"},
        {"Building:getInfo_needCrystalsForBuild(Building.btHeroPad)", "true"},
        {"Building:getInfo_getNumCrystalsForBuildNew(Building.btHeroPad, 1)", "80"},
        {"Building:getInfo_getNumCrystalsForBuildNewWithDiscount(Building.btHeroPad, 0)", "30"},
        {"Building:getInfo_needAntimatterForBuild(Building.btGattlingTower_am, 0)", "true"},
        {"Building:getInfo_getNumAntimatterForBuild(Building.btGattlingTower_am, 0)", "101"},
        {"Building:getInfo_maxLevelWithLimits(Building.btEnergyStorage)", "2"},
        {"Building:getInfo_hasLockForMaxLevel(Building.btGattlingTower)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
}

TEST_F(ConstructionBindingsTest, AScriptBuildsUpgradesAndCancelsAndAnObjectOfAGoneBuildingRaises)
{
    EXPECT_EQ(eval("b = StarBaseHelper:createBuilding(Building.btTitanStorage, {x = 30, y = 30}, false) "
                   "return b:getLevel() .. ' ' .. tostring(b:isUpgrading()) .. ' ' .. b:getUpgradeTime() .. ' ' .. "
                   "b:droneUID()"),
              "0 true 30 5");
    EXPECT_EQ(eval("return StarBaseHelper:getFreeDronsCountWithAdditional()"), "0");
    EXPECT_EQ(eval("return StarBaseHelper:hasFreeDronsWithAdditional()"), "false");
    // Refused: no free drone; nil rather than an object.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(eval("return StarBaseHelper:createBuilding(Building.btTitanStorage, {x = 40, y = 30}, false)"), "nil");
    EXPECT_EQ(eval("return b:cancelUpgrade()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingsCount(Building.btTitanStorage)"), "1");
    EXPECT_NE(eval("return b:getLevel()").find("<error:"), std::string::npos);
    EXPECT_EQ(eval("return StarBaseHelper:getFreeDronsCountWithAdditional()"), "1");

    EXPECT_EQ(eval("s = StarBaseHelper:getBuildingByUID(8) "
                   "return tostring(s:canUpgrade()) .. ' ' .. s:getMaxLevelWithCurrentHq() .. ' ' .. s:getMaxLevel()"),
              "true 2 3");
    EXPECT_EQ(eval("return s:startUpgrade()"), "true");
    EXPECT_EQ(eval("return s:getNumCrystalsForFinishUpgrade()"), "20");
    EXPECT_EQ(eval("return s:getUpgradeRemainedTime()"), "3600");
    EXPECT_EQ(eval("return s:finishUpgrade()"), "true");
    EXPECT_EQ(eval("return s:getLevel() .. ' ' .. tostring(s:isUpgrading())"), "2 false");
    EXPECT_EQ(eval("return s:getUpgradeTime()"), "-1");
    EXPECT_EQ(asserts.countExpression("mUpgradeProcess"), 1);
}

TEST_F(ConstructionBindingsTest, TheHelperCountsTheDronesOfTheBaseInView)
{
    EXPECT_EQ(eval("return StarBaseHelper:getAdditionalDroneUID(0)"), "-1");
    EXPECT_EQ(eval("return StarBaseHelper:getAdditionalDroneEndTimestamp(0)"), "0");
    mBase->getDrones().addAdditionalDrone(gameAPI::Drones::kNever, -1);
    const std::string uid = std::to_string(mBase->getDrones().getAdditionalDroneUID(0));
    EXPECT_EQ(
        eval("return StarBaseHelper:getDronsCount() .. ' ' .. StarBaseHelper:getDronsCountWithAdditional() .. ' ' "
             ".. StarBaseHelper:getAdditionalDronesCount() .. ' ' .. StarBaseHelper:getAdditionalDroneUID(0) .. "
             "' ' .. StarBaseHelper:getAdditionalDroneEndTimestamp(0)"),
        "1 2 1 " + uid + " -2");
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingMaxLevel(Building.btEnergyStorage)"), "2");
}

// The tower classes and the wall over every building type each one takes.
class TowerBindingsTest : public ConstructionBindingsTest
{
protected:
    struct Row
    {
        int32_t type;
        const char* scriptClass;
        int32_t group;
    };
    static constexpr Row kRows[] = {
        {btGattlingTower, "GattlingTower", 2},
        {btGattlingTower_am, "GattlingTower", 2},
        {btSpaceGattlingTower, "GattlingTower", 2},
        {btRocketLauncher, "RocketLauncher", 2},
        {btRocketLauncher_am, "RocketLauncher", 2},
        {btSpaceRocketLauncher, "RocketLauncher", 2},
        {btAntiAircraftTower, "AntiAircraftTower", 2},
        {btAntiAircraftTower_am, "AntiAircraftTower", 2},
        {btSpaceAntiAircraftTower, "AntiAircraftTower", 2},
        {btPlasmaTower, "PlasmaTower", 2},
        {btPlasmaTower_am, "PlasmaTower", 2},
        {btSpacePlasmaTower, "PlasmaTower", 2},
        {btTeslaTower, "TeslaTower", 2},
        {btTeslaTower_am, "TeslaTower", 2},
        {btSpaceTeslaTower, "TeslaTower", 2},
        {btMultiRocket, "MultiRocket", 2},
        {btMultiRocket_am, "MultiRocket", 2},
        {btSpaceMultiRocket, "MultiRocket", 2},
        {btWall, "Wall", 3},
        {btSpaceWall, "Wall", 3},
    };
    static constexpr uint32_t kFirstUID = 300;

    void SetUp() override
    {
        ConstructionBindingsTest::SetUp();
        lua_State* L = luaZyr::getState();
        // The scripts' cell maker, which a position result goes through.
        ASSERT_EQ(luaL_dostring(L, "function Vec2(x, y) return {x = x, y = y} end"), 0);
        uint32_t uid = kFirstUID;
        for (const Row& row : kRows)
        {
            gameAPI::Building* building = gameAPI::Building::create(row.type, uid, mBase);
            ASSERT_NE(building, nullptr) << row.type;
            building->setLevel(1);
            building->setMapPosition(Vec2(12, 7));
            lua_support::pushTypedBuilding(L, building);
            lua_setglobal(L, ("t" + std::to_string(uid++)).c_str());
        }
    }
    static std::string object(size_t row) { return "t" + std::to_string(kFirstUID + row); }
};

TEST_F(TowerBindingsTest, EveryTypeOfARowIsPushedUnderItsClassAndAnswersItsOwnTypeAndGroup)
{
    std::vector<luaL_Reg> set;
    lua_support::appendBuildingMethodSet<gameAPI::Building>(set);
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const Row& row = kRows[i];
        const std::string o = object(i);
        EXPECT_EQ(eval("return getmetatable(" + o + ") == " + row.scriptClass), "true") << row.type;
        EXPECT_EQ(eval("return " + o + ":getBuildingType() .. ' ' .. " + o + ":getBuildingGroup()"),
                  std::to_string(row.type) + " " + std::to_string(row.group))
            << row.type;
        // The whole method set, each row checking the class's own metatable.
        for (const luaL_Reg& method : set)
        {
            const std::string call = std::string(row.scriptClass) + "." + method.name;
            ASSERT_EQ(eval("return type(" + call + ")"), "function") << call;
        }
    }
    // A row of one class refuses an object of another by the metatable's name;
    // a call on the class table has no building to act on.
    EXPECT_EQ(eval("return select(2, pcall(Wall.getLevel, " + object(0) + "))"),
              "bad argument #1 to '?' (luaL_Wall expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(GattlingTower.getLevel, " + object(18) + "))"),
              "bad argument #1 to '?' (luaL_GattlingTower expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel, " + object(3) + "))"),
              "bad argument #1 to '?' (luaL_Building expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(TeslaTower.getLevel, TeslaTower))"), "nil");
}

TEST_F(TowerBindingsTest, ATowerObjectActsOnItsBuildingThroughTheCommonMethods)
{
    const std::string tower = object(1);  // the antimatter Gattling tower
    gameAPI::Building* building = mBase->getBuildingByUID(kFirstUID + 1);
    const std::string x = std::to_string(int(building->getPosition().x));
    const std::pair<std::string, std::string> calls[] = {
        // The maximum changes, the answer is false; the health is clamped, the answer true.
        {tower + ":setMaxHealth(500)", "false"},
        {tower + ":getMaxHealth()", "500"},
        {"tostring(" + tower + ":setHealth(-5)) .. ' ' .. " + tower + ":getHealth()", "true 0"},
        {"tostring(" + tower + ":setHealth(1e9)) .. ' ' .. " + tower + ":getHealth()", "true 500"},
        // Each call answers a table of its own; changing one leaves the building.
        {"(function() local p, q = " + tower + ":getPosition(), " + tower + ":getPosition() p.x = 99 " +
             "return tostring(p ~= q) .. ' ' .. q.x .. ' ' .. " + tower + ":getPosition().x end)()",
         "true " + x + " " + x},
        {"(function() local b = " + tower + ":asBuilding() return tostring(b ~= " + tower + ") .. ' ' .. " +
             "tostring(getmetatable(b) == Building) .. ' ' .. b:getUID() .. ' ' .. b:getBuildingType() .. ' ' .. " +
             "Building.getLevel(b) end)()",
         "true true " + std::to_string(kFirstUID + 1) + " " + std::to_string(btGattlingTower_am) + " 1"},
    };
    for (const auto& [call, expected] : calls)
        EXPECT_EQ(eval("return " + call), expected) << call;
    flushedActions();
    // A move within the same cell answers false and tells the server nothing.
    const Vec2 at = building->getPosition();
    EXPECT_EQ(eval("return " + tower + ":setPosition({x = " + std::to_string(at.x + 0.7f) +
                   ", y = " + std::to_string(at.y + 0.2f) + "})"),
              "false");
    EXPECT_TRUE(flushedActions().empty());
    EXPECT_EQ(building->getPosition().x, at.x);

    // Once the building is gone its objects are refused and the building is not touched.
    EXPECT_EQ(eval("return " + tower + ":removeSelf()"), "true");
    EXPECT_EQ(mBase->getBuildingByUID(kFirstUID + 1), nullptr);
    EXPECT_EQ(eval("return select(2, pcall(GattlingTower.getLevel, " + tower + "))"),
              "luaL_GattlingTower object used after its building was deleted, in GattlingTower:getLevel");
}
}  // namespace
