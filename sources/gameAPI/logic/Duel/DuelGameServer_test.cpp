// Duels and war games against the loopback server's sample game: the status
// conversions, the duel's requests (one in flight per kind, a ticket for the
// search that finds an opponent, the finished duel counted once), the claim
// and the clear, the history's limit, the tournament's statuses, scoreboard,
// reward names and countdown skip, and the script classes over them.
#include "gameAPI/logic/Duel/DuelInfo.h"
#include "gameAPI/logic/Duel/DuelState.h"
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/WarGames/WarGames.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "gameAPI/profile/PvPAttackRequests.h"
#include "gameplay/game/GameInitedForTests.h"
#include "lua/LuaTestEval.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "missions.pb.h"
#include "pvp_duel.pb.h"
#include "pvp_duel_tournament.pb.h"
#include "rewards.pb.h"

#include <climits>
#include <string>
#include <vector>

namespace
{
using gameAPI::DuelInfo;
using gameAPI::DuelState;
using gameAPI::Missions;
using gameAPI::StarBase;
using gameAPI::WarGames;
using namespace qor_test;
namespace tournament = game_logic::pvp_duel_tournament;

TEST(DuelStatusTest, ProtocolStatusesConvertByTheTableAndOthersGiveNoDuelWithTheReport)
{
    zyr_test::AssertCapture asserts;
    // The accepted values do not follow a fixed offset: 1, 4 and 5 convert to no duel, started and
    // finished. The values 2 and 3 between them are refused like 0 and 6, so the test lists each
    // one.
    const struct
    {
        int32_t proto;
        int32_t status;
        bool reported;
    } cases[] = {{1, DuelState::dsNo, false}, {4, DuelState::dsStarted, false}, {5, DuelState::dsFinished, false},
                 {2, DuelState::dsNo, true},  {3, DuelState::dsNo, true},       {6, DuelState::dsNo, true},
                 {0, DuelState::dsNo, true}};
    for (const auto& c : cases)
    {
        // Clearing in each pass makes the count below belong to this one value, which shows that
        // accepted values stay silent.
        asserts.clear();
        EXPECT_EQ(DuelState::statusFromProto(c.proto), c.status) << c.proto;
        EXPECT_EQ(asserts.countExpression("!\"Unknown proto duel status!\""), c.reported ? 1 : 0) << c.proto;
    }
    // Fresh records are not loaded.
    EXPECT_EQ(DuelState().getStatus(), DuelState::numDuelStatus);
    // numDuelStatus lies outside the real statuses and marks a record that no answer has filled
    // yet, which differs from dsNo, a loaded answer saying there is no duel.
    EXPECT_EQ(DuelInfo().getCurrentDuelStatus(), DuelState::numDuelStatus);

    // War games statuses, unlike duel statuses, are shifted by one: 1 to 6 become 0 to 5.
    for (int32_t proto = 1; proto <= 6; ++proto)
        EXPECT_EQ(WarGames::statusFromProto(proto), proto - 1);
    asserts.clear();
    // The values just outside the range give -1 and one report each, hence the count of 2.
    EXPECT_EQ(WarGames::statusFromProto(7), -1);
    EXPECT_EQ(WarGames::statusFromProto(0), -1);
    EXPECT_EQ(asserts.countExpression("false"), 2);
}

// Each test starts a base against the sample server, sends requests through the duel or war games
// object, pumps until the flags for requests in flight are down, and then compares the state, the
// notifications and the server's transcript.
class DuelGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts(
            {"buildings", "pvp_duel", "pvp_duel_tournament", "missions", "vip", "mini_boosts", "heroes", "resources"});
    }
    void TearDown() override
    {
        // This flag is global and one test raises it. Lowering it here also covers a test that
        // leaves early on a failed ASSERT, so the next test starts with the game not up.
        game::setInitedForTests(false);
        SampleServerTest::TearDown();
    }
    // A scenario is a text of settings for the sample server, one per line; the empty one leaves
    // it at its defaults. The result may be null, which the tests check before using mBase.
    StarBase* start(const std::string& scenario = std::string())
    {
        mBase = install(scenario);
        return mBase;
    }
    DuelInfo& duel() { return mBase->getPlayerInfo().getDuel(); }
    // All four flags have to be down at the same moment, because one answer can lead to another
    // request: a claim's clear is followed by a new state request.
    bool duelIdle()
    {
        return pumpUntil([this] {
            return !duel().isStateRequesting() && !duel().isSearchRequesting() && !duel().isHistoryRequesting() &&
                   !duel().isClearRequesting();
        });
    }
    bool gamesIdle()
    {
        return pumpUntil(
            [this] { return !mBase->getWarGames().isStateRequesting() && !mBase->getWarGames().isSkipRequesting(); });
    }
    int32_t tickets() const { return mBase->getResourcesWS().getCount(ResourceWS::DUEL_TICKET); }
    // Keeps the requests whose name starts with the prefix, in the order the server received them.
    // The transcript is not emptied, so repeated calls see the earlier requests again.
    std::vector<std::string> requests(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        return transcriptOf([&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
    }
    // Daily missions of the duel and war-games kinds, active, needing 3.
    void loadDuelMissions(int32_t warGamesTarget)
    {
        game_logic::missions::Missions message;
        const game_logic::missions::MissionType types[] = {game_logic::missions::MISSION_TOURNAMENT_PLACE,
                                                           game_logic::missions::MISSION_DUEL_WIN,
                                                           game_logic::missions::MISSION_DUEL_REWARD};
        for (int32_t i = 0; i < 3; ++i)
        {
            // The three missions go into level types 1 to 3, one of each kind, so each has a slot
            // of its own.
            auto* level = message.add_mission_levels();
            level->set_level(game_logic::missions::MissionLevelType(i + 1));
            level->set_reward_crystals(10);
            auto* mission = level->mutable_mission();
            mission->set_type(types[i]);
            mission->set_counter(0);
            mission->set_required(3);
            // The target matters for the place mission: with 3 a third place still counts, with
            // 100 a far worse one would. The other two kinds get the same number.
            mission->set_optional_target(uint32_t(warGamesTarget));
        }
        ASSERT_TRUE(gameAPI::getMissions(*mBase).load(&message));
        // Loading the missions leaves notifications of its own, which are thrown away so that
        // later journal checks see just what the test causes.
        takeJournal();
    }
    int32_t missionCounter(int32_t type) const
    {
        const Missions& missions = gameAPI::getMissions(*mBase);
        for (uint32_t i = 0; i < Missions::kMaxSlots; ++i)
            if (missions.getMissionType(i) == type)
                return missions.getMissionCounter(i);
        // No slot holds this kind. The -1 keeps that apart from a mission that is there with a
        // count of 0.
        return -1;
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // The journal's duel notifications, emptying it.
    static std::string duelJournal()
    {
        // Taking the journal empties it, so notifications of other kinds are lost here too, and a
        // second call shows only what came in between.
        const std::string all = takeJournal();
        std::string out;
        size_t at = 0;
        // The journal is split at "; ". When no separator is left, end becomes the size and at
        // moves two past it, which ends the loop; an empty journal makes one pass with an empty
        // line and gives an empty string.
        while (at <= all.size())
        {
            size_t end = all.find("; ", at);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(at, end - at);
            if (line.rfind("onCurrentDuel", 0) == 0 || line.rfind("onDuelHistory", 0) == 0)
                out += (out.empty() ? "" : "; ") + line;
            at = end + 2;
        }
        return out;
    }
    bool missionsIdle()
    {
        return pumpUntil([this] { return !gameAPI::getMissions(*mBase).isRequesting(); });
    }

    // Points to the base the profile currently holds. Entering another base releases the old one,
    // so a test that does so has to take the pointer again or clear it.
    StarBase* mBase = nullptr;
    // Captures from before SetUp to the end of the test, so a test that counts reports clears it
    // first to leave out those of the loading.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(DuelGameServerTest, TheProfileBringsTheStandingAndTheStatusAndTheSearchSpendsOneTicket)
{
    // With this setting the first state answer after the search still shows a started duel. Under
    // the default scenario the same request already brings the finished one.
    ASSERT_NE(start("duel_finish_after 2"), nullptr);
    EXPECT_TRUE(duel().isValid());
    EXPECT_EQ(duel().getRank(), 4);
    EXPECT_EQ(duel().getTotalWins(), 5);
    EXPECT_EQ(duel().getLosses(), 2);
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsNo);  // the profile's status
    EXPECT_TRUE(mBase->isWarGamesUnlocked());
    ASSERT_EQ(tickets(), 3);

    duel().requestSearch();
    // The search is still in flight, so this call is dropped: the transcript below holds one
    // search and one ticket is gone, from 3 to 2.
    duel().requestSearch();  // in flight: nothing more
    ASSERT_TRUE(duelIdle());
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsStarted);
    EXPECT_EQ(duel().getCurrentDuelState().getPlayersNum(), 2);
    EXPECT_EQ(tickets(), 2);
    // The flag is true for an answer that brings a new duel, the same case that costs a ticket;
    // the repeated state below gives false.
    EXPECT_EQ(duelJournal(), "onCurrentDuelStateLoaded true");
    // The state of the same started duel costs nothing and brings the same players.
    duel().requestCurrentDuelState();
    ASSERT_TRUE(duelIdle());
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsStarted);
    EXPECT_EQ(tickets(), 2);
    EXPECT_EQ(duelJournal(), "onCurrentDuelStateLoaded false");
    EXPECT_EQ(requests("pvp_duel/"), (std::vector<std::string>{"pvp_duel/search", "pvp_duel/state"}));

    // The own player's finish time replaces the duel's.
    const DuelState& state = duel().getCurrentDuelState();
    // The players' order comes from the server, so the own index is looked up; a negative one
    // would mean that the player is not in the duel.
    const int32_t own = state.ownPlayerIndex();
    ASSERT_GE(own, 0);
    EXPECT_EQ(state.getPlayerId(state.opponentIndex()), std::string("duelist_7"));
    // The allowance of 30 seconds covers the time that passes between the server's answer and this
    // check.
    EXPECT_NEAR(state.getFinishTimestamp(), GSProtocol::getServerTimeCurrent() + 1800, 30);
    EXPECT_EQ(duel().getWaitTime(), 0);  // the wait lies in the past
}

