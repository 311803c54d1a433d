// One battle frame of 50 technologies over 300 attacking units and 200
// building logics: 30 area effects (fury, nano heal, energy shield, ten
// each, every unit tested against every one) and 20 strikes on the
// buildings in their range (dirty bombs and earthquakes, new targets added
// to the earthquakes every frame). The scripts are plain C functions and
// the damage procedures one C function. "us_per_frame" is the figure; the
// goal is under 0.5 ms, beside the unit frame of the units' benchmark.

#include "BenchBase.h"
#include "BenchEngine.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "lua/LuaZyr.h"

#include "profile_data.pb.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using namespace gameAPI::buildings;
using namespace techs_logic;

// Measures the update of many technologies at once over standing units and buildings. The battle
// installs a base, places units, area effects and strikes on fixed grids, and starts the
// technologies once all are in place. Each timed frame then gives the earthquakes new targets and
// updates the technologies; the units and building logics are not updated themselves, they are
// only there to be acted on. Damage goes to a counting hook whose total is returned, so that the
// work has a visible result.
constexpr int32_t kUnits = 300;
constexpr int32_t kBuildings = 200;
constexpr int32_t kAreaKinds = 10;  // of each of the three area kinds
constexpr int32_t kStrikes = 20;
constexpr float kFrame = 1.0f / 30.0f;

int c_ctype(lua_State* L)
{
    lua_pushinteger(L, 0);
    return 1;
}
int c_true(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}
int c_nothing(lua_State*)
{
    return 0;
}

