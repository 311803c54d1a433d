// The corporation war against the loopback server: its requests, the state
// answers of every status, the war bases of an attack profile, the
// qualification fail and the process-wide flags.
#include "gameAPI/logic/CorporateWars/CorporateWars.h"

#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameplay/game/GameInitedForTests.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "corporation_war.pb.h"

#include <mutex>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::CorporateWars;

constexpr const char* kStart = "proto_gs_api/corporation_war_v2/start_war";
constexpr const char* kState = "proto_gs_api/corporation_war_v2/war_state";
constexpr const char* kRating = "proto_gs_api/corporation_war_v2/war_rating";
// Server time put into the successful replies; the war's times are offsets from it, such as +600
// for the join ban and +7200 for the finish.
constexpr int32_t kServerNow = 2000000;

// Runs the war against a loopback server. Start and rating requests get fixed replies, while state
// requests take whatever the test queued with answer(), so a test queues its reply before it calls
// requestWarStatus.
class CorporateWarsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(3);
        addConfig("corporation_war", [](plist::Elem root) { plist::addInt(root, "war_version", 2); });
        // The same id that state() gives its second corporation, which lets getMembersCount find
        // the player's corporation among the entries.
        mProfile.set_corporation_id("corp7");
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(1);
        corp->set_trophies(0);
        corp->set_player_position("");
        setUnlock(gameAPI::Unlocks::OPENED);
        mServer.setHandler(kStart, [](const Call&) { return Reply::success("", kServerNow); });
        // Hands out the queued answers first in, first out. A request made with an empty queue
        // gets a 500 error, so it leaves the war unchanged instead of repeating an old state.
        mServer.setHandler(kState, [this](const Call&) {
            std::lock_guard<std::mutex> guard(mLock);
            if (mAnswers.empty())
                return Reply::error(500, "NO_ANSWER", "none left");
            Reply reply = mAnswers.front();
            mAnswers.erase(mAnswers.begin());
            return reply;
        });
        mServer.setHandler(kRating, [](const Call&) {
            return Reply::success("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                  "<key>place</key><integer>2</integer></dict></plist>",
                                  kServerNow);
        });
        // onEvent reports a state answer only when the game is inited; without this,
        // onCorpWarsLoaded would not show up in the journal.
        game::setInitedForTests(true);
        // These two flags are static and survive from test to test, so both are cleared here.
        // needShowInHUD is called for its side effect: reading it resets it.
        CorporateWars::resetQualificationFail();
        CorporateWars::needShowInHUD();
    }
    void TearDown() override
    {
        // Undoes the program-wide flag set in SetUp so that it does not carry over into other
        // tests.
        game::setInitedForTests(false);
        ConstructionScriptTest::TearDown();
    }
    void setUnlock(int32_t state)
    {
        auto* unlocks = mProfile.mutable_player_info()->mutable_unlocks();
        // Walks backwards because deleting an entry shifts the later ones down; going forwards
        // would skip the entry after each deleted one.
        for (int i = unlocks->size() - 1; i >= 0; --i)
            if (int32_t(unlocks->Get(i).unlock_type()) == gameAPI::Unlocks::CORPORATION_WAR)
                unlocks->DeleteSubrange(i, 1);
        // NOTLOADED is represented by having no entry at all, so removing the old one is enough.
        if (state == gameAPI::Unlocks::NOTLOADED)
            return;
        auto* entry = unlocks->Add();
        entry->set_unlock_type(game_logic::unlocks::UnlockType(gameAPI::Unlocks::CORPORATION_WAR));
        entry->set_unlock_state(game_logic::unlocks::UnlockState(state));
    }
    void answer(const Reply& reply)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mAnswers.push_back(reply);
    }
    // Pumps until all three handles are free again, so the answers have been handled by the time
    // the expectations run. Callers assert the result, since the wait can fail.
    bool settled(const CorporateWars& war)
    {
        return pumpUntil(
            [&] { return !war.isStartRequesting() && !war.isStatusRequesting() && !war.isRatingRequesting(); });
    }
    // Builds a state answer whose values follow from the one-based position i: damage 500 * i,
    // name "C" plus i, chest type 1 + i % 3, chest count i, result 10 * i. The getters count from
    // zero, so index 1 reads the values made with i = 2.
    static Reply state(int32_t status, uint32_t corporations, uint32_t chests, uint32_t results, bool join = true)
    {
        game_logic::corporation_war::CorporationWarState message;
        message.set_status(game_logic::corporation_war::CorporationWarStatus(status));
        message.set_finish_time(kServerNow + 7200);
        for (uint32_t i = 1; i <= corporations; ++i)
        {
            auto* corporation = message.add_corporations();
            corporation->set_total_damage(500 * i);
            corporation->set_corporation_name("C" + std::to_string(i));
            corporation->mutable_logo()->set_shape(i);
            corporation->mutable_logo()->set_shape_color("#" + std::to_string(i));
            // The third has neither id nor member count.
            if (i != 3)
            {
                // The second entry is the player's own corporation, with 20 + 2 = 22 members.
                corporation->set_corporation_id(i == 2 ? "corp7" : "c" + std::to_string(i));
                corporation->set_members_count(20 + i);
            }
        }
        for (uint32_t i = 1; i <= chests; ++i)
        {
            auto* reward = message.add_rewards();
            reward->set_chest_type(game_logic::rewards::RewardVisualizationType(1 + i % 3));
            reward->set_chest_count(int32_t(i));
        }
        for (uint32_t i = 1; i <= results; ++i)
            message.add_last_war_results(10 * i);
        // The join fields are set only when joining is barred. Otherwise they are absent from the
        // message, and loadState keeps the values it had.
        if (!join)
        {
            message.set_can_join_war(false);
            message.set_cant_join_time(kServerNow + 600);
            message.set_waiting_time(kServerNow + 900);
        }
        return Reply::success(message.SerializeAsString(), kServerNow);
    }

    std::mutex mLock;
    std::vector<Reply> mAnswers;  // under mLock
    // Collects failed checks so that tests can count them by their expression text.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(CorporateWarsTest, StatesOfEveryStatusFillTheWarAndResultsOnlyWithoutAWar)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CorporateWars& war = gameAPI::getCorporateWars(*base);
    // No answer has arrived yet, so the status is still the placeholder one past the real states.
    EXPECT_EQ(war.getStatus(), CorporateWars::STATUS_NUM);
    EXPECT_STREQ(war.playerCorporationId(), "corp7");
    const struct
    {
        int32_t status;
        uint32_t corporations, chests, results;
        int32_t keptCorporations, keptChests, keptResults;
    } cases[] = {
        {CorporateWars::QUALIFICATION, 2, 3, 3, 2, 3, 0},
        {CorporateWars::NO_ACTIVE, 5, 11, 4, 4, 10, 3},  // past the capacities
        {CorporateWars::WAR, 4, 1, 1, 4, 1, 3},          // the results stay
        {CorporateWars::WAITING, 3, 0, 0, 3, 0, 3},
        {CorporateWars::WAITING_RESULTS, 0, 2, 2, 0, 2, 3},
    };
    // The cases run on one war object and their order matters. QUALIFICATION comes first and keeps
    // none of its three results; NO_ACTIVE then stores three, and the later statuses leave those
    // alone although two of their answers carry results of their own.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        answer(state(c.status, c.corporations, c.chests, c.results));
        war.requestWarStatus();
        ASSERT_TRUE(settled(war));
        // Exactly one notification per answer; reading the journal also empties it for the next
        // round.
        EXPECT_EQ(journal(), "onCorpWarsLoaded");
        EXPECT_EQ(war.getStatus(), c.status);
        EXPECT_EQ(war.corporationsCount(), c.keptCorporations);
        EXPECT_EQ(war.rewardsCount(), c.keptChests);
        EXPECT_EQ(war.getLastWarResultsCount(), c.keptResults);
    }
    // NO_ACTIVE answered 10, 20, 30 and 40. The first three fit, so index 2 reads 30 and index 3
    // lies outside the list.
    EXPECT_EQ(war.getLastWarResult(2), 30);
    EXPECT_EQ(war.getLastWarResult(3), 0);
    EXPECT_EQ(war.getFinishTime(), uint32_t(kServerNow + 7200));

    answer(state(CorporateWars::WAR, 4, 10, 0, false));
    war.requestWarStatus();
    ASSERT_TRUE(settled(war));
    // Read only to drop the notification of this answer.
    journal();
    EXPECT_EQ(war.chestType(9), 2);  // 1 + 10 % 3
    EXPECT_EQ(war.chestCount(9), 10);
    // Index 10 is outside 0..9, so the 0 comes with one failed check, which the next line counts.
    // The reads of index 9 above add none.
    EXPECT_EQ(war.chestCount(10), 0);
    EXPECT_EQ(mAsserts.countExpression("index < BASE_COUNT && index >= 0"), 1);
    EXPECT_STREQ(war.getCorporationName(1), "C2");
    EXPECT_EQ(war.getLogo(1)->shape, 2u);
    EXPECT_STREQ(war.getLogo(1)->shapeColor.c_str(), "#2");
    // Index 3 is the fourth corporation: 500 * 4 = 2000.
    EXPECT_EQ(war.totalDamage(3), 2000u);
    EXPECT_EQ(war.getMembersCount(), 22u);
    // An entry without id or member count shows neither from an earlier answer.
    EXPECT_STREQ(war.getCorporationId(2), "");
    // Past the four entries the answer is null, unlike the empty text of an existing entry that
    // has no id.
    EXPECT_EQ(war.getCorporationId(4), nullptr);
    EXPECT_FALSE(war.canJoinWar());
    // The expected value is taken from the running server clock, not fixed at 600, because time
    // may have moved on since the reply.
    EXPECT_EQ(war.getCantJoinTimer(), int32_t(kServerNow + 600 - GSProtocol::getServerTimeCurrent()));
    EXPECT_EQ(war.getWaitingTime(), uint32_t(kServerNow + 900));
}

