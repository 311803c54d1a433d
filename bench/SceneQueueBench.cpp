// One step of the scene queue over 1,024 scene objects running a trivial
// logic, against a loop of plain virtual calls over the same logics: the
// cost the queue and the sub-stepping add per object.
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kObjects = 1024;

struct CountLogic : UpdateLogic
{
    float total = 0.0f;
    bool update(float dt) override
    {
        total += dt;
        return true;
    }
    int32_t getLogicType() const override { return ltUnit; }
};

void BM_SceneQueueStep(benchmark::State& state)
{
    vary::init();
    map::init();
    for (int i = 0; i < kObjects; ++i)
    {
        auto* object = new GameLuaObject();
        object->setLogic(std::make_unique<CountLogic>());
        vary::add(object, game_queues::kLuaObjects);
    }
    for (auto _ : state)
        vary::update(0.02f);
    state.SetItemsProcessed(state.iterations() * kObjects);
    map::shutdown();
    vary::shutdown();
}
BENCHMARK(BM_SceneQueueStep);

void BM_PlainVirtualCalls(benchmark::State& state)
{
    std::vector<std::unique_ptr<UpdateLogic>> logics;
    for (int i = 0; i < kObjects; ++i)
        logics.push_back(std::make_unique<CountLogic>());
    for (auto _ : state)
        for (auto& logic : logics)
            benchmark::DoNotOptimize(logic->update(0.02f));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainVirtualCalls);
}  // namespace

BENCHMARK_MAIN();
