// The event base's missions and reward ladder: which missions are active
// after the load, the progress rules, the activation after a completion
// (a building mission may complete at once), and the ladder that the points
// climb.
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "gameAPI/logic/PeriodicalEvent/EventRewards.h"

#include "rewards.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::EventMissions;
using gameAPI::EventRewards;
using gameAPI::Missions;
using gameAPI::StarBase;
using namespace qor_test;
namespace bt = gameAPI::buildings;

// Builds a profile mission by mission and rung by rung, then loads it as an event base. Profile
// changes take effect at the next load, so the tests fill mProfile first.
class EventMissionsTest : public MissionsTest
{
protected:
    void SetUp() override
    {
        MissionsTest::SetUp();
        // Both start at 0, so the totals a test expects come from its own missions and settings.
        mProfile.mutable_player_info()->set_event_points(0);
        mProfile.mutable_player_info()->set_remaining_event_points(0);
    }
    // A negative building type leaves the building message out altogether, which is not the same
    // as sending type 0.
    void addMission(int32_t type, uint32_t counter, uint32_t required, uint32_t points, int32_t buildingType = -1,
                    uint32_t buildingLevel = 0)
    {
        missions_pb::EventMission* mission = mProfile.add_event_missions();
        mission->set_type(missions_pb::MissionType(type));
        mission->set_counter(counter);
        mission->set_required(required);
        mission->set_reward_points(points);
        if (buildingType >= 0)
        {
            // load converts the type back from the protocol's numbering, so the tests can compare
            // with the same bt constant they passed in.
            mission->mutable_upgrade_build_mission_info()->set_build_type(
                game_logic::builds::BuildType(bt::typeToProto(buildingType)));
            mission->mutable_upgrade_build_mission_info()->set_build_level(buildingLevel);
        }
    }
    // With choice set, kind and count are ignored and the rung carries a one-item offer in place
    // of a plain reward.
    void addRung(uint32_t points, int32_t kind = reward_kinds::ARTIFACT, uint32_t count = 1, bool choice = false)
    {
        game_logic::rewards::EventReward* rung = mProfile.add_event_rewards();
        rung->set_points(points);
        if (choice)
        {
            auto* entry = rung->mutable_reward_for_choose_offer()->add_items();
            *entry->mutable_reward_item() = item(reward_kinds::ARTIFACT, 1);
            entry->mutable_reward_item()->set_artifact_type(game_logic::modules::BERSERK);
        }
        else
            *rung->mutable_reward_item() = item(kind, count);
    }
    // The mode matters: the first test shows that a plain load() of the same profile yields no
    // event missions.
    StarBase* loadEventBase() { return loadWithHandler(game_logic::profile_data::MODE_EVENT_OWN); }
    static std::vector<int32_t> states(const EventMissions& missions)
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < missions.missionsCount(); ++i)
            out.push_back(missions.getMissionState(i));
        return out;
    }
};

// Short names, so that a whole list of states reads as one row in the expectations.
constexpr int32_t I = Missions::msInactive;
constexpr int32_t A = Missions::msActive;
constexpr int32_t C = Missions::msComplete;

