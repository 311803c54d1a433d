// building:getLevel() from Lua: the game's bound method (a self-fetch that
// takes only Building objects and checks the base's generation) beside a
// plain Lua C function that reads a Building pointer out of its userdata.
// Both run in the same state on the same building of a loaded own base;
// each iteration makes 1000 calls, and "ns_per_call" is the figure to
// compare. A second benchmark builds the loaded base from the answer to the
// own-base request, a generated profile of about 200 KB, as the profile
// root does when the server answers.
// Three more measure the construction bindings on the same base: a common
// method through a tower class's metatable that reaches the running upgrade
// (tower:getUpgradeRemainedTime()), getPosition (one call of the scripts'
// Vec2 per result) and a building pushed as a new object each call
// (StarBaseHelper:getBuildingAtIndex). The goals in Release: under 1 us for
// the method and the push, under 2 us for getPosition.

#include "BenchEngine.h"
#include "app/App.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "metal/FrameState.h"
#include "network/GSProtocol/GSProtocol.h"
#include "testing/EngineTestParams.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int kCallsPerIteration = 1000;
constexpr size_t kProfileBytes = 200 * 1024;
constexpr const char* kPlainMetatable = "plain_Building";
// A Gattling tower added to the generated base, upgrading.
constexpr uint32_t kTowerUID = 4000000;

// The scripts' cell type: a callable table making tables of its metatable.
constexpr const char* kScriptsVec2 =
    "Vec2 = {} Vec2.__index = Vec2 "
    "setmetatable(Vec2, {__call = function(_, x, y) return setmetatable({x = x or 0, y = y or 0}, Vec2) end})";

int plain_getLevel(lua_State* L)
{
    const auto* self = *static_cast<gameAPI::Building**>(luaL_checkudata(L, 1, kPlainMetatable));
    lua_pushinteger(L, self->getLevel());
    return 1;
}

// The request of the own base never leaves the process: the hook hands out
// a handle of its own, and the answer is delivered as the request layer
// delivers one, by event 80.
GSProtocol::Request gFakeRequest;
GSProtocol::Handle answerLocally(const char*, const gs_protocol::KeyValues&, GSProtocol::Queue*)
{
    return &gFakeRequest;
}

// The engine on the software GPU, the profile root with a loaded own base
// of about 200 KB, and the Lua state with the game's bindings; the base's
// first building as the globals `bound` (a Building object) and `plain`.
class BaseEngine
{
public:
    BaseEngine()
    {
        gameAPI::profile::init();
        gameAPI::protocol::setRequestHook(answerLocally);

        game_logic::profile_data::ProfileData profile;
        qor_fixture::buildOwnBaseProfile(profile, qor_fixture::ownBaseOfAbout(kProfileBytes));
        profile.set_player_id("P1");
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        profile.set_actions_send_interval(5000);
        mAnswer = qor_fixture::serialise(profile);
        if (!loadBase())
        {
            fprintf(stderr, "the own base did not load\n");
            std::abort();
        }

        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        L = luaZyr::getState();
        const std::string fetch = "bound = StarBaseHelper:getBuildingByUID(" + uidText() + ") return bound ~= nil";
        if (luaL_dostring(L, fetch.c_str()) != 0 || !lua_toboolean(L, -1))
        {
            fprintf(stderr, "no building object: %s\n", lua_tostring(L, -1));
            std::abort();
        }
        lua_pop(L, 1);
        luaL_newmetatable(L, kPlainMetatable);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, plain_getLevel);
        lua_setfield(L, -2, "getLevel");
        lua_pop(L, 1);
        *static_cast<gameAPI::Building**>(lua_newuserdata(L, sizeof(gameAPI::Building*))) = firstBuilding();
        luaL_getmetatable(L, kPlainMetatable);
        lua_setmetatable(L, -2);
        lua_setglobal(L, "plain");
        luaL_dostring(L, "function run(b, n) local sum = 0 for i = 1, n do sum = sum + b:getLevel() end "
                         "return sum end");

