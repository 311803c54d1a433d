// Two costs of the game's script API. Creating a Lua state with every
// registry run (the classes, methods, global functions and constants): built
// twice, as qor_bench_lua_state with the game's bindings and as
// zyr_bench_lua_state with the engine's alone; "s_per_state" is the figure
// (every full-page switch and session restart pays it). And, in the game's
// build, one game event with three arguments told to the scripts' handler
// object, and the same call made by a scene object's logic, against a plain
// lua_pcall of the same method; "ns_per_call".

#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"

#ifdef QOR_BENCH_GAME
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/update_logic/TimedEventsUpdater.h"
#endif

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{
// What the host does to a new state, without its script loader and init.lua.
lua_State* newRegisteredState()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaZyr::getLuaFuncsRegistry().run(L);
    luaZyr::getLuaClassesRegistry().run(L);
    luaZyr::getLuaEnumsRegistry().run(L);
    return L;
}

void BM_CreateRegisteredState(benchmark::State& state)
{
    luaZyrEngineExport::linkBindings();
#ifdef QOR_BENCH_GAME
    gameLuaExport::linkBindings();
#endif
    for (auto _ : state)
    {
        lua_State* L = newRegisteredState();
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
    // Seconds per state, printed with its SI prefix ("3.1m" is 3.1 ms).
    state.counters["s_per_state"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["registered"] =
        double(luaZyr::getLuaFuncsRegistry().getNumEntries() + luaZyr::getLuaClassesRegistry().getNumEntries() +
               luaZyr::getLuaEnumsRegistry().getNumEntries());
}
BENCHMARK(BM_CreateRegisteredState);

#ifdef QOR_BENCH_GAME
constexpr int kCallsPerIteration = 1000;
constexpr const char* kHandler = "Handler = {onUnitAddedToProduction = function(self, uid, kind, count) end} "
                                 "function luaCreateGameAPIEventHandler() return Handler end";

void BM_NotifierCall(benchmark::State& state)
{
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    luaL_dostring(L, kHandler);
    GameAPIEventHandler* handler = GameAPIEventHandler::createFromScripts();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            handler->onUnitAddedToProduction(uint32_t(i), 3, 5);
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    delete handler;
    luaZyr::destroy();
}
BENCHMARK(BM_NotifierCall);

// The same method called on a scene object's script by its logic: the call
// every logic makes into its object.
void BM_LogicCall(benchmark::State& state)
{
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    luaL_dostring(L, kHandler);
    lua_getglobal(L, "Handler");
    TimedEventsUpdater logic;
    logic.setLuaObj(luaZyr::makeRegistryRef(L, -1));
    lua_pop(L, 1);
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            logic.callProc("onUnitAddedToProduction", i, 3, 5);
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    luaZyr::destroy();
}
BENCHMARK(BM_LogicCall);

// The same method called with the plain API: no traceback handler, no state check.
void BM_PlainPcall(benchmark::State& state)
{
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    luaL_dostring(L, kHandler);
    lua_getglobal(L, "Handler");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_getfield(L, -1, "onUnitAddedToProduction");
            lua_insert(L, -2);
            lua_pushnumber(L, i);
            lua_pushnumber(L, 3);
            lua_pushnumber(L, 5);
            lua_pcall(L, 4, 0, 0);
        }
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    luaZyr::destroy();
}
BENCHMARK(BM_PlainPcall);
#endif
}  // namespace

BENCHMARK_MAIN();
