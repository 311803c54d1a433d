#pragma once

// The own base of the loopback server's sample game (its own profile and
// the client's data folder), with the scripts' recorder as the event
// handler, for tests that read what reached the server in its transcript.
#include "GameMode.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace qor_test
{
class SampleServerTest : public GameAPITest
{
protected:
    // Starts the scripts over the data folder's `configs`; the derived
    // fixture's SetUp calls it after this class's.
    void startScripts(std::initializer_list<const char*> configs)
    {
        gameAPI::protocol::setRequestHook(nullptr);
        loadDataConfigs(configs);
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
    }
    void TearDown() override
    {
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        luaZyr::destroy();
        GameAPITest::TearDown();
    }
    // The sample game on the server, with the scenario switches given, and
    // the own base loaded from it; null when any step fails.
    gameAPI::StarBase* install(const std::string& scenario = std::string())
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        options.clientDataDir = qor_test::dataPath();
        if (!scenario.empty())
        {
            mScenarioFile = "/tmp/qor_sample_scenario_" + std::to_string(getpid());
            std::ofstream(mScenarioFile) << scenario;
            options.scenarioFile = mScenarioFile;
        }
        namespace profile = gameAPI::profile;
        if (!mGameMode.install(mServer, options) || !profile::requestOwnStarBase(profile::btOwn) ||
            !pumpUntil([] { return !profile::isStarBaseRequesting(); }) || !profile::getStarBase())
            return nullptr;
        gameAPI::StarBase* base = profile::getStarBase();
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        takeJournal();
        return base;
    }
    // The transcript's actions that `keep` names, each with its arguments.
    std::vector<std::string> transcriptOf(const std::function<bool(const std::string&)>& keep) const
    {
        return linesOf(mGameMode.transcript(), keep);
    }
    // The same in the order the calls came (gameserver::GameMode::arrivals).
    std::vector<std::string> arrivalsOf(const std::function<bool(const std::string&)>& keep) const
    {
        return linesOf(mGameMode.arrivals(), keep);
    }
    static std::vector<std::string> linesOf(const std::vector<gameserver::TranscriptAction>& actions,
                                            const std::function<bool(const std::string&)>& keep)
    {
        std::vector<std::string> out;
        for (const gameserver::TranscriptAction& action : actions)
            if (keep(action.name))
            {
                std::string line = action.name;
                for (const std::string& arg : action.args)
                    line += " " + arg;
                out.push_back(line);
            }
        return out;
    }
    // Sends the pending actions and waits for the server's answer.
    bool flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        return pumpUntil([] { return !gameAPI::protocol::isActionRequestInFlight(); });
    }

    gameserver::GameMode mGameMode;
    std::string mScenarioFile;
};
}  // namespace qor_test
