/*
 * Runs short Lua snippets against a loaded base and compares the text they return with the
 * expected value. The fixture fills the profile and the tower configuration, loads and starts the
 * base, and the tests then reach it through the global script classes and helpers. Each test loads
 * its own base, but rows within a test share it, so a row that changes an artifact shapes the
 * answers after it. Where a call should also reach the server or the listener, the test checks the
 * recorded action lines or the journal as well.
 */
#include "tools/lua_support/ArtifactsSupport.h"

#include "gameAPI/logic/artifacts/testing/ArtifactsFixture.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using gameAPI::Artifact;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using namespace qor_test;
using zyr_test::evalLua;

// The tests call loadStarted() themselves instead of having it run in a SetUp, so a test can
// install server handlers first.
class ArtifactsSupportTest : public ArtifactsTest
{
protected:
    // Returns null when the load fails, so each test asserts on the result before it runs any
    // script.
    StarBase* loadStarted()
    {
        // The profile and the configuration have to be complete before loadWithHandler() below,
        // which builds the base from them.
        addHeadquarters(2, 1000);
        addArtifact(Artifact::tBerserk, 1, 3);
        mProfile.mutable_star_base()->mutable_artifact_protections()->set_amplifying_points(5);
        // The last argument is the tower the artifact sits on; scripts read it back as
        // getTowerType() 16.
        addArtifact(Artifact::tTowersRampage, 2, 0, btGattlingTower);
        // Two levels of one tower: index 0 has most of the attributes, while index 1 leaves out
        // the target, the damage and others, so that the tests can see what a missing attribute
        // answers.
        addConfig("towers", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "gattling_tower");
            plist::Elem entry = plist::addDict(levels, nullptr);
            plist::addString(entry, "target", "air");
            plist::addString(entry, "damage", "splash");
            plist::addFloat(entry, "splash_size", 1.5f);
            plist::addString(entry, "priority", "favorite");
            plist::addString(entry, "favorite_unit", "none");
            plist::addFloat(entry, "max_dist", 7.0f);
            plist::addInt(entry, "dps", 12);
            entry = plist::addDict(levels, nullptr);
            plist::addString(entry, "favorite_unit", "raider");
            plist::addFloat(entry, "favorite_dmg_coef", 2.5f);
        });
        StarBase* base = loadWithHandler();
        if (base)
            base->start();
        // Takes what the load and the start wrote to the journal, so that a later journal() in a
        // test shows just what the test itself caused.
        journal();
        return base;
    }
};