// Eight missions cover the ways to arrive finished, the limit of three active ones, and a type
// that load does not know.
TEST_F(EventMissionsTest, TheFirstThreeUndoneMissionsAreActiveAfterTheLoad)
{
    addMission(1, 3, 3, 5);  // done
    addMission(5, 0, 10, 10);
    addMission(6, 2, 0, 10);    // required 0: done at 1 of 1
    addMission(5, 40, 20, 10);  // a counter past the required: done
    addMission(10, 0, 2, 20, bt::btTitanStorage, 2);
    addMission(6, 0, 5, 10);
    addMission(5, 0, 5, 10);
    addMission(11, 0, 5, 10);
    // The protocol's kinds 1 and 2 must come out as NOTIFICATION_NEW and NOTIFICATION_DONE, one
    // lower. The second id is 0, which is why a missing notification answers -1.
    for (auto [type, id] : {std::pair{1, 4u}, std::pair{2, 0u}})
    {
        auto* note = mProfile.add_event_mission_notifications();
        note->set_type(missions_pb::EventMissionNotificationType(type));
        note->set_mission_id(id);
    }
    mProfile.mutable_player_info()->set_event_points(12);
    mProfile.mutable_player_info()->set_remaining_event_points(7);
    // Has to exist before the load, which is where the unknown type is reported.
    zyr_test::AssertCapture asserts;
    StarBase* base = loadEventBase();
    ASSERT_NE(base, nullptr);
    const EventMissions& missions = gameAPI::getEventMissions(*base);
    // Missions 0, 2 and 3 are finished, so the three slots go to 1, 4 and 5; 6 and 7 wait.
    EXPECT_EQ(states(missions), (std::vector<int32_t>{C, A, C, C, A, A, I, I}));
    // Type 11 alone fails the check, yet its mission is still the last entry above.
    EXPECT_EQ(asserts.countExpression("unhandled daily mission type"), 1);
    EXPECT_EQ(missions.getMissionCounter(2), 1);
    // The counter of 40 was cut to the required 20.
    EXPECT_EQ(missions.getMissionCounter(3), 20);
    EXPECT_EQ(missions.getBuildingType(4), bt::btTitanStorage);
    EXPECT_EQ(missions.getBuildingLevel(4), 2);
    EXPECT_EQ(missions.getBuildingType(1), 0);  // none sent
    EXPECT_EQ(missions.getMissionReward(4), 20);
    // Still the 12 that was sent: the three missions that arrived finished pay nothing at load.
    EXPECT_EQ(missions.getPoints(), 12u);
    EXPECT_EQ(missions.getSavedPoints(), 7u);
    ASSERT_EQ(missions.notificationsCount(), 2u);
    EXPECT_EQ(missions.getNotificationType(0), EventMissions::NOTIFICATION_NEW);
    EXPECT_EQ(missions.getNotificationMissionId(0), 4);
    EXPECT_EQ(missions.getNotificationType(1), EventMissions::NOTIFICATION_DONE);
    // Past the lists.
    EXPECT_EQ(missions.getNotificationType(2), 2);
    EXPECT_EQ(missions.getNotificationMissionId(2), -1);
    // Eight missions were loaded, so 8 is the first index past the end.
    EXPECT_EQ(missions.getBuildingType(8), 57);
    EXPECT_EQ(missions.getMissionState(8), 0);
    EXPECT_FALSE(missions.isNewMission(8));
    // The own base loads none.
    base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(gameAPI::getEventMissions(*base).missionsCount(), 0u);
    EXPECT_EQ(gameAPI::getEventRewards(*base).getNum(), 0);
}

TEST_F(EventMissionsTest, ProgressFollowsTheRuleOfEachType)
{
    // Each case loads one mission, makes one report and checks the counter. The fields are the
    // mission's own values, then the report, then the counter expected afterwards.
    struct Case
    {
        const char* name;
        int32_t type, counter, required, buildingType, buildingLevel;
        int32_t reportType, reportBuilding, amount;
        int32_t expected;
    };
    // The titan case adds 7 to 1. The energy case would reach -8 and stops at 0. The storage cases
    // pass an amount of 0, as the count comes from the base, whose one matching storage is at
    // level 3: it counts for level 3 but not for level 4.
    const Case cases[] = {
        {"titan", 5, 1, 50, -1, 0, 5, 57, 7, 8},
        {"energy below 0", 6, 1, 50, -1, 0, 6, 57, -9, 0},
        {"another type", 5, 1, 50, -1, 0, 6, 57, 7, 1},
        {"storages at level 3 or above", 10, 0, 5, bt::btTitanStorage, 3, 10, bt::btTitanStorage, 0, 1},
        {"storages above their level", 10, 0, 5, bt::btTitanStorage, 4, 10, bt::btTitanStorage, 0, 0},
        {"another building type", 10, 0, 5, bt::btTitanStorage, 1, 10, bt::btEnergyStorage, 0, 0},
        {"a server-only type", 1, 0, 5, -1, 0, 1, 57, 3, 0},
    };
    for (const Case& c : cases)
    {
        // Leaves the case's mission as the only one, at index 0.
        mProfile.clear_event_missions();
        addMission(c.type, uint32_t(c.counter), uint32_t(c.required), 10, c.buildingType, uint32_t(c.buildingLevel));
        StarBase* base = loadEventBase();
        ASSERT_NE(base, nullptr) << c.name;
        EventMissions& missions = gameAPI::getEventMissions(*base);
        missions.addProgress(c.reportType, c.reportBuilding, c.amount);
        EXPECT_EQ(missions.getMissionCounter(0), c.expected) << c.name;
        // Holds in either situation: a changed counter stores its previous value, and an unchanged
        // one keeps the copy load made.
        EXPECT_EQ(missions.getMissionOldCounter(0), c.counter) << c.name;
        EXPECT_EQ(missions.getMissionState(0), Missions::msActive) << c.name;
        // No case reaches its required count, so neither complete nor refresh runs and the handler
        // hears nothing.
        EXPECT_EQ(missionJournal(), "") << c.name;
    }
}

