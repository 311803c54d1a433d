// A full recalculation of the base power (StarBasePower::recalculate with
// every category) on a base of 200 buildings: towers of every kind with
// artifacts on their types, amplifying totems among them, walls, other
// buildings and three heroes defending from their pads, an active module for
// every tower kind and two modules in each hero's slots. Beside it, the same
// sums over the values the recalculation reads (hit points, damage, artifact
// and totem percentages) read once into an array: the difference is the cost
// of the configuration reads. "us_per_recalculation" is the figure; the goal
// in Release is under 500 us, since every building, hero, module and
// artifact change pays it.

#include "BenchEngine.h"
#include "app/App.h"
#include "common/config/Config.h"
#include "core/Log.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"

#include "profile_data.pb.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace gameAPI::buildings;

constexpr int32_t kBuildings = 200;
// The level tables below have this many entries, for levels 0 to 3, and the levels in the profile
// stay in that range, through % kLevels or small constants.
constexpr int32_t kLevels = 4;
const int32_t kTowerTypes[] = {btGattlingTower, btRocketLauncher, btMultiRocket,      btAntiAircraftTower,
                               btTeslaTower,    btPlasmaTower,    btGattlingTower_am, btRocketLauncher_am};

void setConfig(const char* name, plist::Element* root)
{
    const int32_t index = config::getIndexByName(name);
    if (index < 0 || !config::setConfig(uint32_t(index), root, config::MD5Text()))
    {
        fprintf(stderr, "the %s config was refused\n", name);
        std::abort();
    }
}

plist::Element* newRoot()
{
    return plist::createElement(plist::tDict, nullptr, nullptr);
}

// Configs come first, then the base: the StarBase constructor already works out the power from
// them, which the check at the end of makeBase relies on.
class PowerEngine
{
public:
    PowerEngine()
    {
        makeConfigs();
        makeBase();
    }
    ~PowerEngine() { mBase.reset(); }

    gameAPI::StarBase& base() { return *mBase; }

private:
    void makeConfigs()
    {
        plist::Element* buildingsRoot = newRoot();
        plist::Element* towersRoot = newRoot();
        for (int32_t type = 0; type < numBuildingTypes; ++type)
        {
            const char* name = gameAPI::Building::getTypeName(type);
            if (!name || !*name)
                continue;
            plist::Elem levels = plist::addArray(buildingsRoot, name);
            // Stays empty for a type that isn't a tower, which is what the if (dps) below tests.
            plist::Elem dps = gameAPI::BaseTower::isTowerType(type) ? plist::addArray(towersRoot, name) : plist::Elem();
            for (int32_t level = 0; level < kLevels; ++level)
            {
                // Adding the type gives each type its own figures: type 7 at level 2 has 100 * 3 +
                // 7 = 307 health and, if it is a tower, 10 * 3 + 7 = 37 dps.
                plist::addInt(plist::addDict(levels, nullptr), "health", 100 * (level + 1) + type);
                if (dps)
                    plist::addInt(plist::addDict(dps, nullptr), "dps", 10 * (level + 1) + type);
            }
        }
        setConfig("buildings", buildingsRoot);
        setConfig("towers", towersRoot);

        plist::Element* attack = newRoot();
        plist::Elem indicator = plist::addDict(attack, "base_power_indicator");
        plist::Elem rates = plist::addDict(indicator, "art_power_rates");
        plist::Elem towers = plist::addArray(rates, "towers");
        plist::Elem heroes = plist::addArray(rates, "heroes");
        for (int32_t level = 0; level < kLevels; ++level)
        {
            // Percentages by artifact level: 5, 10, 15, 20 for towers and 10, 20, 30, 40 for
            // heroes. BM_SameSumsOverPreparedValues repeats the tower formula by hand, so a change
            // here has to be made there too.
            plist::addInt(towers, nullptr, 5 * (level + 1));
            plist::addInt(heroes, nullptr, 10 * (level + 1));
        }
        setConfig("attack", attack);

        plist::Element* modules = newRoot();
        plist::addInt(modules, "artifacts_max_level", kLevels);
        // Tower and hero modules: their attributes and values by level and tier.
        plist::Elem groups = plist::addDict(plist::addDict(modules, "module_attributes"), "attributes_by_group");
        const std::pair<const char*, std::vector<const char*>> kGroups[] = {
            {"towers", {"attack", "health", "health_buildings"}},
            {"heroes_attack", {"attack"}},
            {"heroes_health", {"health"}},
        };
        for (const auto& [group, attributes] : kGroups)
        {
            plist::Elem byTier = plist::addDict(groups, group);
            for (const char* tier : {"simple", "rare", "legendary"})
            {
                plist::Elem list = plist::addArray(byTier, tier);
                for (const char* attribute : attributes)
                    plist::addString(list, nullptr, attribute);
            }
        }
        for (const char* table : {"module_stat", "module_stat_for_hero"})
        {
            plist::Elem rows = plist::addArray(modules, table);
            for (int32_t level = 0; level < kLevels; ++level)
            {
                plist::Elem row = plist::addDict(rows, nullptr);
                // A row stands for a level, and its keys carry the tier's number, not its name: at
                // level 3, tier2_attack, tier2_health and tier2_health_buildings all hold 2 * 2 +
                // 3 = 7.
                for (int32_t tier = 1; tier <= 3; ++tier)
                    for (const char* attribute : {"attack", "health", "health_buildings"})
                        plist::addInt(row, ("tier" + std::to_string(tier) + "_" + attribute).c_str(), 2 * tier + level);
            }
        }
        setConfig("modules", modules);

        plist::Element* rewards = newRoot();
        plist::Elem totem = plist::addArray(plist::addDict(rewards, "buildings"), "amplifying_tower");
        for (int32_t level = 0; level < kLevels; ++level)
        {
            plist::Elem entry = plist::addDict(totem, nullptr);
            plist::addFloat(entry, "radius", 30.0f);
            plist::addInt(entry, "value", 10 * level);
        }
        setConfig("daily_rewards", rewards);

        plist::Element* heroesRoot = newRoot();
        plist::Elem params = plist::addDict(heroesRoot, "heroes_params");
        for (const char* name : {"tank", "killer", "healer"})
        {
            plist::Elem levels = plist::addArray(params, name);
            for (int32_t level = 0; level < kLevels; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addInt(entry, "hp", 1000 + 100 * level);
                plist::addInt(entry, "dps", 20 + level);
            }
        }
        setConfig("heroes", heroesRoot);
    }