TEST_F(DuelGameServerTest, AFinishedDuelCountsItsResultOnceAndADrawClearsTheStreaks)
{
    // The server sends 5 wins, 2 losses and a streak of 1 for the player, and 7, 3 and 2 for the
    // rival; the client adds the result. A win gives 6, 2, 2 against 7, 4, 0. A draw leaves wins
    // and losses alone and sets both streaks to 0.
    const struct
    {
        const char* result;
        int32_t ownWins, ownLosses, ownStreak, rivalWins, rivalLosses, rivalStreak;
        bool ownLooser, rivalLooser;
    } cases[] = {
        {"won", 6, 2, 2, 7, 4, 0, false, true},
        {"lost", 5, 3, 0, 8, 3, 3, true, false},
        {"draw", 5, 2, 0, 7, 3, 0, false, false},
    };
    // The transcript goes on across the bases entered in the loop, so each pass compares the
    // number of mission updates with the one from the pass before.
    size_t updatesBefore = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        // Each result on a fresh duel of a base entered again.
        ASSERT_NE(start(std::string("duel_result ") + c.result), nullptr);
        loadDuelMissions(3);
        duel().requestSearch();
        ASSERT_TRUE(duelIdle());
        duel().requestCurrentDuelState();
        // The order matters: the duel's answer is what may send the missions request, so waiting
        // for the missions first could pass before that request exists.
        ASSERT_TRUE(duelIdle() && missionsIdle());
        const DuelState& state = duel().getCurrentDuelState();
        ASSERT_EQ(state.getStatus(), DuelState::dsFinished);
        const int32_t own = state.ownPlayerIndex(), rival = state.opponentIndex();
        EXPECT_EQ(state.getPlayerWins(own), c.ownWins);
        EXPECT_EQ(state.getPlayerLosses(own), c.ownLosses);
        EXPECT_EQ(state.getPlayerStreak(own), c.ownStreak);
        EXPECT_EQ(state.getPlayerIsLooser(own), c.ownLooser);
        EXPECT_EQ(state.getPlayerWins(rival), c.rivalWins);
        EXPECT_EQ(state.getPlayerLosses(rival), c.rivalLosses);
        EXPECT_EQ(state.getPlayerStreak(rival), c.rivalStreak);
        EXPECT_EQ(state.getPlayerIsLooser(rival), c.rivalLooser);
        // The standing follows the own player; the current wins by the change.
        EXPECT_EQ(duel().getTotalWins(), c.ownWins);
        EXPECT_EQ(duel().getLosses(), c.ownLosses);
        EXPECT_EQ(duel().getWinsStreak(), c.ownStreak);
        // The current wins start at 2 and move by the change in total wins: a won duel gives 2 + 6
        // - 5 = 3, the other results leave 2.
        EXPECT_EQ(duel().getCurrentWins(), 2 + c.ownWins - 5);
        // The same finished state again: counted already, the server's numbers
        // stay. (The missions' answer replaced the slots: the duel kinds again.)
        loadDuelMissions(3);
        duel().requestCurrentDuelState();
        ASSERT_TRUE(duelIdle() && missionsIdle());
        // The second answer overwrites the record with the server's plain numbers, and the result
        // is not added again. The standing follows, so the total wins return to 5 as well.
        EXPECT_EQ(state.getPlayerWins(own), 5);
        EXPECT_EQ(state.getPlayerLosses(own), 2);
        EXPECT_EQ(state.getPlayerStreak(own), 1);
        EXPECT_EQ(duel().getTotalWins(), 5);
        EXPECT_EQ(duel().getCurrentWins(), 2);
        // A won duel's answer asks for the missions, once per answer.
        const size_t updates = requests("update_missions").size();
        // A won pass brings two finished answers, the first one and the repeated one, and each
        // asks for the missions, which makes 2.
        EXPECT_EQ(updates - updatesBefore, std::string(c.result) == "won" ? 2u : 0u);
        updatesBefore = updates;
    }
}