TEST_F(CorporateWarsTest, FailuresAndBadAnswersLeaveTheWarAndOnlyAParsedOrBadBodyTellsTheScripts)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CorporateWars& war = gameAPI::getCorporateWars(*base);
    answer(state(CorporateWars::WAR, 2, 1, 0));
    war.requestWarStatus();
    // Dropped because the first request still holds the handle; had it been posted, the server
    // would have counted two calls.
    war.requestWarStatus();  // in flight
    ASSERT_TRUE(settled(war));
    EXPECT_EQ(mServer.calls().size(), 1u);
    journal();
    struct Case
    {
        Reply reply;
        const char* journal;
    } cases[] = {
        {Reply::success(std::string("\x08\x09", 2), kServerNow), "onCorpWarsLoaded"},  // status 9
        {Reply::error(500, "BROKEN", "no"), ""},
    };
    // Both replies must leave the war as the first answer set it: status WAR with two
    // corporations. They differ in the journal: the completed reply is announced although its body
    // is rejected, while the error reply makes onEvent return before the notification.
    for (const Case& c : cases)
    {
        answer(c.reply);
        war.requestWarStatus();
        ASSERT_TRUE(settled(war));
        EXPECT_EQ(journal(), c.journal);
        EXPECT_EQ(war.getStatus(), CorporateWars::WAR);
        EXPECT_EQ(war.corporationsCount(), 2);
    }
    // Without a corporation the state is not asked for.
    mServer.clearCalls();
    // On the own base the corporation record passes its id on to the war, so emptying it there
    // also empties the war's copy, and requestWarStatus returns without posting.
    base->getCorporationInfo().setId("");
    war.requestWarStatus();
    EXPECT_FALSE(war.isStatusRequesting());
    // The start is not parsed; the rating goes to the scripts with its data.
    war.requestStartWar();
    // Sent while the start request may still be in flight; the two kinds use separate handles and
    // don't block one another.
    war.requestWarRating("corp7");
    ASSERT_TRUE(settled(war));
    const std::vector<Call> calls = mServer.calls();
    // The list was cleared before the skipped state request, so a count of two also proves that
    // request never reached the server.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].path, kRating);
    EXPECT_EQ(calls[1].arg("corporation_id"), "corp7");
    // Compares just the beginning of the entry: rfind with position 0 finds the text only at the
    // very start, and the rating data after it is left open.
    EXPECT_EQ(journal().rfind("onWarRatingLoaded ", 0), 0u);
}

