// The script classes of the quests, the tutorial, the revenge and the
// single-player missions on a loaded own base: the helpers on their class
// tables, their answers without a base, the Quest objects, the rating
// record, the reference names, and the tutorial's army rows of the attack.
#include "tools/lua_support/TutorialSupport.h"

#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include "quests.pb.h"
#include "tutorial.pb.h"

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::Revenge;
using gameAPI::StarBase;
using zyr_test::evalLua;

class MetaScriptsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        Revenge::resetClassState();
        addHeadquarters(1, 1000);
        for (auto [type, state] : {std::pair{game_logic::unlocks::QUESTS, game_logic::unlocks::OPENED},
                                   std::pair{game_logic::unlocks::REVENGE, game_logic::unlocks::OPENED}})
        {
            auto* unlock = mProfile.mutable_player_info()->add_unlocks();
            unlock->set_unlock_type(type);
            unlock->set_unlock_state(state);
        }
        // Two units of three levels, for the tutorial's army groups.
        addConfig("units", [](plist::Elem root) {
            for (const char* name : {"space_marine", "grenadier"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < 3; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "health", 100 + level);
            }
        });
        addConfig("quests", [](plist::Elem root) {
            plist::Elem list = plist::addArray(root, "main");
            for (const char* name : {"q_manual", "q_other"})
            {
                plist::Elem entry = plist::addDict(list, nullptr);
                plist::addString(entry, "name", name);
                plist::addString(entry, "action", "client_manual");
                plist::addInt(entry, "amount", 4);
                plist::addInt(entry, "reward_crystals", 9);
                plist::Elem modules = plist::addArray(entry, "reward_modules");
                plist::Elem module = plist::addDict(modules, nullptr);
                plist::addString(module, "module_type", "rocket");
                plist::addInt(module, "module_level", 2);
                plist::addString(module, "module_tier", "legendary");
            }
        });
        mProfile.clear_quests();
        for (const char* name : {"q_manual", "q_other"})
        {
            auto* quest = mProfile.add_quests();
            quest->set_name(name);
            quest->set_group("main");
        }
        auto* tutorial = mProfile.mutable_tutorial_data();
        tutorial->set_step(1);
        tutorial->set_is_finished(false);
        auto* theme = tutorial->add_themes();
        theme->set_tutorial_name("TutorialBuild");
        theme->set_create_time(1);
        theme->set_update_time(1);
        theme->set_complete_steps(2);
        theme->set_is_complete(false);
        mProfile.clear_company_missions();
        auto* mission = mProfile.add_company_missions();
        mission->set_name("singleplayer01");
        mission->set_is_played(true);
        mission->set_stars(2);
        auto* revenge = mProfile.mutable_revenge();
        revenge->set_attack_player_name("Raider");
        revenge->mutable_attack_player_rating_info()->set_grade(game_logic::ratings::Grade(60));
        revenge->mutable_attack_player_rating_info()->set_medals(77);
    }
    void TearDown() override
    {
        Revenge::resetClassState();
        ConstructionScriptTest::TearDown();
    }
    struct Case
    {
        const char* code;
        const char* expected;
    };
    template <size_t N>
    void expectAll(const Case (&cases)[N])
    {
        for (const Case& c : cases)
        {
            EXPECT_EQ(evalLua(std::string("return ") + c.code), c.expected) << c.code;
        }
    }
};

