// The attack session's two hottest battle calls on an attack base of 200
// buildings: a unit hit (AttackInfo::hitUnit, with its replay-stream write)
// over a battle of 300 spawned records, and a building hit
// (AttackInfo::buildingHit, which adds the damage to the building's entry of
// the action channel's hits through protocol::addBuildingHit) cycling over
// the 200 buildings. Beside each, the same numbers updated in plain arrays.
// "ns_per_call" is the figure; the goal in Release is under 200 ns a call.

#include "BenchEngine.h"
#include "common/config/Config.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Vary.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/protocol/protocol.h"

#include "profile_data.pb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using gameAPI::AttackInfo;
using namespace gameAPI::buildings;

constexpr int32_t kBuildings = 200;
constexpr int32_t kSpawned = 300;
// Both the configured health and the plain arrays' starting value, so a hit of half a percent
// takes the same 2.5 points on either side of the comparison.
constexpr int32_t kUnitHealth = 500;

// Installs root as the config of that name or stops the process, since a battle without its config
// would give a meaningless figure. The message goes to stderr because BenchEngine silences the
// log. No caller touches root after handing it over.
void setConfig(const char* name, plist::Element* root)
{
    const int32_t index = config::getIndexByName(name);
    // The sign is tested first: cast to uint32_t, an index of -1 would become 4294967295.
    if (index < 0 || !config::setConfig(uint32_t(index), root, config::MD5Text()))
    {
        fprintf(stderr, "the %s config was refused\n", name);
        std::abort();
    }
}

// An attack base in its battle: 200 buildings (a headquarters, then towers,
// storages and mines, every fifth a wall) and 300 spawned riders.
class BattleEngine
{
public:
    // The order matters: the recorder queue and the configs are in place before the base is built,
    // the attack is started on that base, and units are spawned only once startBattle has
    // succeeded. A step that fails stops the process rather than leave a half-ready battle to be
    // timed.
    BattleEngine()
    {
        vary::QueueParams recorder;
        recorder.capacity = 1;
        recorder.maxStep = 1.0f;
        recorder.name = "GAME_ATTACK_LOG_QUEUE";
        vary::createQueue(game_queues::kAttackLog, recorder);
        makeConfigs();
        makeBase();
        gameAPI::protocol::start(gameAPI::StarBase::modeAttack, false, "bench/attack/apply_actions", 3600 * 1000, 0);
        AttackInfo& info = mBase->getAttackInfo();
        // The scene is ready; no server answers the start, which the battle
        // then skips.
        const bool going = info.startPreview() && info.goToBattle();
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        if (!going || !info.startBattle())
        {
            fprintf(stderr, "the battle did not start\n");
            std::abort();
        }
        // A refused spawn has to stop the run, as BM_HitUnit works out ids for exactly kSpawned
        // units. They line up at y = 2, short of the first row of buildings at y = 4, and x wraps
        // after 79, so unit 80 lands where unit 0 did.
        for (int32_t i = 0; i < kSpawned; ++i)
            if (!info.spawnUnit(AttackInfo::atMain, 0, Vec2(float(i % 80), 2), true))
            {
                fprintf(stderr, "spawn %d refused\n", i);
                std::abort();
            }
        // Buildings are gathered type by type, so their order here is not that of their ids. A
        // type without a list is passed over. The pointers are borrowed from mBase and last only
        // as long as it does.
        for (int32_t type = 0; type < numBuildingTypes; ++type)
            if (const std::vector<gameAPI::Building*>* list = mBase->getBuildingsOfType(type))
                mBuildings.insert(mBuildings.end(), list->begin(), list->end());
    }
    ~BattleEngine()
    {
        // The base and its attack session go while the recorder queue still exists, the reverse of
        // the order they were made in.
        mBase.reset();
        vary::destroyQueue(game_queues::kAttackLog);
    }

    AttackInfo& info() { return mBase->getAttackInfo(); }
    const std::vector<gameAPI::Building*>& buildings() const { return mBuildings; }

private:
    static void makeConfigs()
    {
        plist::Element* units = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::Elem levels = plist::addArray(units, gameAPI::units::getUnitName(gameAPI::units::utRider));
        for (int32_t level = 0; level < 3; ++level)
            plist::addInt(plist::addDict(levels, nullptr), "health", kUnitHealth);
        setConfig("units", units);
        plist::Element* buildings = plist::createElement(plist::tDict, nullptr, nullptr);
        for (int32_t type : {btHeadquarters, btGattlingTower, btTitanStorage, btTitanMine, btWall})
        {
            plist::Elem list = plist::addArray(buildings, gameAPI::Building::getTypeName(type));
            for (int32_t level = 0; level < 3; ++level)
                plist::addInt(plist::addDict(list, nullptr), "health", 1000);
        }
        setConfig("buildings", buildings);
        plist::Element* attack = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addString(attack, "preview_time", "30s");
        plist::addString(attack, "battle_time", "3m");
        setConfig("attack", attack);
    }

