// The star base's match-log lists against the loopback server's game mode:
// the requests, the shared script callback, the filters and the failures.
#include "gameAPI/logic/MatchLogs/MatchLogList.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "lua/LuaZyr.h"

#include "pvp_match.pb.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using gameAPI::MatchLog;
using gameAPI::MatchLogList;
using namespace qor_test;
namespace profile = gameAPI::profile;

// The loopback server's key for MatchLogList::kRequestPath, spelled without the leading slash.
// Handlers and call counts below use this form, while the log lines quote the path with the slash.
constexpr const char* kMatchLogPath = "proto_gs_api/star_base/owner/match_log";

// Each test calls start() first: logs() dereferences the current base, which exists only after
// start() has waited for it.
class MatchLogListTest : public GameAPITest
{
protected:
    void TearDown() override
    {
        // The script state and the scenario file go before the base fixture is torn down.
        luaZyr::destroy();
        // The name stays empty when start() ran without a scenario, so there is then no file to
        // remove.
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        GameAPITest::TearDown();
    }

    // The game mode (with a scenario), the own base and a script recorder.
    void start(const std::string& scenario = std::string())
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        if (!scenario.empty())
        {
            // The process id keeps test processes that run side by side apart. Tests of one
            // process use the same name in turn, which works because TearDown removes the file.
            mScenarioFile = "/tmp/qor_matchlogs_" + std::to_string(getpid());
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before install() gets its path.
            std::ofstream(mScenarioFile) << scenario;
            options.scenarioFile = mScenarioFile;
        }
        ASSERT_TRUE(mGameMode.install(mServer, options));
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
        // Both conditions are needed: a request that ended without a base would satisfy the first
        // one alone, and logs() could not be used afterwards.
        ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting() && profile::getStarBase(); }));
    }

    // Looks the lists up afresh on each call, so after the base was replaced it gives the new
    // base's lists and not the old ones.
    static MatchLogList& logs() { return profile::getStarBaseRef().getMatchLogs(); }

    // Waits until neither type is in flight. A type that was never asked for counts as answered,
    // and so does a failed one; isLoaded() tells whether the answer was taken.
    bool answered()
    {
        return pumpUntil([] {
            return !logs().isRequesting(MatchLogList::ltAttack) && !logs().isRequesting(MatchLogList::ltDefense);
        });
    }

    // Keeps the order of the list, so a comparison checks both which logs were kept and where they
    // stand.
    static std::vector<std::string> ids(int32_t type)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < logs().getNum(type); ++i)
            out.push_back(logs().getLog(type, i)->getMatchId());
        return out;
    }

    // What reached the server, in the order the calls came (see
    // gameserver::GameMode::arrivals).
    std::vector<std::string> requests() const
    {
        // Writes an action as its name and its first argument, as in "match_log
        // log_type=s:attack"; further arguments are left out, and an action without arguments is
        // its bare name.
        std::vector<std::string> out;
        for (const gameserver::TranscriptAction& action : mGameMode.arrivals())
            out.push_back(action.name + (action.args.empty() ? "" : " " + action.args[0]));
        return out;
    }

    gameserver::GameMode mGameMode;
    std::string mScenarioFile;
};

