// A touch pick over 1,024 scene objects: the touch input asks every object's
// Lua "getInside" and keeps the nearest centre. "us_per_pick" is the figure.
#include "core/Vary.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "lua/LuaZyr.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{
constexpr int kObjects = 1024;

// Objects as the sample scripts make them: a table per object whose
// "getInside" tests the point against a rectangle it keeps.
const char* const kScript = R"(
function Vec2(x, y) return {x = x, y = y} end
Obj = {}
Obj.__index = Obj
function LuaCreateGameObject(name, object)
    return setmetatable({object = object, x = 0, y = 0, w = 0, h = 0}, Obj)
end
function Obj:place(x, y, w, h) self.x, self.y, self.w, self.h = x, y, w, h end
function Obj:getInside(p)
    return p.x >= self.x and p.y >= self.y and p.x < self.x + self.w and p.y < self.y + self.h
end
function Obj:isProxy() return true end
)";

void BM_TouchPick(benchmark::State& state)
{
    gameLuaExport::linkBindings();
    vary::init();
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    if (luaL_dostring(L, kScript) != 0)
    {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    PathFinder::create(map::kMapWidth, map::kMapHeight, false);
    map::init();
    // A 32 x 32 field of 2-cell objects; a quarter of them hold the point.
    for (int i = 0; i < kObjects; ++i)
    {
        GameLuaObject* object = map::createGameObject("bench");
        if (!object)
        {
            state.SkipWithError("the scene queue refused an object");
            return;
        }
        const int x = 10 + (i % 32) * 2;
        const int y = 10 + (i / 32) * 2;
        object->getGamePosition()->setSize(2);
        object->getGamePosition()->setPosition(Vec2(float(x), float(y)));
        const Vec2 p = map::cellToPos(Vec2(float(x), float(y)));
        const bool holds = i % 4 == 0;
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->getLuaObj());
        lua_getfield(L, -1, "place");
        lua_pushvalue(L, -2);
        lua_pushnumber(L, holds ? 0 : p.x);
        lua_pushnumber(L, holds ? 0 : p.y);
        lua_pushnumber(L, holds ? 10000 : 10);
        lua_pushnumber(L, holds ? 10000 : 10);
        lua_call(L, 5, 0);
        lua_settop(L, 0);
    }
    const Vec2 point = map::cellToPos(Vec2(40, 40));
    for (auto _ : state)
        benchmark::DoNotOptimize(input_manager::pick(point));
    state.counters["us_per_pick"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    map::shutdown();
    PathFinder::destroy();
    luaZyr::destroy();
    vary::shutdown();
}
BENCHMARK(BM_TouchPick)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
