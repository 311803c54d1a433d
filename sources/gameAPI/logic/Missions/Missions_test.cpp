// The daily missions on a loaded own base: the slots read from the profile,
// where the base loads them, the progress rules, claims, skips and the seen
// mark, and the countdown that asks the server for the next missions.
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::Missions;
using gameAPI::StarBase;
using namespace qor_test;

// Adds nothing to the shared fixture; it only gives the tests of loaded slots a suite name apart
// from the request tests further down.
class MissionsBaseTest : public MissionsTest
{
};

// Each row is loaded into a fresh base and then again through the server's answer form. The rows
// without an old counter of their own expect it to equal the limited counter.
TEST_F(MissionsBaseTest, ASlotReadsItsMissionWithTheCountersLimited)
{
    struct Case
    {
        const char* name;
        LevelMessage message;
        int32_t state, counter, oldCounter, required;
        const char* journal;
    };
    // The arguments of level() are the mission level, the mission type, the counter and the
    // required count, with the reward crystals as an optional fifth.
    LevelMessage seenAbove = level(2, 5, 4, 10);
    // 4000000000 does not fit a signed 32-bit value and would turn negative there, slipping under
    // the limit. Compared as unsigned it is above 10, so the slot must read 10.
    seenAbove.mutable_mission()->set_old_counter(4000000000u);  // above as unsigned
    LevelMessage seen = level(2, 5, 4, 10);
    seen.mutable_mission()->set_old_counter(3);
    // A required count of 0 is raised to 1 and the counter with it, so the slot is complete at
    // once. A counter of 50 against 20 is cut to 20. A counter of 0x80000000 drops to 0, unlike
    // the large old counter, which goes up to the required count.
    const Case cases[] = {
        {"in progress", level(1, 5, 4, 10), Missions::msActive, 4, 4, 10, ""},
        {"required 0 is done at 1 of 1", level(1, 9, 0, 0), Missions::msComplete, 1, 1, 1, "onMissionComplete 1"},
        {"a counter past the required", level(3, 6, 50, 20), Missions::msComplete, 20, 20, 20, "onMissionComplete 3"},
        {"a counter of 2^31 or more", level(1, 5, 0x80000000u, 10), Missions::msActive, 0, 0, 10, ""},
        {"the seen counter limited", seenAbove, Missions::msActive, 4, 10, 10, ""},
        {"the seen counter as sent", seen, Missions::msActive, 4, 3, 10, ""},
    };
    for (const Case& c : cases)
    {
        setLevels({c.message});
        StarBase* base = load();
        ASSERT_NE(base, nullptr) << c.name;
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        // Empties the journal, so that the comparison at the end of the case sees only what the
        // second load reports.
        takeJournal();
        // The base loads without a handler: the answer form tells the scripts.
        missions_pb::Missions answer;
        *answer.add_mission_levels() = c.message;
        ASSERT_TRUE(gameAPI::getMissions(*base).load(&answer)) << c.name;
        const Missions& missions = gameAPI::getMissions(*base);
        ASSERT_EQ(missions.missionsCount(), 1u) << c.name;
        EXPECT_EQ(missions.getMissionState(0), c.state) << c.name;
        EXPECT_EQ(missions.getMissionCounter(0), c.counter) << c.name;
        EXPECT_EQ(missions.getMissionOldCounter(0), c.oldCounter) << c.name;
        EXPECT_EQ(missions.getMissionRequired(0), c.required) << c.name;
        // A complete slot is reported before the load itself, as in "onMissionComplete 3;
        // onMissionsLoaded". The number is the mission level and not the slot index: the third row
        // sits in slot 0 and still reports 3.
        EXPECT_EQ(missionJournal(), std::string(c.journal) + (*c.journal ? "; " : "") + "onMissionsLoaded") << c.name;
    }
}