TEST_F(MatchLogListTest, BothTypesShareOneCallbackCalledOnceAfterTheLastAnswerAndFilterTheirLogs)
{
    start("match_logs_invalid\n");
    // A pending action goes out before the request.
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    // Both requests are made before any answer is pumped, so the awaited count reaches 2 and the
    // second pair of names replaces the first.
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "GUICallbackCenter", "onFirstNames"));
    ASSERT_TRUE(logs().makeMatchLogsRequest("defence", "GUICallbackCenter", "onLogsLoaded"));
    EXPECT_EQ(MatchLogList::getAwaitedCount(), 2);
    ASSERT_TRUE(answered());
    // One entry for two answers: the first answer only lowers the count, and the last one calls
    // the script.
    EXPECT_EQ(takeJournal(), "onLogsLoaded");
    // The names and the count are process-wide, so they have to be back at empty and 0 once the
    // script was called.
    EXPECT_STREQ(MatchLogList::getCallbackFunction(), "");
    EXPECT_EQ(MatchLogList::getAwaitedCount(), 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"mine_collect_resources objUID=i:3", "match_log log_type=s:attack",
                                                    "match_log log_type=s:defence"}));

    // The player's defended battle, the one without a defender id and the
    // one with a unit of level 0 are not listed.
    EXPECT_EQ(ids(MatchLogList::ltAttack), (std::vector<std::string>{"atk_1", "atk_2"}));
    EXPECT_EQ(ids(MatchLogList::ltDefense), (std::vector<std::string>{"def_1", "def_2"}));
    EXPECT_EQ(mLogLines.count("Wrong match log with match_id(atk_defended), not fit with Attack log type, defencer == "
                              "playerSelf!"),
              1);
    EXPECT_EQ(mLogLines.count("Wrong match log with match_id(atk_no_defender), defenserPlayerID or attackerPlayerID "
                              "is Empty!"),
              1);
    EXPECT_EQ(mLogLines.count("MatchLog: match 'atk_level_zero'"), 1);
    EXPECT_EQ(logs().getNumNewLogs(MatchLogList::ltAttack), 1);
    EXPECT_EQ(logs().getLastLogIndex(MatchLogList::ltDefense), 0);
    EXPECT_STREQ(logs().getLog(MatchLogList::ltDefense, 0)->getAttackerPlayerName(), "Draco");
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(MatchLogListTest, WrongTypeTextsAndLoadedTypesAreRefusedAndOnlyTheLastNamesAreCalled)
{
    start();
    // The type text is compared exactly: another spelling, an empty text and a capital letter are
    // each refused with one log line.
    for (const char* type : {"defense", "", "Attack"})
    {
        EXPECT_FALSE(logs().makeMatchLogsRequest(type, "", "never"));
        EXPECT_EQ(mLogLines.count(std::string("Wrong type('") + type + "')! Valid types: 'attack', 'defence'"), 1);
    }
    // Null is checked outside the loop because the loop builds a std::string from the text, which
    // a null pointer does not allow.
    EXPECT_FALSE(logs().makeMatchLogsRequest(nullptr, "", "never"));
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "", "onAttackLogs"));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(logs().isLoaded(MatchLogList::ltAttack));

    ASSERT_TRUE(logs().makeMatchLogsRequest("defence", "GUICallbackCenter", "first"));
    // A loaded type sends nothing and keeps the names; a running type is
    // refused too, but its names replace them.
    EXPECT_FALSE(logs().makeMatchLogsRequest("attack", "GUICallbackCenter", "second"));
    // The attack list is loaded by now, so the refused call above left "first" in place.
    EXPECT_STREQ(MatchLogList::getCallbackFunction(), "first");
    EXPECT_FALSE(logs().makeMatchLogsRequest("defence", "GUICallbackCenter", "third"));
    ASSERT_TRUE(answered());
    // One call for each type: none of the refused requests reached the server.
    EXPECT_EQ(mServer.callCount(kMatchLogPath), 2u);
    // The global function of the first answer did not exist: nothing to journal.
    EXPECT_EQ(takeJournal(), "third");
}

TEST_F(MatchLogListTest, ANotCompletedAnswerLeavesTheTypeUnloadedAndABodyThatDoesNotParseListsNothing)
{
    // The scenario counts calls on the path: the first fails and the second gets a body that does
    // not parse. The attack request must therefore come before the defence one, and the third call
    // is answered normally.
    start("error proto_gs_api/star_base/owner/match_log 1 500\ngarbled_match_log 2\n");
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "GUICallbackCenter", "onLogs"));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(logs().isLoaded(MatchLogList::ltAttack));
    EXPECT_EQ(mLogLines.count("(EVENT_GS_REQUEST_FINISHED): response(gAttackMatchLogsHandle) isn't completed!"), 1);
    // The script hears of the end all the same.
    EXPECT_EQ(takeJournal(), "onLogs");

    // With empty names there is no script function to call; only the state of the list is checked
    // here.
    ASSERT_TRUE(logs().makeMatchLogsRequest("defence", "", ""));
    ASSERT_TRUE(answered());
    // A body that does not parse still belongs to a completed answer, so the type is loaded with
    // no logs. That differs from the failed call above, which leaves the type free to be asked
    // again.
    EXPECT_TRUE(logs().isLoaded(MatchLogList::ltDefense));
    EXPECT_EQ(logs().getNum(MatchLogList::ltDefense), 0);
    EXPECT_EQ(mLogLines.count("MatchLogList: the \"defence\" answer of /proto_gs_api/star_base/owner/match_log does "
                              "not parse"),
              1);

    // The failed type can be asked again.
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "", ""));
    ASSERT_TRUE(answered());
    EXPECT_EQ(logs().getNum(MatchLogList::ltAttack), 2);
}

TEST_F(MatchLogListTest, AnAnswerOfTwentyFiveLogsListsTheFirstTwenty)
{
    start("match_logs_many\n");
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "", ""));
    ASSERT_TRUE(answered());
    ASSERT_EQ(logs().getNum(MatchLogList::ltAttack), 20);
    // The ids count from 1, so index 19 holds many_20: the first twenty are kept in the answer's
    // order and the last five are dropped.
    EXPECT_STREQ(logs().getLog(MatchLogList::ltAttack, 19)->getMatchId(), "many_20");
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(logs().getLog(MatchLogList::ltAttack, 20), nullptr);
    EXPECT_EQ(logs().getNum(2), 0);
    EXPECT_EQ(logs().getLastLogIndex(-1), -1);
    EXPECT_EQ(asserts.countExpression("index < logs.size()"), 1);
    // Type 2 and type -1 fail the same expression, as -1 does when it is compared as an unsigned
    // number.
    EXPECT_EQ(asserts.countExpression("type < numLogTypes"), 2);
}