TEST_F(DuelGameServerTest, TheClaimGivesTheRewardCountsTheMissionsThenClearsAndAsksTheStateAgain)
{
    ASSERT_NE(start(), nullptr);
    duel().requestSearch();
    ASSERT_TRUE(duelIdle());
    duel().requestCurrentDuelState();
    // The won duel asked for the missions; the duel kinds come after that answer.
    ASSERT_TRUE(duelIdle() && missionsIdle());
    // The missions' answer replaces the slots, so loading these any earlier would lose them before
    // the claim could count on them.
    loadDuelMissions(3);
    const DuelState& state = duel().getCurrentDuelState();
    ASSERT_EQ(state.getStatus(), DuelState::dsFinished);
    // The configured reward and the real one, in its two passes.
    EXPECT_EQ(state.getConfigReward().crystals, 30);
    EXPECT_EQ(state.getConfigReward().redCredits, 20);
    EXPECT_EQ(state.getConfigReward().medals, 12);
    // Red credits carry the player's VIP bonus, as the reward item has them.
    const gameAPI::PlayerRewardItem* credits = state.getReward().getItem(0);
    ASSERT_NE(credits, nullptr);
    ASSERT_GE(credits->getCount(), 20);
    EXPECT_EQ(state.getRealReward().redCredits, credits->getCount());
    EXPECT_EQ(state.getRealReward().duelTickets, 1);
    EXPECT_EQ(state.getRealReward().crystals, 30);
    EXPECT_EQ(state.getRealReward().medals, 12);
    EXPECT_EQ(state.getRealReward().resourceType, 3);
    EXPECT_FALSE(state.getRealReward().isModule);
    ASSERT_EQ(state.getRequiredUnitsNum(), 1);
    EXPECT_EQ(state.requiredUnitType(0), 1);
    EXPECT_EQ(state.requiredUnitLevel(0), 3);
    EXPECT_EQ(state.getConfigUnitsNum(), 1);

    // Both balances are read just before the claim, so the later checks measure what the claim
    // alone adds.
    const int32_t crystals = mBase->getCrystals();
    const int32_t red = mBase->getResourcesWS().getCount(ResourceWS::RED_CREDITS);
    duel().requestClaimReward();
    // The client does not wait for the server here: the status drops to none as soon as the claim
    // is made, and the clear request is still on its way.
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsNo);  // shown at once
    EXPECT_EQ(duel().getCurrentDuelState().getStatus(), DuelState::dsNo);
    duel().requestClaimReward();  // the clear in flight: nothing at all
    // Thirty crystals and not sixty: the second claim has given nothing.
    EXPECT_EQ(mBase->getCrystals(), crystals + 30);
    EXPECT_EQ(mBase->getResourcesWS().getCount(ResourceWS::RED_CREDITS), red + credits->getCount());
    EXPECT_EQ(missionCounter(Missions::dmDuelParticipate), 1);
    ASSERT_TRUE(duelIdle());
    // The claim travels with the queued actions and not as a duel request, so they have to be sent
    // before the transcript is read.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("claim_reward"), (std::vector<std::string>{"claim_reward reward_id=i:2001"}));
    EXPECT_EQ(requests("pvp_duel/"),
              (std::vector<std::string>{"pvp_duel/search", "pvp_duel/state", "pvp_duel/clear", "pvp_duel/state"}));
    // The cleared duel: none, the next one waits.
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsNo);
    // The wait runs on the server clock, so it is checked as a range and not as an exact number.
    EXPECT_GT(duel().getWaitTime(), 60);
    EXPECT_LE(duel().getWaitTime(), 121);
}