TEST_F(MissionsBaseTest, TheFirstFourLevelsComeInLevelOrderWithTheirRewards)
{
    LevelMessage cards = level(3, 10, 0, 2, 0);
    cards.mutable_hero_cards()->set_hero_type(game_logic::heroes::HEALER);
    cards.mutable_hero_cards()->set_count(4);
    cards.set_is_new(true);
    LevelMessage target = level(2, 7, 0, 1, 30);
    target.mutable_mission()->set_optional_target(5);
    // Sent as levels 3, 1, 2, 1, 2. The list is cut to four before it is sorted: sorting first
    // would keep both level 2 missions and lose the level 3 one, which the checks below expect in
    // slot 3.
    setLevels({cards, waiting(1, 300), target, level(1, 11, 0, 3), level(2, 5, 0, 9)});
    zyr_test::AssertCapture asserts;
    // Must exist before the load, because the unknown type 11 is reported while the slots are
    // being read.
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const Missions& missions = gameAPI::getMissions(*base);
    ASSERT_TRUE(missions.isValid());
    ASSERT_EQ(missions.missionsCount(), 4u);
    // Level 1 twice (the waiting one first, as sent), then 2, then 3; the fifth is dropped.
    EXPECT_EQ(missions.getMissionState(0), Missions::msInactive);
    EXPECT_NEAR(double(missions.getMissionUpdateCounter(0)), 300.0, 2.0);
    EXPECT_EQ(missions.getMissionType(1), 11);  // kept, with its report
    EXPECT_EQ(asserts.countExpression("unhandled daily mission type"), 1);
    EXPECT_EQ(missions.getMissionType(2), Missions::dmWarGamesPositionUpperOrEqual);
    EXPECT_EQ(missions.getMissionOptionalTarget(2), 5);
    EXPECT_EQ(missions.getMissionRewardCrystals(2), 30u);
    // This slot was sent without hero cards, so its type reads as the "none" constant, while the
    // crystals of the same slot are still there.
    EXPECT_EQ(missions.getMissionRewardHeroCardsType(2), Missions::kNoHeroCards);
    EXPECT_EQ(missions.getMissionRewardHeroCardsType(3), 2);  // healer
    EXPECT_EQ(missions.getMissionRewardHeroCardsCount(3), 4u);
    EXPECT_TRUE(missions.isNewMission(3));
    // Past the slots.
    EXPECT_EQ(missions.getMissionRewardHeroCardsType(4), Missions::kNoHeroCards);
    EXPECT_EQ(missions.getMissionCounter(4), 0);
    EXPECT_FALSE(missions.isNewMission(4));
}

TEST_F(MissionsBaseTest, TheBaseLoadsTheMissionsOnlyOnTheOpenedOwnBaseAfterTheTutorial)
{
    setLevels({level(1, 5, 0, 10)});
    struct Case
    {
        const char* name;
        game_logic::profile_data::StarBaseMode mode;
        bool tutorial;
        game_logic::unlocks::UnlockState unlock;
        bool valid;
    };
    // Each row after the first changes one condition of the first, so a failing row names the
    // condition that was not respected.
    const Case cases[] = {
        {"the own base", game_logic::profile_data::MODE_OWN, false, game_logic::unlocks::OPENED, true},
        {"during the tutorial", game_logic::profile_data::MODE_OWN, true, game_logic::unlocks::OPENED, false},
        {"locked", game_logic::profile_data::MODE_OWN, false, game_logic::unlocks::LOCKED, false},
        {"the event base", game_logic::profile_data::MODE_EVENT_OWN, false, game_logic::unlocks::OPENED, false},
        {"a guest's base", game_logic::profile_data::MODE_GUEST, false, game_logic::unlocks::OPENED, false},
    };
    for (const Case& c : cases)
    {
        auto* unlocks = mProfile.mutable_player_info()->mutable_unlocks();
        // Changes the existing missions entry in place. The loop adds no entry, so the locked and
        // opened rows depend on the profile already holding one.
        for (auto& unlock : *unlocks)
            if (unlock.unlock_type() == game_logic::unlocks::MISSIONS)
                unlock.set_unlock_state(c.unlock);
        mProfile.mutable_tutorial_data()->set_step(1);
        // A step with an unfinished flag is what makes the tutorial active; the finished flag ends
        // it although the step stays at 1.
        mProfile.mutable_tutorial_data()->set_is_finished(!c.tutorial);
        // The guest's player data is copied after the unlock was edited, so the guest has the
        // missions opened too. What refuses them is then the mode alone and not a missing unlock.
        if (c.mode == game_logic::profile_data::MODE_GUEST)
            *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
        StarBase* base = load(c.mode);
        ASSERT_NE(base, nullptr) << c.name;
        EXPECT_EQ(gameAPI::getMissions(*base).isValid(), c.valid) << c.name;
        EXPECT_EQ(gameAPI::getMissions(*base).missionsCount(), c.valid ? 1u : 0u) << c.name;
    }
    // A load without data is refused and reported; the missions are no longer valid.
    mProfile.mutable_tutorial_data()->set_is_finished(true);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(gameAPI::getMissions(*base).isValid());
    zyr_test::AssertCapture asserts;
    // The cast picks the overload for the server's answer; a bare nullptr would not say which of
    // the pointer overloads is meant.
    EXPECT_FALSE(gameAPI::getMissions(*base).load(static_cast<const missions_pb::Missions*>(nullptr)));
    EXPECT_EQ(asserts.countExpression("data && mStarBase"), 1);
    // The missions were valid just before, so the refused load has to drop that state and not
    // merely return false.
    EXPECT_FALSE(gameAPI::getMissions(*base).isValid());
}

