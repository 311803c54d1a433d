// The match logs as scripts reach them: the helper on the loaded base's
// lists, the log objects, and the answers without a base.
#include "tools/lua_support/MatchLogsSupport.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"

#include <string>

namespace
{
using namespace qor_test;
namespace profile = gameAPI::profile;

// Each test starts with a game mode answering on mServer, a fresh Lua state and the script
// recorder loaded, but no star base. Tests that need one call loadBase first.
class MatchLogsBindingsTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        // The parent goes first: the game mode is installed on its server, and the Lua state is
        // made only once the bindings are linked.
        GameAPITest::SetUp();
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        ASSERT_TRUE(mGameMode.install(mServer, options));
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
    }
    void TearDown() override
    {
        luaZyr::destroy();
        GameAPITest::TearDown();
    }
    // False when the request is refused or when the pump ends without a base. A second call asks
    // again and replaces the base, which the stale-log check relies on.
    bool loadBase()
    {
        return profile::requestOwnStarBase(profile::btOwn) &&
               pumpUntil([] { return !profile::isStarBaseRequesting() && profile::getStarBase(); });
    }
    // Needs a loaded base, as it takes a reference to that base's lists. Both kinds must be idle;
    // one that was not requested counts as idle, so a test may ask for one list and still wait
    // here.
    bool answered()
    {
        const gameAPI::MatchLogList& lists = profile::getStarBaseRef().getMatchLogs();
        return pumpUntil([&lists] { return !lists.isRequesting(0) && !lists.isRequesting(1); });
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    gameserver::GameMode mGameMode;
};

TEST_F(MatchLogsBindingsTest, ScriptsFetchBothListsWithOneCallbackAndReadTheLogs)
{
    ASSERT_TRUE(loadBase());
    // The two requests use both call forms, a colon call and a dot call with nil as self. The
    // second one names another callback while the first is still pending.
    EXPECT_EQ(eval("return MatchLogsHelper:makeMatchLogsRequest('attack', 'GUICallbackCenter', 'onLogs')"), "true");
    EXPECT_EQ(eval("return MatchLogsHelper.makeMatchLogsRequest(nil, 'defence', nil, 'onLogsLoaded')"), "true");
    ASSERT_TRUE(answered());
    // The table name nil: the global function, which the recorder has not.
    EXPECT_EQ(takeJournal(), "");
    // One line for two answered lists: the callback given last replaced the first and was looked
    // up once, after both. The empty journal shows that GUICallbackCenter's onLogs was not called.
    EXPECT_EQ(mLogLines.count("onLogsLoaded"), 1);

    struct Case
    {
        const char* code;
        const char* expected;
    };
    // The rows share one Lua state and one base and run in order, so a row that changes a log,
    // such as resetIsNew, affects those after it. The last row asks for the attack list again
    // after it was answered and is refused.
    const Case cases[] = {
        {"return MatchLogsHelper:getNum(MatchLogList.ltAttack)", "2"},
        {"return MatchLogsHelper:getNum(MatchLogList.ltDefense)", "2"},
        {"return MatchLogsHelper:getNumNewLogs(MatchLogList.ltDefense)", "1"},
        {"return MatchLogsHelper:getLastLogIndex(MatchLogList.ltAttack)", "0"},
        {"local l = MatchLogsHelper:getLog(0, 0) return l:getMatchId() .. ' ' .. l:getNumStars() .. ' ' .. "
         "l:getDestroyedPersent() .. ' ' .. l:getNumTrophies()",
         "atk_1 3 95 18"},
        {"local l = MatchLogsHelper:getLog(1, 1) return l:getAttackerPlayerName() .. ' ' .. tostring(l:isNew()) .. "
         "' ' .. tostring(l:isAttackerWin())",
         "Auriga false false"},
        {"local l = MatchLogsHelper:getLog(0, 0) l:resetIsNew() return MatchLogsHelper:getNumNewLogs(0)", "0"},
        {"return MatchLogsHelper:getLog(0, 1):getSpawnedUnitCount(0)", "20"},
        {"return MatchLogsHelper:getLog(0, 1):getGrabResources(0)", "1500"},
        {"return MatchLogsHelper:getLog(0, 1):setSharingCountdown(30) + MatchLogsHelper:getLog(0, "
         "1):sharingCountdown()",
         "30"},
        {"return MatchLogsHelper:getLog(0, 0):getTime() - MatchLogsHelper:getLog(0, 0):getStartTime()", "180"},
        {"return MatchLogsHelper:getLog(0, 0):getAttackerCorpCrystals()", "-1"},
        {"local l = MatchLogsHelper:getLog(0, 0) return tostring(l:getAttackerPlayerGoldNick()) .. ' ' .. "
         "tostring(l:getDefenserPlayerGoldNick()) .. ' ' .. l:getAttackerPlayerRating():getMedals() .. ' ' .. "
         "l:getDefenserPlayerRating():getMedals()",
         "true false 42 0"},
        {"return MatchLogsHelper:getLog(0, 2)", "nil"},
        // The modules the battle gave, as Module objects.
        {"local l = MatchLogsHelper:getLog(0, 0) local m = l:getRewardModule(0) return l:getNumRewardModules() .. ' ' "
         ".. m:getType() .. ' ' .. m:getTier() .. ' ' .. m:getLevel() .. ' ' .. l:getRewardModule(1):getType()",
         "2 4 1 2 8"},
        {"return MatchLogsHelper:getLog(0, 0):getRewardModule(2)", "nil"},
        {"return MatchLogsHelper:getLog(1, 0):getNumRewardModules()", "0"},
        {"return MatchLogsHelper:makeMatchLogsRequest('attack', '', 'again')", "false"},
    };
    zyr_test::AssertCapture asserts;
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // Each list holds two logs, so only getLog(0, 2) fails the index test. The reward-module test
    // fails once in the same way, for index 2 of two modules.
    EXPECT_EQ(asserts.countExpression("index < logs.size()"), 1);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < mRewardModules.size()"), 1);

    // A log kept past its base is refused.
    ASSERT_EQ(eval("kept = MatchLogsHelper:getLog(0, 0) return kept ~= nil"), "true");
    // The variable kept is a global, so it outlives its chunk and the base it came from. Using it
    // after the reload must give the error text, which eval returns as its result.
    ASSERT_TRUE(loadBase());
    EXPECT_NE(eval("return kept:getMatchId()").find("luaL_MatchLog object used after its star base was released"),
              std::string::npos);
}

