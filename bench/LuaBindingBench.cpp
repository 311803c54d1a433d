// A call from Lua into a bound method with two numbers and one object
// argument, through the binding machinery and through the plain Lua C API.
// Each benchmark iteration runs 1000 calls; "ns_per_call" is the figure to
// compare.

#include "lua/LuaZyrPrivate.h"

#include <benchmark/benchmark.h>

namespace
{
struct Body
{
    // Both versions of pull multiply by this, so run's pull(1, 2, other) gives (1 + 2) * 1.0 = 3
    // on either path.
    double mass = 1.0;
};
}  // namespace

ZYR_LUA_TYPE(Body)
ZYR_LUA_CLASS(Body, "BenchBody")

namespace
{
constexpr int kCallsPerIteration = 1000;
constexpr const char* kPlainMetatable = "plain_Body";

// At namespace scope, so both bodies outlive the Lua states, which are handed only their
// addresses.
Body gSelf;
Body gOther;

int bound_pull(lua_State* L)
{
    Body* self = luaZyr::luaSelf<Body>(L);
    const float x = luaZyr::fromLua<float>(L, 2);
    const float y = luaZyr::fromLua<float>(L, 3);
    Body* other = luaZyr::fromLua<Body*>(L, 4);
    return luaZyr::toLua(L, self && other ? (x + y) * other->mass : 0.0f);
}

// luaL_checkudata raises a Lua error on a wrong type, so the casts below see only userdata made by
// pushPlain.
int plain_pull(lua_State* L)
{
    Body* self = *static_cast<Body**>(luaL_checkudata(L, 1, kPlainMetatable));
    const float x = float(luaL_checknumber(L, 2));
    const float y = float(luaL_checknumber(L, 3));
    Body* other = *static_cast<Body**>(luaL_checkudata(L, 4, kPlainMetatable));
    lua_pushnumber(L, self && other ? (x + y) * other->mass : 0.0f);
    return 1;
}

const luaL_Reg kMethods[] = {{"pull", bound_pull}};
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaClass<Body>(kMethods); });

// The userdata holds a pointer, not a Body, and its metatable has no __gc, so collecting it leaves
// the body alone. The metatable must already be registered in L.
void pushPlain(lua_State* L, Body* body)
{
    *static_cast<Body**>(lua_newuserdata(L, sizeof(Body*))) = body;
    luaL_getmetatable(L, kPlainMetatable);
    lua_setmetatable(L, -2);
}

// A state holding `self` and `other` and a function run(n) that calls
// self:pull(1, 2, other) n times.
lua_State* makeState(bool bound)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (bound)
    {
        luaZyr::LuaType<Body>::luaClass().publish(L);
        luaZyr::toLua(L, &gSelf);
        lua_setglobal(L, "self");
        luaZyr::toLua(L, &gOther);
        lua_setglobal(L, "other");
    }
    else
    {
        luaL_newmetatable(L, kPlainMetatable);
        // The metatable is its own __index, which is how s:pull finds the method on a userdata.
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, plain_pull);
        lua_setfield(L, -2, "pull");
        lua_pop(L, 1);
        pushPlain(L, &gSelf);
        lua_setglobal(L, "self");
        pushPlain(L, &gOther);
        lua_setglobal(L, "other");
    }
    // The globals are read into locals once per run, so their lookup is spread over 1000 calls and
    // barely touches the figure.
    luaL_dostring(L, "function run(n) local s, o = self, other for i = 1, n do s:pull(1, 2, o) end end");
    return L;
}

void runCalls(benchmark::State& state, bool bound)
{
    lua_State* L = makeState(bound);
    for (auto _ : state)
    {
        lua_getglobal(L, "run");
        lua_pushinteger(L, kCallsPerIteration);
        lua_call(L, 1, 0);
    }
    // Rate plus invert gives seconds per call, printed with an SI prefix: 100 iterations in 0.01 s
    // are 100,000 calls, shown as 100n.
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(L);
}

void BM_BoundMethodCall(benchmark::State& state)
{
    runCalls(state, true);
}
BENCHMARK(BM_BoundMethodCall);

void BM_PlainApiMethodCall(benchmark::State& state)
{
    runCalls(state, false);
}
BENCHMARK(BM_PlainApiMethodCall);
}  // namespace

BENCHMARK_MAIN();
