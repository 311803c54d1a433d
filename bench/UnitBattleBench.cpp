// One battle frame of n unit logics (a path step, a buff tick, four sprites
// placed and layered each) followed by n target searches over a base of 200
// building logics and four defending heroes out of reach, three ways: the
// units' scripts in Lua answering from small tables, the same script
// methods as plain C functions, and no script at all (the native part
// alone). Half the scripted units have no preferred building group, so they
// look for heroes first, as every unit without scripts does. The units are
// 300, 600, 1,200 and 2,400, so that the frame's growth shows:
// "us_per_frame" is the figure, the goal 1,200 units within 3 ms a frame.

#include "BenchBase.h"
#include "BenchEngine.h"
#include "common/config/Config.h"
#include "core/Vary.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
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

constexpr int32_t kBuildings = 200;
constexpr int32_t kHeroes = 4;
// The sprite loop in the constructor tests for index 3 by number, so a change here does not move
// that flag to the new last sprite.
constexpr int32_t kSpritesPerUnit = 4;
constexpr float kFrame = 1.0f / 30.0f;
// A recorded walk of this many one-cell steps, played again when done.
constexpr int32_t kWalkCells = 40;

// The units' script: every method answers from a small table.
const char* const kLuaUnits = R"(
UnitAnswers = {ctype = 2}
BenchUnit = {}
BenchUnit.__index = BenchUnit
function BenchUnit:getPriorityBuildingGroup() return self.group end
function BenchUnit:getUnitCType() return UnitAnswers.ctype end
function BenchUnit:onRotationIndexChanged(deg) self.deg = deg end
function BenchUnit:onDestinationReached() self.arrived = (self.arrived or 0) + 1 end
function BenchUnit:onAddBuff(kind, value, time) end
function BenchUnit:onRemoveBuff(kind) end
function makeLuaUnit(group) return setmetatable({group = group}, BenchUnit) end
)";

// Answers 1 without looking at self, the group that makeLuaUnit stores for odd units. The return
// value tells Lua how many results were pushed.
int c_group(lua_State* L)
{
    lua_pushinteger(L, 1);
    return 1;
}
// Answers 0, which stands for no preferred group, as even units get it from the Lua script.
int c_noGroup(lua_State* L)
{
    lua_pushinteger(L, 0);
    return 1;
}
// Must stay equal to UnitAnswers.ctype in the script, or the two scripted runs would measure
// different answers.
int c_ctype(lua_State* L)
{
    lua_pushinteger(L, 2);
    return 1;
}
// Pushes nothing and reports no results. Two of the Lua methods it stands in for write a field of
// self, so that work is part of the difference between the runs.
int c_nothing(lua_State*)
{
    return 0;
}

