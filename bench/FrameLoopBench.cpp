// The frame loop's own cost: a frame with drawing disabled (the update
// alone), an empty frame (the renderer's begin and end on a 1024 x 768
// drawable, nothing drawn), and the copies of per-draw data into the shared
// buffer against a plain memcpy into a preallocated block.
#include "app/App.h"
#include "app/GameHooks.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "ios/app/ZyrMTKView.h"
#include "uikit/Application.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// The engine started through its view on an empty data folder, once for
// the whole program.
class Engine
{
public:
    static Engine& get()
    {
        static Engine engine;
        return engine;
    }
    zyr_ios::ZyrMTKView& view() { return *mView; }

private:
    Engine()
    {
        char pattern[] = "/tmp/zyr_bench_frame_XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot + "/bundle/data");
        foundation::mainBundle().resourcePath = mRoot + "/bundle";
        foundation::setHomeFolder(mRoot + "/home");
        foundation::prepareHomeFolders();
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        mApplication = std::make_unique<uikit::Application>(mDelegate, uikit::systemClock());
        mView = std::make_unique<zyr_ios::ZyrMTKView>(uikit::Rect::make(0, 0, 1024, 768));
        if (!mView->initEngine())
            abort();
        mView->drawFrame();  // the first frame makes the renderer's objects
    }
    ~Engine()
    {
        mView.reset();
        mApplication.reset();
        std::filesystem::remove_all(mRoot);
    }

    std::string mRoot;
    uikit::ApplicationDelegate mDelegate;
    std::unique_ptr<uikit::Application> mApplication;
    std::unique_ptr<zyr_ios::ZyrMTKView> mView;
};

void BM_DrawFrameDisabled(benchmark::State& state)
{
    zyr_ios::ZyrMTKView& view = Engine::get().view();
    view.setDrawFrameDisabled(true);
    for (auto _ : state)
        view.drawFrame();
    view.setDrawFrameDisabled(false);
}
BENCHMARK(BM_DrawFrameDisabled)->Unit(benchmark::kMicrosecond);

void BM_DrawFrameEmpty(benchmark::State& state)
{
    zyr_ios::ZyrMTKView& view = Engine::get().view();
    for (auto _ : state)
        view.drawFrame();
}
BENCHMARK(BM_DrawFrameEmpty)->Unit(benchmark::kMicrosecond);

void BM_WriteDataToCommonBuffer(benchmark::State& state)
{
    mtl::FrameState* metal = Engine::get().view().metalView();
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> block(size, 0x5A);
    metal->startFrame();
    for (auto _ : state)
    {
        if (metal->writeDataToCommonBuffer(block.data(), size) < 0)
        {
            // The buffer is full: the next frame starts the next one.
            state.PauseTiming();
            metal->finishFrame();
            metal->startFrame();
            state.ResumeTiming();
        }
    }
    metal->finishFrame();
}
BENCHMARK(BM_WriteDataToCommonBuffer)->Arg(64)->Arg(256)->Unit(benchmark::kNanosecond);

void BM_MemcpyIntoPreallocatedBuffer(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> block(size, 0x5A);
    std::vector<uint8_t> target(mtl::FrameState::kInitialCommonBufferLength);
    size_t offset = 0;
    for (auto _ : state)
    {
        if (offset + size >= target.size())
            offset = 0;
        memcpy(target.data() + offset, block.data(), size);
        benchmark::DoNotOptimize(target.data());
        offset = (offset + size + 15) & ~size_t(15);
    }
}
BENCHMARK(BM_MemcpyIntoPreallocatedBuffer)->Arg(64)->Arg(256)->Unit(benchmark::kNanosecond);
}  // namespace

BENCHMARK_MAIN();