TEST_F(MatchLogsBindingsTest, CallbackNamesAreLookedUpNeverRun)
{
    ASSERT_TRUE(loadBase());
    // The callback name is itself a Lua statement. Were it run as code, ran would turn true; it
    // must stay false although the request is accepted and answered.
    ASSERT_EQ(eval("ran = false return MatchLogsHelper:makeMatchLogsRequest('attack', '', 'ran = true')"), "true");
    ASSERT_TRUE(answered());
    EXPECT_EQ(eval("return ran"), "false");
}

TEST_F(MatchLogsBindingsTest, WithoutABaseTheHelperReportsAndAnswersItsDefaults)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"return MatchLogsHelper:getNum(0)", "0"},
        {"return MatchLogsHelper:getLog(0, 0)", "nil"},
        {"return MatchLogsHelper:getLastLogIndex(0)", "-1"},
        {"return MatchLogsHelper:getNumNewLogs(1)", "0"},
        {"return MatchLogsHelper:makeMatchLogsRequest('attack', '', 'f')", "false"},
        {"MatchLogsHelper:abortCallBack() return 1", "1"},
    };
    // No base is loaded here, so each row must fail the base check exactly once, abortCallBack
    // included: six rows, six reports. That row ends in return 1 only to give eval something to
    // compare.
    zyr_test::AssertCapture asserts;
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    EXPECT_EQ(asserts.countExpression("gStarBase != nullptr"), int(std::size(cases)));
    // The refused request must stop before the server is reached.
    EXPECT_EQ(mServer.callCount("proto_gs_api/star_base/owner/match_log"), 0u);
}
}  // namespace