TEST_F(MetaScriptsTest, TheHelpersAnswerOnTheirClassTablesAndWithoutABaseGiveTheirDefaults)
{
    // Without a base: reported, and each row's default.
    {
        zyr_test::AssertCapture asserts;
        expectAll({
            {"QuestsHelper:getActiveQuest('main')", "nil"},
            {"QuestsHelper:hasActiveQuest('')", "false"},
            {"TutorialHelper:isActive()", "false"},
            {"TutorialManagerHelper:getThemeIndex('TutorialBuild')", "-1"},
            {"TutorialManagerHelper:getThemeParamInt(0, 'x', 5)", "5"},
            {"TutorialManagerHelper:isCanSkip()", "false"},
            {"RevengeHelper:isLoaded()", "false"},
            {"RevengeHelper:getAttackPlayerRating()", "nil"},
            {"StarBaseHelper:getNumMissions()", "0"},
        });
        EXPECT_EQ(asserts.countExpression("gStarBase != nullptr"), 9);
    }
    // Class-wide and static rows need no base.
    expectAll({
        {"TutorialHelper:getInfo_getReferenceNumMissions()", "1"},
        {"TutorialHelper:getInfo_getReferenceMissionName(0)", "tutorial01"},
        {"RevengeHelper:getDurationTime()", "1"},
        {"RevengeHelper:getAvaibleTrophies(3)", "30"},
        {"TutorialModuleHelper:needTutor1()", "false"},
        {"TutorialModuleHelper:needTutor2()", "false"},
        {"getInfo_getReferenceNumMissions()", "50"},
        {"getInfo_getReferenceMissionName(49)", "singleplayer50"},
        {"getInfo_getReferenceNumTutorialMissions()", "1"},
        {"getInfo_getReferenceTutorialMissionName(0)", "tutorial01"},
        {"Quest.atManual", "9"},
    });
    zyr_test::AssertCapture asserts;
    expectAll({
        {"TutorialHelper:getInfo_getReferenceMissionName(1)", ""},
        {"getInfo_getReferenceMissionName(50)", ""},
    });
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < getInfo_getReferenceNumMissions()"), 2);
    zyr_test::LogCapture logs;
    EXPECT_EQ(evalLua("return RevengeHelper:getAvaibleTrophies(5)"), "0");
    EXPECT_TRUE(logs.contains("wrong value = 5, det to 0"));
}

TEST_F(MetaScriptsTest, QuestObjectsAndTheThemesActOnTheLoadedBase)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    journal();
    expectAll({
        {"QuestsHelper:getActiveQuest('main'):getName()", "q_manual"},
        {"QuestsHelper:getQuestByName('nothing')", "nil"},
        {"QuestsHelper:getQuestByName('q_other'):isActive()", "false"},
        {"QuestsHelper:getActiveQuest(''):getRewardModuleType()", "1"},
        {"QuestsHelper:getActiveQuest(''):getRewardModuleLevel()", "2"},
        {"QuestsHelper:getActiveQuest(''):getRewardModuleTier()", "2"},
        {"QuestsHelper:getActiveQuest(''):getTargetBuildingType()", "57"},
        {"QuestsHelper:getActiveQuest(''):isResourcesLoaded()", "true"},
        {"Quest.getName(QuestsHelper:getActiveQuest(''))", "q_manual"},
    });
    // Progress, completion and the claim through the scripts.
    const int32_t crystals = base->getCrystals();
    expectAll({
        {"(function() local q = QuestsHelper:getActiveQuest('main') q:setProgressForManual(9) "
         "return q:getProgress() end)()",
         "4"},
        {"QuestsHelper:getActiveQuest('main'):canClaimReward()", "true"},
        {"QuestsHelper:claimRewardForActiveQuest('main')", "true"},
        {"QuestsHelper:getActiveQuest('main'):getName()", "q_other"},
        {"QuestsHelper:claimRewardForQuest('main', 'q_other')", "false"},
    });
    EXPECT_EQ(base->getCrystals(), crystals + 9);
    EXPECT_EQ(journal(), "onQuestCompleted q_manual; onCrystalsChange 9 quest; onQuestRewardClaimed q_manual");
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(evalLua("return QuestsHelper:claimRewardForQuest('main', 'q_other')"), "false");
    }

    // The themes.
    expectAll({
        {"TutorialHelper:isActive()", "true"},
        {"TutorialManagerHelper:isCanSkip()", "true"},
        {"TutorialManagerHelper:getNumThemes()", "1"},
        {"TutorialManagerHelper:getThemeCompleteSteps(0)", "2"},
        {"TutorialManagerHelper:addNewTheme('TutorialHire')", "1"},
        {"TutorialManagerHelper:setThemeParamString(1, 'who', 'tank')", "true"},
        {"TutorialManagerHelper:getThemeParamString(1, 'who', '?')", "tank"},
        {"TutorialManagerHelper:setThemeParamBool(1, 'seen', true)", "true"},
        {"TutorialManagerHelper:getThemeParamBool(1, 'seen', false)", "true"},
        {"TutorialManagerHelper:setThemeComplete(1, true)", "true"},
        {"TutorialManagerHelper:isThemeComplete(1)", "true"},
        {"TutorialHelper:addNecessaryResources(0, 0, 0)", "true"},
    });
    // Missions and the revenge of the own base.
    expectAll({
        {"StarBaseHelper:getNumMissions()", "1"},
        {"StarBaseHelper:isMissionPlayed(0)", "true"},
        {"StarBaseHelper:getMissionNumStars(0)", "2"},
        {"StarBaseHelper:getMissionNumStars(1)", "-1"},
        {"RevengeHelper:isLoaded()", "true"},
        {"RevengeHelper:getAttackPlayerName()", "Raider"},
        {"RevengeHelper:getAttackPlayerRating():getRank()", "5"},
        {"RevengeHelper:getAttackPlayerRating():getMedals()", "77"},
        {"(function() local r = RevengeHelper:getAttackPlayerRating() r:setGoldNick(true) r:setMedals(80) "
         "return tostring(r:isNickGold()) .. ' ' .. r:getMedals() end)()",
         "true 80"},
        {"RevengeHelper:getBestMatchLog()", "nil"},
    });
}