// Each case loads one slot, adds progress once and then checks the counter, the events and that no
// action went to the server.
TEST_F(MissionsBaseTest, ProgressFollowsTheRuleOfEachType)
{
    struct Case
    {
        const char* name;
        LevelMessage slot;
        // What `amount` means depends on the type: a quantity for titan and energy, the place
        // reached for type 7, and the kind of building for type 10.
        int32_t type, amount;
        int32_t counter;
        const char* journal;
    };
    LevelMessage place = level(1, 7, 0, 2);
    place.mutable_mission()->set_optional_target(3);
    // Quantities are added and kept between 0 and the required count: 2 + 30 stops at 10, and 2 -
    // 9 stops at 0. The other local types add 1 when the event qualifies: place 3 meets a target
    // of 3 but place 4 does not, a duel reward counts even with amount 0, and building kinds 22
    // and 33 are left out. When a slot fills up, the completion is reported before the state
    // change; when the counter stays as it was, nothing is reported.
    const Case cases[] = {
        {"server only", level(1, 1, 0, 5), 1, 3, 0, ""},
        {"titan collected", level(1, 5, 2, 10), 5, 3, 5, "onMissionStateChanged 1"},
        {"energy to the required", level(1, 6, 2, 10), 6, 30, 10, "onMissionComplete 1; onMissionStateChanged 1"},
        {"a negative amount stops at 0", level(1, 5, 2, 10), 5, -9, 0, "onMissionStateChanged 1"},
        {"another type", level(1, 5, 2, 10), 6, 3, 2, ""},
        {"a place that counts", place, 7, 3, 1, "onMissionStateChanged 1"},
        {"a place below the target", place, 7, 4, 0, ""},
        {"a duel reward", level(2, 9, 0, 2), 9, 0, 1, "onMissionStateChanged 2"},
        {"an upgrade", level(3, 10, 1, 2), 10, 1, 2, "onMissionComplete 3; onMissionStateChanged 3"},
        {"a wall's upgrade", level(3, 10, 1, 2), 10, 22, 1, ""},
        {"a helicopter platform's upgrade", level(3, 10, 1, 2), 10, 33, 1, ""},
        {"a complete slot", level(1, 5, 10, 10), 5, 3, 10, ""},
    };
    for (const Case& c : cases)
    {
        setLevels({c.slot});
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr) << c.name;
        gameAPI::getMissions(*base).addProgress(c.type, c.amount);
        EXPECT_EQ(gameAPI::getMissions(*base).getMissionCounter(0), c.counter) << c.name;
        EXPECT_EQ(missionJournal(), c.journal) << c.name;
        // Local progress queues no action of its own, whether it counted or not.
        EXPECT_EQ(flushed(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(MissionsBaseTest, ADuelVictoryAsksForTheMissionsAndAWaitingSlotTakesNoProgress)
{
    // Slot 0 holds the duel victory mission and slot 1 is waiting for its next one, so the two
    // calls below each test one of them.
    setLevels({level(1, 8, 0, 1), waiting(2, 100)});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    // A duel victory is not counted here. The call starts a request for the missions instead, and
    // the counter stays at 0 until an answer replaces the slots.
    missions.addProgress(Missions::dmDuelVictory, 0);
    EXPECT_TRUE(missions.isRequesting());
    EXPECT_EQ(missions.getMissionCounter(0), 0);
    missions.addProgress(Missions::dmCollectTitan, 5);
    EXPECT_EQ(missions.getMissionCounter(1), 0);
    // Neither the request nor the ignored progress tells the scripts anything.
    EXPECT_EQ(missionJournal(), "");
}

TEST_F(MissionsBaseTest, AClaimPaysCrystalsAndHeroCardsAndTheSlotWaitsItsUpdateTime)
{
    // Complete at 3 of 3 with both kinds of reward. The next two are complete as well, one with
    // cards alone and one with no reward, and the last slot is still in progress.
    LevelMessage both = level(1, 9, 3, 3, 25);
    both.mutable_hero_cards()->set_hero_type(game_logic::heroes::TANK);
    both.mutable_hero_cards()->set_count(2);
    both.set_is_new(true);
    LevelMessage cardsOnly = level(2, 9, 1, 1, 0);
    cardsOnly.mutable_hero_cards()->set_hero_type(game_logic::heroes::KILLER);
    cardsOnly.mutable_hero_cards()->set_count(3);
    LevelMessage nothing = level(3, 9, 1, 1, 0);
    setLevels({both, cardsOnly, nothing, level(3, 5, 0, 10)});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    // The balances are read first and compared as differences, so the test does not depend on what
    // the profile starts with.
    const int32_t crystals = base->getCrystals();
    const gameAPI::HeroesInventory& heroes = base->getHeroesInventory();
    // Cards are counted by hero index: 0 is the tank and 1 the killer, matching the types set on
    // the two rewards above.
    const int32_t tankCards = heroes.getHeroCardNum(0);
    const int32_t killerCards = heroes.getHeroCardNum(1);

    missions.claimReward(0);
    EXPECT_EQ(base->getCrystals(), crystals + 25);
    EXPECT_EQ(heroes.getHeroCardNum(0), tankCards + 2);
    EXPECT_EQ(missions.getMissionState(0), Missions::msInactive);
    // Compared exactly, since the claim itself sets the wait of a level 1 mission and no update
    // has run since.
    EXPECT_EQ(missions.getMissionUpdateCounter(0), kSimpleUpdateSeconds);
    EXPECT_EQ(missions.getMissionRequired(0), 0);
    // The reward is wiped along with the mission, so a second claim of the same slot finds nothing
    // to pay.
    EXPECT_EQ(missions.getMissionRewardCrystals(0), 0u);
    EXPECT_EQ(missions.getMissionRewardHeroCardsType(0), Missions::kNoHeroCards);
    EXPECT_EQ(missions.getMissionOldCounter(0), 3);  // kept, as the new flag is
    EXPECT_TRUE(missions.isNewMission(0));
    missions.claimReward(1);
    EXPECT_EQ(heroes.getHeroCardNum(1), killerCards + 3);
    // The second reward had no crystals, so the balance still shows only the first 25. Hero cards
    // alone are enough for a claim to be accepted.
    EXPECT_EQ(base->getCrystals(), crystals + 25);
    EXPECT_EQ(missionJournal(), "onMissionStateChanged 1; onMissionStateChanged 2");

    // Refused: a slot with no reward, a slot claimed already, one in progress, past the slots.
    zyr_test::AssertCapture asserts;
    missions.claimReward(2);
    missions.claimReward(0);
    missions.claimReward(3);
    missions.claimReward(9);
    // Four claims are refused but the "false" assertion is raised three times, so one of them is
    // turned down without it.
    EXPECT_EQ(asserts.countExpression("false"), 3);
    EXPECT_EQ(missions.getMissionState(2), Missions::msComplete);
    EXPECT_EQ(missionJournal(), "");
    // Only the two accepted claims reach the server. They name the mission level and not the slot:
    // slot 0 is sent as level 1.
    EXPECT_EQ(flushed(), (std::vector<std::string>{"mission_claim_reward mission_level=i:1",
                                                   "mission_claim_reward mission_level=i:2"}));
}

TEST_F(MissionsBaseTest, ASkipNeedsAnActiveSlotAndTheSeenMarkIsSentOnlyForAChange)
{
    setLevels({level(1, 5, 2, 10), level(2, 5, 10, 10), level(3, 6, 0, 10)});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    zyr_test::AssertCapture asserts;
    // Skipping a finished mission would throw away its unclaimed reward, so it is refused with an
    // assertion and leaves the slot alone.
    missions.abortMission(1);  // complete
    EXPECT_EQ(asserts.countExpression("false"), 1);
    missions.abortMission(0);
    EXPECT_EQ(missions.getMissionState(0), Missions::msInactive);
    EXPECT_EQ(missions.getMissionCounter(0), 0);
    // The skip resets the counter to 0 but leaves the old counter at 2. This difference is what
    // gives the seen mark below something to send.
    EXPECT_EQ(missions.getMissionOldCounter(0), 2);
    EXPECT_EQ(missionJournal(), "onMissionStateChanged 1");
    EXPECT_EQ(flushed(), std::vector<std::string>{"mission_skip mission_level=i:1"});

    // The skipped slot's old counter differs: seen once, then nothing to send.
    missions.setMissionsSeen();
    missions.setMissionsSeen();
    EXPECT_EQ(missions.getMissionOldCounter(0), 0);
    // Counts in slot 2 only, the energy mission. Its old counter stays at 0 until the missions are
    // marked as seen, which then copies the 4 over.
    missions.addProgress(Missions::dmCollectEnergy, 4);
    EXPECT_EQ(missions.getMissionOldCounter(2), 0);
    missions.setMissionsSeen();
    EXPECT_EQ(missions.getMissionOldCounter(2), 4);
    // Three marks but two actions, as the repeated one found no difference. The skip is not listed
    // again because the earlier flush had already taken it.
    EXPECT_EQ(flushed(), (std::vector<std::string>{"mission_player_see", "mission_player_see"}));
}

TEST_F(MissionsBaseTest, TheUpdateTimeComesFromTheConfigWithItsDefault)
{
    // The profile's "missions" config is in force once its base has loaded.
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(Missions::getUpdateTime(2), 120);
    EXPECT_EQ(Missions::getUpdateTime(3), 180);
    zyr_test::AssertCapture asserts;
    // Level 4 has no entry of its own, so the lookup trips both checks below and falls back to
    // 86400 seconds, one day.
    EXPECT_EQ(Missions::getUpdateTime(4), 86400);
    EXPECT_EQ(asserts.countExpression("unhandled level"), 1);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
    EXPECT_STREQ(Missions::getLevelName(1), "simple");
}

class MissionsRequestTest : public MissionsTest
{
};

TEST_F(MissionsRequestTest, AnOverdueSlotAsksOnceAndTheAnswerBringsItsMission)
{
    // One active slot, one that became due 5 seconds ago and one with 3 seconds left.
    setLevels({level(1, 5, 0, 10), waiting(2, -5), waiting(3, 3)});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    // Progress is needed first: without a counter that differs from the old one, the seen mark
    // would queue nothing.
    missions.addProgress(Missions::dmCollectTitan, 4);
    missions.setMissionsSeen();  // an action waits in the batch
    takeJournal();
    // Forgets what was posted up to here, so the check on the pending actions sees only what this
    // update sends.
    gPosted.clear();
    missions.update(1.0f);
    ASSERT_TRUE(missions.isRequesting());
    // The pending actions went first.
    EXPECT_EQ(actionLines(postedActions()), std::vector<std::string>{"mission_player_see"});
    // The step ended at the overdue slot: the later one did not count down.
    EXPECT_NEAR(double(missions.getMissionUpdateCounter(2)), 3.0, 1.0);
    // While a request is under way, neither another step nor a direct call starts a second one;
    // the call count of 1 below proves it.
    missions.update(1.0f);
    missions.requestMissions();
    // The answer is set before the pump runs, which is where the pending request gets it.
    setUpdateAnswer({level(1, 5, 0, 10), level(2, 6, 0, 20, 15), level(3, 10, 0, 2)});
    ASSERT_TRUE(pumpUntil([&] { return !missions.isRequesting(); }));
    EXPECT_EQ(mUpdateCalls, 1);
    for (const gameserver::Call& call : mServer.calls())
    {
        if (call.path == kMissionsUpdatePath)
        {
            // The update request carries no arguments, not even the level of the slot that is due.
            EXPECT_EQ(call.request.args_size(), 0);
        }
    }
    // This slot still had time left, yet it received a mission too: an answer replaces all slots
    // and not just the overdue one.
    EXPECT_EQ(missions.getMissionType(2), Missions::dmAnyBuildingBuildOrUpgrade);
    EXPECT_EQ(missions.getMissionState(1), Missions::msActive);
    EXPECT_EQ(missions.getMissionType(1), Missions::dmCollectEnergy);
    EXPECT_EQ(missions.getMissionRewardCrystals(1), 15u);
    EXPECT_EQ(missionJournal(), "onMissionsLoaded");
}

TEST_F(MissionsRequestTest, TheCountdownFallsBySecondsAndAFailedAnswerKeepsTheSlots)
{
    struct Case
    {
        const char* name;
        gameserver::Reply reply;
        const char* logLine;
    };
    // Two ways to fail, a refused request and a reply whose body cannot be read. Both must leave
    // the slots as they were, and each has its own log line.
    const Case cases[] = {
        {"an error status", gameserver::Reply::error(500, "DOWN", "down"),
         "onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mMissionsRequestHandle.\n"},
        {"a body that does not parse", gameserver::Reply::success(std::string("\x0a\xff\xff\xff", 4), 1000),
         "onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mMissionsRequestHandle.\n"},
    };
    for (const Case& c : cases)
    {
        setLevels({level(1, 5, 2, 10), waiting(2, 5)});
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr) << c.name;
        Missions& missions = gameAPI::getMissions(*base);
        // Read back from the slot and not assumed to be 5, so the checks below hold even if a
        // second passed during the load.
        const int32_t start = missions.getMissionUpdateCounter(1);
        missions.update(1.0f);
        EXPECT_EQ(missions.getMissionUpdateCounter(1), start - 1) << c.name;
        // Half a step costs a whole second: from 4, 4 - 0.5 is 3.5 and is stored as 3. Frequent
        // short steps therefore run the countdown faster than the clock.
        missions.update(0.5f);  // truncated toward zero
        EXPECT_EQ(missions.getMissionUpdateCounter(1), start - 2) << c.name;
        // The bound of -3 ends the loop if no request ever starts, so the assertion after it fails
        // instead of the test hanging.
        while (!missions.isRequesting() && missions.getMissionUpdateCounter(1) > -3)
            missions.update(1.0f);
        ASSERT_TRUE(missions.isRequesting()) << c.name;
        mUpdateReply = c.reply;
        // Cleared just before the reply is handled, so the count of 1 belongs to this failure
        // alone.
        mLogLines.clear();
        ASSERT_TRUE(pumpUntil([&] { return !missions.isRequesting(); })) << c.name;
        EXPECT_EQ(mLogLines.count(c.logLine), 1) << c.name;
        EXPECT_TRUE(missions.isValid()) << c.name;
        ASSERT_EQ(missions.missionsCount(), 2u) << c.name;
        EXPECT_EQ(missions.getMissionCounter(0), 2) << c.name;
        // A failed answer is logged but not told to the scripts, which keep showing the slots they
        // have.
        EXPECT_EQ(missionJournal(), "") << c.name;
        // Still overdue: the next step asks again.
        missions.update(1.0f);
        EXPECT_TRUE(missions.isRequesting()) << c.name;
        // Lets the repeated request finish before the next case loads a new base, so none is left
        // open between cases.
        ASSERT_TRUE(pumpUntil([&] { return !missions.isRequesting(); })) << c.name;
    }
}

// Drives the countdown through the base's own update and not through the missions, first with the
// tutorial active and then with it finished.
TEST_F(MissionsRequestTest, TheBaseCountsDownOnlyWhileTheMissionsAreLoaded)
{
    // With 1 second left, five steps of a second are more than enough to make the slot due, so the
    // absence of a request in the first half means that nothing counted down.
    setLevels({waiting(1, 1)});
    mProfile.mutable_tutorial_data()->set_step(1);
    mProfile.mutable_tutorial_data()->set_is_finished(false);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    for (int i = 0; i < 5; ++i)
        base->update(1.0f);
    EXPECT_FALSE(gameAPI::getMissions(*base).isRequesting());
    mProfile.mutable_tutorial_data()->set_is_finished(true);
    // Changing the profile does not affect the base already loaded; the missions are loaded with
    // the base, so a new one is needed.
    base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    for (int i = 0; i < 5 && !gameAPI::getMissions(*base).isRequesting(); ++i)
        base->update(1.0f);
    EXPECT_TRUE(gameAPI::getMissions(*base).isRequesting());
}
}  // namespace
