// The revenge: its load only on an own base with the unlock open, the
// class-wide state that outlives the base, the trophies, the bonus time, the
// results and the abort; and the single-player missions of the profile.
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/SinglePlayer/SinglePlayer.h"
#include "gameAPI/logic/testing/EconomyFixture.h"

#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "testing/LogCapture.h"
#include "tools/game_tools/GameTools.h"

#include "pvp_match.pb.h"
#include "ratings.pb.h"

#include <functional>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::Revenge;
using gameAPI::SinglePlayer;
using gameAPI::StarBase;

// Gives each test a profile whose revenge record is filled and whose unlock is open. Nothing is
// loaded here: a test calls load() itself, after changing the profile where its case needs it.
class RevengeTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        // The state is static and would carry over from one test to the next, so it is reset
        // before and after each of them.
        Revenge::resetClassState();
        // These strings come back from the getters as 3600 and 300 seconds.
        addConfig("revenge", [](plist::Elem root) {
            plist::addString(root, "revenge_duration", "1h");
            plist::addString(root, "revenge_duration_bonus", "5m");
        });
        setUnlock(game_logic::unlocks::OPENED);
        auto* revenge = mProfile.mutable_revenge();
        revenge->set_is_active(true);
        revenge->set_finish_time(900000);
        // Just two entries are sent, so that the third result shows what happens to a value
        // missing from the profile.
        revenge->clear_trophies_by_result();
        revenge->add_trophies_by_result(7);
        revenge->add_trophies_by_result(11);
        revenge->set_current_result(1);
        revenge->set_attack_player_name("Raider");
        revenge->set_attack_player_level(12);
        auto* rating = revenge->mutable_attack_player_rating_info();
        rating->set_grade(game_logic::ratings::Grade(40));
        rating->set_is_gold(true);
        rating->set_medals(321);
        // The shared profile's record carries the attack suffered; the best
        // attempt is a copy of it.
        ASSERT_TRUE(revenge->has_attack_match());
        *revenge->mutable_best_match() = revenge->attack_match();
        // Revenge::load reads this count only when the record has an attack match, which is why
        // its presence is asserted above.
        revenge->set_num_new_logs(2);
    }
    void TearDown() override
    {
        Revenge::resetClassState();
        EconomyTest::TearDown();
    }
    // Leaves exactly one entry for the revenge unlock, whatever the shared profile held, so the
    // state set here is the one that counts.
    void setUnlock(game_logic::unlocks::UnlockState state)
    {
        auto* unlocks = mProfile.mutable_player_info()->mutable_unlocks();
        // Runs from the back, because deleting an entry shifts those behind it, which have been
        // visited by then.
        for (int i = unlocks->size() - 1; i >= 0; --i)
            if (unlocks->Get(i).unlock_type() == game_logic::unlocks::REVENGE)
                unlocks->DeleteSubrange(i, 1);
        auto* unlock = unlocks->Add();
        unlock->set_unlock_type(game_logic::unlocks::REVENGE);
        unlock->set_unlock_state(state);
    }
};

TEST_F(RevengeTest, WithoutALoadTheClassWideStateHasItsStartValues)
{
    // SetUp filled the profile with an active revenge and trophies of 7 and 11, but without a load
    // none of that reaches the class-wide state.
    EXPECT_FALSE(Revenge::isActive());
    EXPECT_EQ(Revenge::getDurationTime(), 1u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(0), 0u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(1), 5u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(2), 10u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(3), 30u);
    zyr_test::LogCapture logs;
    // 5 is above the highest result, 3, so the answer is 0 with a logged error; result 0 above
    // gives 0 by an early return of its own.
    EXPECT_EQ(Revenge::getAvaibleTrophies(5), 0u);
    EXPECT_TRUE(logs.contains("wrong value = 5, det to 0"));
}