TEST_F(DuelGameServerTest, LimitsDropPlayersPastFourAndHistoryPastTwentyFourAndBadIndexesAnswerDefaults)
{
    // The two settings stand on separate lines of one scenario: one sends more players than a duel
    // holds, the other more history than the client keeps.
    ASSERT_NE(start("duel_crowd\nduel_history_many"), nullptr);
    duel().requestSearch();
    // Requests of different kinds may be in flight together; only a second one of the same kind is
    // dropped.
    duel().requestDuelHistory();
    ASSERT_TRUE(duelIdle());
    const DuelState& state = duel().getCurrentDuelState();
    EXPECT_EQ(state.getPlayersNum(), 4);
    // Reading the journal empties it, so both searches below work on this one copy. The two
    // answers may come in either order, so no order is checked.
    const std::string journal = duelJournal();
    EXPECT_NE(journal.find("onCurrentDuelStateLoaded true"), std::string::npos);
    EXPECT_NE(journal.find("onDuelHistoryLoaded"), std::string::npos);
    EXPECT_TRUE(duel().isHistoryLoaded());
    EXPECT_EQ(duel().getDuelHistoryNum(), 24);

    mAsserts.clear();
    // Four players take indexes 0 to 3, so 4 is the first bad one; -1 and 9 cover both sides
    // further out. Texts answer empty, numbers 0 and flags false, with one report for each of the
    // four calls.
    EXPECT_STREQ(state.getPlayerId(4), "");
    EXPECT_STREQ(state.getPlayerName(-1), "");
    EXPECT_EQ(state.getPlayerWins(4), 0);
    EXPECT_FALSE(state.getPlayerIsWinner(9));
    EXPECT_EQ(mAsserts.countExpression("index >= 0 && index < mPlayers.size()"), 4);
    // The default for a unit type is 10 and not 0, while the level's default is 0.
    EXPECT_EQ(state.requiredUnitType(6), 10);
    EXPECT_EQ(state.requiredUnitLevel(-1), 0);
    EXPECT_EQ(mAsserts.countExpression("index >= 0 && index < mRequiredUnits.size()"), 2);
    // A history entry has no default record, so callers must be ready for null when the index
    // equals the number of entries.
    EXPECT_EQ(duel().getDuelHistory(24), nullptr);
    EXPECT_EQ(mAsserts.countExpression("index >= 0 && index < mDuelHistory.size()"), 1);
    // Each history entry counted its own result: won, lost, draw in turn.
    const DuelState* first = duel().getDuelHistory(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isResultApplied());
    // The first entry is a won duel: the server's 5 wins and the 1 added make 6. Its result is
    // counted inside the entry itself.
    EXPECT_EQ(first->getPlayerWins(first->ownPlayerIndex()), 6);
}