TEST_F(CorporateWarsTest, AnAttackProfileGivesTheWarBasesAndTheConfigAndUnlockTheFeature)
{
    struct Case
    {
        uint32_t bases;
        int32_t selected;
        int32_t asserts;
    };
    // Covers the exact number of bases, one too few and one too many. Only the two wrong counts
    // fail the check in load, but the bases that fit are read in all three cases.
    for (const Case& c : {Case{10, 8, 0}, Case{9, 8, 1}, Case{11, 8, 1}})
    {
        SCOPED_TRACE(c.bases);
        mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
        auto* attack = mProfile.mutable_attack_mode_data();
        *attack->mutable_player_info() = mProfile.player_info();
        attack->set_hq_level(1);
        // The profile is reused from round to round, so the bases of the previous case have to go
        // first.
        attack->clear_war_star_bases();
        for (uint32_t i = 0; i < c.bases; ++i)
        {
            auto* entry = attack->add_war_star_bases();
            entry->set_destroy_percent(3 * i);
            // Several bases are marked to show that the last one within range wins: 8 replaces 1,
            // and 10, present only with eleven bases, lies beyond the ten that are read.
            entry->set_is_selected(i == 1 || i == 8 || i == 10);
        }
        mAsserts.clear();
        gameAPI::StarBase* base = load(game_logic::profile_data::MODE_ATTACK);
        ASSERT_NE(base, nullptr);
        const CorporateWars& war = gameAPI::getCorporateWars(*base);
        EXPECT_EQ(mAsserts.countExpression("baseCount == BASE_COUNT"), c.asserts);
        EXPECT_EQ(war.selectedBase(), c.selected);
        EXPECT_EQ(war.getDestroyPercent(8), 24u);
        // Base 9 has 3 * 9 = 27 when it was sent; with nine bases its slot keeps the initial 0.
        EXPECT_EQ(war.getDestroyPercent(9), c.bases > 9 ? 27u : 0u);
        // Cleared so that the count below covers nothing but the out-of-range read that follows.
        mLogLines.clear();
        EXPECT_EQ(war.getDestroyPercent(10), 0u);
        EXPECT_EQ(mLogLines.count("getDestroyPercent():index > base count."), 1);
    }

    struct Feature
    {
        bool version;  // "war_version" present
        int32_t value;
        int32_t unlock;
        bool disabled, tutorial;
    };
    // The two outcomes are independent. Version 1 with an opened unlock disables the war without
    // asking for the tutorial, while the TUTORIAL state leaves the war enabled and still asks for
    // it.
    for (const Feature& f : {Feature{true, 2, gameAPI::Unlocks::OPENED, false, false},
                             Feature{true, 2, gameAPI::Unlocks::TUTORIAL, false, true},
                             Feature{true, 1, gameAPI::Unlocks::OPENED, true, false},
                             Feature{false, 0, gameAPI::Unlocks::OPENED, true, false},
                             Feature{true, 2, gameAPI::Unlocks::LOCKED, true, true},
                             Feature{true, 2, gameAPI::Unlocks::NOTLOADED, true, true}})
    {
        SCOPED_TRACE(std::to_string(f.value) + " " + std::to_string(f.unlock));
        // Takes away the config of SetUp or of the previous round, so this round's version, or the
        // lack of one, is what load finds.
        dropConfig("corporation_war");
        if (f.version)
            addConfig("corporation_war", [&](plist::Elem root) { plist::addInt(root, "war_version", f.value); });
        else
            addConfig("corporation_war", [](plist::Elem) {});
        setUnlock(f.unlock);
        // Config and unlock are read in load alone, so each combination needs a newly loaded base.
        gameAPI::StarBase* base = load();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(gameAPI::getCorporateWars(*base).isWar_2_Disabled(), f.disabled);
        EXPECT_EQ(CorporateWars::needTutorial(), f.tutorial);
    }
}

