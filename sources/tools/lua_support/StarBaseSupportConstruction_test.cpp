// Construction, upgrades and drones as scripts reach them: the Building
// method set's upgrade rows, the construction queries on the Building table
// and the StarBaseHelper rows.
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <string>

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
        cards->set_type(game_logic::resources::ResourceTypeWithoutStorage(
            ResourceWS::getCardTypeForBuilding(btTitanStorage) + 1));
        cards->set_count(3);
        ASSERT_NE(mBase = loadWithHandler(), nullptr);
        mBase->start();
    }
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else if (lua_isboolean(L, -1))
            result = lua_toboolean(L, -1) ? "true" : "false";
        else if (lua_isnil(L, -1))
            result = "nil";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_settop(L, 0);
        return result;
    }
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
    EXPECT_EQ(eval("return StarBaseHelper:getDronsCount() .. ' ' .. StarBaseHelper:getDronsCountWithAdditional() .. ' ' "
                   ".. StarBaseHelper:getAdditionalDronesCount() .. ' ' .. StarBaseHelper:getAdditionalDroneUID(0) .. "
                   "' ' .. StarBaseHelper:getAdditionalDroneEndTimestamp(0)"),
              "1 2 1 " + uid + " -2");
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingMaxLevel(Building.btEnergyStorage)"), "2");
}
}  // namespace