TEST_F(DuelGameServerTest, AnswersThatFailOrDoNotParseChangeNothingAndNameTheirRequest)
{
    // The number at the end picks which answer to that path is spoiled, here the first of each.
    ASSERT_NE(start("bad_body proto_gs_api/pvp_duel/search 1\nbad_body proto_gs_api/pvp_duel/history 1"), nullptr);
    zyr_test::LogCapture log;
    duel().requestSearch();
    duel().requestDuelHistory();
    ASSERT_TRUE(duelIdle());
    // The status is still the one from the profile, while the duel record itself was never filled
    // and stays invalid.
    EXPECT_EQ(duel().getCurrentDuelStatus(), DuelState::dsNo);
    EXPECT_FALSE(duel().getCurrentDuelState().isValid());
    EXPECT_FALSE(duel().isHistoryLoaded());
    // The ticket is spent on an answer that brings a duel, not on sending the search, so an
    // unreadable answer costs nothing.
    EXPECT_EQ(tickets(), 3);
    EXPECT_EQ(duelJournal(), "");
    EXPECT_TRUE(log.contains("error in ParseFromArray(), response is mCurrentDuelStateHandle."));
    EXPECT_TRUE(log.contains("error in ParseFromArray(), response is mDuelHistoryHandle."));
}

// ---- The war games ----

tournament::TournamentPlayerStateInfo tournamentMessage(int32_t status, int32_t countdownIn)
{
    tournament::TournamentPlayerStateInfo message;
    message.set_status(tournament::TournamentStatus(status));
    // The countdown is given relative to the server's present time; a negative value makes one
    // that has already ended.
    message.set_countdown_timestamp(uint32_t(GSProtocol::getServerTimeCurrent() + countdownIn));
    return message;
}

// Hands a message straight to the answer's parser without the server. The parser takes raw bytes,
// so the message is serialized first and bytes has to live until the call returns.
bool take(WarGames& games, const tournament::TournamentPlayerStateInfo& message)
{
    const std::string bytes = message.SerializeAsString();
    return games.takeStateAnswer(bytes.data(), int32_t(bytes.size()));
}

TEST_F(DuelGameServerTest, TheSkipPriceIsTheEventsOwnElseTheCountdownsPriceOverTheCoefficientAtLeastOne)
{
    ASSERT_NE(start(), nullptr);
    WarGames& games = mBase->getWarGames();
    // The countdown's price is the general crystals price for the time left, divided by 10; a
    // whole day is 86400 seconds.
    const int32_t aDay = resources::getCrystalsForTime(86400) / 10;
    // If a day's price came to 1, it could not be told from the lowest price, and the first two
    // cases would prove the same thing.
    ASSERT_GT(aDay, 1);
    // The event's own price counts when the event also has a crystals reward: with a reward of 50
    // the price is 7, and a price of 0 stays 0 without being raised to 1. With no crystals reward
    // the 7 is ignored and the day's price applies.
    const struct
    {
        const char* what;
        int32_t countdownIn;
        bool event;
        int32_t crystalsReward, eventPrice, price;
    } cases[] = {
        {"a day left", 86400, false, 0, 0, aDay},
        {"the countdown has ended", -30, false, 0, 0, 1},
        {"an event's own price", 86400, true, 50, 7, 7},
        {"an event's own price of 0", 86400, true, 50, 0, 0},
        {"an event without a crystals reward", 86400, true, 0, 7, aDay},
    };
    for (const auto& c : cases)
    {
        auto message = tournamentMessage(tournament::TOURNAMENT_COUNTDOWN, c.countdownIn);
        message.set_is_event(c.event);
        message.set_crystals_reward(uint32_t(c.crystalsReward));
        message.set_countdown_skip_crystals(uint32_t(c.eventPrice));
        ASSERT_TRUE(take(games, message));
        // A price above 1 may be off by one, since the clock can move between making the message
        // and asking. Prices of 0 and 1 must match exactly, which keeps a free skip apart from the
        // lowest countdown price.
        EXPECT_NEAR(games.getCrystalsNumForFinishCountdown(), c.price, c.price > 1 ? 1 : 0) << c.what;
    }
}