TEST_F(MatchLogListTest, TheLastLogIsTheFirstOfTheGreatestTimesAboveZero)
{
    start();
    struct Case
    {
        std::vector<uint32_t> times;
        int32_t last;
    };
    // In the first case 9 stands at indexes 1 and 2 and the earlier one wins. Times of 0 never
    // win, so two of them give -1, the same as an empty list.
    const Case cases[] = {
        {{5, 9, 9, 2}, 1},
        {{0, 0}, -1},
        {{}, -1},
        {{3}, 0},
    };
    for (const Case& c : cases)
    {
        // Takes the place of the game mode's answer on this path. The case is captured by
        // reference, which holds because its request is answered within the same pass of the loop.
        mServer.setHandler(kMatchLogPath, [&c](const Call&) {
            game_logic::pvp_match::PVPMatchLog answer;
            answer.ParseFromString(gameserver::matchLogAnswer("defence", "A1", false));
            // A copy, not a reference: the next line clears the matches, and the sample must
            // outlive that. Taken from a regular answer, it passes the load's filters, so only the
            // time differs between the logs.
            const game_logic::pvp_match::PVPMatch sample = answer.matches(0);
            answer.clear_matches();
            for (uint32_t time : c.times)
            {
                *answer.add_matches() = sample;
                answer.mutable_matches(answer.matches_size() - 1)->set_time(time);
            }
            return Reply::success(answer.SerializeAsString(), 1000);
        });
        // A separate list for each case: a type is fetched only once per list, so the base's own
        // one could serve a single case.
        MatchLogList list(&profile::getStarBaseRef());
        ASSERT_TRUE(list.makeMatchLogsRequest("defence", "", ""));
        // Waits on this list itself, since answered() looks only at the lists of the base.
        ASSERT_TRUE(pumpUntil([&list] { return list.isLoaded(MatchLogList::ltDefense); }));
        EXPECT_EQ(list.getNum(MatchLogList::ltDefense), int32_t(c.times.size()));
        EXPECT_EQ(list.getLastLogIndex(MatchLogList::ltDefense), c.last) << c.times.size();
    }
}

TEST_F(MatchLogListTest, TheSampleProfileCarriesTheLastSpaceDefenceAndTheDefenseRecord)
{
    start();
    gameAPI::StarBase& base = profile::getStarBaseRef();
    const MatchLog* space = base.getLastSpaceDefenceLog();
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->isValid());
    EXPECT_STREQ(space->getAttackerPlayerName(), "Raider");
    EXPECT_EQ(space->getDestroyedPersent(), 40);
    EXPECT_TRUE(space->isSpaceAttack());
    // The log's values are read before this call; afterwards the base answers null, and the
    // earlier pointer is not used again.
    base.clearLastSpaceDefenceLog();
    EXPECT_EQ(base.getLastSpaceDefenceLog(), nullptr);
    const gameAPI::DefenseInfo& defense = base.getDefenseInfo();
    EXPECT_EQ(defense.getWaveNumber(), 3u);
    EXPECT_EQ(defense.getEarnedRedCredits(), 25);
    EXPECT_EQ(defense.getLastResultRedCreditsCount(0), 10);
    // The own base keeps no hero health.
    EXPECT_EQ(defense.getNumHeroHealth(), 0);
}

TEST_F(MatchLogListTest, ReleasingTheBaseCancelsTheRequestsAndCallsNoScript)
{
    start();
    ASSERT_TRUE(logs().makeMatchLogsRequest("attack", "GUICallbackCenter", "onLogs"));
    ASSERT_TRUE(logs().makeMatchLogsRequest("defence", "GUICallbackCenter", "onLogs"));
    // Asking for the own base again releases the present one, whose list cancels both requests.
    // The count and the names are checked before any frame is pumped, so the reset has to happen
    // within this call.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    EXPECT_EQ(MatchLogList::getAwaitedCount(), 0);
    EXPECT_STREQ(MatchLogList::getCallbackFunction(), "");
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting() && profile::getStarBase(); }));
    // Frames after the new base came: nothing answers into the old lists.
    int32_t frames = 0;
    // The condition counts its own calls and so lets about twenty frames pass, enough for a late
    // answer to show up in the journal.
    pumpUntil([&frames] { return ++frames >= 20; });
    EXPECT_EQ(takeJournal(), "");
    // logs() now reaches the new base's lists, which must not have taken over anything from the
    // cancelled requests.
    EXPECT_FALSE(logs().isLoaded(MatchLogList::ltAttack));
    EXPECT_FALSE(logs().isRequesting(MatchLogList::ltAttack));
}
}  // namespace
