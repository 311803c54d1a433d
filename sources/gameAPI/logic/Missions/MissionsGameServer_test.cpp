// The missions and the periodical event against the loopback server: the
// sample profile's missions and event window, a claim and a skip in the
// transcript, the countdown that brings the next missions, the answers that
// fail or do not parse, and the event's own base with its missions, ladder
// and manual attack.
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "settings.pb.h"
#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "tools/game_tools/GameTools.h"

#include <string>
#include <vector>

namespace
{
using gameAPI::Missions;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

class MissionsGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"vip", "massacre", "corp_massacre", "mini_boosts", "modules", "buildings", "mining", "heroes",
                      "pvp_duel", "daily_rewards", "missions", "special_offers", "resources_without_storage_shop"});
    }
    std::vector<std::string> transcript() const
    {
        // The substring catches the claim, the skip and update_missions alike; the event's other
        // actions have no such common part and are listed by their exact names.
        return transcriptOf([](const std::string& name) {
            return name.find("mission") != std::string::npos || name == "do_autoattack" ||
                   name == "claim_reward_by_index" || name == "exchange_event_points" ||
                   name == "show_finish_window_see";
        });
    }
    // Counts the base's missions down a second at a time until the slot's
    // request is answered.
    bool countDownUntilAnswered(Missions& missions, int32_t seconds)
    {
        // The request is tested before each step, so the update() that starts one is the last and
        // no slot counts on while the answer is pending.
        for (int32_t i = 0; i < seconds && !missions.isRequesting(); ++i)
            missions.update(1.0f);
        // False both when no slot came due within the given seconds and when the answer did not
        // arrive.
        return missions.isRequesting() && pumpUntil([&] { return !missions.isRequesting(); });
    }
};

// Follows slots through claim, skip, countdown and reload, and checks the order in which the
// server sees the actions.
TEST_F(MissionsGameServerTest, TheSampleMissionsAreClaimedSkippedAndRenewedAfterTheirCountdown)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    ASSERT_TRUE(missions.isValid());
    ASSERT_EQ(missions.missionsCount(), 4u);
    // Level order: the waiting simple level, titan to collect, the done duel mission, the upgrades.
    EXPECT_EQ(missions.getMissionState(0), Missions::msInactive);
    EXPECT_EQ(missions.getMissionType(1), Missions::dmCollectTitan);
    EXPECT_EQ(missions.getMissionCounter(1), 0);
    EXPECT_EQ(missions.getMissionState(2), Missions::msComplete);
    EXPECT_EQ(missions.getMissionCounter(2), 3);
    EXPECT_EQ(missions.getMissionOldCounter(2), 3);
    EXPECT_EQ(missions.getMissionRewardHeroCardsType(3), 2);

    // Read before the claim, so the check below measures only the mission's 25 crystals.
    const int32_t crystals = base->getCrystals();
    missions.claimReward(2);
    EXPECT_EQ(base->getCrystals(), crystals + 25);
    missions.abortMission(1);
    // The number is the mission level, not the slot index: slots 1 and 2 both hold level 2, so the
    // claim and the skip give the same line.
    EXPECT_EQ(missionJournal(), "onMissionStateChanged 2; onMissionStateChanged 2");
    // The sample's "middle" level waits 8 s; the simple level was due 30 s after the answer.
    EXPECT_EQ(missions.getMissionUpdateCounter(1), 8);
    // Slot 1 reaches 0 after 8 one-second steps and the ninth sends the request, well before slot
    // 0 with its 30 s and inside the limit of 40.
    ASSERT_TRUE(countDownUntilAnswered(missions, 40));
    EXPECT_EQ(missionJournal(), "onMissionsLoaded");
    ASSERT_EQ(missions.missionsCount(), 4u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Slot 1 held a titan mission before, so the energy type shows that the answer replaced
        // the slots.
        EXPECT_EQ(missions.getMissionState(i), Missions::msActive) << i;
        EXPECT_EQ(missions.getMissionType(i), Missions::dmCollectEnergy) << i;
        EXPECT_TRUE(missions.isNewMission(i)) << i;
    }
    // The transcript is read after the flush, so that actions still waiting in a batch are in it.
    ASSERT_TRUE(flushed());
    // requestMissions() forces the pending actions out before its own request, which puts the
    // claim and the skip ahead of update_missions.
    EXPECT_EQ(transcript(), (std::vector<std::string>{"mission_claim_reward mission_level=i:2",
                                                      "mission_skip mission_level=i:2", "update_missions"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

// Neither kind of bad answer may reach loadLevels(): the slots must survive, and the due slot must
// trigger the next request by itself.
TEST_F(MissionsGameServerTest, AFailedOrBrokenUpdateKeepsTheSlotsAndTheCountdownAsksAgain)
{
    const std::string path = kMissionsUpdatePath;
    // The first update request is answered with error 500 and the second with a body that does not
    // parse, one for each round of the loop.
    StarBase* base = install("error " + path + " 1 500\nbad_body " + path + " 2\n");
    ASSERT_NE(base, nullptr);
    Missions& missions = gameAPI::getMissions(*base);
    for (int round = 0; round < 2; ++round)
    {
        // Only the first round has a real wait. In the second, slot 0 is still at 0 or below, so
        // the first step asks again.
        ASSERT_TRUE(countDownUntilAnswered(missions, 40)) << round;
        EXPECT_EQ(missions.missionsCount(), 4u) << round;
        EXPECT_EQ(missions.getMissionState(0), Missions::msInactive) << round;
        // An empty journal proves that no load took place, since a successful one would write
        // onMissionsLoaded.
        EXPECT_EQ(missionJournal(), "") << round;
    }
    // One line of each kind shows that the two rounds failed in different branches of onEvent().
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                              "mMissionsRequestHandle.\n"),
              1);
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                              "mMissionsRequestHandle.\n"),
              1);
    // Two steps are enough because the slot is still due; this third answer is a good one and
    // makes it active.
    ASSERT_TRUE(countDownUntilAnswered(missions, 2));
    EXPECT_EQ(missions.getMissionState(0), Missions::msActive);
}

