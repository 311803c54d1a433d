#include "tools/lua_support/StarBaseSupportBuildings.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;

// The building classes over an own base with a headquarters at level 1, a
// titan storage, an energy storage, an antimatter-built titan mine and an
// energy generator.
class BuildingBindingsTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        addStorage(1, btHeadquarters, 1, {{1, 4}});
        addStorage(100, btTitanStorage, 3, {{1, 40}});
        addStorage(101, btEnergyStorage, 2, {{2, 7}});
        addStorage(200, btTitanMine_am, 1, {{1, 12}});
        addStorage(201, btEnergyGenerator, 3, {{2, 5}});
        ASSERT_NE(mBase = load(), nullptr);
        ASSERT_EQ(eval("hq = StarBaseHelper:getCurrentHQ() "
                       "titan = StarBaseHelper:getBuildingAtIndex(5, 0) "
                       "energy = StarBaseHelper:getBuildingAtIndex(6, 0) return hq:getUID()"),
                  "1");
        mAsserts.clear();
    }
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // Pushes the building under its scene class into the global `name`.
    static void pushTyped(const char* name, gameAPI::Building* building)
    {
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, building);
        lua_setglobal(L, name);
    }

    gameAPI::StarBase* mBase = nullptr;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(BuildingBindingsTest, EveryBuildingClassCarriesTheWholeMethodSetCheckingItsOwnMetatable)
{
    std::vector<luaL_Reg> set;
    lua_support::appendBuildingMethodSet<gameAPI::Building>(set);
    ASSERT_FALSE(set.empty());
    pushTyped("typedTitan", mBase->getBuildingByUID(100));
    pushTyped("typedEnergy", mBase->getBuildingByUID(101));
    pushTyped("typedMine", mBase->getBuildingByUID(200));
    pushTyped("typedGenerator", mBase->getBuildingByUID(201));
    struct Class
    {
        const char* name;
        const char* object;  // an object of the class
    };
    for (const Class& c :
         {Class{"Headquarters", "hq"}, Class{"TitanStorage", "typedTitan"}, Class{"EnergyStorage", "typedEnergy"},
          Class{"TitanMine", "typedMine"}, Class{"EnergyGenerator", "typedGenerator"}})
    {
        const std::string cls = c.name;
        EXPECT_EQ(eval("return getmetatable(" + std::string(c.object) + ") == " + cls), "true") << cls;
        for (const luaL_Reg& row : set)
        {
            const std::string method = cls + "." + row.name;
            EXPECT_EQ(eval("return type(" + method + ")"), "function") << method;
            // A plain Building object is refused by the class's copy, by name.
            EXPECT_EQ(eval("return select(2, pcall(" + method + ", titan))"),
                      "bad argument #1 to '?' (luaL_" + cls + " expected, got userdata)")
                << method;
        }
        // The copies work on the class's own objects as the Building rows do on theirs.
        EXPECT_EQ(eval("local o = " + std::string(c.object) + " return o:getLevel() == o:asBuilding():getLevel() and " +
                       "o:getUID() == o:asBuilding():getUID() and getmetatable(o:asBuilding()) == Building"),
                  "true")
            << cls;
    }
    // Building's own rows refuse the other classes' objects.
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel, hq))"),
              "bad argument #1 to '?' (luaL_Building expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(TitanStorage.getResource, typedEnergy, 1))"),
              "bad argument #1 to '?' (luaL_TitanStorage expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(Headquarters.getLevel, Headquarters))"), "nil");
}

TEST_F(BuildingBindingsTest, StoragesAndTheHeadquartersAnswerTheirStoresAndCapacities)
{
    pushTyped("typedTitan", mBase->getBuildingByUID(100));
    pushTyped("typedEnergy", mBase->getBuildingByUID(101));
    // The headquarters answers its titan and energy capacity, not the antimatter one.
    EXPECT_EQ(eval("return hq:getCapacity()"), std::to_string(kStorageCapacity[1]));
    EXPECT_EQ(eval("return BaseStorage:getInfo_am_capacity(0, 1)"), std::to_string(kHQAntimatterCapacity));
    EXPECT_EQ(eval("return BaseStorage:getInfo_capacity(5, 3)"), std::to_string(kStorageCapacity[3]));
    EXPECT_EQ(eval("return typedTitan:getCapacity()"), std::to_string(kStorageCapacity[3]));

    const std::pair<const char*, const char*> stores[] = {
        {"hq:canStoreResource(2)", "true"},
        {"typedTitan:canStoreResource(2)", "false"},
        {"typedTitan:canStoreResource(0)", "true"},
        {"typedEnergy:getResource(1)", "7"},
        {"typedTitan:getResource(1)", "-1"},
        // Amounts are doubles: a fraction shows; the other amounts are whole.
        {"typedTitan:addResource(0, 0.25) and typedTitan:getResource(0)", "40.25"},
        {"typedTitan:getFreeSpace(0)", "59"},
        {"typedTitan:addResource(0, -41)", "false"},
        {"typedTitan:addResource(0, 500) and typedTitan:getResource(0)", "100"},
        {"typedTitan:getResourceAvailableForLoot(0)", "0"},
        {"hq:canDecreaseLevel()", "false"},
        {"hq:getMinLevelWithCurrentStarbase()", "1"},
    };
    for (auto [code, expected] : stores)
        EXPECT_EQ(eval(std::string("return ") + code), expected) << code;
    EXPECT_EQ(mAsserts.count(), 0u);

    // Resources a building cannot hold are refused after a report.
    EXPECT_EQ(eval("return typedTitan:getFreeSpace(1)"), "-1");
    EXPECT_EQ(eval("return typedTitan:getResourceAvailableForLoot(2)"), "-1");
    EXPECT_EQ(eval("return typedEnergy:addResource(0, 5)"), "false");
    EXPECT_EQ(mAsserts.countExpression("canStoreResource(resourceType)"), 2);
    EXPECT_EQ(mAsserts.countExpression("canStore"), 1);
}