TEST_F(RevengeTest, AnOpenRevengeLoadsTheAttackerTheLogsAndTwoTrophyEntries)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const Revenge& revenge = base->getRevengeInfo();
    EXPECT_TRUE(revenge.isLoaded());
    EXPECT_TRUE(Revenge::isActive());
    EXPECT_FALSE(Revenge::isTutorial());
    EXPECT_EQ(Revenge::getFinishTime(), 900000);
    EXPECT_EQ(Revenge::getDurationTime(), 3600u);
    EXPECT_EQ(Revenge::getBonusDurationTime(), 300u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(1), 7u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(2), 11u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(3), 30u);  // not in the profile
    EXPECT_EQ(Revenge::getCurrentResult(), 1u);
    EXPECT_STREQ(revenge.getAttackPlayerName(), "Raider");
    EXPECT_EQ(revenge.getAttackPlayerLevel(), 12u);
    EXPECT_EQ(base->getRevengeInfo().getAttackPlayerRating().getRank(), 3);
    EXPECT_TRUE(base->getRevengeInfo().getAttackPlayerRating().isGold());
    EXPECT_EQ(base->getRevengeInfo().getAttackPlayerRating().getMedals(), 321u);
    ASSERT_NE(revenge.getBestMatchLog(), nullptr);
    ASSERT_NE(revenge.getHasBeenAttackedMatchLog(), nullptr);
    // The count belongs to the base's object and not to the class-wide state; clearing it affects
    // this base only.
    EXPECT_EQ(revenge.getNumNewLogs(), 2);
    base->getRevengeInfo().clearNumNewLogs();
    EXPECT_EQ(revenge.getNumNewLogs(), 0);
}

TEST_F(RevengeTest, ARefusedLoadLeavesTheClassWideStateAsItWas)
{
    ASSERT_NE(load(), nullptr);
    ASSERT_TRUE(Revenge::isActive());
    // Differs from the 1 in the profile, so a load that wrongly went through would show by setting
    // the result back to 1.
    Revenge::updateCurrentResult(2);
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        // The log line tells which of the refusals was met, since both leave the same state
        // behind.
        const char* line;
    } cases[] = {
        {"a locked unlock",
         [&] {
             setUnlock(game_logic::unlocks::LOCKED);
             // The profile now says inactive while the class-wide state says active, so the check
             // of isActive() below would notice an overwrite.
             mProfile.mutable_revenge()->set_is_active(false);
         },
         "Revenge loked, skip revenge loading."},
        {"no record",
         [&] {
             // The cases share one profile and run in order: the unlock locked by the first case
             // is opened again, which leaves the missing record as the one reason to refuse.
             setUnlock(game_logic::unlocks::OPENED);
             mProfile.clear_revenge();
         },
         "can't load: ProfileData isn't contain Revenge!"},
    };
    for (const auto& c : cases)
    {
        c.prepare();
        zyr_test::LogCapture logs;
        StarBase* base = load();
        ASSERT_NE(base, nullptr) << c.what;
        EXPECT_FALSE(base->getRevengeInfo().isLoaded()) << c.what;
        EXPECT_TRUE(logs.contains(c.line)) << c.what;
        EXPECT_TRUE(Revenge::isActive()) << c.what;
        EXPECT_EQ(Revenge::getCurrentResult(), 2u) << c.what;
    }
    // A guest base never loads it.
    setUnlock(game_logic::unlocks::OPENED);
    // mutable_revenge() also creates the record again after the last case cleared it, so the guest
    // base is not refused for want of a record.
    mProfile.mutable_revenge()->set_is_active(false);
    StarBase* guest = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    EXPECT_FALSE(guest->getRevengeInfo().isLoaded());
    EXPECT_TRUE(Revenge::isActive());
}

TEST_F(RevengeTest, TheTutorialStateOfTheUnlockMakesATutorialRevenge)
{
    // Load turns away the locked and not loaded states only, so a tutorial unlock gets through and
    // sets the flag. The abort then clears it without another load.
    setUnlock(game_logic::unlocks::TUTORIAL);
    ASSERT_NE(load(), nullptr);
    EXPECT_TRUE(Revenge::isTutorial());
    Revenge::abortRevenge();
    EXPECT_FALSE(Revenge::isTutorial());
}