// Starts on the own base, where the event is only a window, then switches to the event base and
// plays its missions, rewards and attack.
TEST_F(MissionsGameServerTest, TheEventWindowShowsAndTheEventBaseClimbsItsLadder)
{
    const int32_t german = localization::getLanguageByName("german");
    localization::setLanguageSupported(german, true);
    ASSERT_TRUE(localization::setLanguage(german, false));
    // The base applies the language its settings store.
    StarBase* own = install("stored_language " + std::to_string(game_logic::settings::GERMAN));
    ASSERT_NE(own, nullptr);
    // The German texts below depend on this, so a wrong language stops the test here instead of
    // failing on the names.
    ASSERT_EQ(localization::getLanguage(), german);
    const gameAPI::PeriodicalEvent& window = gameAPI::getPeriodicalEvent(*own);
    EXPECT_EQ(window.getEventName(), "Sternenfest");
    EXPECT_EQ(window.getEventDesc(), "Verteidige die Festbasis.");
    // The preview time has passed and the finish is still ahead, so the event is running at the
    // server's current time.
    EXPECT_LT(int64_t(window.getPreviewTimestamp()), game_tools::getServerTime());
    EXPECT_GT(int64_t(window.getFinishTimestamp()), game_tools::getServerTime());
    EXPECT_EQ(window.getRewardType(), gameAPI::PlayerRewardItem::REWARD_FOR_CHOOSE_OFFER);
    EXPECT_EQ(window.getOfferArtifactCount(), 2u);

    ASSERT_TRUE(profile::requestOwnStarBase(profile::btEvent));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
    // Fetched anew after the switch; `own` is not used from here on.
    StarBase* base = profile::getStarBase();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isEventBase());
    EXPECT_STREQ(config::getDirectory(), "event");
    // The base that came with the switch gets its own script handler, and the journal is emptied
    // of what was written up to then.
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    takeJournal();
    // The daily missions stay unloaded on the event base. Its missions live in a separate object,
    // which holds six here, more than the four daily slots.
    EXPECT_FALSE(gameAPI::getMissions(*base).isValid());
    gameAPI::EventMissions& missions = gameAPI::getEventMissions(*base);
    ASSERT_EQ(missions.missionsCount(), 6u);
    EXPECT_EQ(missions.getPoints(), 15u);
    EXPECT_EQ(missions.notificationsCount(), 2u);
    EXPECT_EQ(gameAPI::getEventRewards(*base).getNum(), 3);
    const gameAPI::PeriodicalEvent& event = gameAPI::getPeriodicalEvent(*base);
    EXPECT_TRUE(event.hasAutoAttackInfo());
    EXPECT_EQ(event.getAutoAttackInfo().mAttackerName, "Raider Vex");
    EXPECT_EQ(event.getAutoAttackResource(resources::titan), -120);
    EXPECT_TRUE(event.hasAutoNextAttackInfo());

    // The titan mine's collection completes the titan mission; the storage
    // mission completes on activation.
    const int32_t crystals = base->getCrystals();
    // The cast is unchecked and the assertion catches only null, so building 3 of the sample event
    // base has to remain a mine.
    auto* mine = static_cast<gameAPI::BaseMine*>(base->getBuildingByUID(3));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->collectResources());
    EXPECT_EQ(missions.getMissionState(1), Missions::msComplete);
    EXPECT_EQ(missions.getMissionState(3), Missions::msComplete);
    EXPECT_EQ(gameAPI::getEventRewards(*base).getNumCollected(), 2);
    // Up from 15 before the collection, so the completed missions brought 10 points.
    EXPECT_EQ(missions.getPoints(), 25u);
    EXPECT_EQ(base->getCrystals(), crystals + 50);
    // Called before the attack, and the transcript below expects the exchange and the attack in
    // that same order, after the reward claim and the cleared notifications.
    missions.useSavedPoints();
    gameAPI::getPeriodicalEvent(*base).doManualAutoAttack();
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcript(),
              (std::vector<std::string>{"claim_reward_by_index reward_index=i:0", "clear_mission_notifications",
                                        "exchange_event_points", "do_autoattack"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}
}  // namespace