TEST_F(MetaScriptsTest, TheTutorialArmyRowsAddAndEmptyGroupsAndReportOutsideTheTutorial)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    {
        zyr_test::AssertCapture asserts;
        expectAll({
            {"StarBaseHelper:addUnitGroupTutorial(0, 0, 1, 5)", "true"},
            {"StarBaseHelper:getAttackInfoPtr():addUnitGroupTutorial(2, 1, 0, 3)", "true"},
            {"StarBaseHelper:addUnitGroupTutorial(4, 0, 1, 5)", "false"},
            {"StarBaseHelper:addUnitGroupTutorial(0, 10, 1, 5)", "false"},
            {"StarBaseHelper:addUnitGroupTutorial(0, 0, 1, 0)", "false"},
        });
        EXPECT_EQ(asserts.countExpression("mStarBase->getTutorial().isActive()"), 0);
        EXPECT_EQ(asserts.countExpression("armyType >= 0 && armyType < ARR_SZ(mArmies)"), 1);
        EXPECT_EQ(asserts.countExpression(
                      "unitType < numUnitTypes && count > 0 && level >= 0 && level <= getInfo_unitMaxLevel(unitType)"),
                  2);
    }
    EXPECT_EQ(info.getNumUnitGroups(0), 1);
    EXPECT_EQ(info.getNumUnitGroups(2), 1);
    EXPECT_EQ(info.getUnitGroupType(2, 0), 1);
    evalLua("StarBaseHelper:clearUnitGroups()");
    EXPECT_EQ(info.getNumUnitGroups(0), 0);
    evalLua("StarBaseHelper:getAttackInfoPtr():clearUnitGroups(2)");
    EXPECT_EQ(info.getNumUnitGroups(2), 0);

    // Once the tutorial is over the rows still act, and say so.
    base->getTutorial().setTutorialComplete();
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(evalLua("return StarBaseHelper:addUnitGroupTutorial(1, 0, 1, 2)"), "true");
    EXPECT_EQ(asserts.countExpression("mStarBase->getTutorial().isActive()"), 1);
    EXPECT_EQ(info.getNumUnitGroups(1), 1);
}

TEST_F(MetaScriptsTest, OutsideTheOwnBaseTheTutorialCannotBeSkipped)
{
    StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(evalLua("return TutorialManagerHelper:isCanSkip()"), "false");
    EXPECT_EQ(evalLua("return RevengeHelper:isLoaded()"), "false");
}
}  // namespace
