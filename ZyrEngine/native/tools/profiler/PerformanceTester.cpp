/*
 * Turns device readings into two scores by placing each reading between a weak and a strong limit.
 * init reads the limits from the config, test computes the scores from them, and the getters
 * return what the last run left. Limits and scores are file-level state, so a run that cannot
 * compute the processor score leaves the earlier one in place.
 */
#include "tools/profiler/PerformanceTester.h"

#include "common/config/Config.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "math/Vec2.h"
#include "tools/Tools.h"

#include <cmath>
#include <cstdlib>

namespace performance_tester
{
namespace
{
Settings gSettings;
float gCpuScore = 0.0f;
float gMemoryScore = 0.0f;

void computeMemoryScore()
{
    // The integer division drops a started MiB: 192 MiB and 1023 KiB count as 192.
    const double memoryMb = double(platform::getPhysicalMemoryKb() / 1024);
    const float low = gSettings.limitLow;
    const float high = gSettings.limitHigh;
    // When low is not below high, the range is high alone, so two equal limits do not divide by
    // zero: with both at 1024, 2048 MiB scores (2048 - 1024) / 1024 = 1. A range below 1 scores 0.
    const double range = double(high) - (low < high ? double(low) : 0.0);
    gMemoryScore = range >= 1.0 ? float((memoryMb - double(low)) / range) : 0.0f;
}

// Milliseconds of `loops` passes over `count` vectors, or a negative value
// when the vectors cannot be had.
double runBenchmark(int32_t loops, int32_t count)
{
    Vec2* vectors = nullptr;
    // For a count of 0 or less the pointer stays null and the loops below do not touch it.
    if (count > 0)
    {
        vectors = static_cast<Vec2*>(zyr_malloc(sizeof(Vec2) * size_t(count)));
        if (!vectors)
            return -1.0;
    }
    // Keeps the work from being optimised away.
    volatile float sink = 0.0f;
    const uint64_t start = zyr_time::getTicks();
    for (int32_t pass = 0; pass < loops; ++pass)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // Adding 1.0 makes the division a double one, which avoids integer overflow and keeps
            // the quotient below 1.
            vectors[i].x = float(rand() / (RAND_MAX + 1.0) * 1000.0);
            vectors[i].y = float(rand() / (RAND_MAX + 1.0) * 1000.0);
        }
        for (int32_t i = 0; i < count; ++i)
            vectors[i].x = std::sqrt(vectors[i].x * vectors[i].x + vectors[i].y * vectors[i].y);
        if (count > 0)
            sink = sink + vectors[count - 1].x;
    }
    // Read before the free, so that releasing the memory is not timed.
    const double elapsed = zyr_time::getElapsedMs(start);
    zyr_free(vectors);
    return elapsed;
}

void computeCpuScore()
{
    uint64_t frequency = 0;
    const bool known = platform::getCpuFrequency(&frequency) && frequency > 0;
    if (known && gSettings.freqMin > 0 && gSettings.freqMax > 0)
    {
        ZYR_LOG_INFO("cpu frequency is: '%llu'", static_cast<unsigned long long>(frequency));
        const double span = double(gSettings.freqMax) - double(gSettings.freqMin);
        // With a span below 1 the earlier score stays, and the return still skips the benchmark.
        if (span >= 1.0)
            gCpuScore = float((double(frequency) - double(gSettings.freqMin)) / span);
        return;
    }
    const double elapsed = runBenchmark(gSettings.loops, gSettings.vectorsCount);
    const double span = double(gSettings.timeMsWeak) - double(gSettings.timeMsStrong);
    // Less time scores higher: with limits 100 and 1, 50.5 ms gives 49.5 / 99 = 0.5. A negative
    // time means the allocation failed.
    if (elapsed >= 0.0 && span > 0.0)
        gCpuScore = float((double(gSettings.timeMsWeak) - elapsed) / span);
}
}  // namespace

plist::Elem getSettingsSection()
{
    plist::Elem section = plist::getElem(config::getConfig(config::kConfigMain), "performance_test");
    // The platform's child replaces the whole section; a key it lacks reads as 0 and is not looked
    // up in the general one.
    if (plist::Elem own = plist::getElem(section, tools::getPlatformName()))
        section = own;
    return section;
}

void init()
{
    const plist::Elem section = getSettingsSection();
    const plist::Elem cpu = plist::getElem(section, "cpu");
    gSettings.loops = plist::getInt(plist::getElem(cpu, "loops"), 0);
    gSettings.vectorsCount = plist::getInt(plist::getElem(cpu, "vectorsCount"), 0);
    gSettings.timeMsWeak = plist::getFloat(plist::getElem(cpu, "timeMsWeak"), 0.0f);
    gSettings.timeMsStrong = plist::getFloat(plist::getElem(cpu, "timeMsStrong"), 0.0f);
    gSettings.freqMin = plist::getFloat(plist::getElem(cpu, "freqMin"), 0.0f);
    gSettings.freqMax = plist::getFloat(plist::getElem(cpu, "freqMax"), 0.0f);

    plist::Elem memory = plist::getElem(section, "memory");
    // A child named after the texture format likewise replaces both memory limits together.
    if (plist::Elem byFormat = plist::getElem(memory, TextureLoader::getCompressedExtension()))
        memory = byFormat;
    gSettings.limitLow = plist::getFloat(plist::getElem(memory, "limitLow"), 0.0f);
    gSettings.limitHigh = plist::getFloat(plist::getElem(memory, "limitHigh"), 0.0f);
}

void test()
{
    computeMemoryScore();
    computeCpuScore();
    ZYR_LOG_INFO("cpu_score: %f, memory_score: %f\n", double(gCpuScore), double(gMemoryScore));
}

float getCpuScore()
{
    return gCpuScore;
}

float getMemoryScore()
{
    return gMemoryScore;
}

const Settings& getSettings()
{
    return gSettings;
}

void reset()
{
    gSettings = Settings();
    gCpuScore = 0.0f;
    gMemoryScore = 0.0f;
}
}  // namespace performance_tester
