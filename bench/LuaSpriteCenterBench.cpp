// sprite:getCenter() called from Lua: the bound method, whose Vec2 result is
// built by the scripts' own Vec2(x, y) through one protected call, beside a
// method written with the plain Lua C API that pushes the same result as a
// table itself. Both run in the same state on the same engine sprite; each
// benchmark iteration makes 1000 calls, and "ns_per_call" is the figure to
// compare.

#include "BenchEngine.h"
#include "app/App.h"
#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int kCallsPerIteration = 1000;
constexpr const char* kPlainMetatable = "plain_Sprite";

int plain_getCenter(lua_State* L)
{
    const Sprite* self = *static_cast<Sprite**>(luaL_checkudata(L, 1, kPlainMetatable));
    const Vec2 center = self->getPosition() + self->getSize() * 0.5f;
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, center.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, center.y);
    lua_setfield(L, -2, "y");
    return 1;
}

// The engine on the software GPU, the Lua state with the engine's bindings
// and a Vec2 of the scripts' kind, and one sprite at (10, 20) of size (4, 6)
// as the globals `bound` (a Sprite object) and `plain`.
class SpriteEngine
{
public:
    SpriteEngine()
    {
        luaZyr::create(nullptr);
        L = luaZyr::getState();
        luaL_dostring(L, "function Vec2(x, y) return { x = x, y = y } end");

        mTexture = Texture::create(Texture::fmt8888, 4, 4, 0xFFFFFFFFu, "bench_white");
        mMaterial = Material::create(mTexture, "bench_white", nullptr);
        mSprite = Sprite::create(mMaterial, 0);
        mSprite->setPosition(Vec2(10, 20));
        mSprite->setSize(Vec2(4, 6));

        luaZyr::toLua(L, mSprite);
        lua_setglobal(L, "bound");
        luaL_newmetatable(L, kPlainMetatable);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, plain_getCenter);
        lua_setfield(L, -2, "getCenter");
        lua_pop(L, 1);
        *static_cast<Sprite**>(lua_newuserdata(L, sizeof(Sprite*))) = mSprite;
        luaL_getmetatable(L, kPlainMetatable);
        lua_setmetatable(L, -2);
        lua_setglobal(L, "plain");
        // Reads the result as a script would, so both paths build a table
        // that the script then uses.
        luaL_dostring(L, "function run(s, n) local sum = 0 for i = 1, n do sum = sum + s:getCenter().y end "
                         "return sum end");
    }

    ~SpriteEngine()
    {
        Sprite::remove(mSprite);
        mMaterial->release();
        mTexture->release();
        luaZyr::destroy();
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
    zyr_bench::BenchEngine mEngine{"zyr_bench_sprite_"};
    lua_State* L = nullptr;
    Texture* mTexture = nullptr;
    Material* mMaterial = nullptr;
    Sprite* mSprite = nullptr;
};

void runCalls(benchmark::State& state, const char* object)
{
    SpriteEngine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.run(object));
    if (engine.run(object) != 23.0 * kCallsPerIteration)
        state.SkipWithError("wrong centre");
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BoundGetCenter(benchmark::State& state)
{
    runCalls(state, "bound");
}
BENCHMARK(BM_BoundGetCenter);

void BM_PlainApiGetCenter(benchmark::State& state)
{
    runCalls(state, "plain");
}
BENCHMARK(BM_PlainApiGetCenter);
}  // namespace

BENCHMARK_MAIN();
