#include "tools/lua_support/TechCenterSupport.h"

#include "gameAPI/logic/buildings/TechCenterFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;

// The TechCenter class over an own base with a ground centre at level 2
// (two air strikes stored, kinetic armour queued) and a space centre.
class TechCenterBindingsTest : public TechCenterTest
{
protected:
    void SetUp() override
    {
        TechCenterTest::SetUp();
        addTechCenter(2, {{ttAirStrike, 2}, {ttKineticArmor, 1}}, {{ttAirStrike, 2}}, {{ttKineticArmor, 2}});
        addTechCenter(1, {{ttKineticArmor, 1}}, {}, {}, kSpaceTechCenter, btSpaceTechCenter);
        addTechCards(ttKineticArmor, 1);
        ASSERT_NE(mBase = loadStarted(), nullptr);
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kTechCenter));
        lua_setglobal(L, "center");
        lua_support::pushTypedBuilding(L, mBase->getBuildingByUID(kSpaceTechCenter));
        lua_setglobal(L, "space");
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    StarBase* mBase = nullptr;
};

TEST_F(TechCenterBindingsTest, TheGroundCentreAnswersFromItsProducerAndLevels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"return getmetatable(center) == TechCenter and getmetatable(space) == TechCenter", "true"},
        {"return center:getBuildingType()", "34"},
        {"return center:techs_getTotalCapacity() == center:getInfo_capacity(center:getLevel())", "true"},
        {"return TechCenter:getInfo_capacity(2) == center:getInfo_capacity(2)", "true"},
        {"return TechCenter:getInfo_productionSpeedCoef(2)", "2"},
        // Two strikes of two places in eight.
        {"return center:techs_getStoredSpaceSize()", "4"},
        {"return center:techs_getTotalFreeSpace()", "4"},
        {"return center:techs_getStoredIndex(1)", "-1"},
        {"return center:techs_getStoredType(0)", "0"},
        {"return center:techs_hasInStore(0, 0)", "false"},
        {"return center:techs_getProductionCurrentType()", "1"},
        {"return center:techs_getProductionCountMax(0)", "2"},
        // Two armours of 10 s at speed 2.
        {"return center:techs_getProductionTotalTime()", "10"},
        {"return center:getTechLevel(0)", "2"},
        {"return center:getTechLevel(7)", "-1"},
        {"return center:getUpgradingTechType()", "10"},
        {"return center:getTechUpgradeRemainedTime()", "-1"},
        {"return center:getTechUpgradePercent()", "-1"},
        {"return center:getNumCrystalsForFinishTechUpgrade()", "-1"},
        {"return StarBaseHelper:getTechResearcherByType():getUID()", "70"},
        {"return StarBaseHelper:getMainTechLevel(0)", "2"},
        {"return StarBaseHelper:getTechProductionTime(0, 1, false)", "5"},
        {"return StarBaseHelper:getTechProductionTime(0, 1, true)", "10"},
        {"return StarBaseHelper:getTechProductionTimeForCrystalsCost(0, 1, false)", "5"},
    };
    for (auto [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
    EXPECT_EQ(eval("return TechCenter:getTechLevel(0)"), "nil");  // no object on the class table
}

TEST_F(TechCenterBindingsTest, TheSpaceCentreHasNoProductionAndTheGroundOneNoUnlockResearch)
{
    const std::pair<const char*, const char*> spaceCases[] = {
        {"return space:techs_hasProduction()", "false"},
        {"return space:techs_getProductionCurrentType()", "10"},
        {"return space:techs_getStoredIndex(0)", "0"},
        {"return space:techs_getStoredType(0)", "10"},
        {"return space:techs_addToStore(0, 1)", "false"},
        {"return space:techs_addToProduction(1, 1)", "false"},
        {"return space:techs_cancelProduction()", "false"},
        {"return space:techs_getNumCrystalsForFinishProduction()", "0"},
        {"return space:techs_getTotalCapacity()", "0"},
        {"return space:techs_recalcProductionTime()", "nil"},
        {"return space:getNumCrystalsForFinishResearch()", "-1"},
        {"return space:getResearchingUnlockType()", "5"},
        {"return space:getResearchingTargetType()", "-1"},
    };
    zyr_test::LogCapture log;
    for (auto [code, expected] : spaceCases)
        EXPECT_EQ(eval(code), expected) << code;
    EXPECT_EQ(log.count("researches no unlocks"), 0);
    const std::pair<const char*, const char*> groundCases[] = {
        {"return center:isResearchAvailable(4, 1)", "false"}, {"return center:getResearchingUnlockType()", "5"},
        {"return center:getResearchingTargetType()", "-1"},   {"return center:getNumCrystalsForFinishResearch()", "-1"},
        {"return center:getResearchRemainedTime()", "-1"},    {"return center:startResearch(4, 1)", "false"},
    };
    for (auto [code, expected] : groundCases)
        EXPECT_EQ(eval(code), expected) << code;
    EXPECT_EQ(log.count("researches no unlocks"), int(std::size(groundCases)));
}

TEST_F(TechCenterBindingsTest, ScriptsQueueCancelAndResearchThroughTheCentre)
{
    EXPECT_EQ(eval("return center:techs_addToProduction(0, 1)"), "true");
    EXPECT_EQ(eval("return center:techs_getProductionNumGroups()"), "2");
    EXPECT_EQ(eval("return center:techs_cancelProduction()"), "true");
    EXPECT_EQ(eval("return center:techs_getProductionNumGroups()"), "0");
    EXPECT_EQ(eval("return center:canTechUpgrade(1)"), "true");
    EXPECT_EQ(eval("return center:startTechUpgrade(1)"), "true");
    EXPECT_EQ(eval("return center:getUpgradingTechType()"), "1");
    const std::vector<PostedAction> sent = techActions(flushedActions());
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].name, "technology_production_add");
    EXPECT_EQ(sent[1].name, "technology_production_remove");
    EXPECT_EQ(sent[2].name, "technology_production_remove");
    EXPECT_EQ(sent[3].name, "technology_research_start");
}
TEST_F(TechCenterBindingsTest, RecalculatingTakesTheGroundCentresNewSpeed)
{
    // Two armours of 10 s at the level-2 speed of 2.
    EXPECT_EQ(eval("return center:techs_getProductionTotalTime()"), "10");
    ASSERT_TRUE(mBase->getBuildingByUID(kTechCenter)->setLevel(1));
    // The queued groups keep their times until asked.
    EXPECT_EQ(eval("return center:techs_getProductionTotalTime()"), "10");
    EXPECT_EQ(eval("return center:techs_recalcProductionTime()"), "nil");
    EXPECT_EQ(eval("return center:techs_getProductionTotalTime()"), "20");
}