// Missions 0 to 2 take the slots and 3 to 5 wait. Finishing the first frees one slot, which the
// walk offers to mission 3 and then to mission 4.
TEST_F(EventMissionsTest, ACompletionActivatesTheNextMissionsAndABuildingMissionMayCompleteAtOnce)
{
    addMission(5, 0, 10, 30);
    addMission(6, 0, 10, 10);
    addMission(5, 0, 99, 10);
    addMission(10, 0, 1, 20, bt::btTitanStorage, 1);   // the base has one at level 3
    addMission(10, 0, 3, 20, bt::btEnergyStorage, 1);  // one of three
    addMission(6, 0, 10, 10);
    StarBase* base = loadEventBase();
    ASSERT_NE(base, nullptr);
    EventMissions& missions = gameAPI::getEventMissions(*base);
    ASSERT_EQ(states(missions), (std::vector<int32_t>{A, A, A, I, I, I}));
    // Both active titan missions take the 12: the first is capped at 10 and completes, the third
    // moves to 12 of 99.
    missions.addProgress(Missions::dmCollectTitan, 57, 12);
    // Mission 3 completes as soon as it is activated, because its storage already stands, so the
    // slot passes to mission 4. Mission 5 stays inactive as three are active again.
    EXPECT_EQ(states(missions), (std::vector<int32_t>{C, A, A, C, A, I}));
    // 30 from the titan mission and 20 from the storage mission. The profile has no rungs, so
    // nothing is spent.
    EXPECT_EQ(missions.getPoints(), 50u);
    EXPECT_EQ(missions.getMissionCounter(3), 1);
    EXPECT_FALSE(missions.isNewMission(3));
    // One of the three storages stands already; old and new counter start equal, so this is not
    // shown as progress.
    EXPECT_EQ(missions.getMissionCounter(4), 1);
    EXPECT_EQ(missions.getMissionOldCounter(4), 1);
    EXPECT_TRUE(missions.isNewMission(4));
    // The order follows the code: the completion in addProgress, then the walk in refresh, then
    // its closing call, and the points last. Mission 3 is not announced as new.
    EXPECT_EQ(missionJournal(), "onEventMissionComplete 0; onEventMissionComplete 3; onEventMissionNew 4; "
                                "onMissionComplete 0; onEventPointsChanged");
    EXPECT_EQ(flushed(), std::vector<std::string>{"clear_mission_notifications"});
    // Seen once: the titan mission moved and the energy storages' one is new.
    missions.setMissionsSeen();
    // The second call finds nothing new or moved, so a single action is expected below.
    missions.setMissionsSeen();
    EXPECT_FALSE(missions.isNewMission(4));
    EXPECT_EQ(flushed(), std::vector<std::string>{"mission_player_see"});
}

