// The script classes of the missions and the periodical event: the helpers
// with and without a base, the defaults of indexes past the lists, a
// negative rung index, the "none" values of an event without reward items,
// the program-wide first-launch flag, and the calls that act.
#include "tools/lua_support/MissionsSupport.h"

#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include "rewards.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

// Adds table-driven checks to the missions fixture: a row pairs a Lua expression with the text
// that its result must print as.
class MissionsBindingsTest : public MissionsTest
{
protected:
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // N is deduced from the table, so no count has to be kept. The word return is put before each
    // row, so a row must be an expression; statements go through luaL_dostring instead.
    template <size_t N>
    void expectAll(const Case (&cases)[N])
    {
        for (const Case& c : cases)
            EXPECT_EQ(evalLua(std::string("return ") + c.code), c.expected) << c.code;
    }
};

TEST_F(MissionsBindingsTest, WithoutABaseTheHelpersAnswerNilWithoutAReport)
{
    // Starts before the rows run, so that a report from any of them is counted. Here none may
    // come: asking for these helpers between bases is allowed, unlike the match log helper, which
    // reports each such call.
    zyr_test::AssertCapture asserts;
    const Case cases[] = {
        {"MissionsHelper:getMissionsHelper()", "nil"},
        {"EventMissionsHelper:getEventMissionsHelper()", "nil"},
        {"EventRewardsHelper:getEventRewardsHelper()", "nil"},
        {"PeriodicalEventHelper:getPeriodicalEvent()", "nil"},
        // The class tables answer the defaults.
        {"Missions:getMissionRewardHeroCardsType(0)", "3"},
        {"EventRewards:getCurrentRewardIndex()", "-1"},
        {"PeriodicalEvent:getArtifactType()", "22"},
        {"PeriodicalEvent:getIsFirstLaunchBySession()", "false"},
    };
    expectAll(cases);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(MissionsBindingsTest, TheDailyMissionsThroughTheirObjectWithTheDefaultsPastTheSlots)
{
    // The second mission has level 2 and stands at 1 of 4, with six hero cards as its reward. The
    // first stands at 1 of 1 and is therefore complete, with a crystal reward too large for a
    // signed 32-bit number.
    LevelMessage cards = level(2, 10, 1, 4, 0);
    cards.mutable_hero_cards()->set_hero_type(game_logic::heroes::KILLER);
    cards.mutable_hero_cards()->set_count(6);
    setLevels({level(1, 9, 1, 1, 4000000000u), cards});
    // The missions must be set before this load, and the helper asked after it, since it answers
    // nil without a base.
    ASSERT_NE(loadWithHandler(), nullptr);
    // A global, because each row runs as a chunk of its own and could not see a local.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "m = MissionsHelper:getMissionsHelper()"), 0);
    // Two missions fill indexes 0 and 1, so the rows with index 2 read past the end and must give
    // the defaults.
    const Case cases[] = {
        {"m:isValid()", "true"},
        {"m:missionsCount()", "2"},
        {"m:getMissionState(0) == Missions.msComplete", "true"},
        {"m:getMissionRewardCrystals(0)", "4000000000"},  // unsigned
        {"m:getMissionType(1) == Missions.dmAnyBuildingBuildOrUpgrade", "true"},
        {"m:getMissionCounter(1)", "1"},
        {"m:getMissionRequired(1)", "4"},
        {"m:getMissionRewardHeroCardsType(1)", "1"},
        {"m:getMissionRewardHeroCardsCount(1)", "6"},
        {"m:getMissionRewardHeroCardsType(2)", "3"},
        {"m:getMissionCounter(2)", "0"},
        {"m:getMissionUpdateCounter(2)", "0"},
        {"m:isNewMission(2)", "false"},
        {"Missions.dmTypes", "11"},
    };
    expectAll(cases);
    // Scripts pass an index, but the server and the handler get the mission's level: index 0 goes
    // out as level 1 and index 1 as level 2.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "m:claimReward(0); m:abortMission(1)"), 0);
    EXPECT_EQ(missionJournal(), "onMissionStateChanged 1; onMissionStateChanged 2");
    EXPECT_EQ(flushed(),
              (std::vector<std::string>{"mission_claim_reward mission_level=i:1", "mission_skip mission_level=i:2"}));
}

TEST_F(MissionsBindingsTest, TheEventObjectsAnswerTheirDefaultsAndANegativeRungIndexIsNil)
{
    auto* mission = mProfile.add_event_missions();
    mission->set_type(missions_pb::MISSION_TITAN);
    mission->set_required(5);
    mission->set_reward_points(7);
    // Rung 0 is a plain item of 50 crystals costing 20 points; rung 1 is a choice with one item.
    // Each must give nil when asked for the other kind.
    auto* rung = mProfile.add_event_rewards();
    *rung->mutable_reward_item() = item(reward_kinds::CRYSTALS, 50);
    rung->set_points(20);
    auto* choice = mProfile.add_event_rewards();
    *choice->mutable_reward_for_choose_offer()->add_items()->mutable_reward_item() = item(reward_kinds::ARTIFACT, 1);
    mProfile.mutable_player_info()->set_remaining_event_points(4);
    ASSERT_NE(loadWithHandler(game_logic::profile_data::MODE_EVENT_OWN), nullptr);
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "em = EventMissionsHelper:getEventMissionsHelper(); "
                                                "er = EventRewardsHelper:getEventRewardsHelper(); "
                                                "pe = PeriodicalEventHelper:getPeriodicalEvent()"),
              0);
    // One mission exists, so building type 0 at index 0 is a real answer and 57 at index 1 is the
    // none value. The four remaining points come back as saved points.
    const Case cases[] = {
        {"em:missionsCount()", "1"},
        {"em:getMissionReward(0)", "7"},
        {"em:getBuildingType(0)", "0"},
        {"em:getBuildingType(1)", "57"},
        {"em:getNotificationType(0)", "2"},
        {"em:getNotificationMissionId(0)", "-1"},
        {"em:getSavedPoints()", "4"},
        {"EventMissions.NOTIFICATION_DONE", "1"},
        {"er:getNum()", "2"},
        {"er:getRewardItem(0):getCount()", "50"},
        {"er:getRewardItem(-1)", "nil"},
        {"er:getRewardItem(1)", "nil"},
        {"er:getRewardForChooseOffer(0)", "nil"},
        {"er:getRewardForChooseOffer(1):getRewardsCount()", "1"},
        {"er:getPoints(-1)", "0"},
        {"er:isCollected(5)", "false"},
        {"er:getCurrentRewardIndex()", "0"},
        // An event without reward items: the "none" values.
        {"pe:getRewardType()", "14"},
        {"pe:getArtifactType()", "22"},
        {"pe:getHeroCloneType()", "3"},
        {"pe:getResourceWSType()", "53"},
        {"pe:getArtifactLevel()", "0"},
        {"pe:getModuleType()", "35"},
        {"pe:getModuleTier()", "3"},
        {"pe:getModuleLevel()", "0"},
        {"pe:getEventAutoAttackResource(7)", "0"},
        {"pe:getEventName()", ""},
        {"pe:getIsFirstLaunchBySession() == PeriodicalEvent:getIsFirstLaunchBySession()", "true"},
    };
    expectAll(cases);
    // All three calls send a command, in call order, but only useSavedPoints reaches the handler.
    // The empty notification list is still cleared on the server.
    ASSERT_EQ(
        luaL_dostring(luaZyr::getState(), "em:useSavedPoints(); em:clearNotifications(); pe:doManualAutoAttack()"), 0);
    EXPECT_EQ(missionJournal(), "onEventPointsChanged");
    EXPECT_EQ(flushed(),
              (std::vector<std::string>{"exchange_event_points", "clear_mission_notifications", "do_autoattack"}));
}
}  // namespace