TEST_F(ArtifactsSupportTest, ScriptsReadTheListAndItsArtifactsAndActThroughTheHelper)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The rows run from top to bottom and depend on it: checkArtifactWithParams(3, 0) is false
    // before the activation row and true after it, and the upgrade time is read once
    // startUpgrade(3) has succeeded.
    const std::pair<const char*, const char*> rows[] = {
        {"return ArtifactsHelper:getArtifactList():getArtifactsCount()", "2"},
        {"return ArtifactsHelper:getArtifactList():getArtifactByIndex(1):getTowerType()", "16"},
        {"return ArtifactsHelper:getArtifactList():getArtifactByType(3):getLevel()", "1"},
        {"return ArtifactsHelper:getArtifactList():getArtifactByType(4)", "nil"},
        {"return ArtifactsHelper:getArtifactList():getArtifactCountByOwnerType(45)", "1"},
        {"return Artifact:getArtifactTypeByName('towers_quantum')", "20"},
        {"return Artifact:getArtifactTypeName(17)", "towers_destruction"},
        {"return Artifact:getTowerTypeByType(42)", "19"},
        {"return Artifact:getMaxLevel()", "3"},
        {"return Artifact:isForHero(15)", "true"},
        {"return Artifact:getInfo_isAvailableForUnit(3, 1)", "false"},
        {"return ArtifactsHelper:getArtifactLevelForTower(18, 26)", "2"},
        {"return ArtifactsHelper:checkArtifactWithParams(3, 0)", "false"},
        {"local a = ArtifactsHelper:getArtifactList():getArtifactByType(3)\n"
         "return tostring(ArtifactsHelper:activateArtifactForUnit(a, 0)) .. ' ' .. a:getUnitsType()",
         "true 0"},
        {"return ArtifactsHelper:checkArtifactWithParams(3, 0)", "true"},
        {"return ArtifactsHelper:getArtifactLevelForUnit(3, 0)", "1"},
        {"return ArtifactsHelper:activateArtifactForUnit(nil, 0)", "false"},
        {"return ArtifactsHelper:getArtifactList():startUpgrade(3)", "true"},
        {"return ArtifactsHelper:getArtifactList():getArtifactByType(3):getUpgradeTime()", "120"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    // The server counts both types from one while scripts count from zero: artifact 3 on unit 0
    // goes out as artifact_type 4 and units_type 1. The activation with nil answered false and
    // must leave no line here.
    const std::vector<std::string> actions = {
        "set_artifact_to_units artifact_type=i:4 units_type=i:1",
        "start_upgrade_artifact artifact_type=i:4",
    };
    EXPECT_EQ(actionLines(), actions);
}

TEST_F(ArtifactsSupportTest, AnArtifactObjectOutlivesTheListThatLetItGo)
{
    // mutable_inventory() makes the inventory present but empty, so the answer says that no
    // artifacts are left rather than saying nothing about them.
    game_logic::modules::ResetArtifacts answer;
    answer.mutable_inventory();
    mServer.setHandler("proto_gs_api/star_base/owner/reset_artifacts",
                       [answer](const Call&) { return Reply::success(answer.SerializeAsString(), 1000); });
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // "held" is a Lua global on purpose: it has to survive from this evalLua call into the later
    // ones, when the list has already dropped the artifact.
    ASSERT_EQ(evalLua("held = ArtifactsHelper:getArtifactList():getArtifactByType(18)\n"
                      "ArtifactsHelper:getArtifactList():resetArtifacts()\nreturn held:getLevel()"),
              "2");
    // The reset is finished by the server's answer, so the list may be looked at only after the
    // pending flag has cleared.
    ASSERT_TRUE(pumpUntil([&] { return !base->getArtifacts().isResetPending(); }));
    EXPECT_EQ(base->getArtifacts().getArtifactsCount(), 0);
    EXPECT_EQ(journal(), "onArtifactListUpdated true");
    EXPECT_EQ(evalLua("return held:getLevel() .. ' ' .. held:getTowerType()"), "2 16");
    // Once released the object reaches nothing.
    EXPECT_EQ(evalLua("held:__gc()\nreturn held:getLevel()").rfind("<error:", 0), 0u);
}

TEST_F(ArtifactsSupportTest, BaseTowerAnswersTheTowerConfigOnItsClassTable)
{
    ASSERT_NE(loadStarted(), nullptr);
    // Arguments are the tower type and a zero-based level index. The favorite unit "none" reads as
    // 10 and "raider" as 2; min_dist and shot_speed are not in the configuration and read as 0.
    const std::pair<const char*, const char*> rows[] = {
        {"return BaseTower:getInfo_targetType(16, 0)", "1"},    {"return BaseTower:getInfo_damageType(16, 0)", "1"},
        {"return BaseTower:getInfo_splashSize(16, 0)", "1.5"},  {"return BaseTower:getInfo_priorityTarget(16, 0)", "1"},
        {"return BaseTower:getInfo_favoriteUnit(16, 0)", "10"}, {"return BaseTower:getInfo_favoriteUnit(16, 1)", "2"},
        {"return BaseTower:getInfo_maxDist(16, 0)", "7"},       {"return BaseTower:getInfo_minDist(16, 0)", "0"},
        {"return BaseTower:getInfo_DPS(16, 0)", "12"},          {"return BaseTower:getInfo_shotSpeed(16, 0)", "0"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    // A level without favorite_dmg_coef answers 1, which leaves damage unchanged as a factor;
    // index 1 carries its own 2.5.
    EXPECT_EQ(gameAPI::BaseTower::getFavoriteDmgCoef(btGattlingTower, 0), 1.0f);
    EXPECT_EQ(gameAPI::BaseTower::getFavoriteDmgCoef(btGattlingTower, 1), 2.5f);
    // Index 1 has no target and index 5 is past the two configured levels. The calls still answer,
    // with 3 and 0, and the capture expects each of the two asserts once.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(evalLua("return BaseTower:getInfo_targetType(16, 1)"), "3");
    EXPECT_EQ(evalLua("return BaseTower:getInfo_DPS(16, 5)"), "0");
    EXPECT_EQ(asserts.countExpression("!\"Unknown target type name!\""), 1);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
}

TEST_F(ArtifactsSupportTest, ProtectionsAndThePowerThroughTheStarBaseHelper)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // Taken from the loaded base instead of written as a number, so the row checks that the script
    // gets the same power as C++ and does not break when the formula changes.
    const std::string power = std::to_string(base->getPower().getPower(""));
    // The keys and values are std::string, unlike in the other tests, because two expected values
    // are computed at run time.
    const std::pair<std::string, std::string> rows[] = {
        {"return StarBaseHelper:getArtifactProtections():getNumExchangeOptions()", "4"},
        {"return StarBaseHelper:getArtifactProtections():getExchangeOptionCostType(1)", "3"},
        {"return ArtifactProtections.aptArtifact", "3"},
        {"return StarBaseHelper:getArtifactProtections():canUseExchangeOption(1, '3|2')", "false"},
        {"return StarBaseHelper:getArtifactProtections():canUseExchangeOption(1, '3|3')", "true"},
        {"return StarBaseHelper:getArtifactProtections():getNumAmplifyingPoints()", "5"},
        {"return StarBaseHelper:getArtifactProtections():getInfo_maxLevel(3)", "2"},
        {"return StarBaseHelper:getArtifactProtections():getInfo_minHQLevel(3, 2)", "3"},
        {"return StarBaseHelper:getPower('')", power},
        {"return StarBaseHelper:getPower('walls_hp')", "0"},
        {"return StarBaseHelper:getBuildingPower(1)", std::to_string(base->getPower().getBuildingPower(1))},
        {"return StarBaseHelper:getBuildingPower(999)", "0"},
    };
    for (const auto& [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
}
}  // namespace
