// A 180 s battle recorded at 60 Hz as busy as a real one: a battle-timer
// action every frame; each of the 64 units attacks every 1.5 s (its attack
// and the building's hit) and takes a new target and a walk of four cells
// every 10 s; each of the 40 towers shoots a unit every second and turns to
// another every 5 s. About 26,000 battle actions, played at 60 Hz through the
// scripts' replay listener, whose battle objects (the units with their paths
// and the building logics) and global callbacks are plain C functions,
// beside the same stream played into an empty listener. Goal: under 50 us
// per played frame ("us_per_frame"); "actions" counts the battle actions.

#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/attack/AttackLog.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "lua/LuaZyr.h"
#include "tools/lua_support/AttackLogHelper.h"
#include "EmptyReplayListener.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using gameAPI::AttackLog;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kBattleFrames = 180 * 60;
constexpr int32_t kMaxFrames = 200 * 60;
constexpr int32_t kUnits = 64;
constexpr int32_t kBuildings = 40;

void quietSink(const char*, size_t) {}

const Vec2 kWalk[] = {Vec2(10, 11), Vec2(11, 12), Vec2(12, 12), Vec2(13, 14)};

// The battle's stream and how many battle actions it holds.
struct Battle
{
    std::vector<uint8_t> stream;
    int32_t actions = 0;
};

Battle record()
{
    Battle battle;
    AttackLog log;
    log.initRecorder();
    log.startRecording(180);
    for (int32_t i = 0; i < kUnits; ++i)
    {
        log.logSpawnUnit(i % 8, 0, Vec2(5.0f, float(i)), false);
        ++battle.actions;
    }
    // Periods in frames; each unit and tower starts at its own offset.
    constexpr int32_t kAttack = 90, kRetarget = 600, kShot = 60, kTowerTurn = 300;
    for (int32_t frame = 0; frame < kBattleFrames; ++frame)
    {
        log.update(kFrameTime);
        log.logBattleTimer(log.getRemainingTime());
        for (int32_t i = 0; i < kUnits; ++i)
        {
            const int32_t uid = UnitUpdateLogic::kFirstUnitId + i;
            if ((frame + i * 7) % kRetarget == 0)
            {
                log.logUnitTarget(uid, 0, 1 + (frame / kRetarget + i) % kBuildings);
                log.logUnitMove(uid, Vec2(5.0f, float(i)), kWalk, 4, 1.5f);
                battle.actions += 2;
            }
            if ((frame + i * 3) % kAttack == 0)
            {
                log.logUnitAttack(uid);
                log.logHitBuilding(1 + (frame / kRetarget + i) % kBuildings, 2);
                battle.actions += 2;
            }
        }
        for (int32_t t = 1; t <= kBuildings; ++t)
        {
            const int32_t target = UnitUpdateLogic::kFirstUnitId + (frame / kTowerTurn + t) % kUnits;
            if ((frame + t * 11) % kTowerTurn == 0)
            {
                log.logTowerTarget(t, target, true);
                ++battle.actions;
            }
            if ((frame + t * 5) % kShot == 0)
            {
                log.logHitUnit(target, 1.5f);
                ++battle.actions;
            }
        }
    }
    log.stopRecording();
    battle.stream.assign(log.getData(), log.getData() + log.getDataSize());
    return battle;
}

const Battle& battle()
{
    static const Battle recorded = record();
    return recorded;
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
        for (const char* name :
             {"spawnUnit", "spawnSpecialUnit", "cloneUnit", "restoreHero", "spawnHero",
              "replay_inflictDamageToBuildingByUID", "startTech", "techAction", "techUpdateBuff", "techFinish"})
            lua_register(L, name, c_nothing);
        lua_register(L, "Vec2", c_vec2);
        UnitUpdateLogic::resetIdCounter();
        PathFinder::create(84, 84, false);
        for (int32_t i = 0; i < kUnits; ++i)
        {
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(Vec2(5.0f, float(i)));
            mPaths.push_back(
                std::make_unique<UnitPath>(Vec2(5.0f, float(i)), 1.5f, 1, PathFinder::kDefaulWalker, nullptr));
            mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), mPaths.back().get(), true));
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
    std::vector<std::unique_ptr<UnitPath>> mPaths;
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
    const std::vector<uint8_t>& stream = battle().stream;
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
    state.counters["us_per_frame"] =
        benchmark::Counter(double(frames) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stream_bytes"] = double(stream.size());
    state.counters["actions"] = double(battle().actions);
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
