// The scripted battle's record (the golden record the replay test plays),
// its time items stretched so that it lasts 180 s, played at 60 Hz through
// the scripts' replay listener, whose battle objects (64 unit logics and 40
// building logics) and global callbacks are plain C functions, beside the
// same stream played into an empty listener. Goal: under 50 us per played
// frame ("us_per_frame").

#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/attack/AttackLog.h"
#include "gameAPI/logic/attack/AttackLogCodes.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "lua/LuaZyr.h"
#include "tools/lua_support/AttackLogHelper.h"
#include "EmptyReplayListener.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using gameAPI::AttackLog;
namespace codes = gameAPI::attack_log;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kMaxFrames = 200 * 60;
constexpr int32_t kUnits = 64;
constexpr int32_t kBuildings = 40;

void quietSink(const char*, size_t) {}

// The record with every time item `factor` times as long.
std::string stretched(const std::string& in, double factor)
{
    std::string out = in.substr(0, 5);  // version and header
    size_t at = 5;
    auto take = [&](size_t n) {
        out.append(in, at, n);
        at += n;
    };
    double carried = 0.0;  // milliseconds
    auto flushTime = [&]() {
        while (carried >= 60000.0)
        {
            out.push_back(char(codes::lcTimeMinute));
            carried -= 60000.0;
        }
        const uint16_t ms = uint16_t(carried);
        if (ms > 0)
        {
            out.push_back(char(codes::lcTimeMs));
            out.append(reinterpret_cast<const char*>(&ms), 2);
        }
        carried -= ms;
    };
    while (at < in.size())
    {
        const uint8_t code = uint8_t(in[at]);
        if (code == codes::lcTimeMs && at + 3 <= in.size())
        {
            uint16_t ms = 0;
            memcpy(&ms, in.data() + at + 1, 2);
            carried += ms * factor;
            at += 3;
            continue;
        }
        if (code == codes::lcTimeMinute)
        {
            carried += 60000.0 * factor;
            ++at;
            continue;
        }
        flushTime();
        if (code >= codes::numLogActions || code == codes::lcTrailer)
        {
            take(in.size() - at);
            break;
        }
        take(1);
        const codes::CodeSpec& spec = codes::kCodes[code];
        uint16_t cells = 0;
        for (uint32_t i = 0; i < spec.numFields && at < in.size(); ++i)
        {
            if (spec.fields[i].field == codes::fCells)
            {
                take(2u * cells);
                continue;
            }
            const uint32_t size = codes::fieldSize(spec.fields[i].field);
            if (code == codes::lcUnitMove && i == 6)
                memcpy(&cells, in.data() + at, 2);
            take(size);
        }
    }
    return out;
}

const std::string& battle()
{
    static const std::string stream = [] {
        std::ifstream file(std::string(QOR_ATTACK_TESTDATA) + "/scripted_battle.attack_log", std::ios::binary);
        const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (golden.size() < 16)
        {
            fprintf(stderr, "no scripted battle record\n");
            std::abort();
        }
        // The scripted battle ends at 12 s of battle time.
        return stretched(golden, 15.0);
    }();
    return stream;
}

int c_nothing(lua_State*)
{
    return 0;
}
int c_method(lua_State* L)
{
    lua_pushcfunction(L, c_nothing);
    return 1;
}
int c_vec2(lua_State* L)
{
    lua_pushvalue(L, 1);
    return 1;
}

// A script object whose every method is a C function that does nothing.
int32_t makeCObject(lua_State* L)
{
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, c_method);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    return ref;
}

class Scene
{
public:
    Scene()
    {
        zyr_log::setSink(quietSink);
        vary::init();
        vary::QueueParams params;
        params.capacity = 1;
        params.maxStep = 1.0f;
        params.name = "GAME_ATTACK_LOG_QUEUE";
        vary::createQueue(game_queues::kAttackLog, params);
        luaZyr::create(nullptr);
        lua_State* L = luaZyr::getState();
        for (const char* name : {"spawnUnit", "spawnSpecialUnit", "cloneUnit", "restoreHero", "spawnHero",
                                 "replay_inflictDamageToBuildingByUID", "startTech", "techAction", "techUpdateBuff",
                                 "techFinish"})
            lua_register(L, name, c_nothing);
        lua_register(L, "Vec2", c_vec2);
        UnitUpdateLogic::resetIdCounter();
        for (int32_t i = 0; i < kUnits; ++i)
        {
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(Vec2(5.0f, float(i)));
            mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
            mUnits.back()->setLuaObj(makeCObject(L));
        }
        for (int32_t uid = 1; uid <= kBuildings; ++uid)
        {
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(Vec2(20.0f, float(uid)));
            mBuildings.push_back(BuildingUpdateLogic::create(&mPositions.back()));
            mBuildings.back()->setLuaObj(makeCObject(L));
            mBuildings.back()->setBuildingUID(uid);
        }
    }

private:
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
};

Scene& scene()
{
    static Scene made;
    return made;
}

// Ends the loop at the stream's end action.
class ScriptsListener : public gameAPI::AttackListener
{
public:
    void onFinish() override { finished = true; }
    bool finished = false;
};

template <class Listener>
void play(benchmark::State& state)
{
    scene();
    const std::string& stream = battle();
    int64_t frames = 0;
    for (auto _ : state)
    {
        AttackLog player;
        Listener listener;
        player.initPlayer(stream.data(), uint32_t(stream.size()));
        player.setListener(&listener);
        player.startPlaying(180);
        for (int32_t frame = 0; frame < kMaxFrames && !listener.finished; ++frame, ++frames)
            player.update(kFrameTime);
        benchmark::DoNotOptimize(listener.finished);
    }
    state.counters["us_per_frame"] = benchmark::Counter(double(frames) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stream_bytes"] = double(stream.size());
}

void BM_ReplayThroughTheListener(benchmark::State& state)
{
    play<ScriptsListener>(state);
}
BENCHMARK(BM_ReplayThroughTheListener)->Unit(benchmark::kMillisecond);

void BM_ReplayIntoAnEmptyListener(benchmark::State& state)
{
    play<qor_bench::EmptyReplayListener>(state);
}
BENCHMARK(BM_ReplayIntoAnEmptyListener)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