// A unit table whose methods are C functions.
int32_t makeCUnit(lua_State* L)
{
    lua_newtable(L);
    // These C functions stand in for the unit's script methods, so calling one costs the passage
    // into Lua and back but no script work.
    const luaL_Reg methods[] = {{"getUnitCType", c_ctype},
                                {"heal", c_true},
                                {"onAddBuff", c_nothing},
                                {"onRemoveBuff", c_nothing},
                                {"onUpdateBuff", c_nothing}};
    for (const luaL_Reg& m : methods)
    {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    // The registry reference keeps the table alive once the pop has taken it off the stack.
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    return ref;
}

// A running total for the whole process: it is not reset between frames or battles.
int64_t gDamageCalls = 0;
void countDamage(int32_t, float)
{
    ++gDamageCalls;
}

class TechBattle
{
public:
    // The script state, the path finder and the base come first, since the units need the state
    // for their tables and the strikes look up building positions.
    TechBattle()
    {
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        TechUpdateLogic::setDamageHook(countDamage);
        makeBase();
        lua_State* L = luaZyr::getState();
        for (int32_t i = 0; i < kUnits; ++i)
        {
            // The logics are given the addresses of these elements. A deque that grows at its end
            // leaves earlier elements where they are; a vector could move them.
            mPositions.emplace_back();
            // Five rows of 60 units, 12 cells apart: unit 125 stands at x = 8 + 5 = 13, y = 8 + 2
            // * 12 = 32.
            mPositions.back().setPosFromCenter(Vec2(float(8 + i % 60), float(8 + (i / 60) * 12)));
            mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
            mUnits.back()->setIsEnemy(true);
            mUnits.back()->setLuaObj(makeCUnit(L));
        }
        for (int32_t i = 0; i < kAreaKinds; ++i)
        {
            // The three kinds share each spot, so their areas overlap fully. For i = 7 the spot is
            // (45, 22).
            const Vec2 at(float(10 + 5 * i), float(10 + 6 * (i % 5)));
            add<FuryUpdateLogic>(at);
            add<NanoHealUpdateLogic>(at);
            add<EnergyShieldUpdateLogic>(at);
        }
        for (int32_t i = 0; i < kStrikes; ++i)
        {
            const Vec2 at(float(10 + 3 * i), float(10 + 3 * (i % 10)));
            // Even strikes are earthquakes and odd ones dirty bombs, ten of each. The casts give
            // both branches one pointer type, and only the chosen branch adds a technology.
            TechUpdateLogicForDefensers* strike =
                i % 2 ? static_cast<TechUpdateLogicForDefensers*>(add<DurtyBombUpdateLogic>(at))
                      : static_cast<TechUpdateLogicForDefensers*>(add<EarthquakeUpdateLogic>(at));
            addTargetsNear(*strike, at);
            if (i % 2 == 0)
                mQuakes.push_back(strike);
        }
        // Started only now, when the strikes have their first targets.
        for (auto& t : mTechs)
            t->start();
    }
    ~TechBattle()
    {
        // The technologies go before the units and buildings they work on, and the units before
        // the Lua state that holds their tables. From here on the pointers in mQuakes are dangling
        // and must not be used.
        mTechs.clear();
        mUnits.clear();
        mBuildingLogics.clear();
        mBase.reset();
        // The hook is static and would otherwise outlast this battle.
        TechUpdateLogic::setDamageHook(nullptr);
        PathFinder::destroy();
        luaZyr::destroy();
    }

    int64_t frame()
    {
        // The earthquakes take one more target each frame and hit it at once.
        for (size_t i = 0; i < mQuakes.size(); ++i)
            mQuakes[i]->addTarget(int32_t((mFrames + i) % kBuildings));
        // Quake i is given building index (mFrames + i) % 200, so frame 0 hands out 0 to 9 and
        // frame 195 hands out 195 to 199 and then 0 to 4. The targets are added before the updates
        // so that this frame already works on them.
        ++mFrames;
        for (auto& t : mTechs)
            t->update(kFrame);
        return gDamageCalls;
    }

private:
    template <class K>
    K* add(const Vec2& at)
    {
        mTechPositions.emplace_back();
        mTechPositions.back().setPosFromCenter(at);
        std::unique_ptr<K> made = TechUpdateLogic::create<K>(&mTechPositions.back());
        // Taken before the move below, which leaves "made" empty. The pointer stays valid as long
        // as mTechs owns the object.
        K* kind = made.get();
        // Ranged 4 cells, living for good.
        kind->setState(4.0f, 1e9f, 10.0f);
        mTechs.push_back(std::move(made));
        return kind;
    }

    // Picks the buildings whose centre is less than 6 cells away, comparing squares to spare the
    // root: offsets of 3 and 4 give 25 and count, an offset of exactly 6 gives 36 and does not.
    // Targets are indices from 0, not the uids, which start at 1.
    void addTargetsNear(TechUpdateLogicForDefensers& strike, const Vec2& at)
    {
        for (int32_t i = 0; i < kBuildings; ++i)
        {
            const Vec2 c = mBuildingPositions[size_t(i)].getCenterPosition();
            if ((c.x - at.x) * (c.x - at.x) + (c.y - at.y) * (c.y - at.y) < 36.0f)
                strike.addTarget(i);
        }
    }

    void makeBase()
    {
        game_logic::profile_data::ProfileData profile;
        profile.set_player_id("bench-defender");
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        auto* star = profile.mutable_star_base();
        star->set_last_uid(1000);
        for (int32_t i = 0; i < kBuildings; ++i)
        {
            // Each run of five gives two towers, a storage, a mine and a wall, so 200 buildings
            // hold 80 towers and 40 of each other kind.
            const int32_t kinds[] = {btGattlingTower, btTitanStorage, btTitanMine, btGattlingTower, btWall};
            auto* build = star->add_buildings();
            build->set_uid(uint32_t(1 + i));
            build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(kinds[i % 5])));
            // A grid of 20 columns and 10 rows, 3 cells apart: building 47 is in column 7, row 2,
            // at (29, 14).
            build->mutable_position()->set_x(8 + 3 * (i % 20));
            build->mutable_position()->set_y(8 + 3 * (i / 20));
            build->set_level(1);
            build->set_health_percent(100);
        }
        mBase.install(profile);
        // Needs the installed base, and fills the positions that addTargetsNear reads.
        zyr_bench::bindBuildingLogics(mBase, kBuildings, mBuildingPositions, mBuildingLogics);
    }

    zyr_bench::InstalledBase mBase;
    std::deque<GamePosition> mBuildingPositions;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildingLogics;
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::deque<GamePosition> mTechPositions;
    std::vector<std::unique_ptr<TechUpdateLogic>> mTechs;
    // Borrowed pointers to the earthquakes that mTechs owns.
    std::vector<TechUpdateLogicForDefensers*> mQuakes;
    int64_t mFrames = 0;
};

zyr_bench::BenchEngine& engine()
{
    static zyr_bench::BenchEngine sEngine("qor_bench_techs_");
    return sEngine;
}

void BM_TechFrame(benchmark::State& state)
{
    // The engine has to exist before the battle and, being static, outlives it. The battle is
    // built anew on each call of this function, outside the timed loop.
    engine();
    TechBattle battle;
    for (auto _ : state)
        benchmark::DoNotOptimize(battle.frame());
    // The rate divides by the measured seconds and the inversion turns that into microseconds per
    // frame: 2,000 frames in 0.8 s give 0.002 / 0.8 = 0.0025, inverted 400.
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TechFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