TEST_F(BuildingBindingsTest, AnObjectWhoseBuildingWasDeletedIsRefusedWhileTheBaseLives)
{
    pushTyped("typedTitan", mBase->getBuildingByUID(100));
    ASSERT_EQ(eval("plain = typedTitan:asBuilding() return plain:getUID()"), "100");
    mBase->getBuildingByUID(100)->removeAndDelete();
    const struct
    {
        const char* call;
        const char* method;
    } calls[] = {{"typedTitan.getLevel, typedTitan", "getLevel"},
                 {"typedTitan.getResource, typedTitan, 0", "getResource"},
                 {"typedTitan.asBuilding, typedTitan", "asBuilding"}};
    for (const auto& c : calls)
        EXPECT_EQ(eval(std::string("return select(2, pcall(") + c.call + "))"),
                  std::string("luaL_TitanStorage object used after its building was deleted, in TitanStorage:") +
                      c.method)
            << c.call;
    EXPECT_EQ(eval("return select(2, pcall(plain.getLevel, plain))"),
              "luaL_Building object used after its building was deleted, in Building:getLevel");
    // The base's other objects go on working.
    EXPECT_EQ(eval("return hq:getLevel() .. ' ' .. energy:getUID()"), "1 101");
}
TEST_F(BuildingBindingsTest, MinesShowTheirStoreRateAndBoostAndCollectAndBoostForTheScripts)
{
    pushTyped("titanMine", mBase->getBuildingByUID(200));
    pushTyped("generator", mBase->getBuildingByUID(201));
    const std::pair<const char*, std::string> rows[] = {
        // The antimatter-built variant is a titan mine to the scripts.
        {"getmetatable(titanMine) == TitanMine and titanMine:getBuildingType()", "24"},
        {"titanMine:getResourceType()", "0"},
        {"generator:getResourceType()", "1"},
        {"titanMine:getCollected()", "12"},
        {"titanMine:getRPH()", std::to_string(kMineRPH[1])},
        {"generator:getCapacity()", std::to_string(kMineCapacity[3])},
        {"titanMine:getBoostMiningCoef()", "1"},
        {"titanMine:isBoosting()", "false"},
        {"titanMine:isBoostAvailable() and titanMine:canBoost()", "true"},
        {"MineBoostHelper:getInfo_crystalCost(24, 1)", "10"},
        {"MineBoostHelper:getInfo_crystalCost(3, 3)", "50"},
        {"titanMine:getResource(0)", "12"},
        {"titanMine:getResource(1)", "-1"},
        {"titanMine:getResourceAvailableForLoot(0)", "0"},
        {"titanMine:addResource(0, 0.5) and titanMine:getResource(0)", "12.5"},
        {"titanMine:getCollected()", "12"},
        // Collected into the headquarters' 10 and the titan storage's 60 of room.
        {"titanMine:collectResources() and titanMine:getResource(0)", "0.5"},
        {"StarBaseHelper:getResource(0)", "56"},
        {"titanMine:collectResources()", "false"},
        {"titanMine:boost() and titanMine:isBoosting()", "true"},
        {"titanMine:getBoostMiningCoef() .. ' ' .. titanMine:getBoostTimeRemained()", "2 10"},
        {"StarBaseHelper:getCrystals()", "490"},
        {"generator:fillResources() and generator:getCollected()", std::to_string(kMineCapacity[3])},
    };
    for (const auto& [code, expected] : rows)
        EXPECT_EQ(eval(std::string("return ") + code), expected) << code;
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(eval("return titanMine:boost()"), "false");
    EXPECT_EQ(mAsserts.countExpression("can"), 1);
    EXPECT_EQ(eval("return select(2, pcall(TitanMine.getCollected, generator))"),
              "bad argument #1 to '?' (luaL_TitanMine expected, got userdata)");
}
}  // namespace