TEST_F(DuelGameServerTest, TheTournamentFollowsItsStatusesSkipsTheCountdownForCrystalsAndCountsThePlace)
{
    ASSERT_NE(start(), nullptr);
    loadDuelMissions(3);
    WarGames& games = mBase->getWarGames();
    // The tournament's status is not known until its first state answer, and numWarGameStatus
    // stands for that.
    EXPECT_EQ(games.getStatus(), WarGames::numWarGameStatus);
    mAsserts.clear();
    games.requestSkipCountdown();  // not in the countdown: nothing sent or spent
    EXPECT_EQ(
        mAsserts.countExpression("!\"Can\'t skip countdown. Status not \'wgsCountdown\' or not enough crystals.\""), 1);
    EXPECT_FALSE(games.isSkipRequesting());

    // In the default scenario the successive state answers lead through active, countdown and
    // finished, so the number of requests in this test decides which status it sees.
    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    ASSERT_EQ(games.getStatus(), WarGames::wgsActive);
    ASSERT_EQ(games.getScoreboardSize(), 5);
    // The player is at index 2, which is third place, just good enough for the missions loaded
    // with a target of 3.
    EXPECT_STREQ(games.getScoreboardEntry(2)->id.c_str(), mBase->getPlayerId());
    EXPECT_EQ(games.getScoreboardEntry(4)->lastAttack.destroyPercent, 0u);  // absent: zeros
    EXPECT_STREQ(games.getScoreboardEntry(4)->lastAttack.matchId.c_str(), "");
    EXPECT_EQ(WarGames::getLastAttack().destroyPercent, 64u);
    EXPECT_EQ(games.getRewardsCount(), 0);

    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    ASSERT_EQ(games.getStatus(), WarGames::wgsCountdown);
    ASSERT_TRUE(games.canSkipCountdown());
    // Crystals and price are read before the skip, because the status and the countdown change
    // afterwards.
    const int32_t crystals = mBase->getCrystals();
    const int32_t price = games.getCrystalsNumForFinishCountdown();
    zyr_test::LogCapture log;
    games.requestSkipCountdown();
    // The crystals go at once, before the answer is in. The price follows the clock, so it may
    // have dropped by one since it was read.
    EXPECT_NEAR(mBase->getCrystals(), crystals - price, 1);
    ASSERT_TRUE(gamesIdle());

    // The test asks for the state after the skip; the transcript below shows that the skip does
    // not request it by itself.
    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    ASSERT_EQ(games.getStatus(), WarGames::wgsFinished);
    EXPECT_EQ(missionCounter(Missions::dmWarGamesPositionUpperOrEqual), 1);  // third, within 3
    EXPECT_EQ(requests("pvp_duel_tournament/"),
              (std::vector<std::string>{"pvp_duel_tournament/state", "pvp_duel_tournament/state",
                                        "pvp_duel_tournament/skip_countdown", "pvp_duel_tournament/state"}));
    // The reward's named items in order: crystals have no name of their own,
    // red credits are an "error"; only a module has a tier.
    std::vector<std::string> names;
    for (int32_t i = 0; i < games.getRewardsCount(); ++i)
    {
        const WarGames::RewardEntry* entry = games.getRewardEntry(i);
        names.push_back(entry->name.c_str());
        // Only the module entry may have a tier other than 0, and it must have one; the comparison
        // checks both directions for every name.
        EXPECT_EQ(entry->tier != 0, names.back() == "module") << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"titan", "energy", "medals", "module", "blue_credits", "duel_ticket",
                                               "error"}));
    EXPECT_EQ(games.getRewardEntry(0)->count, 5000);
    EXPECT_EQ(games.getRewardEntry(3)->count, 1);
    EXPECT_EQ(games.getRewardEntry(5)->count, 2);
}