// A unit table whose methods are C functions.
int32_t makeCUnit(lua_State* L, int32_t group)
{
    lua_newtable(L);
    // The group is settled here by the choice of function; nothing about it is stored in the
    // table.
    const luaL_Reg methods[] = {{"getPriorityBuildingGroup", group ? c_group : c_noGroup},
                                {"getUnitCType", c_ctype},
                                {"onRotationIndexChanged", c_nothing},
                                {"onDestinationReached", c_nothing},
                                {"onAddBuff", c_nothing},
                                {"onRemoveBuff", c_nothing}};
    for (const luaL_Reg& m : methods)
    {
        // The pushed function lies at -1 and the table at -2; lua_setfield pops the function, so
        // the table is on top again for the next entry.
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    // The reference is made while the table is still on the stack; after the pop it is what this
    // function has left to name the table by.
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    return ref;
}

// Needs kLuaUnits to have run in this state. The call is unprotected, so an error in the script
// ends the process instead of returning.
int32_t makeLuaUnit(lua_State* L, int32_t group)
{
    lua_getglobal(L, "makeLuaUnit");
    lua_pushinteger(L, group);
    lua_call(L, 1, 1);
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    return ref;
}

void setConfig(const char* name, plist::Element* root)
{
    const int32_t index = config::getIndexByName(name);
    // The sign is checked before the cast, which would turn a negative index into a huge one.
    if (index < 0 || !config::setConfig(uint32_t(index), root, config::MD5Text()))
    {
        fprintf(stderr, "the %s config was refused\n", name);
        std::abort();
    }
}

// Chooses what the constructor hands to setLuaObj: a table made by the script, a table of C
// functions, or no call at all.
enum class Scripts
{
    lua,
    cFunctions,
    none,
};

// A base of 200 buildings with their logics, four heroes and n walking units.
class UnitBattle
{
public:
    // The order matters: the Lua state comes before the scripts, the script creates the material
    // that is fetched by name further down, and configs and base are in place before heroes and
    // units are created.
    UnitBattle(Scripts scripts, int32_t units) : mCount(units)
    {
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        lua_State* L = luaZyr::getState();
        if (luaL_dostring(L, kLuaUnits) != 0 ||
            luaL_dostring(L, "return Material_createWithSizeAndColor('bench_unit', {x = 8, y = 8}, 0xffffffff)") != 0)
        {
            fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        // Drops the value that the second script's return left on the stack.
        lua_settop(L, 0);
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        makeConfigs();
        makeBase();
        Material* material = Material::get("bench_unit");
        // Defenders at the far edge: every search weighs them, none reaches them.
        for (int32_t i = 0; i < kHeroes; ++i)
        {
            // Heroes take the first four entries of mPositions, so unit i has entry 4 + i. The
            // logics keep pointers to these entries, and a deque does not move them when it grows
            // at the end.
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(Vec2(81.0f, float(10 + 20 * i)));
            mHeroes.push_back(HeroUpdateLogic::create(&mPositions.back(), nullptr));
        }
        for (int32_t i = 0; i < mCount; ++i)
        {
            mPositions.emplace_back();
            // Units start on rows 2 to 81 and then wrap: unit 80 is on row 2 again, and 2,400
            // units put 30 on each row. The path below and walk() repeat this formula and must
            // agree with it.
            mPositions.back().setPosFromCenter(Vec2(2.0f, float(2 + i % 80)));
            mPaths.push_back(
                std::make_unique<UnitPath>(Vec2(2.0f, float(2 + i % 80)), 3.0f, 1, PathFinder::kDefaulWalker, nullptr));
            mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), mPaths.back().get(), true));
            UnitUpdateLogic* unit = mUnits.back().get();
            unit->setIsEnemy(true);
            if (scripts == Scripts::lua)
                unit->setLuaObj(makeLuaUnit(L, i % 2));
            else if (scripts == Scripts::cFunctions)
                unit->setLuaObj(makeCUnit(L, i % 2));
            for (int32_t s = 0; s < kSpritesPerUnit && material; ++s)
            {
                mSprites.push_back(Sprite::create(material, 0));
                unit->addSpriteToUpdateList(mSprites.back(), Vec2(float(s), 0.0f), int16_t(s), s == 3, false);
            }
            // Comes last because walk() uses both the path and the unit at index i.
            walk(i);
        }
    }
    // Logics go before the paths, sprites and base they work with, and the Lua state goes last,
    // after the units that were given references into it. The positions outlive them all, as
    // members destroyed after this body.
    ~UnitBattle()
    {
        mUnits.clear();
        mHeroes.clear();
        mBuildingLogics.clear();
        mPaths.clear();
        for (Sprite* sprite : mSprites)
            sprite->destroy();
        mBase.reset();
        PathFinder::destroy();
        luaZyr::destroy();
    }

    // A walk east from the unit's row, and a buff that lasts a second.
    void walk(int32_t i)
    {
        // Built once and shared by all units. Each step takes two values: the first is 1, the
        // second is 1 at steps 0, 3, up to 39, so 14 times in 40. The call below passes the count
        // of steps, 40, not the 80 values.
        static const std::vector<int8_t> cells = [] {
            std::vector<int8_t> c;
            for (int32_t k = 0; k < kWalkCells; ++k)
            {
                c.push_back(int8_t(1));
                c.push_back(int8_t(k % 3 == 0 ? 1 : 0));
            }
            return c;
        }();
        const Vec2 start(2.0f, float(2 + i % 80));
        mPaths[size_t(i)]->setFromReplay(start, start + Vec2(float(kWalkCells), 0.0f), cells.data(), kWalkCells, 0.0f);
        mUnits[size_t(i)]->addBuff(BuffType::moveSpeed, 1.0f, 1.0f);
    }

    // All units move before any of them searches, so each search sees the positions after the
    // whole update. A finished path is restarted at once, which keeps every unit walking in the
    // next frame. Returns how many searches gave a target, a non-negative result.
    int32_t frame()
    {
        for (int32_t i = 0; i < mCount; ++i)
        {
            mUnits[size_t(i)]->update(kFrame);
            if (mPaths[size_t(i)]->isFinished())
                walk(i);
        }
        int32_t found = 0;
        for (const auto& unit : mUnits)
            found += unit->findClosestTarget(10.0f) >= 0 ? 1 : 0;
        return found;
    }