TEST_F(RevengeTest, TheBonusTimeExtendsOnlyALastingShortRevenge)
{
    // The cases lie around the bonus of 300 s. Exactly 300 s left already gives nothing, because
    // the bonus is refused from "remaining >= bonus" on.
    const struct
    {
        int64_t left;  // seconds left before the call
        uint32_t answer;
        bool restart;  // the end counts from the call, else it moves
    } cases[] = {
        {600, 0, false},    // ten minutes left: more than the bonus
        {300, 0, false},    // exactly the bonus left
        {180, 300, false},  // three minutes: moved by five
        {-50, 300, true},   // over: now plus the bonus
    };
    // The base comes once; each case's record is then read by its revenge
    // at once, so that no frame of the clock runs between the record's time
    // and the call, however long the server's answer took.
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    for (const auto& c : cases)
    {
        auto* revenge = mProfile.mutable_revenge();
        const int64_t now = game_tools::getServerTime();
        revenge->set_finish_time(uint32_t(now + c.left));
        // Loading again into the same object replaces the class-wide end time, so each case starts
        // from its own record and not from the end the last case moved.
        ASSERT_TRUE(base->getRevengeInfo().load(&mProfile)) << c.left;
        const int64_t at = game_tools::getServerTime();
        ASSERT_LE(at - now, 1) << c.left;  // the load takes no noticeable time
        const int64_t finish = Revenge::getFinishTime();
        EXPECT_EQ(Revenge::addBonusTime(), c.answer) << c.left;
        // For -50 the end is the call's time plus 300; moving the old end instead would give a
        // time 50 s earlier. For 180 the old end moves by 300, which leaves 480 s.
        EXPECT_EQ(Revenge::getFinishTime(), c.restart ? at + 300 : finish + c.answer) << c.left;
    }
}

TEST_F(RevengeTest, ResultsAboveThreeAreIgnoredAndTheAbortKeepsTheIdOfAResult)
{
    zyr_test::LogCapture logs;
    Revenge::updateCurrentResult(2);
    // 4 is refused with a log line and the earlier 2 stays; it is neither cut down to 3 nor set to
    // 0.
    Revenge::updateCurrentResult(4);
    EXPECT_TRUE(logs.contains("wrong value = 4"));
    EXPECT_EQ(Revenge::getCurrentResult(), 2u);
    Revenge::saveCurrentMatchLogID("match-9");
    // The result is still 2 here, so the abort clears the end time but keeps the id.
    Revenge::abortRevenge();
    EXPECT_STREQ(Revenge::getSavedMatchLogID(), "match-9");
    EXPECT_EQ(Revenge::getFinishTime(), 0);
    EXPECT_TRUE(logs.contains("Revenge has been aborted!"));
    // The same abort with result 0 empties the id, which shows that the result alone decides.
    Revenge::updateCurrentResult(0);
    Revenge::abortRevenge();
    EXPECT_STREQ(Revenge::getSavedMatchLogID(), "");
}

// ---- Single-player missions ----

TEST_F(RevengeTest, TheMissionsKeepSixtyFourRecordsAndAnswerDefaultsOutsideThem)
{
    mProfile.clear_company_missions();
    // One record more than the 64 that are kept: the last one fails the canAdd() check once and is
    // dropped.
    for (int i = 0; i < 65; ++i)
    {
        auto* mission = mProfile.add_company_missions();
        mission->set_name("singleplayer" + std::to_string(i + 1));
        // Even indexes are played and the stars run 0, 1, 2, 3 and over again, so index 0 is
        // played, index 1 is not, and index 3 has 3 stars.
        mission->set_is_played(i % 2 == 0);
        mission->set_stars(uint32_t(i % 4));
    }
    zyr_test::AssertCapture asserts;
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const SinglePlayer& missions = base->getSinglePlayer();
    EXPECT_EQ(asserts.countExpression("mMissions.canAdd()"), 1);
    EXPECT_EQ(missions.getNumMissions(), 64);
    EXPECT_TRUE(missions.isMissionPlayed(0));
    EXPECT_FALSE(missions.isMissionPlayed(1));
    EXPECT_EQ(missions.getMissionNumStars(3), 3);
    // The nearest indexes outside 0 to 63; 64 is also where the dropped record would have been.
    // Stars answer -1 there, which differs from a mission with 0 stars.
    for (int32_t bad : {-1, 64})
    {
        EXPECT_FALSE(missions.isMissionPlayed(bad));
        EXPECT_EQ(missions.getMissionNumStars(bad), -1);
    }
    // The reference names come from static calls and not from the profile: they have two digits,
    // unlike the "singleplayer1" set above, and there are 50 of them, so index 50 gives an empty
    // string.
    EXPECT_STREQ(SinglePlayer::getInfo_getReferenceMissionName(0), "singleplayer01");
    EXPECT_STREQ(SinglePlayer::getInfo_getReferenceMissionName(49), "singleplayer50");
    EXPECT_STREQ(SinglePlayer::getInfo_getReferenceMissionName(50), "");
    EXPECT_EQ(SinglePlayer::getInfo_getReferenceNumMissions(), 50);
}
}  // namespace
