/*
 * Runs the sample Lua scripts against a loopback game server, so that a test can drive an attack
 * through the scripts and read back what both sides saw. SetUp() loads the configs and the script
 * state, searchAttack() installs the server mode and loads the base, and enterBattle() starts the
 * fight. Events of the session reach a Lua handler that writes them to a journal, while the server
 * keeps a transcript of the actions it receives. The scenario that makes the server fail has to be
 * chosen before the first search, because the mode takes it when it is installed.
 */
#pragma once

// The sample scripts' attack on the loopback server's attack base: the game
// mode with the own and the attack profile, the sample data folder's configs,
// a script state with the bindings, the scripts' first script and
// battle/Attack.lua, whose events journal into GameEvents.journal (the
// battle timer's seconds play the orders, as the game's handler has them;
// the battle's scene is made ready by the test), and the session's status
// changes forwarded to "onAttackStatusChanged" as the game host forwards them.

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "app/App.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qor_test
{
// Differs from a fixture with hand-made replies in that the server side is a GameMode, so a test
// checks its transcript rather than setting up answers.
class AttackScriptFixture : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameAPI::AttackInfo::clearRememberedStarPort();
        vary::QueueParams recorder;
        recorder.capacity = 1;
        recorder.minStep = 0.0f;
        recorder.maxStep = 1.0f;
        recorder.name = "GAME_ATTACK_LOG_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kAttackLog, recorder));
        loadDataConfigs({"attack", "units", "technologies", "heroes", "buildings", "towers", "mining", "resources",
                         "player_settings", "star_port", "modules", "advisor_premium"});
        gameLuaExport::linkBindings();
        // The bindings are linked before the state is created, and init.lua runs before the code
        // below that relies on the state.
        luaZyr::create(nullptr);
        ASSERT_TRUE(runFile("scripts/init.lua"));
        // Looking up a handler name that is not set yields a function that writes the name and its
        // arguments as one line, such as "name 4 true"; select('#') keeps nil arguments in the
        // count. The timer's function is fetched this way first and then stored as a real field,
        // so the lookup no longer answers for it and the replacement can both journal and play the
        // orders. Attack is looked up at call time, so its script may load afterwards.
        ASSERT_EQ(zyr_test::evalLua(R"(
            GameEvents = {journal = {}}
            function GameEvents.write(line) GameEvents.journal[#GameEvents.journal + 1] = line end
            GameEvents.handler = setmetatable({}, {__index = function(t, name)
                return function(self, ...)
                    local parts = {name}
                    for i = 1, select('#', ...) do parts[#parts + 1] = tostring(select(i, ...)) end
                    GameEvents.write(table.concat(parts, ' '))
                end
            end})
            -- As the game's handler: the battle timer's seconds play the orders.
            local journalTimer = GameEvents.handler.onBattleTimerSecondsChanged
            GameEvents.handler.onBattleTimerSecondsChanged = function(self, seconds)
                journalTimer(self, seconds)
                Attack.onTimerSeconds()
            end
            function luaCreateGameAPIEventHandler() return GameEvents.handler end
            return 'ok')"),
                  "ok");
        ASSERT_TRUE(runFile("scripts/battle/Attack.lua"));
        // Registered last, when the script that handles the status changes has been loaded.
        event::regCallback(EVENT_ATTACK_STATUS, forwardStatus);
    }
    void TearDown() override
    {
        // Forwarding stops before the script state is destroyed, as a status change during
        // shutdown would otherwise call into it. The profile also goes before the state, because
        // its base was given a handler made from the scripts.
        event::unregCallback(EVENT_ATTACK_STATUS, forwardStatus);
        gameAPI::profile::shutdown();
        luaZyr::destroy();
        vary::destroyQueue(game_queues::kAttackLog);
        gameAPI::AttackInfo::clearRememberedStarPort();
        // The name is empty unless failAttackEnter() made a file, and then there is nothing to
        // remove.
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        GameAPITest::TearDown();
    }

    // Static, so that registering and unregistering pass the same plain function pointer.
    static void forwardStatus(unsigned char, void*) { game::callLuaProc(nullptr, "onAttackStatusChanged"); }

    // On a script error the message becomes a test failure, the Lua stack is cleared and the
    // result is false. Callers wrap it in ASSERT_TRUE to stop there.
    static bool runFile(const char* path)
    {
        lua_State* L = luaZyr::getState();
        const std::string file = qor_test::dataPath(path);
        if (luaL_dofile(L, file.c_str()) != 0)
        {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, 0);
            return false;
        }
        return true;
    }

    // The server's attack "enter" answers an error: the battle never starts.
    void failAttackEnter()
    {
        // mkstemp replaces the X's in place and creates the file, so this must be a writable
        // array. Only the name is kept; the descriptor is closed and the stream opens the file
        // again.
        char pattern[] = "/tmp/qor_attack_scenario_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        mScenarioFile = pattern;
        // The temporary stream closes at the end of this statement, so the line is on disk before
        // the game mode reads the file.
        std::ofstream(mScenarioFile) << "error proto_gs_api/star_base/attack/enter 1 500\n";
    }

    // The attack base of a search, its scripts' handler set and its updates running.
    gameAPI::StarBase* searchAttack()
    {
        // Installs the game mode once for each test. Later searches reuse it, and a failed install
        // leaves the flag false and returns null.
        if (!mInstalled)
        {
            gameserver::GameModeOptions options;
            options.ownProfileFile = qor_test::ownProfilePath();
            options.scenarioFile = mScenarioFile;
            if (!mGameMode.install(mServer, options))
                return nullptr;
            mInstalled = true;
        }
        if (!gameAPI::profile::requestStarBaseForAttack("", false, false, false) ||
            !pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }))
            return nullptr;
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        // A base in another mode, such as the own one, counts as a failed search.
        if (base->getMode() != gameAPI::StarBase::modeAttack)
            return nullptr;
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        // The handler is set before the start, so the events that follow from it reach the
        // journal.
        base->start();
        return base;
    }

    // The scripts' preview and start, the scene ready: the battle runs.
    bool enterBattle(gameAPI::AttackInfo& info)
    {
        // The Lua "and" calls goToBattle() only if the preview started; evalLua returns text,
        // hence the comparison with "true".
        if (eval("return StarBaseHelper:startPreview() and StarBaseHelper:goToBattle()") != "true")
            return false;
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        return pumpUntil([&] { return info.getStatus() != gameAPI::AttackInfo::sGoingToBattle; }) && info.inBattle();
    }

    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // The doubled backslash leaves \n for Lua to read, so each event ends up on its own line.
    static std::string scriptJournal() { return eval("return table.concat(GameEvents.journal, '\\n')"); }
    std::string transcriptText() const
    {
        std::string text;
        for (const gameserver::TranscriptAction& action : mGameMode.transcript())
        {
            text += action.name;
            for (const std::string& arg : action.args)
                text += " " + arg;
            text += "\n";
        }
        return text;
    }
    static int countOf(const std::string& text, const std::string& part)
    {
        int n = 0;
        // Continues after the whole match, so overlapping matches count once; the part must not be
        // empty, or the search would stay in place.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }
    // Counts calls with exactly this path since the server's list was last cleared; tests compare
    // counts taken before and after a step.
    size_t callsTo(const std::string& path) const
    {
        size_t n = 0;
        for (const Call& call : mServer.calls())
            n += call.path == path ? 1 : 0;
        return n;
    }

    gameserver::GameMode mGameMode;
    bool mInstalled = false;
    std::string mScenarioFile;
};
}  // namespace qor_test