    void makeBase()
    {
        game_logic::profile_data::ProfileData profile;
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        auto* star = profile.mutable_star_base();
        star->set_last_uid(1000);
        // Adds one building and returns its record, so that the caller can attach heroes or a
        // defender to it. The level comes from the id: id 15 is at level 15 % 4 = 3.
        auto add = [&](uint32_t uid, int32_t type, int32_t x, int32_t y) {
            auto* build = star->add_buildings();
            build->set_uid(uid);
            build->set_type(game_logic::builds::BuildType(typeToProto(type)));
            build->mutable_position()->set_x(x);
            build->mutable_position()->set_y(y);
            build->set_level(uint32_t(uid % kLevels));
            build->set_health_percent(100);
            return build;
        };
        // This pointer is kept while add() appends the pads; protobuf holds repeated messages
        // behind pointers, so growing the list doesn't move the record.
        auto* hq = add(1, btHeadquarters, 4, 4);
        // Each hero is recorded twice under the same type, 1 to 3: among the headquarters' heroes
        // and as the defender of a pad. The pads take ids 2 to 4 and stand at x = 14, 18 and 22.
        for (int32_t type = 0; type < 3; ++type)
        {
            auto* hero = hq->add_heroes();
            hero->set_hero_type(game_logic::heroes::HeroType(type + 1));
            hero->set_level(1);
            hero->set_grade(1);
            add(uint32_t(2 + type), btHeroPad, 14 + 4 * type, 4)
                ->mutable_hero_defender()
                ->set_hero_type(game_logic::heroes::HeroType(type + 1));
        }
        // Ten rows of twenty: towers, totems every fifth, walls and mines.
        for (int32_t i = 5; i < kBuildings; ++i)
        {
            // The index starts at 5, at x = 24 and y = 14, and ends at 199, at x = 80 and y = 50.
            // The ids are 10 + i, so 15 to 209, clear of the four given out above and under
            // last_uid.
            const int32_t x = 4 + 4 * (i % 20), y = 14 + 4 * (i / 20);
            // A wall unless a test below picks something else, which leaves walls to i % 5 == 4.
            // Towers are chosen by i % 8, and as 5 and 8 share no factor, forty indices in a row
            // meet all eight kinds: 6 gives entry 6, 11 gives entry 3.
            int32_t type = btWall;
            if (i % 5 == 0)
                type = btAmplifyingTower;
            else if (i % 5 == 1 || i % 5 == 2)
                type = kTowerTypes[i % 8];
            else if (i % 5 == 3)
                type = btTitanMine;
            add(uint32_t(10 + i), type, x, y);
        }
        auto* modulesRecord = star->mutable_player_modules();
        for (int32_t i = 0; i < 6; ++i)
        {
            auto* artifact = modulesRecord->add_artifacts();
            artifact->set_artifact_type(game_logic::modules::ArtifactType(17 + i));
            artifact->set_level(uint32_t(i % kLevels));
            artifact->set_tower_type(game_logic::builds::BuildType(typeToProto(kTowerTypes[i])));
        }
        // An active module for each of the six tower kinds, and an attack and
        // a health module in each hero's slots.
        for (int32_t i = 0; i < 6; ++i)
        {
            auto* module = modulesRecord->add_modules();
            module->set_module_type(game_logic::modules::ModuleType(1 + i));
            // Tiers go 1, 2, 3, 1, 2, 3 while levels go 0, 1, 2, 3, 0, 1, so the six modules have
            // six different pairs: the fourth is tier 1 at level 3.
            module->set_tier_type(game_logic::modules::TierType(1 + i % 3));
            module->set_level(uint32_t(i % kLevels));
            module->set_is_active(true);
        }
        for (int32_t hero = 0; hero < 3; ++hero)
            for (int32_t sub = 0; sub < 2; ++sub)
            {
                auto* module = modulesRecord->add_modules();
                // Type numbers step by three from hero to hero, and the first two of each step are
                // used: 27 and 28, 30 and 31, 33 and 34.
                module->set_module_type(game_logic::modules::ModuleType(27 + 3 * hero + sub));
                module->set_tier_type(game_logic::modules::RARE);
                module->set_level(1);
                module->set_is_active(true);
            }
        for (int32_t i = 0; i < 3; ++i)
        {
            auto* artifact = modulesRecord->add_artifacts();
            artifact->set_artifact_type(game_logic::modules::ArtifactType(13 + i));
            artifact->set_level(uint32_t(i));
            artifact->set_hero_type(game_logic::heroes::HeroType(i + 1));
        }
        mBase = std::make_unique<gameAPI::StarBase>(profile);
        // The power is there as soon as the base is built. A zero in either category means that a
        // config or a record was not taken up, and the benchmark would then time sums over
        // nothing.
        if (mBase->getPower().getPower("towers_dps") == 0 || mBase->getPower().getPower("base_total_hp") == 0)
        {
            fprintf(stderr, "the sample base has no power\n");
            std::abort();
        }
    }