        luaL_dostring(L, kScriptsVec2);
        addUpgradingTower();
        lua_support::pushTypedBuilding(L, gameAPI::profile::getStarBase()->getBuildingByUID(kTowerUID));
        lua_setglobal(L, "tower");
        luaL_dostring(L, "function runRemained(n) local t, sum = tower, 0 for i = 1, n do "
                         "sum = sum + t:getUpgradeRemainedTime() end return sum end "
                         "function runPosition(n) local b, sum = bound, 0 for i = 1, n do "
                         "sum = sum + b:getPosition().x end return sum end "
                         "function runPush(n) local h, sum = StarBaseHelper, 0 for i = 1, n do "
                         "sum = sum + h:getBuildingAtIndex(Building.btGattlingTower, 0):getLevel() end return sum end");
        if (luaL_dostring(L, "return getmetatable(tower) == GattlingTower and tower:isUpgrading()") != 0 ||
            !lua_toboolean(L, -1))
        {
            fprintf(stderr, "no upgrading tower object: %s\n", lua_tostring(L, -1));
            std::abort();
        }
        lua_pop(L, 1);
    }

    ~BaseEngine()
    {
        luaZyr::destroy();
        gameAPI::protocol::setRequestHook(nullptr);
        gameAPI::profile::shutdown();
    }

    // Requests the own base (releasing the loaded one) and answers it; true
    // when a base with buildings came of it.
    bool loadBase()
    {
        if (!gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn))
            return false;
        GSProtocol::Response response;
        response.request = &gFakeRequest;
        response.status = GSProtocol::sCompleted;
        response.data = reinterpret_cast<const uint8_t*>(mAnswer.data());
        response.dataSize = int32_t(mAnswer.size());
        event::fireEvent(EVENT_GS_REQUEST_FINISHED, &response);
        return firstBuilding() != nullptr;
    }

    size_t answerBytes() const { return mAnswer.size(); }

    // One iteration's calls of the script function `name`; answers its sum.
    double runFunction(const char* name)
    {
        lua_getglobal(L, name);
        lua_pushinteger(L, kCallsPerIteration);
        lua_call(L, 1, 1);
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return sum;
    }

    // One iteration's calls on the global `object`; answers the script's sum.
    double run(const char* object)
    {
        lua_getglobal(L, "run");
        lua_getglobal(L, object);
        lua_pushinteger(L, kCallsPerIteration);
        lua_call(L, 2, 1);
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return sum;
    }

private:
    // The generated base fills the process registry: one building's upgrade
    // is forced to its end to make room for the tower's.
    static void addUpgradingTower()
    {
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        for (int32_t type = 0; type < gameAPI::Building::numBuildingTypes; ++type)
            if (gameAPI::Building* b = base->getBuildingOfType(type, 0); b && b->isUpgrading())
            {
                b->forceUpgrade(1 << 30);
                break;
            }
        game_logic::builds::Build tower;
        tower.set_uid(kTowerUID);
        tower.mutable_position()->set_x(60);
        tower.mutable_position()->set_y(60);
        tower.set_type(game_logic::builds::btGattlingTower);
        tower.set_state(0);
        tower.set_level(1);
        tower.set_health_percent(100);
        auto* data = tower.mutable_upgrade_process()->mutable_process_data();
        data->set_passed_time(60);
        data->set_total_time(3600);
        data->set_end_time(0);
        gameAPI::Building::createFromProto(base, &tower);
    }
    static gameAPI::Building* firstBuilding()
    {
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        for (int32_t type = 0; base && type < gameAPI::Building::numBuildingTypes; ++type)
            if (gameAPI::Building* b = base->getBuildingOfType(type, 0))
                return b;
        return nullptr;
    }
    static std::string uidText() { return std::to_string(firstBuilding()->getUID()); }

    zyr_bench::BenchEngine mEngine{"qor_bench_level_"};
    std::string mAnswer;
    lua_State* L = nullptr;
};

BaseEngine& engine()
{
    static BaseEngine instance;
    return instance;
}

void report(benchmark::State& state)
{
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BoundGetLevel(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.run("bound"));
    report(state);
}

void BM_PlainGetLevel(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.run("plain"));
    report(state);
}

void BM_TowerUpgradeRemainedTime(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.runFunction("runRemained"));
    report(state);
}

void BM_GetPosition(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.runFunction("runPosition"));
    report(state);
}

void BM_GetBuildingAtIndex(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.runFunction("runPush"));
    report(state);
}

// Kept last: it releases and rebuilds the base the other two read.
void BM_OwnBaseFromAnswer(benchmark::State& state)
{
    BaseEngine& e = engine();
    for (auto _ : state)
        if (!e.loadBase())
            state.SkipWithError("the own base did not load");
    state.counters["profile_bytes"] = double(e.answerBytes());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.answerBytes()));
}
}  // namespace

BENCHMARK(BM_BoundGetLevel);
BENCHMARK(BM_PlainGetLevel);
BENCHMARK(BM_TowerUpgradeRemainedTime);
BENCHMARK(BM_GetPosition);
BENCHMARK(BM_GetBuildingAtIndex);
BENCHMARK(BM_OwnBaseFromAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
