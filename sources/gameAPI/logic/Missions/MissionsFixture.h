#pragma once

// An own base with the daily missions opened: the rewards' base (a
// headquarters, titan and energy storages), a "missions" config whose
// levels wait 60, 120 and 180 s, builders of mission levels, the scripts'
// journal, the server's answer to the missions' update request, and the
// event base's missions and reward ladder.

#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/ServerTime.h"

#include "missions.pb.h"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace qor_test
{
using LevelMessage = game_logic::missions::MissionLevel;
namespace missions_pb = game_logic::missions;

constexpr const char* kMissionsUpdatePath = "proto_gs_api/star_base/owner/update_missions";
constexpr int32_t kSimpleUpdateSeconds = 60;

// The journal's lines of the mission and event notifiers, joined with "; ",
// emptying the journal.
inline std::string missionJournal()
{
    const std::string all = takeJournal();
    std::string out;
    size_t at = 0;
    while (at <= all.size())
    {
        size_t end = all.find("; ", at);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind("onMission", 0) == 0 || line.rfind("onEvent", 0) == 0)
            out += (out.empty() ? "" : "; ") + line;
        at = end + 2;
    }
    return out;
}

// The actions of a list as "name arg=value ...".
inline std::vector<std::string> actionLines(const std::vector<PostedAction>& actions)
{
    std::vector<std::string> out;
    for (const PostedAction& action : actions)
    {
        std::string line = action.name;
        for (const auto& [name, value] : action.args)
            line += " " + name + "=" + value;
        out.push_back(line);
    }
    return out;
}

class MissionsTest : public RewardsTest
{
protected:
    void SetUp() override
    {
        RewardsTest::SetUp();
        auto* unlock = mProfile.mutable_player_info()->mutable_unlocks()->Add();
        unlock->set_unlock_type(game_logic::unlocks::MISSIONS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        addConfig("missions", [](plist::Elem root) {
            plist::addString(plist::addDict(root, "simple"), "update_time", "1m");
            plist::addString(plist::addDict(root, "middle"), "update_time", "2m");
            plist::addString(plist::addDict(root, "hard"), "update_time", "3m");
        });
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        mServer.setHandler(kMissionsUpdatePath, [this](const gameserver::Call&) {
            ++mUpdateCalls;
            return mUpdateReply;
        });
    }
    void TearDown() override
    {
        luaZyr::destroy();
        RewardsTest::TearDown();
    }

    // A level with a mission.
    static LevelMessage level(int32_t number, int32_t type, uint32_t counter, uint32_t required, uint32_t crystals = 10)
    {
        LevelMessage message;
        message.set_level(missions_pb::MissionLevelType(number));
        message.mutable_mission()->set_type(missions_pb::MissionType(type));
        message.mutable_mission()->set_counter(counter);
        message.mutable_mission()->set_required(required);
        if (crystals != 0)
            message.set_reward_crystals(crystals);
        return message;
    }
    // A level waiting for its next mission, due `in` seconds from the server's clock.
    static LevelMessage waiting(int32_t number, int64_t in)
    {
        LevelMessage message;
        message.set_level(missions_pb::MissionLevelType(number));
        message.set_update_timestamp(uint32_t(serverNow() + in));
        return message;
    }
    // The server's clock as the base will read it: the answers carry 1000,
    // and the clock never goes back behind what it gave before.
    static int64_t serverNow() { return std::max<int64_t>(1000, GSProtocol::getServerTimeCurrent()); }

    void setLevels(std::initializer_list<LevelMessage> levels)
    {
        mProfile.clear_missions();
        for (const LevelMessage& entry : levels)
            *mProfile.add_missions() = entry;
    }
    void setUpdateAnswer(std::initializer_list<LevelMessage> levels)
    {
        missions_pb::Missions answer;
        for (const LevelMessage& entry : levels)
            *answer.add_mission_levels() = entry;
        mUpdateReply = gameserver::Reply::success(answer.SerializeAsString(), 1000);
    }

    gameAPI::StarBase* loadWithHandler(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        gameAPI::StarBase* base = load(mode);
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        takeJournal();
        return base;
    }
    // The actions posted once the pending batch is out.
    std::vector<std::string> flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<std::string> lines = actionLines(postedActions());
        gPosted.clear();
        return lines;
    }

    gameserver::Reply mUpdateReply = gameserver::Reply::error(500, "NO_MISSIONS", "no missions");
    int mUpdateCalls = 0;
};
}  // namespace qor_test