TEST_F(DuelGameServerTest, TheScoreboardFollowsTheStatusAndTheRewardListKeepsEight)
{
    ASSERT_NE(start("war_games started finished\nwar_games_without_player\nwar_games_many_rewards"), nullptr);
    // With a target of 100 nearly any place would count, so a counter that stays at 0 below can be
    // put down to the player missing from the board.
    loadDuelMissions(100);
    WarGames& games = mBase->getWarGames();
    zyr_test::LogCapture log;
    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    ASSERT_EQ(games.getStatus(), WarGames::wgsStarted);
    ASSERT_EQ(games.getScoreboardSize(), 1);  // the player alone
    EXPECT_STREQ(games.getScoreboardEntry(0)->id.c_str(), mBase->getPlayerId());
    EXPECT_TRUE(games.getScoreboardEntry(0)->goldNick);
    // The last attack is read through the class and not through an object, so an answer without
    // one has to reset it to zeros.
    EXPECT_EQ(WarGames::getLastAttack().destroyPercent, 0u);  // no best attack in this status
    // Eleven named items: the list keeps eight, with one line for the rest.
    EXPECT_EQ(games.getRewardsCount(), 8);
    // The limit is reported with one log line for the whole list, not one for each of the three
    // items dropped.
    EXPECT_EQ(log.count("the rest are left out"), 1);

    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    ASSERT_EQ(games.getStatus(), WarGames::wgsFinished);
    EXPECT_EQ(games.getScoreboardSize(), 5);
    // Not on the board: the largest place, which no target reaches.
    EXPECT_EQ(missionCounter(Missions::dmWarGamesPositionUpperOrEqual), 0);
    mAsserts.clear();
    // The board holds 5 entries, so index 5 is the first one past its end and gives null.
    EXPECT_EQ(games.getScoreboardEntry(5), nullptr);
    EXPECT_EQ(games.getRewardEntry(8), nullptr);
    EXPECT_EQ(mAsserts.countExpression("index < mNumElems"), 1);
}

// The scripts hear of every state answer, a failed or unreadable one too,
// once the game is up; before it, of none.
TEST_F(DuelGameServerTest, AStateAnswerThatDoesNotParseKeepsTheFieldsButTheRewardAndEveryAnswerReachesTheScripts)
{
    ASSERT_NE(start("war_games finished\nbad_body proto_gs_api/pvp_duel_tournament/state 2\n"
                    "error proto_gs_api/pvp_duel_tournament/state 3 5"),
              nullptr);
    // The counter and the callback are Lua globals, so they stay between eval calls and count the
    // notifications of the whole test.
    ASSERT_EQ(eval("warGamesLoaded = 0 function onWarGamesLoaded() warGamesLoaded = warGamesLoaded + 1 end "
                   "return 'ok'"),
              "ok");
    WarGames& games = mBase->getWarGames();
    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    EXPECT_EQ(eval("return warGamesLoaded"), "0");  // the game is not up
    ASSERT_EQ(games.getStatus(), WarGames::wgsFinished);
    EXPECT_GE(games.getReward().getId(), 0);
    // From here on the scripts are told about answers. The one taken before is not delivered
    // later, so the count starts from 0.
    game::setInitedForTests(true);
    zyr_test::LogCapture log;
    games.requestCurrentState();
    ASSERT_TRUE(gamesIdle());
    EXPECT_TRUE(log.contains("error in ParseFromArray(), response is mStateHandle."));
    // The fields of the last good answer survive an unreadable one. The reward does not: its id
    // goes back to -1, so there is nothing left to claim from it.
    EXPECT_EQ(games.getStatus(), WarGames::wgsFinished);
    EXPECT_EQ(games.getScoreboardSize(), 5);
    EXPECT_EQ(games.getReward().getId(), -1);
    EXPECT_EQ(eval("return warGamesLoaded"), "1");
    // This third state request meets the error the scenario sets for it; the fields stay and the
    // scripts are still told, which brings the count to 2.
    games.requestCurrentState();  // the server refuses it
    ASSERT_TRUE(gamesIdle());
    EXPECT_EQ(games.getStatus(), WarGames::wgsFinished);
    EXPECT_EQ(eval("return warGamesLoaded"), "2");
}

// ---- Scripts and the attack bases ----

