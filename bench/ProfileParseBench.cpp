// Parsing the own-base profile as the profile handler does (one long-lived
// message, cleared and parsed again), into a fresh message each time, and
// into a message on an arena, and with protobuf-c from the same schema files.
// Bytes per second and the allocations of each parse are reported; nothing
// of the profile's content is printed.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "profile_data.pb-c.h"

namespace
{
// Counts for the whole process and is never reset, so each benchmark reads it before and after a
// parse and adds up the differences. Both operator new and countingAlloc raise it.
std::atomic<long> gAllocations{0};
}  // namespace

// The replaced operators pair malloc with free on purpose; GCC cannot see
// that through the inlined global operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // Relaxed order is enough because only the total matters. The default array form of new
    // forwards here, so arrays are counted too.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the check below would take for exhausted memory, so a
    // request for 0 bytes asks for 1.
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr)
        std::abort();  // out of memory in a benchmark: nothing to recover
    return p;
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form must be replaced as well, so that whichever one is chosen, memory from malloc
// goes back through free.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
namespace pd = game_logic::profile_data;

// Builds the serialised profile on first use and keeps it, so later benchmarks parse the same
// bytes. There are just two slots, split at 512 KiB, and the first target in a slot fixes its
// content: after 200 KiB, a request for 300 KiB would get the 200 KiB profile again.
const std::string& profileBytes(size_t target)
{
    static std::string small;
    static std::string large;
    std::string& bytes = target < 512 * 1024 ? small : large;
    if (bytes.empty())
    {
        pd::ProfileData profile;
        qor_fixture::buildOwnBaseProfile(profile, qor_fixture::ownBaseOfAbout(target));
        bytes = qor_fixture::serialise(profile);
    }
    return bytes;
}

// The allocations are a sum over all iterations, and kAvgIterations divides it: 1200 over 400
// iterations is reported as 3.
void finish(benchmark::State& state, const std::string& bytes, long allocations)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["profile_bytes"] = static_cast<double>(bytes.size());
    state.counters["allocs_per_parse"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_ReusedProfile(benchmark::State& state)
{
    const std::string& bytes = profileBytes(static_cast<size_t>(state.range(0)));
    pd::ProfileData profile;
    // This untimed parse lets the message grow first. Clear keeps much of that memory for reuse,
    // so the loop measures the settled state and not the first fill.
    profile.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    long allocations = 0;
    for (auto _ : state)
    {
        profile.Clear();
        // Read after Clear, so the count covers the parse alone, while the time includes both.
        const long before = gAllocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(profile.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    finish(state, bytes, allocations);
}

// Construction, parse and destruction all fall inside the timed iteration, as the message lives
// for one round only.
void BM_FreshProfile(benchmark::State& state)
{
    const std::string& bytes = profileBytes(static_cast<size_t>(state.range(0)));
    long allocations = 0;
    for (auto _ : state)
    {
        const long before = gAllocations.load(std::memory_order_relaxed);
        pd::ProfileData profile;
        benchmark::DoNotOptimize(profile.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    finish(state, bytes, allocations);
}

void BM_ArenaProfile(benchmark::State& state)
{
    const std::string& bytes = profileBytes(static_cast<size_t>(state.range(0)));
    long allocations = 0;
    for (auto _ : state)
    {
        // Read before the arena exists, so that blocks it takes through operator new are counted
        // with the parse.
        const long before = gAllocations.load(std::memory_order_relaxed);
        google::protobuf::Arena arena;
        // The arena owns the message, so it is never deleted by hand; everything goes when the
        // arena leaves scope at the end of the iteration.
        auto* profile = google::protobuf::Arena::CreateMessage<pd::ProfileData>(&arena);
        benchmark::DoNotOptimize(profile->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    finish(state, bytes, allocations);
}

// protobuf-c allocates through the allocator it is given: count there.
void* countingAlloc(void*, size_t size)
{
    // malloc is called directly here and bypasses operator new, so without this line these
    // allocations would not be counted.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void countingFree(void*, void* pointer)
{
    std::free(pointer);
}
// The null is the context pointer handed to both functions as their first argument, which neither
// uses.
ProtobufCAllocator gCountingAllocator = {countingAlloc, countingFree, nullptr};

void BM_ProtobufCProfile(benchmark::State& state)
{
    const std::string& bytes = profileBytes(static_cast<size_t>(state.range(0)));
    long allocations = 0;
    for (auto _ : state)
    {
        const long before = gAllocations.load(std::memory_order_relaxed);
        GameLogic__ProfileData__ProfileData* profile = game_logic__profile_data__profile_data__unpack(
            &gCountingAllocator, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
        // The count is taken before the null check and before the release, so it covers unpacking
        // alone.
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        if (!profile)
        {
            state.SkipWithError("protobuf-c could not parse the profile");
            break;
        }
        // The message must be released with the allocator that built it. This happens inside the
        // timed loop, just as the fresh and arena messages are destroyed there.
        game_logic__profile_data__profile_data__free_unpacked(profile, &gCountingAllocator);
    }
    finish(state, bytes, allocations);
}

// The two sizes must stay on opposite sides of the 512 KiB split in profileBytes, or both runs
// would share one cached profile.
constexpr int64_t kSmall = 200 * 1024;
constexpr int64_t kLarge = 1024 * 1024;
}  // namespace

BENCHMARK(BM_ReusedProfile)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreshProfile)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArenaProfile)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProtobufCProfile)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
