// One battle frame of 64 tower logics over 300 attacking units with 3,000
// bullets in flight: every tower keeps or searches its target (half of
// them stand out of reach and search all 300 units every frame), turns,
// fires at its cycle and moves its bullets. The towers' and units' script
// methods are plain C functions, so the figure is the native update.
// "us_per_frame" is the figure; the goal is at most 2 ms.

#include "BenchEngine.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/towers/LogicalBullet.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "lua/LuaZyr.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using namespace towers_logic;

constexpr int32_t kUnits = 300;
constexpr int32_t kTowers = 64;
constexpr int32_t kBullets = 3000;
constexpr float kFrame = 1.0f / 30.0f;

int c_nothing(lua_State*)
{
    return 0;
}
int c_one(lua_State* L)
{
    lua_pushinteger(L, 1);
    return 1;
}

// A script object whose every method the logics call is a C function.
int32_t makeCObject(lua_State* L)
{
    lua_newtable(L);
    const luaL_Reg methods[] = {{"spawnBulletEffects", c_nothing}, {"onRotationIndexChanged", c_nothing},
                                {"receiveDamage", c_nothing},      {"getVisualLevel", c_one},
                                {"onCritDamage", c_nothing},       {"onTargetChanged", c_nothing}};
    for (const luaL_Reg& m : methods)
    {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    return ref;
}

class TowerBattle
{
public:
    TowerBattle()
    {
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        lua_State* L = luaZyr::getState();
        lua_pushcfunction(L, c_nothing);
        lua_setglobal(L, "onAnalyticsReceiveDamage");
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        // The attackers in a block of 20 x 15 cells.
        for (int32_t i = 0; i < kUnits; ++i)
        {
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(Vec2(float(30 + i % 20), float(30 + i / 20)));
            mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
            mUnits.back()->setLuaObj(makeCObject(L));
            mUnits.back()->setIsEnemy(true);
        }
        // The towers in a ring around them: the even ones reach the block,
        // the odd ones are too short and search every frame.
        for (int32_t i = 0; i < kTowers; ++i)
        {
            mPositions.emplace_back();
            mPositions.back().setSize(2);
            const float angle = 6.2831853f * float(i) / float(kTowers);
            mPositions.back().setPosFromCenter(Vec2(40.0f + 25.0f * std::cos(angle), 37.0f + 25.0f * std::sin(angle)));
            std::unique_ptr<RocketLauncherUpdateLogic> tower = RocketLauncherUpdateLogic::create(&mPositions.back());
            if (!tower)
            {
                fprintf(stderr, "no room for tower %d\n", i);
                std::abort();
            }
            tower->setLuaObj(makeCObject(L));
            tower->setBuildingUID(uint32_t(1000 + i));
            tower->setAttackRange(i % 2 == 0 ? 40.0f : 8.0f);
            tower->setDPS(20.0f);
            tower->setAttackCycleTime(0.5f);
            tower->setBulletSpeed(10.0f);
            tower->setCanRotate(true);
            mTowers.push_back(std::move(tower));
        }
        // The bullets already in flight, long ones, at every unit in turn.
        for (int32_t i = 0; i < kBullets; ++i)
        {
            TowerLogicBase* tower = mTowers[size_t(i % kTowers)].get();
            tower->addBullet(new LogicalBullet(tower, mUnits[size_t(i % kUnits)].get(), 1.0e6f, 1.0f));
        }
    }
    ~TowerBattle()
    {
        mTowers.clear();
        mUnits.clear();
        PathFinder::destroy();
        luaZyr::destroy();
    }

    int32_t frame()
    {
        int32_t bullets = 0;
        for (const auto& tower : mTowers)
        {
            tower->update(kFrame);
            bullets += int32_t(tower->getNumBullets());
        }
        return bullets;
    }

private:
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<RocketLauncherUpdateLogic>> mTowers;
};

zyr_bench::BenchEngine& engine()
{
    static zyr_bench::BenchEngine sEngine("qor_bench_towers_");
    return sEngine;
}

void BM_TowerFrameNative(benchmark::State& state)
{
    engine();
    TowerBattle battle;
    int32_t bullets = 0;
    for (auto _ : state)
    {
        bullets = battle.frame();
        benchmark::DoNotOptimize(bullets);
    }
    state.counters["bullets"] = double(bullets);
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TowerFrameNative)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