private:
    static void makeConfigs()
    {
        plist::Element* buildings = plist::createElement(plist::tDict, nullptr, nullptr);
        // These are the five types that makeBase places; each gets three level entries.
        for (int32_t type : {btHeadquarters, btGattlingTower, btTitanStorage, btTitanMine, btWall})
        {
            plist::Elem list = plist::addArray(buildings, gameAPI::Building::getTypeName(type));
            for (int32_t level = 0; level < 3; ++level)
            {
                plist::Elem entry = plist::addDict(list, nullptr);
                plist::addInt(entry, "health", 1000);
            }
        }
        setConfig("buildings", buildings);
    }

    void makeBase()
    {
        game_logic::profile_data::ProfileData profile;
        profile.set_player_id("bench-defender");
        // The own mode: the base's buildings without an attack session.
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        auto* star = profile.mutable_star_base();
        // Kept above the uids given out below, which run from 1 to 200.
        star->set_last_uid(1000);
        for (int32_t i = 0; i < kBuildings; ++i)
        {
            // Building 0 is the headquarters in place of its tower, which leaves 79 towers and 40
            // each of storages, mines and walls.
            const int32_t kinds[] = {btGattlingTower, btTitanStorage, btTitanMine, btGattlingTower, btWall};
            const int32_t type = i == 0 ? btHeadquarters : kinds[i % 5];
            auto* build = star->add_buildings();
            build->set_uid(uint32_t(1 + i));
            build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(type)));
            // A grid of 20 columns and 10 rows, three cells apart: building 47 is in column 7, row
            // 2, so at x 29, y 14.
            build->mutable_position()->set_x(8 + 3 * (i % 20));
            build->mutable_position()->set_y(8 + 3 * (i / 20));
            build->set_level(1);
            build->set_health_percent(100);
        }
        mBase.install(profile);
        zyr_bench::bindBuildingLogics(mBase, kBuildings, mBuildingPositions, mBuildingLogics);
    }

    zyr_bench::InstalledBase mBase;
    std::deque<GamePosition> mBuildingPositions;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildingLogics;
    // Shared by heroes and units; must stay a container that keeps its elements in place.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitPath>> mPaths;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<HeroUpdateLogic>> mHeroes;
    // Plain pointers that the destructor releases with destroy(), once the units are gone.
    std::vector<Sprite*> mSprites;
    int32_t mCount;
};

// Built on the first call and kept until the process ends, so all runs share one engine and each
// battle is gone before it.
zyr_bench::BenchEngine& engine()
{
    static zyr_bench::BenchEngine sEngine("qor_bench_units_");
    return sEngine;
}

// The battle is built outside the timed loop. The library may call this several times to settle
// the iteration count, and each call starts with a new battle.
void runFrames(benchmark::State& state, Scripts scripts)
{
    engine();
    UnitBattle battle(scripts, int32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(battle.frame());
    // The rate is iterations times 1e-6 per second, and inverting it gives microseconds per frame:
    // 500 frames in one second give 0.0005, inverted 2,000.
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnitFrameLuaScripts(benchmark::State& state)
{
    runFrames(state, Scripts::lua);
}
BENCHMARK(BM_UnitFrameLuaScripts)
    ->ArgName("units")
    ->Arg(300)
    ->Arg(600)
    ->Arg(1200)
    ->Arg(2400)
    ->Unit(benchmark::kMicrosecond);

void BM_UnitFrameCFunctionScripts(benchmark::State& state)
{
    runFrames(state, Scripts::cFunctions);
}
BENCHMARK(BM_UnitFrameCFunctionScripts)
    ->ArgName("units")
    ->Arg(300)
    ->Arg(600)
    ->Arg(1200)
    ->Arg(2400)
    ->Unit(benchmark::kMicrosecond);

// The baseline: what the scripted runs take beyond this is the cost of the scripts and of the
// searches they steer.
void BM_UnitFrameNativeOnly(benchmark::State& state)
{
    runFrames(state, Scripts::none);
}
BENCHMARK(BM_UnitFrameNativeOnly)
    ->ArgName("units")
    ->Arg(300)
    ->Arg(600)
    ->Arg(1200)
    ->Arg(2400)
    ->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
