// luaZyr::makeRegistryRef once 5,000 references exist (every "receiveDamage"
// makes one for its attacker): with the registry's reverse index, and the
// search of every slot made so far that it answers for. Both are asked for a
// value already held (the attacker that keeps hitting) and for a new one
// (released again, so the count stays at 5,000).

#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kHeld = 5000;

// The plain form: the first slot 1 .. count - 1 holding a raw-equal value,
// else a new reference.
int32_t gSearchCount = 0;
int32_t searchRegistryRef(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    for (int32_t ref = 1; ref < gSearchCount; ++ref)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        const int type = lua_type(L, -1);
        const bool same = type != LUA_TNIL && type != LUA_TNUMBER && lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
        if (same)
        {
            lua_pop(L, 1);
            return ref;
        }
    }
    const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (ref >= gSearchCount)
        gSearchCount = ref + 1;
    return ref;
}

using MakeRef = int32_t (*)(lua_State*, int);

int32_t indexed(lua_State* L, int index)
{
    return luaZyr::makeRegistryRef(L, index);
}

// A state holding kHeld tables by reference; the middle one is left on the stack.
lua_State* prepare(MakeRef make)
{
    lua_State* L = luaL_newstate();
    for (int i = 0; i < kHeld; ++i)
    {
        lua_newtable(L);
        if (i == kHeld / 2)
            lua_pushvalue(L, -1);
        make(L, -1);
        lua_pop(L, 1);
    }
    return L;
}

void heldValue(benchmark::State& state, MakeRef make)
{
    lua_State* L = prepare(make);
    for (auto _ : state)
        benchmark::DoNotOptimize(make(L, 1));
    lua_close(L);
}

void newValue(benchmark::State& state, MakeRef make)
{
    lua_State* L = prepare(make);
    for (auto _ : state)
    {
        lua_newtable(L);
        const int32_t ref = make(L, -1);
        benchmark::DoNotOptimize(ref);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_HeldValue_ReverseIndex(benchmark::State& state)
{
    heldValue(state, indexed);
}
void BM_HeldValue_SearchEverySlot(benchmark::State& state)
{
    gSearchCount = 0;
    heldValue(state, searchRegistryRef);
}
void BM_NewValue_ReverseIndex(benchmark::State& state)
{
    newValue(state, indexed);
}
void BM_NewValue_SearchEverySlot(benchmark::State& state)
{
    gSearchCount = 0;
    newValue(state, searchRegistryRef);
}
BENCHMARK(BM_HeldValue_ReverseIndex);
BENCHMARK(BM_HeldValue_SearchEverySlot);
BENCHMARK(BM_NewValue_ReverseIndex);
BENCHMARK(BM_NewValue_SearchEverySlot);
}  // namespace

BENCHMARK_MAIN();