TEST_F(CorporateWarsTest, TheQualificationFailAndTheHudFlagOutliveTheBase)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(root, "corp_name", "Losers");
    plist::addInt(root, "result", 77);
    plist::addInt(root, "shape", 5);
    plist::addString(root, "fg_color", "#abc");
    CorporateWars::qualificationFail(root);
    // The dictionary is destroyed before anything is read back, so the texts checked below must be
    // the record's own copies.
    plist::destroyElement(root);
    EXPECT_TRUE(CorporateWars::isQualificationFail());

    ASSERT_NE(load(), nullptr);  // the next base
    // A different war object from the one that existed when the fail was recorded; index -1 still
    // reaches the shared record.
    const CorporateWars& war = gameAPI::getCorporateWars(*gameAPI::profile::getStarBase());
    EXPECT_TRUE(CorporateWars::isQualificationFail());
    EXPECT_STREQ(war.getCorporationName(-1), "Losers");
    EXPECT_STREQ(war.getCorporationId(-1), "");
    EXPECT_EQ(war.totalDamage(-1), 77u);
    EXPECT_EQ(war.getLogo(-1)->shape, 5u);
    // "bg" and "bg_color" were not in the dictionary, so they read as 0 and as an empty text.
    EXPECT_EQ(war.getLogo(-1)->bg, 0u);
    EXPECT_STREQ(war.getLogo(-1)->fgColor.c_str(), "#abc");
    EXPECT_STREQ(war.getLogo(-1)->bgColor.c_str(), "");
    CorporateWars::resetQualificationFail();
    EXPECT_FALSE(CorporateWars::isQualificationFail());
    // The reset clears the flag but leaves the record's contents in place.
    EXPECT_STREQ(war.getCorporationName(-1), "Losers");

    // SetUp consumed any pending request, so the flag starts out false. One showInHUD then yields
    // a single true.
    EXPECT_FALSE(CorporateWars::needShowInHUD());
    CorporateWars::showInHUD();
    EXPECT_TRUE(CorporateWars::needShowInHUD());
    EXPECT_FALSE(CorporateWars::needShowInHUD());
}

