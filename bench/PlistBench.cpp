// Loading and saving a property list of about 1 MB in both forms, and
// Debian's libplist reading and writing the same XML text for comparison.
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// A config-like tree: records of a few scalars, a text and a short list.
plist::Element* buildTree(uint32_t records)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    char name[32];
    for (uint32_t i = 0; i < records; ++i)
    {
        snprintf(name, sizeof(name), "record_%06u", i);
        plist::Elem record = plist::addDict(root, name);
        plist::addInt(record, "id", int32_t(i));
        plist::addFloat(record, "weight", float(i) * 0.25f);
        plist::addBool(record, "enabled", i % 2 == 0);
        plist::addString(record, "title", "A building of the star base");
        plist::Elem costs = plist::addArray(record, "costs");
        for (int32_t c = 0; c < 4; ++c)
            plist::addInt(costs, nullptr, c * 100 + int32_t(i));
    }
    return root;
}

struct Fixture
{
    std::string xml;
    std::string binary;
    plist::Element* tree = nullptr;

    Fixture()
    {
        tree = buildTree(2800);  // about 1 MB of XML
        for (bool isBinary : {false, true})
        {
            uint32_t length = 0;
            uint8_t* buf = plist::save(tree, isBinary, &length);
            (isBinary ? binary : xml).assign(reinterpret_cast<char*>(buf), length);
            zyr_free(buf);
        }
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

void BM_LoadXml(benchmark::State& state)
{
    const std::string& text = fixture().xml;
    for (auto _ : state)
    {
        plist::Element* root = plist::load(text.data(), uint32_t(text.size()));
        benchmark::DoNotOptimize(root);
        plist::destroyElement(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& state)
{
    const std::string& bytes = fixture().binary;
    for (auto _ : state)
    {
        plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
        benchmark::DoNotOptimize(root);
        plist::destroyElement(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

// Milliseconds of one load and destroy of the bytes, the best of several.
double bestLoadMilliseconds(const std::string& bytes, int rounds)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
        benchmark::DoNotOptimize(root);
        plist::destroyElement(root);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Both forms of the same tree loaded in turn in one process, so that the
// ratio holds on a loaded machine: each iteration is one binary and one XML
// load, and the counters give the best of each and how many times faster
// the binary form is.
void BM_LoadBinaryBesideXml(benchmark::State& state)
{
    double binary = 1e9, xml = 1e9;
    for (auto _ : state)
    {
        binary = std::min(binary, bestLoadMilliseconds(fixture().binary, 1));
        xml = std::min(xml, bestLoadMilliseconds(fixture().xml, 1));
    }
    state.counters["binary_ms"] = binary;
    state.counters["xml_ms"] = xml;
    state.counters["xml_over_binary"] = xml / binary;
}
BENCHMARK(BM_LoadBinaryBesideXml)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    for (auto _ : state)
    {
        uint32_t length = 0;
        uint8_t* buf = plist::save(fixture().tree, binary, &length);
        benchmark::DoNotOptimize(buf);
        zyr_free(buf);
    }
    state.SetLabel(binary ? "binary" : "xml");
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibplistFromXml(benchmark::State& state)
{
    const std::string& text = fixture().xml;
    for (auto _ : state)
    {
        plist_t root = nullptr;
        plist_from_xml(text.data(), uint32_t(text.size()), &root);
        if (!root)
        {
            state.SkipWithError("libplist refused the text");
            break;
        }
        plist_free(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibplistFromXml)->Unit(benchmark::kMillisecond);

void BM_LibplistToXml(benchmark::State& state)
{
    const std::string& text = fixture().xml;
    plist_t root = nullptr;
    plist_from_xml(text.data(), uint32_t(text.size()), &root);
    for (auto _ : state)
    {
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &out, &length);
        benchmark::DoNotOptimize(out);
        plist_to_xml_free(out);
    }
    plist_free(root);
}
BENCHMARK(BM_LibplistToXml)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
