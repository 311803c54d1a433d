// UnitsHelper:getUnitHealth(t, l) from Lua, a configuration lookup by unit
// name and level behind a bound static method, beside reading the same value
// from a Lua table the script prepared from it once. Both run in one state
// on a "units" config of ten units with ten levels each; each iteration makes
// 1000 reads over every unit and level, and "ns_per_call" is the figure to
// compare (a panel reads hundreds of such values per frame).

#include "BenchEngine.h"
#include "app/App.h"
#include "common/config/Config.h"
#include "core/Log.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/units/Units.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int kCallsPerIteration = 1000;
constexpr int kLevels = 10;
constexpr uint32_t kConfigUnits = 12;

class UnitsEngine
{
public:
    UnitsEngine()
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        for (int32_t type = 0; type < gameAPI::units::numUnitTypes; ++type)
        {
            plist::Elem levels = plist::addArray(root, gameAPI::units::getUnitName(type));
            for (int32_t level = 0; level < kLevels; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addString(entry, "prod_time", "30s");
                plist::addInt(entry, "prod_cost", 10 * level);
                plist::addInt(entry, "health", 100 * type + level);
                plist::addFloat(entry, "speed", 1.5f);
                plist::addInt(entry, "dps", 12);
            }
        }
        if (!config::setConfig(kConfigUnits, root, config::MD5Text()))
        {
            fprintf(stderr, "the units config was refused\n");
            std::abort();
        }

        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        L = luaZyr::getState();
        const std::string script =
            "local units, levels = " + std::to_string(gameAPI::units::numUnitTypes) + ", " + std::to_string(kLevels) +
            "\n"
            "health = {}\n"
            "for t = 0, units - 1 do health[t] = {} for l = 0, levels - 1 do\n"
            "  health[t][l] = UnitsHelper:getUnitHealth(t, l) end end\n"
            "function bound(n) local sum = 0 for i = 0, n - 1 do\n"
            "  sum = sum + UnitsHelper:getUnitHealth(i % units, math.floor(i / units) % levels) end return sum end\n"
            "function prepared(n) local sum = 0 for i = 0, n - 1 do\n"
            "  sum = sum + health[i % units][math.floor(i / units) % levels] end return sum end\n";
        if (luaL_dostring(L, script.c_str()) != 0)
        {
            fprintf(stderr, "the script failed: %s\n", lua_tostring(L, -1));
            std::abort();
        }
        if (run("bound") != run("prepared") || run("bound") == 0)
        {
            fprintf(stderr, "the two reads disagree\n");
            std::abort();
        }
    }

    ~UnitsEngine() { luaZyr::destroy(); }

    // One iteration's reads by the global function `name`; answers their sum.
    double run(const char* name)
    {
        lua_getglobal(L, name);
        lua_pushinteger(L, kCallsPerIteration);
        lua_call(L, 1, 1);
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return sum;
    }

private:
    zyr_bench::BenchEngine mEngine{"qor_bench_units_"};
    lua_State* L = nullptr;
};

UnitsEngine& engine()
{
    static UnitsEngine instance;
    return instance;
}

void report(benchmark::State& state)
{
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCallsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnitsHelperGetUnitHealth(benchmark::State& state)
{
    UnitsEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.run("bound"));
    report(state);
}

void BM_PreparedTableHealth(benchmark::State& state)
{
    UnitsEngine& e = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.run("prepared"));
    report(state);
}
}  // namespace

BENCHMARK(BM_UnitsHelperGetUnitHealth);
BENCHMARK(BM_PreparedTableHealth);
BENCHMARK_MAIN();