TEST_F(CorporateWarsTest, TheCorporationRecordHandsItsIdAndPositionToTheWarAndTheCorporationMassacre)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    // No position given yet: the record's own.
    corp.setPlayerPosition("");
    // The position now comes with the profile, so the war has a role of its own after the next
    // load and does not need to fall back on the corporation record.
    mProfile.mutable_corporation_info()->set_player_position("leader");
    ASSERT_NE(load(), nullptr);
    base = gameAPI::profile::getStarBase();
    EXPECT_STREQ(gameAPI::getCorporateWars(*base).getPlayerRole(), "leader");
    // One change to the record has to reach both the war and the corporation massacre, which each
    // keep their own copy of the id and role.
    base->getCorporationInfo().setId("corp9");
    base->getCorporationInfo().setPlayerPosition("officer");
    EXPECT_STREQ(gameAPI::getCorporateWars(*base).playerCorporationId(), "corp9");
    EXPECT_STREQ(gameAPI::getCorpMassacre(*base).playerCorporationId(), "corp9");
    EXPECT_STREQ(gameAPI::getCorporateWars(*base).getPlayerRole(), "officer");
    EXPECT_STREQ(gameAPI::getCorpMassacre(*base).getPlayerRole(), "officer");

    // Outside the own base the records keep theirs.
    mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
    // With an attack base loaded, the record's setId is not passed on, so the war keeps the
    // "corp7" it took from the profile.
    ASSERT_NE(load(game_logic::profile_data::MODE_ATTACK), nullptr);
    base = gameAPI::profile::getStarBase();
    base->getCorporationInfo().setId("other");
    EXPECT_STREQ(gameAPI::getCorporateWars(*base).playerCorporationId(), "corp7");
}
}  // namespace