// The Building method set comes first in every building class, from
// makeDamage to onDelete; the tech centre's own methods follow it.
TEST(TechCenterRegistrationTest, TheClassesListTheirMethodsInTheirOrder)
{
    const std::vector<std::string> buildingSet = {"makeDamage",
                                                  "getUID",
                                                  "getLevel",
                                                  "getHealth",
                                                  "getMaxHealth",
                                                  "setHealth",
                                                  "setMaxHealth",
                                                  "getPosition",
                                                  "canUpgrade",
                                                  "startUpgrade",
                                                  "cancelUpgrade",
                                                  "canFinishUpgrade",
                                                  "getNumCrystalsForFinishUpgrade",
                                                  "hasDrone",
                                                  "droneUID",
                                                  "finishUpgrade",
                                                  "isUpgrading",
                                                  "getUpgradeRemainedTime",
                                                  "getUpgradeTime",
                                                  "canUpgradeInstantly",
                                                  "getNumCrystalsForUpgradeInstantly",
                                                  "upgradeInstantly",
                                                  "setLevel",
                                                  "setPosition",
                                                  "asBuilding",
                                                  "dev_setLevel",
                                                  "dev_setPosition",
                                                  "dev_finishUpgrade",
                                                  "getMaxLevel",
                                                  "getMaxLevelForUI",
                                                  "isHqLevelEnoughForUpgrade",
                                                  "getMaxLevelWithCurrentHq",
                                                  "getBuildingGroup",
                                                  "isLimitedTimeBuilding",
                                                  "getTotalLimitedTime",
                                                  "getRemainedLimitedTime",
                                                  "getBuildingType",
                                                  "removeSelf",
                                                  "onDelete"};
    const std::vector<std::string> buildingInfo = {"getInfo_maxLevelWithLimits",
                                                   "getInfo_hasLockForMaxLevel",
                                                   "getInfo_hqMinLevel",
                                                   "getInfo_health",
                                                   "getInfo_healthWithBonuses",
                                                   "getInfo_upgradeCostResource",
                                                   "getInfo_upgradeCost",
                                                   "getInfo_maxCount",
                                                   "getInfo_spaceTowersMaxCount",
                                                   "getInfo_needCrystalsForBuild",
                                                   "getInfo_getNumCrystalsForBuildNew",
                                                   "getInfo_getNumCrystalsForBuildNewWithDiscount",
                                                   "getInfo_needAntimatterForBuild",
                                                   "getInfo_getNumAntimatterForBuild",
                                                   "getInfo_getBuildingLimitedTime",
                                                   "getInfo_sizeOnMap"};
    const std::vector<std::string> buildingLookups = {"getTypeName", "getTypeByName", "getGroupByBuildingType"};
    const std::vector<std::string> techCenterOwn = {"getInfo_productionSpeedCoef",
                                                    "getInfo_capacity",
                                                    "techs_hasProduction",
                                                    "techs_getProductionTotalTime",
                                                    "techs_getProductionRemainedTime",
                                                    "techs_getProductionRemainedTimeForCrystalsCost",
                                                    "techs_getProductionCurrentPercent",
                                                    "techs_getProductionCurrentRemainedTime",
                                                    "techs_getProductionCurrentType",
                                                    "techs_getProductionNumGroups",
                                                    "techs_getProductionType",
                                                    "techs_getProductionCount",
                                                    "techs_getProductionCountMax",
                                                    "techs_getProductionGroupRemainedTime",
                                                    "techs_canAddToProduction",
                                                    "techs_addToProduction",
                                                    "techs_removeFromProduction",
                                                    "techs_cancelProduction",
                                                    "techs_canFinishProduction",
                                                    "techs_getNumCrystalsForFinishProduction",
                                                    "techs_finishProduction",
                                                    "techs_speedUpProduction",
                                                    "techs_recalcProductionTime",
                                                    "techs_getTotalCapacity",
                                                    "techs_getTotalFreeSpace",
                                                    "techs_getNumStoredGroups",
                                                    "techs_getStoredType",
                                                    "techs_getStoredIndex",
                                                    "techs_getStoredCount",
                                                    "techs_getStoredSpaceSize",
                                                    "techs_canAddToStore",
                                                    "techs_addToStore",
                                                    "techs_hasInStore",
                                                    "techs_removeFromStore",
                                                    "isTechAvailable",
                                                    "getTechLevel",
                                                    "getNumCrystalsForUpgradeTechInstantly",
                                                    "canAnyTechUpgrade",
                                                    "isTechUpgradeAvailable",
                                                    "canTechUpgrade",
                                                    "isTechUpgrading",
                                                    "getUpgradingTechType",
                                                    "startTechUpgrade",
                                                    "cancelTechUpgrade",
                                                    "canFinishTechUpgrade",
                                                    "getNumCrystalsForFinishTechUpgrade",
                                                    "finishTechUpgrade",
                                                    "finishTechUpgradeByOffer",
                                                    "canUpgradeTechInstantly",
                                                    "upgradeTechInstantly",
                                                    "getTechUpgradeRemainedTime",
                                                    "getTechUpgradePercent",
                                                    "isResearchAvailable",
                                                    "canResearch",
                                                    "isResearching",
                                                    "getResearchingUnlockType",
                                                    "getResearchingTargetType",
                                                    "startResearch",
                                                    "cancelResearch",
                                                    "canFinishResearch",
                                                    "getNumCrystalsForFinishResearch",
                                                    "finishResearch",
                                                    "canResearchInstantly",
                                                    "getNumCrystalsForResearchInstantly",
                                                    "researchInstantly",
                                                    "getResearchRemainedTime",
                                                    "getResearchPercent"};
    auto join = [](std::initializer_list<const std::vector<std::string>*> parts) {
        std::vector<std::string> all;
        for (const std::vector<std::string>* part : parts)
            all.insert(all.end(), part->begin(), part->end());
        return all;
    };
    auto registered = [](const std::vector<luaL_Reg>& rows) {
        std::vector<std::string> names;
        for (const luaL_Reg& row : rows)
            names.emplace_back(row.name);
        return names;
    };
    // __gc is added when a class is published, after these.
    const std::vector<std::string> building = join({&buildingInfo, &buildingSet, &buildingLookups});
    const std::vector<std::string> techCenter = join({&buildingSet, &techCenterOwn});
    EXPECT_EQ(building.size() + 1, 59u);
    EXPECT_EQ(techCenter.size() + 1, 107u);
    EXPECT_EQ(registered(lua_support::buildingClassMethods()), building);
    EXPECT_EQ(registered(lua_support::techCenterClassMethods()), techCenter);
}
}  // namespace