    // Has to stay the first member: members are built in order of declaration, and makeConfigs and
    // makeBase need the engine running. It is also destroyed last, after mBase.
    zyr_bench::BenchEngine mEngine{"qor_bench_power_"};
    std::unique_ptr<gameAPI::StarBase> mBase;
};

PowerEngine& engine()
{
    static PowerEngine sEngine;
    return sEngine;
}

void BM_RecalculateEverything(benchmark::State& state)
{
    // getPower gives a const reference, while recalculate changes the object, so the const is cast
    // away. The object is the base's own, so each pass overwrites the power it holds.
    gameAPI::StarBasePower& power = const_cast<gameAPI::StarBasePower&>(engine().base().getPower());
    for (auto _ : state)
    {
        power.recalculate(false, "");
        benchmark::DoNotOptimize(power.getPower(""));
    }
    // Iterations are scaled by 1e-6 before the rate is inverted, which turns seconds into
    // microseconds: 1000 passes in 0.3 s give 0.001 / 0.3, inverted 300.
    state.counters["us_per_recalculation"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecalculateEverything)->Unit(benchmark::kMicrosecond);

// The values read once: each building's hit points, damage and factors.
struct Prepared
{
    double hp;
    double dps;
    double hpFactor;
    double dpsFactor;
    int32_t group;
};

void BM_SameSumsOverPreparedValues(benchmark::State& state)
{
    const gameAPI::StarBase& base = engine().base();
    const double total = double(base.getPower().getPower(""));
    std::vector<Prepared> values;
    // The artifacts' factor of each tower type, at the rates of the attack config.
    auto artifactFactor = [&](int32_t type) {
        // The percentages of several artifacts are added before they become a factor: levels 0 and
        // 2 give 5 + 15 = 20 percent, so 1.2, where multiplying would give 1.2075. A type without
        // artifacts gets 1.0.
        double percent = 0;
        for (const auto& artifact : base.getArtifacts().getArtifactsForTower(type))
            percent += 5.0 * (artifact->getLevel() + 1);
        return 1.0 + percent * 0.01;
    };
    for (int32_t type = 0; type < numBuildingTypes; ++type)
        for (const gameAPI::Building* building : *base.getBuildingsOfType(type))
        {
            const int32_t group = building->getBuildingGroup();
            // Decides both the factor and whether getDPS is asked at all. Other buildings enter
            // with 0 dps and a factor of 1.0, so the dps sum needs no test of its own.
            const bool tower = gameAPI::BaseTower::isTowerType(type);
            const double factor = tower ? artifactFactor(type) : 1.0;
            values.push_back({double(gameAPI::Building::getHealth(type, building->getLevel())),
                              tower ? double(gameAPI::BaseTower::getDPS(type, building->getLevel())) : 0.0, factor,
                              factor, group});
        }
    for (auto _ : state)
    {
        double hp = 0, dps = 0;
        for (const Prepared& value : values)
        {
            // The factor counts for health only in group 2, while damage is multiplied in every
            // case. A group 2 tower of 307 health and 37 dps with a factor of 1.15 adds 353.05 and
            // 42.55.
            hp += value.hp * (value.group == 2 ? value.hpFactor : 1.0);
            dps += value.dps * value.dpsFactor;
        }
        // Both sums feed the one value that DoNotOptimize keeps, so the compiler can't drop either
        // of them.
        benchmark::DoNotOptimize(hp * 2 + dps * 10 + total);
    }
    state.counters["us_per_recalculation"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SameSumsOverPreparedValues)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
