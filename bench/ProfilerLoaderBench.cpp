// Two costs of the frame's measuring and loading tools.
//
// A profiler section (ScopedTimer start and stop) inside the measured root
// and outside it, beside two plain steady-clock reads, the floor of any
// timed section. Sections wrap hot code every frame, so both should stay
// small: well under 100 ns inside the root, next to nothing outside.
//
// A background run of the resource loader over 200 small atlases (loaded,
// then unloaded), per resource, beside the same work processed on the
// calling thread and plain loops that load the same files with the texture
// loader alone and as atlases.
#include "BenchEngine.h"
#include "app/App.h"
#include "common/resource_loader/ResourceLoader.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/2d/Material.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"
#include "tools/profiler/Profiler.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// --- profiler sections ---

void BM_SteadyClockPair(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(stop);
    }
}
BENCHMARK(BM_SteadyClockPair);

profiler::Node gBenchRoot("bench root");
profiler::Node gBenchSection("bench section");

void BM_SectionInsideRoot(benchmark::State& state)
{
    profiler::setRootName("bench root");
    profiler::beginFrame();
    {
        profiler::ScopedTimer root(gBenchRoot);
        for (auto _ : state)
        {
            profiler::ScopedTimer timer(gBenchSection);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(gBenchSection.getCalls());
    }
    profiler::endFrame();
    profiler::shutdown();
}
BENCHMARK(BM_SectionInsideRoot);

void BM_SectionOutsideRoot(benchmark::State& state)
{
    profiler::beginFrame();
    for (auto _ : state)
    {
        profiler::ScopedTimer timer(gBenchSection);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(gBenchSection.getCalls());
    profiler::endFrame();
    profiler::shutdown();
}
BENCHMARK(BM_SectionOutsideRoot);

// --- the resource loader ---

constexpr int kAtlases = 200;

int32_t grantContext()
{
    return 1;
}

bool gEnded = false;
void onEnded(unsigned char, void*)
{
    gEnded = true;
}

// A running engine on the software GPU whose "docs" storage holds 200
// atlases of 32 x 32 pixels with two frames each.
class AtlasEngine
{
public:
    AtlasEngine()
    {
        platform::setCreateGraphicsContextForLoading(grantContext);
        platform::setReleaseGraphicsContextForLoading(grantContext);
        event::regCallback(EVENT_LOADING_ENDED, onEnded);
        const std::string image = zyr_test::pngFile(32, 32);
        for (int i = 0; i < kAtlases; ++i)
        {
            const std::string name = "atlas" + std::to_string(i);
            std::ofstream(mEngine.root() / "docs" / (name + ".png"), std::ios::binary) << image;
            writeFrameList(name);
            mNames.push_back(name);
        }
    }

    ~AtlasEngine() {}

    // One background run, with frames until its end event.
    static void run()
    {
        gEnded = false;
        resource_loader::processResourcesAsync();
        while (!gEnded)
        {
            app::update(0.02f);
            std::this_thread::yield();
        }
    }

    const std::vector<std::string>& names() const { return mNames; }

private:
    static void writeFrameList(const std::string& name)
    {
        plist::Element* root = plist::createElement(plist::tDict, "root", nullptr);
        plist::Elem list = plist::addDict(root, "frames");
        for (const char* frame : {"_a.png", "_b.png"})
        {
            plist::Elem f = plist::addDict(list, (name + frame).c_str());
            plist::addInt(f, "x", frame[1] == 'a' ? 0 : 16);
            plist::addInt(f, "y", 0);
            plist::addInt(f, "width", 16);
            plist::addInt(f, "height", 16);
        }
        plist::Elem size = plist::addDict(root, "texture");
        plist::addInt(size, "width", 32);
        plist::addInt(size, "height", 32);
        tools::savePlistToFile((name + ".plist").c_str(), file::stDocuments, root, false);
        plist::destroyElement(root);
    }

    zyr_bench::BenchEngine mEngine{"zyr_bench_loader_"};
    std::vector<std::string> mNames;
};

void perResource(benchmark::State& state)
{
    state.counters["per_resource"] = benchmark::Counter(double(state.iterations()) * kAtlases,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoaderRunOfAtlases(benchmark::State& state)
{
    AtlasEngine engine;
    for (auto _ : state)
    {
        for (const std::string& name : engine.names())
            resource_loader::wantLoaded(resource_loader::rtAtlas, name.c_str(), "", file::stDocuments);
        AtlasEngine::run();
        resource_loader::wantAllUnloaded();
        AtlasEngine::run();
    }
    perResource(state);
}
BENCHMARK(BM_LoaderRunOfAtlases)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work on the calling thread: the loader's bookkeeping without the thread.
void BM_LoaderBlockingOfAtlases(benchmark::State& state)
{
    AtlasEngine engine;
    for (auto _ : state)
    {
        for (const std::string& name : engine.names())
            resource_loader::wantLoaded(resource_loader::rtAtlas, name.c_str(), "", file::stDocuments);
        resource_loader::processResourcesBlocking();
        resource_loader::wantAllUnloaded();
        resource_loader::processResourcesBlocking();
    }
    perResource(state);
}
BENCHMARK(BM_LoaderBlockingOfAtlases)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureLoaderLoop(benchmark::State& state)
{
    AtlasEngine engine;
    for (auto _ : state)
    {
        for (const std::string& name : engine.names())
        {
            TextureLoader* loader = TextureLoader::load(name.c_str(), "", file::stDocuments);
            Texture* texture = loader ? Texture::create(loader, name.c_str()) : nullptr;
            if (loader)
                loader->release();
            if (texture)
                texture->release();
        }
    }
    perResource(state);
}
BENCHMARK(BM_TextureLoaderLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtlasLoop(benchmark::State& state)
{
    AtlasEngine engine;
    for (auto _ : state)
    {
        for (const std::string& name : engine.names())
            Material::loadAtlas(name.c_str(), "", file::stDocuments);
        for (const std::string& name : engine.names())
            Material::unloadAtlas(name.c_str());
    }
    perResource(state);
}
BENCHMARK(BM_AtlasLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

// The sound manager starts with the engine: OpenAL Soft's null output, as in the tests.
int main(int argc, char** argv)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
