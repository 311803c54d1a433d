// Garbage, decorations, the shield, surfaces and the player services as
// scripts reach them.
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace gameAPI::buildings;

class GarbageBindingsTest : public qor_test::PlacedObjectsTest
{
protected:
    void SetUp() override
    {
        PlacedObjectsTest::SetUp();
        addHeadquarters(1, 1000);
        addBuilding(5, btDronPod, 1, 40, 40);
        addGarbage(101, gameAPI::Garbage::gtAsteroid1, 20, 20, 2, 7);
        addGarbage(102, gameAPI::Garbage::gtOldTesla, 26, 20);
        addDecoration(201, gameAPI::Decoration::dtFlagRus, 30, 30);
        mProfile.mutable_player_info()->set_crystals(100);
        ASSERT_NE(mBase = loadWithHandler(), nullptr);
        mBase->start();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    gameAPI::StarBase* mBase = nullptr;
};

TEST_F(GarbageBindingsTest, TheClassesAnswerTheirQueriesAndConstants)
{
    struct Case
    {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"return StarBaseHelper:getGarbageCount()", "2"},
        {"local g = StarBaseHelper:getGarbageByIndex(0) return g:getUID() .. ' ' .. g:getSprite() .. ' ' .. "
         "g:getDecal()",
         "101 2 2"},
        {"return StarBaseHelper:getGarbageByIndex(0):getTypeName(7)", "ship3"},
        {"return Garbage:getTypeByName('ship3')", "7"},
        {"return Garbage:getTypeByName('Ship3')", "26"},
        {"return Garbage:getTypeName(-1)", ""},
        {"return Garbage.numGarbageTypes", "26"},
        {"return StarBaseHelper:getGarbageByIndex(0):getResourceCount()", "100"},
        {"return StarBaseHelper:getGarbageByIndex(0):droneUID()", "-1"},
        {"return StarBaseHelper:getGarbageByIndex(0):asGarbage():getUID()", "101"},
        {"return Decoration:getTypeByName('dec_bones') == Decoration.dtBones", "true"},
        {"return Decoration.dtFlagUSA", "18"},
        {"return Decoration:getInfo_maxCount(Decoration.dtFlagRus, 9)", "5"},
        {"return Decoration:getInfo_costCrystalsCount(Decoration.dtFlagRus)", "15"},
        {"return StarBaseHelper:getStarBase():getDecorationsCount()", "1"},
        {"return StarBaseHelper:getDecorationsCount(Decoration.dtFlagRus)", "1"},
        {"return StarBaseHelper:getStarBase():getDecoration(0):getUID()", "201"},
        {"return Shield:getInfo_shieldDurationDays(Shield.stOneDay)", "86400"},
        {"return Shield:getTypeName(3) .. '|' .. Shield:getTypeName(4)", "after_battle|"},
        {"return Shield:getTypeName()", "one_day"},
        {"return Surfaces.surfaceWinter .. ' ' .. Surfaces.numSurfaces", "2 6"},
        {"return StarBaseHelper:getSurfacesPtr():getCurrentSurfaceTypeForLoad(true)", "5"},
        {"return Surfaces:getTypeByName('landscape_default')", "0"},
        {"return StarBaseHelper:isShieldActive()", "false"},
        {"return StarBaseHelper:canPurchase(Shield.stAfterBattle)", "false"},
        {"return StarBaseHelper:getAndClearWantOpenShopForBuilding()", "57"},
        {"return StarBaseHelper:getIgnoredPlayerInChat(-1)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.call), c.expected) << c.call;
}

TEST_F(GarbageBindingsTest, AnObjectThatLeftItsBaseIsRefusedWithALuaError)
{
    struct Case
    {
        const char* setup;  // keeps the object in `kept` and ends it
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"kept = StarBaseHelper:getGarbageByIndex(1) kept:removeInstantly()", "return kept:getUID()",
         "luaL_Garbage object used after it left its star base"},
        {"kept = StarBaseHelper:getGarbageByIndex(0) kept:removeInstantly()", "return kept:asGarbage()",
         "luaL_Garbage object used after it left its star base"},
        {"kept = StarBaseHelper:getStarBase():getDecoration(0) kept:sell()", "return kept:getPosition()",
         "luaL_Decoration object used after it left its star base"},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(eval(c.setup), "nil") << c.setup;
        const std::string result = eval(c.call);
        EXPECT_NE(result.find(c.error), std::string::npos) << c.call << ": " << result;
    }
    // Static queries need no object: on the class table they answer; on the
    // gone object they are refused like every call.
    EXPECT_EQ(eval("return Decoration:getTypeName(26)"), "dec_bones");
    EXPECT_EQ(eval("return select(2, pcall(kept.getTypeName, kept, 26))"),
              "luaL_Decoration object used after it left its star base, in Decoration:getTypeName");
}

TEST_F(GarbageBindingsTest, RemovalsPurchasesAndServicesReachTheServer)
{
    EXPECT_EQ(eval("local g = StarBaseHelper:getGarbageByIndex(0) return g:startRemove()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getGarbageByIndex(0):isRemoving()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getGarbageByIndex(0):cancelRemove()"), "true");
    // Removing instantly gives the script nothing back.
    EXPECT_EQ(eval("local g = StarBaseHelper:getGarbageByIndex(1) local r = g:removeInstantly() return r"), "nil");
    EXPECT_EQ(eval("return StarBaseHelper:getGarbageByIndex(0):setFallen()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:purchase(Shield.stOneDay)"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getShieldRemainedTime()"), "86400");
    EXPECT_EQ(eval("local d = StarBaseHelper:createDecoration(Decoration.dtFlagUSA, {x = 50, y = 50}) "
                   "return d:getDecorationType()"),
              "18");
    EXPECT_EQ(eval("return StarBaseHelper:getSurfacesPtr():purchase(Surfaces.surfaceCrystals)"), "nil");
    EXPECT_EQ(eval("return StarBaseHelper:getSurfacesPtr():isPurchased(Surfaces.surfaceCrystals)"), "true");
    EXPECT_EQ(eval("StarBaseHelper:hudAnalytics('tap', 'shield') StarBaseHelper:ignorePlayerInChat('p1')"), "nil");
    // Outside the registry's bounds the helper answers nil.
    EXPECT_EQ(eval("return StarBaseHelper:getGarbageByIndex(5)"), "nil");
    std::vector<std::string> lines = actionLines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "garbage_remove_start objUID=101");
    EXPECT_EQ(lines[1], "garbage_remove_cancel objUID=101");
    EXPECT_EQ(lines[2], "garbage_remove_force objUID=102");
    EXPECT_EQ(lines[3], "garbage_mark_falled objUID=101");
    EXPECT_EQ(lines[4], "shield_purchase shield_type=1");
    EXPECT_EQ(lines[5].rfind("decoration_buy ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "purchase_background background_id=1");
    EXPECT_EQ(lines[7], "ui_action event_type=tap label_type=shield");
    EXPECT_EQ(lines[8], "chat_ignore_user player_id=p1");
}
}  // namespace
