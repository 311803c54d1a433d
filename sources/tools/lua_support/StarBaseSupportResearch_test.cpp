#include "tools/lua_support/StarBaseSupportResearch.h"

#include "gameAPI/logic/units/UnitResearchFixture.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>

namespace
{
using qor_test::kAcademy;
using namespace gameAPI::units;

// The research classes over the unit research base: an academy at level 2
// with the raider at level 1 and the marine usable, and 10 raider cards.
class ResearchBindingsTest : public qor_test::UnitResearchTest
{
protected:
    void SetUp() override
    {
        UnitResearchTest::SetUp();
        addAcademy(2, {{utRider, 1}, {utMarine, 1}});
        addCards(utRider, 10);
        ASSERT_NE(mBase = loadStarted(), nullptr);
        lua_support::pushTypedBuilding(luaZyr::getState(), mBase->getBuildingByUID(kAcademy));
        lua_setglobal(luaZyr::getState(), "academy");
        mAsserts.clear();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    gameAPI::StarBase* mBase = nullptr;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(ResearchBindingsTest, TheClassesCarryTheirSetsAndTheSceneGetsTheTypedClass)
{
    struct Case
    {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"return getmetatable(academy) == Academy", "true"},
        {"return Academy.getUID ~= nil and Academy.upgradeUnitInstantly ~= nil and Academy.getResearchPercent ~= nil",
         "true"},
        {"return MachineShop.startResearch ~= nil and HeavyVehicleFactory.startUnitUpgrade ~= nil", "true"},
        // The getters' class has no research set.
        {"return BaseUnitResearch.startUnitUpgrade ~= nil and BaseUnitResearch.startResearch == nil", "true"},
        {"return academy:getUnitLevel(units.utRider)", "1"},
        {"return academy:isUnitAvailable(units.utMarine)", "true"},
        {"return academy:getUpgradingUnitType()", "10"},
        {"return academy:getUnitUpgradePercent()", "-1"},
        {"return academy:getResearchingUnlockType()", "5"},
        {"return academy:getResearchingTargetType()", "-1"},
        // Only unit unlocks of its own units.
        {"return academy:isResearchAvailable(ResearchedUnlocks.tUnit, units.utMarine)", "true"},
        {"return academy:isResearchAvailable(ResearchedUnlocks.tTech, units.utMarine)", "false"},
        {"return academy:isResearchAvailable(ResearchedUnlocks.tUnit, units.utGrenadier)", "false"},
        {"return academy:canUnitUpgrade(units.utRider)", "true"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eval(c.code), c.result);
    }
}

TEST_F(ResearchBindingsTest, TheStarBaseGettersHandOutTheBaseClass)
{
    EXPECT_EQ(eval("local b = StarBaseHelper:getStarBase():getUnitResearchBuildingOfType(Building.btAcademy) "
                   "return getmetatable(b) == BaseUnitResearch and b:getUID()"),
              "10");
    EXPECT_EQ(eval("local b = StarBaseHelper:getUnitResearcherByType(Building.btAcademy) "
                   "return getmetatable(b) == BaseUnitResearch and b:getUnitLevel(units.utRider)"),
              "1");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getUnitResearchBuildingOfType(Building.btMachineShop)"), "nil");
    EXPECT_EQ(eval("return StarBaseHelper:getUnitResearcherByType(Building.btDronPod)"), "nil");
    EXPECT_EQ(eval("return StarBaseHelper:getMainUnitLevel(units.utRider)"), "1");
    EXPECT_EQ(eval("return StarBaseHelper:getMainUnitLevel(units.utGrenadier)"), "-1");  // no machine shop
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getUnitResearchBuildingOfType(Building.btStarPort)"), "nil");
    EXPECT_EQ(mAsserts.countExpression("buildingType == Building::btAcademy || buildingType == "
                                       "Building::btMachineShop || buildingType == Building::btHeavyVehicleFactory"),
              1);
    // An academy object is not a BaseUnitResearch object.
    EXPECT_NE(eval("return BaseUnitResearch.getUnitLevel(academy, 0)").find("luaL_BaseUnitResearch"),
              std::string::npos);
}

TEST_F(ResearchBindingsTest, TheCurrentLevelTakesOnlyAStarBaseObject)
{
    struct Case
    {
        const char* what;
        const char* code;
        const char* result;
        int starBaseReports;
        bool readerWarning;
    };
    const Case cases[] = {
        {"the base", "return BaseUnitResearch:getUnitCurrentLevel(units.utRider, StarBaseHelper:getStarBase())", "1", 0,
         false},
        {"on an object", "return academy:getUnitCurrentLevel(units.utMarine, StarBaseHelper:getStarBase())", "1", 0,
         false},
        {"nil", "return BaseUnitResearch:getUnitCurrentLevel(units.utRider, nil)", "0", 1, false},
        {"a number", "return BaseUnitResearch:getUnitCurrentLevel(units.utRider, 7)", "0", 0, true},
        {"a table", "return BaseUnitResearch:getUnitCurrentLevel(units.utRider, {})", "0", 0, true},
        {"another class's object", "return BaseUnitResearch:getUnitCurrentLevel(units.utRider, academy)", "0", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zyr_test::AssertCapture asserts;
        zyr_test::LogCapture log;
        EXPECT_EQ(eval(c.code), c.result);
        EXPECT_EQ(asserts.countExpression("starBase"), c.starBaseReports);
        EXPECT_EQ(log.contains("function must return a userdata"), c.readerWarning) << log.text();
    }
}

TEST_F(ResearchBindingsTest, ScriptsRunTheUpgradeAndTheUnlockResearchOnTheBuilding)
{
    EXPECT_EQ(eval("return academy:startUnitUpgrade(units.utRider)"), "true");
    EXPECT_EQ(eval("return academy:getUpgradingUnitType()"), "2");
    EXPECT_EQ(eval("return academy:hasDrone() and academy:droneUID()"), "5");
    EXPECT_EQ(eval("return academy:cancelUnitUpgrade()"), "true");
    EXPECT_EQ(eval("return academy:startResearch(ResearchedUnlocks.tUnit, units.utMarine)"), "true");
    EXPECT_EQ(eval("return academy:getResearchingTargetType()"), "0");
    EXPECT_EQ(eval("return academy:getResearchPercent()"), "0");
    const std::vector<qor_test::PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].name, "unit_research_start");
    EXPECT_EQ(actions[1].name, "unit_research_cancel");
    EXPECT_EQ(actions[2].name, "unlock_research_start");
}

TEST_F(ResearchBindingsTest, AKeptObjectOfADeletedBuildingIsRefused)
{
    mBase->getBuildingByUID(kAcademy)->removeAndDelete();
    EXPECT_NE(eval("return academy:getUnitLevel(0)").find("used after its building was deleted"), std::string::npos);
    EXPECT_NE(eval("return academy:startResearch(2, 0)").find("used after its building was deleted"),
              std::string::npos);
}
}  // namespace
