// The game's own frame on the software GPU: the sample base as the main job
// draws it (its ground, buildings and HUD, through the main target and the
// final quad onto the screen), kept as GPU captures in bench/scenes so that
// it stays the same scene whatever the game becomes: at 1024 x 768 and at
// the retina tablet's 2048 x 1536. Each frame plays on one raster thread,
// on four and on every CPU the process may run on, beside a memcpy of the
// screen's bytes (BM_MemcpyScreen), so that the ratio of the two medians is
// the figure: the goal is 25x a memcpy on one thread, 10x on four.
// "cpu_ms_per_frame" is the CPU time of the whole process per frame;
// "wakeups_per_frame" the raster threads woken a frame and "wake_us" the
// mean time each took to get up, which on a busy virtual machine may be a
// large part of a shared frame's time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "metal/Capture.h"
#include "metal/Device.h"
#include "metal/Threads.h"

namespace
{

const char* const kScenes[] = {ZYR_BENCH_SCENES "/base_1024x768.zgc", ZYR_BENCH_SCENES "/base_2048x1536.zgc"};

double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Scene
{
    mtl::DeviceRef device = mtl::Device::createSystemDefaultDevice();
    mtl::CommandQueueRef queue = device->newCommandQueue();
    std::unique_ptr<mtl::CaptureReplay> replay;

    explicit Scene(int which) : replay(mtl::CaptureReplay::load(device, kScenes[which])) {}
};

// Args: the scene (0: 1024 x 768, 1: 2048 x 1536) and the raster threads (0: every CPU).
void BM_GameFrame(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    if (!scene.replay)
    {
        state.SkipWithError("the captured scene did not load");
        return;
    }
    mtl::setRasterThreadCount(uint32_t(state.range(1)));
    scene.replay->play(*scene.queue);  // the first frame settles the textures' fills
    double cpu0 = processCpuMilliseconds();
    const mtl::RasterWakeups up0 = mtl::rasterWakeups();
    for (auto _ : state)
        scene.replay->play(*scene.queue);
    state.counters["cpu_ms_per_frame"] = (processCpuMilliseconds() - cpu0) / double(state.iterations());
    const mtl::RasterWakeups up = mtl::rasterWakeups();
    const uint64_t woken = up.count - up0.count;
    state.counters["wakeups_per_frame"] = double(woken) / double(state.iterations());
    state.counters["wake_us"] = woken ? double(up.nanoseconds - up0.nanoseconds) / double(woken) / 1e3 : 0.0;
    state.counters["threads"] = double(mtl::rasterThreadCount());
    state.counters["draws"] = double(scene.replay->drawCount());
    state.counters["triangles"] = double(scene.replay->triangleCount());
    mtl::setRasterThreadCount(0);
}
BENCHMARK(BM_GameFrame)
    ->ArgNames({"scene", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A copy of the screen's bytes, between two buffers of that size.
void BM_MemcpyScreen(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    if (!scene.replay)
    {
        state.SkipWithError("the captured scene did not load");
        return;
    }
    const mtl::TextureRef& screen = scene.replay->lastTarget();
    const size_t n = size_t(screen->width()) * screen->height() * 4;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(n);
}
BENCHMARK(BM_MemcpyScreen)->ArgName("scene")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
