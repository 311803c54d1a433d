// Per-frame costs of the engine foundation: one update of a queue, one
// delivery of an event. Items are objects updated or handlers called.
#include "core/Event.h"
#include "core/Vary.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Measures how the update queue and the event dispatcher scale with the number of receivers, whose
// virtual functions only count calls. Each benchmark sizes its vector once, registers the elements
// by address, runs the timed loop and takes them out again before the vector dies. The vector must
// not grow in between, since that would move the registered objects.
struct Counter : Vary
{
    uint64_t calls = 0;
    bool update(float) override
    {
        ++calls;
        return true;
    }
};

void BM_QueueUpdate(benchmark::State& state)
{
    const auto numObjects = uint32_t(state.range(0));
    VaryManager manager;
    vary::QueueParams params = vary::appQueueParams();
    params.capacity = numObjects;
    manager.createQueue(0, params);
    std::vector<Counter> objects(numObjects);
    for (Counter& object : objects)
        manager.add(&object, 0);

    for (auto _ : state)
        manager.update(0.016f);

    for (Counter& object : objects)
        benchmark::DoNotOptimize(object.calls);
    // `objects` is declared after `manager` and so is destroyed first; the queue is emptied while
    // its objects still exist.
    manager.clearQueue(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * numObjects);
}
BENCHMARK(BM_QueueUpdate)->Arg(24)->Arg(1000);

struct Handler : event::Listener
{
    uint64_t calls = 0;
    void onEvent(unsigned char, void*) override { ++calls; }
};

void BM_FireEvent(benchmark::State& state)
{
    const auto numHandlers = size_t(state.range(0));
    event::enable();
    std::vector<Handler> handlers(numHandlers);
    for (Handler& handler : handlers)
        event::regListener(42, &handler);

    for (auto _ : state)
        event::fireEvent(42, nullptr);

    for (Handler& handler : handlers)
    {
        benchmark::DoNotOptimize(handler.calls);
        event::unregListener(42, &handler);
    }
    event::disableAndClear();
    // One fired event counts once per handler: 10 iterations with 100 handlers make 1000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(numHandlers));
}
BENCHMARK(BM_FireEvent)->Arg(1)->Arg(10)->Arg(100);
}  // namespace

BENCHMARK_MAIN();