    void makeBase()
    {
        game_logic::profile_data::ProfileData profile;
        profile.set_player_id("bench-defender");
        profile.set_mode(game_logic::profile_data::MODE_ATTACK);
        auto* star = profile.mutable_star_base();
        star->set_last_uid(1000);
        for (int32_t i = 0; i < kBuildings; ++i)
        {
            // The headquarters takes slot 0 of the pattern just once, at i = 0; from then on each
            // five are tower, storage, mine, tower, wall, so i = 5 is a tower and i = 9 a wall.
            const int32_t kinds[] = {btGattlingTower, btTitanStorage, btTitanMine, btGattlingTower, btWall};
            const int32_t type = i == 0 ? btHeadquarters : kinds[i % 5];
            auto* build = star->add_buildings();
            build->set_uid(uint32_t(1 + i));
            build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(type)));
            // Ten rows of twenty, spaced by four: building 45 stands at x = 4 + 4 * 5 = 24 and y =
            // 4 + 4 * 2 = 12.
            build->mutable_position()->set_x(4 + 4 * (i % 20));
            build->mutable_position()->set_y(4 + 4 * (i / 20));
            build->set_level(1);
            build->set_health_percent(100);
        }
        auto* attack = profile.mutable_attack_mode_data();
        auto* player = attack->mutable_player_info();
        player->set_name("bench-attacker");
        player->set_exp(0);
        player->set_rank(1);
        player->set_trophies(0);
        player->set_is_tutorial(false);
        auto* group = attack->add_units();
        group->set_type(game_logic::units::UnitType(gameAPI::units::utRider + 1));
        group->set_count(1);
        group->set_level(1);
        mBase = std::make_unique<gameAPI::StarBase>(profile);
    }

    std::unique_ptr<gameAPI::StarBase> mBase;
    std::vector<gameAPI::Building*> mBuildings;
};

// Engine and battle are made on the first call and shared by the benchmarks that ask for them.
// Statics are destroyed in reverse order, so the engine, declared first, outlives the battle,
// whose destructor still works with the queues.
BattleEngine& battle()
{
    static zyr_bench::BenchEngine engine("qor_bench_attack_");
    static BattleEngine sBattle;
    return sBattle;
}

// The counter divides the iterations by the measured time and inverts the result, which gives
// seconds per call: 1,000,000 calls in 0.15 s come out as 1.5e-7, shown on the console as 150n.
void perCall(benchmark::State& state)
{
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Hits of half a percent and heals of as much, so that nobody dies.
void BM_HitUnit(benchmark::State& state)
{
    // Fetched before the loop, so that setting up the battle on first use is not timed.
    AttackInfo& info = battle().info();
    int32_t i = 0;
    for (auto _ : state)
    {
        // Goes round all the units, then flips the sign: calls 0 to 299 hit, 300 to 599 heal, and
        // call 600 hits unit 0 again. The ids count on the spawned units being numbered one after
        // another from kFirstBattleObjectId.
        const int32_t uid = AttackInfo::kFirstBattleObjectId + i % kSpawned;
        benchmark::DoNotOptimize(info.hitUnit(uid, (i / kSpawned) % 2 ? -0.5f : 0.5f));
        ++i;
    }
    perCall(state);
}
BENCHMARK(BM_HitUnit);

struct PlainUnits
{
    float maxHitPoints[kSpawned];
    float hitPoints[kSpawned];
    int32_t group[kSpawned];
    int32_t killed[1] = {};
};

void BM_HitUnitPlainArrays(benchmark::State& state)
{
    static PlainUnits units;
    for (int32_t i = 0; i < kSpawned; ++i)
    {
        units.maxHitPoints[i] = units.hitPoints[i] = float(kUnitHealth);
        units.group[i] = 0;
    }
    int32_t i = 0;
    for (auto _ : state)
    {
        const int32_t at = i % kSpawned;
        const float percent = (i / kSpawned) % 2 ? -0.5f : 0.5f;
        if (units.hitPoints[at] > 0)
        {
            // The percentage is of the maximum: 0.5 * 0.01 * 500 takes 2.5 points and leaves
            // 497.5, and the -0.5 of the next round puts them back. The kill test below is thus
            // made but not met.
            units.hitPoints[at] -= percent * 0.01f * units.maxHitPoints[at];
            if (units.hitPoints[at] <= 0.001f)
                ++units.killed[units.group[at]];
        }
        benchmark::DoNotOptimize(units.hitPoints[at]);
        ++i;
    }
    perCall(state);
}
BENCHMARK(BM_HitUnitPlainArrays);

// Hits that leave every building standing, so that only the sums move.
void BM_BuildingHit(benchmark::State& state)
{
    AttackInfo& info = battle().info();
    const std::vector<gameAPI::Building*>& buildings = battle().buildings();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(info.buildingHit(buildings[i % buildings.size()], 1.5f));
        ++i;
    }
    perCall(state);
}
BENCHMARK(BM_BuildingHit);

// The same sums in a plain array by building index.
void BM_BuildingHitPlainArrays(benchmark::State& state)
{
    static double damage[kBuildings];
    static bool destroyed[kBuildings];
    static float health[kBuildings];
    for (int32_t b = 0; b < kBuildings; ++b)
        health[b] = 1000;
    size_t i = 0;
    int32_t destroyedCount = 0;
    for (auto _ : state)
    {
        const size_t at = i % kBuildings;
        damage[at] += 1.5;
        // Health stays at 1000, so the branch is not taken and destroyedCount ends at 0.
        if (health[at] <= 0 && !destroyed[at])
        {
            destroyed[at] = true;
            ++destroyedCount;
        }
        benchmark::DoNotOptimize(damage[at]);
        ++i;
    }
    benchmark::DoNotOptimize(destroyedCount);
    perCall(state);
}
BENCHMARK(BM_BuildingHitPlainArrays);
}  // namespace

BENCHMARK_MAIN();
