// The UI's per-event and per-frame walks on page-sized trees. One touch is
// offered to a page of 300 elements with input props (touch walls) in three
// levels on mixed layers: the walk collects them in layer order and offers
// the touch from the top until the one wall under it takes it. The update
// walks a visible tree of 1,000 elements with one prop each. The input walk
// must stay below 0.1 ms an event and allocate nothing once its node pool
// has grown: the "allocs" counter counts every allocation made per event.
#include "app/InputEvent.h"
#include "core/Event.h"
#include "core/Memory.h"
#include "core/Vary.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPTouchWall.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Allocations through the engine allocator and through operator new while
// counting is on.
std::atomic<uint64_t> gAllocations{0};
std::atomic<bool> gCounting{false};

void* countingAllocator(size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return malloc(size);
}

void startCounting()
{
    gAllocations = 0;
    zyr_memory::setAllocator(countingAllocator);
    gCounting = true;
}

void stopCounting()
{
    gCounting = false;
    zyr_memory::setAllocator(nullptr);
}
}  // namespace

// The replaced operator new takes its memory from malloc, so its delete
// frees it; GCC cannot see the pairing through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = malloc(size ? size : 1))
        return p;
    std::abort();  // out of memory in a benchmark: nothing to measure
}

void operator delete(void* p) noexcept
{
    free(p);
}

void operator delete(void* p, size_t) noexcept
{
    free(p);
}

namespace
{
// The event bus, update queue 0 and the UI root, for one benchmark.
class UIRun
{
public:
    UIRun()
    {
        event::enable();
        vary::init();
        vary::createQueue(vary::kAppQueue, vary::appQueueParams());
        UIElement::init();
        UIElement::getRoot()->setSize(Vec2(1024, 768));
    }
    ~UIRun()
    {
        UIElement::shutdown();
        vary::shutdown();
        event::disableAndClear();
    }
};

// A prop that does a little per frame, so the walk is what is measured.
class TickProp : public UIProp
{
public:
    static constexpr int32_t kType = uiptUserData;
    explicit TickProp(UIElement* owner) : UIProp(owner, false) {}
    int32_t getType() const override { return kType; }
    void update(float dt) override { mTime += dt; }
    void release() override {}
    float mTime = 0;

protected:
    ~TickProp() override = default;
};

// 10 panels of 5 groups of 6 walls: 300 walls, each 16 x 16 on its own
// spot of a 1024 x 768 page, on layers that mix across the levels.
UIElement* buildInputPage()
{
    UIElement* page = UIElement::create("page", UIElement::getRoot(), 0, true);
    page->setSize(Vec2(1024, 768));
    int index = 0;
    for (int p = 0; p < 10; ++p)
    {
        UIElement* panel = UIElement::create(("panel" + std::to_string(p)).c_str(), page, (p * 3) % 7, true);
        panel->setSize(Vec2(1024, 768));
        for (int g = 0; g < 5; ++g)
        {
            UIElement* group = UIElement::create(("group" + std::to_string(g)).c_str(), panel, (g * 5) % 4, true);
            group->setSize(Vec2(1024, 768));
            for (int w = 0; w < 6; ++w, ++index)
            {
                UIElement* wall =
                    UIElement::create(("wall" + std::to_string(w)).c_str(), group, (index * 7) % 11, true);
                wall->setPosition(Vec2(float(index % 20) * 50, float(index / 20) * 50), true);
                wall->setSize(Vec2(16, 16));
                wall->getOrCreateProp<UIPTouchWall>();
            }
        }
    }
    return page;
}

void BM_ProcessInputOneTouch(benchmark::State& state)
{
    UIRun run;
    UIElement* page = buildInputPage();
    InputEvent touch;
    touch.type = InputEvent::itBegan;
    touch.count = 1;
    touch.positions[0] = Vec2(7 * 50 + 8, 9 * 50 + 8);  // on wall 187
    // The first walk grows the node pool.
    benchmark::DoNotOptimize(page->processInput(touch));
    startCounting();
    for (auto _ : state)
        benchmark::DoNotOptimize(page->processInput(touch));
    stopCounting();
    state.counters["allocs"] = benchmark::Counter(double(gAllocations.load()), benchmark::Counter::kAvgIterations);
    state.counters["elements"] = 300;
}
BENCHMARK(BM_ProcessInputOneTouch)->Unit(benchmark::kMicrosecond);

void BM_UpdateVisibleTree(benchmark::State& state)
{
    UIRun run;
    UIElement* page = UIElement::create("page", UIElement::getRoot(), 0, true);
    int count = 1;
    page->getOrCreateProp<TickProp>();
    // 9 panels of 10 groups of 10 leaves and the page itself: 1,000 elements.
    for (int p = 0; p < 9; ++p)
    {
        UIElement* panel = UIElement::create("panel", page, p % 3, true);
        panel->getOrCreateProp<TickProp>();
        ++count;
        for (int g = 0; g < 10; ++g)
        {
            UIElement* group = UIElement::create("group", panel, g % 2, true);
            group->getOrCreateProp<TickProp>();
            ++count;
            for (int l = 0; l < 10; ++l, ++count)
                UIElement::create("leaf", group, l % 4, true)->getOrCreateProp<TickProp>();
        }
    }
    for (auto _ : state)
        page->update(0.016f);
    state.counters["elements"] = count;
    state.counters["per_element"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateVisibleTree)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