TEST_F(DuelGameServerTest, ScriptsReadTheRecordsWithDefaultsForBadIndexesAndLoseThemWithTheBase)
{
    ASSERT_NE(start(), nullptr);
    duel().requestSearch();
    mBase->getWarGames().requestCurrentState();
    // Both objects need their answers before the scripts read them; otherwise the scripts would
    // see the values of records not loaded yet.
    ASSERT_TRUE(duelIdle() && gamesIdle());
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getPlayerInfoPtr():getDuelInfo():getRank()"), "4");
    // The code returns three values and eval gives back the first, so this checks the status and
    // that the other two calls, one with a bad index, raise no error.
    EXPECT_EQ(eval("local d = StarBaseHelper:getCurrentDuelInfo():getCurrentDuelState() "
                   "return d:getStatus() == DuelState.dsStarted, d:getPlayersNum(), d:getPlayerId(7)"),
              "true");
    // The bad player index gives an empty id, so nothing stands between the space and the bar; the
    // bad unit index gives the default type 10.
    EXPECT_EQ(eval("local d = StarBaseHelper:getCurrentDuelInfo():getCurrentDuelState() "
                   "return type(d:getPlayerMatchId(0)) .. ' ' .. d:getPlayerId(7) .. '|' .. d:getRequiredUnitType(6)"),
              "number |10");
    // The number of entries used as an index is one past the end, and the script gets nil where
    // the C++ getter gives a null pointer.
    EXPECT_EQ(eval("local i = StarBaseHelper:getCurrentDuelInfo() return i:getDuelHistory(i:getDuelHistoryNum())"),
              "nil");
    EXPECT_EQ(eval("return StarBaseHelper:getCurrentDuelInfo():getWaitTime()"), "0");
    EXPECT_EQ(eval("return DuelInfo:getInfo_minHQLevel() .. ' ' .. WarGames:getInfo_minHQLevel()"), "3 4");
    EXPECT_EQ(eval("local w = StarBaseHelper:getWarGames() local a = w:getPlayerBestAttack(0) "
                   "return type(a:getMatchId()) .. ' ' .. a:getDestroyPercent() .. ' ' .. w:getLastPercent()"),
              "string 92 64");
    // The same rule for the war games: a missing attack is nil, while missing names are empty
    // strings that a script can join without a check.
    EXPECT_EQ(
        eval("local w = StarBaseHelper:getWarGames() "
             "return tostring(w:getPlayerBestAttack(9)) .. '|' .. w:getPlayerName(9) .. '|' .. w:getRewardName(0)"),
        "nil||");
    EXPECT_EQ(eval("return StarBaseHelper:isWarGamesUnlocked()"), "true");
    // Kept in Lua globals so that they are still held after this eval ends and the base under them
    // is gone.
    ASSERT_EQ(eval("kept = StarBaseHelper:getWarGames() keptDuel = StarBaseHelper:getCurrentDuelInfo() "
                   "keptAttack = kept:getPlayerBestAttack(1) return true"),
              "true");
    // The base entered again: the objects of the old one are refused.
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    // The old base has been released by now, so the fixture's pointer is moved to the new one
    // before anything else uses it.
    mBase = gameAPI::profile::getStarBase();
    // The script object notices that its base is gone and answers with an error text instead of
    // reading released memory.
    EXPECT_NE(eval("return kept:getStatus()").find("used after its star base was released"), std::string::npos);
    EXPECT_NE(eval("return keptDuel:getRank()").find("used after its star base was released"), std::string::npos);
    EXPECT_EQ(eval("return keptAttack:getDestroyPercent()"), "84");  // a copy: it outlives the base
    // The new base has had no state answer yet. Its status 6 lies one past the last real status,
    // 5, and means not loaded.
    EXPECT_EQ(eval("return StarBaseHelper:getWarGames():getStatus()"), "6");
}

TEST_F(DuelGameServerTest, ThePvPBasesTakeTheirPathByTheFlagsAndAReplayNamesItsMatch)
{
    ASSERT_NE(start(), nullptr);
    namespace profile = gameAPI::profile;
    // When both flags are set the tournament wins, so the strongest-top kind is asked for only
    // without the tournament flag.
    const struct
    {
        bool tournament, strongestTop;
        const char* kind;
    } cases[] = {{false, false, "pvp_duel_attack"},
                 {true, false, "pvp_duel_tournament_attack"},
                 {false, true, "strongest_top_attack"},
                 {true, true, "pvp_duel_tournament_attack"}};
    std::vector<std::string> expected;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(profile::requestStarBaseForPVPAttack(c.tournament, c.strongestTop));
        // Only one base is requested at a time here; each has to arrive before the next request
        // and before its mode can be read.
        ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
        ASSERT_NE(profile::getStarBase(), nullptr);
        EXPECT_EQ(profile::getStarBase()->getMode(), StarBase::modeAttack);
        expected.push_back(std::string("preview kind=s:") + c.kind);
    }
    ASSERT_TRUE(profile::requestStarBaseForPVPReplay(false, false, "9101"));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
    // The replay uses the same kinds as the attack, chosen by the same flags, and puts the match
    // id in front.
    expected.push_back("replay match_id=s:9101 kind=s:pvp_duel_attack");
    mAsserts.clear();
    // An empty or null match id is refused before anything is sent: both calls return false, and
    // the transcript below has no line for them.
    EXPECT_FALSE(profile::requestStarBaseForPVPReplay(true, false, ""));
    EXPECT_FALSE(profile::requestStarBaseForPVPReplay(true, false, nullptr));
    EXPECT_EQ(mAsserts.countExpression("matchId && *matchId"), 2);
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "preview" || name == "replay"; }), expected);
    // The attack bases have replaced the one from start(), so the pointer is cleared and nothing
    // can reach the released base through it.
    mBase = nullptr;
}
}  // namespace