// Spends saved points on rungs of 20, 30 and 100. The prices are paid one after another and are
// not running totals, so all three cost 150.
TEST_F(EventMissionsTest, ThePointsClimbTheLadderInOrder)
{
    struct Case
    {
        const char* name;
        uint32_t points;
        std::vector<bool> collected;
        uint32_t left;
        int32_t crystals;
        std::vector<std::string> actions;
        const char* journal;
    };
    // With 55 points, 20 and 30 are paid and the 5 left do not reach 100. With 200, all three are
    // bought and 50 remain. Rung 1 is a choice, so it is collected without a claim and index 1 is
    // missing from the actions.
    const Case cases[] = {
        {"below the first rung", 19, {false, false, false}, 19, 0, {}, "onEventPointsChanged"},
        {"exactly the first rung",
         20,
         {true, false, false},
         0,
         50,
         {"claim_reward_by_index reward_index=i:0"},
         "onEventRewardCollected 0; onEventPointsChanged"},
        {"a choice is not claimed",
         55,
         {true, true, false},
         5,
         50,
         {"claim_reward_by_index reward_index=i:0"},
         "onEventRewardCollected 0; onEventRewardCollected 1; onEventPointsChanged"},
        {"every rung",
         200,
         {true, true, true},
         50,
         50,
         {"claim_reward_by_index reward_index=i:0", "claim_reward_by_index reward_index=i:2"},
         "onEventRewardCollected 0; onEventRewardCollected 1; onEventRewardCollected 2; onEventPointsChanged"},
    };
    for (const Case& c : cases)
    {
        mProfile.clear_event_rewards();
        addRung(20, reward_kinds::CRYSTALS, 50);
        addRung(30, reward_kinds::ARTIFACT, 1, true);
        addRung(100, reward_kinds::TITAN, 30);
        // The points arrive as saved ones, with the current points at 0, so nothing can be spent
        // before useSavedPoints.
        mProfile.mutable_player_info()->set_remaining_event_points(int32_t(c.points));
        StarBase* base = loadEventBase();
        ASSERT_NE(base, nullptr) << c.name;
        // Taken before the spending, as the base has amounts of its own and only the difference is
        // checked.
        const int32_t crystals = base->getCrystals();
        const int32_t titan = base->getResource(resources::titan);
        gameAPI::getEventMissions(*base).useSavedPoints();
        const EventRewards& ladder = gameAPI::getEventRewards(*base);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(ladder.isCollected(i), c.collected[size_t(i)]) << c.name << " rung " << i;
        EXPECT_EQ(gameAPI::getEventMissions(*base).getPoints(), c.left) << c.name;
        EXPECT_EQ(gameAPI::getEventMissions(*base).getSavedPoints(), 0u) << c.name;
        EXPECT_EQ(base->getCrystals() - crystals, c.crystals) << c.name;
        EXPECT_EQ(base->getResource(resources::titan), titan) << c.name;  // granted by the server
        // The exchange must come first and is sent even when no rung is reached.
        std::vector<std::string> actions{"exchange_event_points"};
        actions.insert(actions.end(), c.actions.begin(), c.actions.end());
        EXPECT_EQ(flushed(), actions) << c.name;
        EXPECT_EQ(missionJournal(), c.journal) << c.name;
    }
}

TEST_F(EventMissionsTest, TheLadderAnswersItsRungsAndNothingOutOfRange)
{
    addRung(20, reward_kinds::CRYSTALS, 50);
    addRung(30, reward_kinds::ARTIFACT, 1, true);
    // With the first rung already collected, the current index has to start at 1.
    mProfile.mutable_event_rewards(0)->set_collected(true);
    mProfile.mutable_event_rewards(1)->set_highlighted(true);
    StarBase* base = loadEventBase();
    ASSERT_NE(base, nullptr);
    EventRewards& ladder = gameAPI::getEventRewards(*base);
    EXPECT_EQ(ladder.getNum(), 2);
    EXPECT_EQ(ladder.getNumCollected(), 1);
    EXPECT_EQ(ladder.getCurrentRewardIndex(), 1);
    ASSERT_NE(ladder.getRewardItem(0), nullptr);
    EXPECT_EQ(ladder.getRewardItem(0)->getCount(), 50);
    EXPECT_EQ(ladder.getRewardForChooseOffer(0), nullptr);
    // A choice rung has no plain item, just as the plain rung above has no offer.
    EXPECT_EQ(ladder.getRewardItem(1), nullptr);
    ASSERT_NE(ladder.getRewardForChooseOffer(1), nullptr);
    EXPECT_EQ(ladder.getRewardForChooseOffer(1)->getRewardsCount(), 1u);
    EXPECT_TRUE(ladder.isHighlighted(1));
    EXPECT_EQ(ladder.getPoints(1), 30u);
    // The indices just before and just after the two rungs.
    for (int32_t index : {-1, 2})
    {
        EXPECT_EQ(ladder.getRewardItem(index), nullptr) << index;
        EXPECT_FALSE(ladder.isCollected(index)) << index;
        EXPECT_EQ(ladder.getPoints(index), 0u) << index;
    }
    const int32_t crystals = base->getCrystals();
    // Neither out-of-range call may change anything. Collecting rung 1 then leaves no open rung,
    // hence -1, and as a choice it adds no crystals.
    ladder.collect(5);
    ladder.collect(-1);
    ladder.collect(1);
    EXPECT_EQ(ladder.getCurrentRewardIndex(), -1);
    EXPECT_EQ(base->getCrystals(), crystals);
    // An empty ladder.
    mProfile.clear_event_rewards();
    base = loadEventBase();
    ASSERT_NE(base, nullptr);
    // An empty ladder answers -1 as a finished one does, which ends the loop in collectRewards
    // before its first pass.
    EXPECT_EQ(gameAPI::getEventRewards(*base).getCurrentRewardIndex(), -1);
    gameAPI::getEventMissions(*base).clearNotifications();
    // The action goes out although the profile had no notifications to clear.
    EXPECT_EQ(flushed(), std::vector<std::string>{"clear_mission_notifications"});
}
}  // namespace
