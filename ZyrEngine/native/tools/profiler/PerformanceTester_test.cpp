/*
 * Checks both scores against fake memory, frequency and clock readings, so that expected values
 * can be worked out by hand. The fixture puts the fakes into the platform's slots, useConfig
 * replaces the main config, and runTest rereads the limits and scores the device under a clock
 * that moves by a set step. Scores persist between runs within a test, and some cases depend on
 * that to show when a score is left alone.
 */
#include "tools/profiler/PerformanceTester.h"

#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "core/ClockSource.h"
#include "core/PlatformCallbacks.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/Plist.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "testing/LogCapture.h"

#include "tools/profiler/PerformanceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace perf_test_support;

std::string memoryLimits(int32_t low, int32_t high)
{
    return intKey("limitLow", low) + intKey("limitHigh", high);
}

// A running engine whose config 0 the test writes, with fake memory and
// processor slots.
class PerformanceTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        // Limits and scores are globals that outlive a test, so each test starts from the defaults
        // and from scores of 0.
        performance_tester::reset();
        gMemoryKb = 0;
        gFrequency = 0;
        platform::setGetPhysicalMemoryKb(fakeMemoryKb);
        platform::setGetCpuFrequency(fakeCpuFrequency);
    }

    void TearDown() override
    {
        // The loader's settings are global too; one test changes the extension, and it must not
        // reach the next test.
        TextureLoader::setCompressedExtension(".png");
        TextureLoader::setColorReduction(false);
        TextureLoader::setColorReductionFilter(nullptr);
        FileFixture::TearDown();
    }

    void useConfig(const std::string& dictBody)
    {
        const std::string xml = zyr_test::plistXml(dictBody);
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    // Reads the config and runs the test with a benchmark of `benchmarkMs`.
    void runTest(double benchmarkMs = 0)
    {
        // Must come before test, which scores against the limits stored here.
        performance_tester::init();
        SteppingClock clock;
        clock.stepMs = benchmarkMs;
        zyr_time::ScopedClockSource scoped(clock);
        performance_tester::test();
    }

    std::shared_ptr<mtl::FrameState> mView;
};

TEST_F(PerformanceTest, TheMemoryScoreScalesBetweenTheLimitsUnclamped)
{
    struct Case
    {
        int64_t memoryMb;
        int32_t low, high;
        float score;
    };
    // Worked cases: 64 MiB between 128 and 256 gives (64 - 128) / 128 = -0.5, and 192 MiB with 300
    // above 256 gives (192 - 300) / 256 = -0.421875.
    const Case cases[] = {
        {192, 128, 256, 0.5f},    {128, 128, 256, 0.0f},       {256, 128, 256, 1.0f}, {512, 128, 256, 3.0f},
        {64, 128, 256, -0.5f},    {192, 300, 256, -0.421875f},  // low above high: the range is high alone
        {192, 0, 0, 0.0f},                                      // no range
        {2048, 1024, 1024, 1.0f},                               // low equal to high: the range is high alone
    };
    for (const Case& c : cases)
    {
        useConfig(section(benchmarkCpu(100, 1), memoryLimits(c.low, c.high)));
        // The added 1023 KiB is one short of a further MiB, so rounding up would shift the scaled
        // scores.
        gMemoryKb = c.memoryMb * 1024 + 1023;  // whole MiB only
        runTest();
        EXPECT_FLOAT_EQ(performance_tester::getMemoryScore(), c.score)
            << c.memoryMb << " MiB, " << c.low << ".." << c.high;
    }
}

TEST_F(PerformanceTest, TheBenchmarkTimeScalesBetweenWeakAndStrong)
{
    struct Case
    {
        double elapsedMs;
        float score;
    };
    // The span is 99 ms: 199 ms gives (100 - 199) / 99 = -1, and 0 ms gives 100 / 99, just above
    // 1, as nothing is clamped.
    const Case cases[] = {{1, 1.0f}, {100, 0.0f}, {50.5, 0.5f}, {199, -1.0f}, {0, 100.0f / 99.0f}};
    useConfig(section(benchmarkCpu(100, 1), memoryLimits(128, 256)));
    for (const Case& c : cases)
    {
        runTest(c.elapsedMs);
        EXPECT_FLOAT_EQ(performance_tester::getCpuScore(), c.score) << c.elapsedMs;
    }
    // Both values differ from the defaults of 1 and 128, so they show that the config was read.
    EXPECT_EQ(performance_tester::getSettings().loops, 2);
    EXPECT_EQ(performance_tester::getSettings().vectorsCount, 16);
}

TEST_F(PerformanceTest, AKnownFrequencyReplacesTheBenchmarkWhenBothLimitsAreSet)
{
    struct Case
    {
        uint64_t frequency;
        int32_t freqMin, freqMax;
        float score;  // after a benchmark that scored 0.5
        bool logged;
    };
    // A frequency of 4000 gives (4000 - 1000) / 2000 = 1.5. Where the benchmark runs instead,
    // 25.75 ms gives (100 - 25.75) / 99 = 0.75.
    const Case cases[] = {
        {2000, 1000, 3000, 0.5f, true}, {4000, 1000, 3000, 1.5f, true},
        {2000, 1000, 1000, 0.5f, true},  // no span: the score stays
        {2000, 0, 3000, 0.75f, false},   // a missing limit: the benchmark runs (25.75 ms)
        {0, 1000, 3000, 0.75f, false},   // no frequency: the benchmark runs
    };
    for (const Case& c : cases)
    {
        useConfig(section(benchmarkCpu(100, 1), memoryLimits(128, 256)));
        gFrequency = 0;
        // This first run has no frequency and leaves 0.5, a value distinct from the 0.75 of the
        // second benchmark, so a kept score can be told from a benchmark that ran again.
        runTest(50.5);
        ASSERT_FLOAT_EQ(performance_tester::getCpuScore(), 0.5f);

        useConfig(section(benchmarkCpu(100, 1) + intKey("freqMin", c.freqMin) + intKey("freqMax", c.freqMax),
                          memoryLimits(128, 256)));
        gFrequency = c.frequency;
        // Drops the lines of the first run, so the check below sees those of the second.
        mLog.clear();
        runTest(25.75);
        EXPECT_FLOAT_EQ(performance_tester::getCpuScore(), c.score) << c.frequency << " " << c.freqMin;
        // The line marks the frequency path, even in the case where that path finds no span and
        // computes nothing.
        EXPECT_EQ(mLog.contains("cpu frequency is: '" + std::to_string(c.frequency) + "'"), c.logged)
            << c.frequency << " " << c.freqMin;
    }
}

TEST_F(PerformanceTest, BothScoresAreLogged)
{
    useConfig(section(benchmarkCpu(100, 1), memoryLimits(128, 256)));
    // 192 MiB lies halfway between 128 and 256, as 50.5 ms does between 100 and 1.
    gMemoryKb = 192 * 1024;
    runTest(50.5);
    // This prefix is not part of the format string in test(), so it checks what the logging adds.
    EXPECT_TRUE(mLog.contains(">## PerformanceTester.cpp > test()"));
    EXPECT_TRUE(mLog.contains("cpu_score: 0.500000, memory_score: 0.500000\n"));
}

TEST_F(PerformanceTest, ThePlatformSectionAndTheTextureFormatSectionTakePrecedence)
{
    // The memory dictionary has limits of its own and a second pair under the format's name. It is
    // used both in the general section and in the platform's, so the two choices can be tested
    // apart.
    const std::string memory = memoryLimits(100, 200) + "<key>.pvrtc</key><dict>" + memoryLimits(128, 256) + "</dict>";
    const std::string ios = "<key>ios</key><dict><key>cpu</key><dict>" + benchmarkCpu(40, 20) +
                            "</dict><key>memory</key><dict>" + memory + "</dict></dict>";
    struct Case
    {
        bool withPlatform;
        const char* extension;
        float weak, low, high;
    };
    // The weak time tells which section was read, 100 for the general one and 40 for the
    // platform's; the memory limits tell whether the format's child was used.
    const Case cases[] = {
        {false, ".png", 100, 100, 200},
        {false, ".pvrtc", 100, 128, 256},
        {true, ".png", 40, 100, 200},
        {true, ".pvrtc", 40, 128, 256},
    };
    for (const Case& c : cases)
    {
        useConfig(section(benchmarkCpu(100, 1), memory, c.withPlatform ? ios : ""));
        // Set before init, which asks for the extension while it reads the memory limits.
        TextureLoader::setCompressedExtension(c.extension);
        performance_tester::init();
        const performance_tester::Settings& settings = performance_tester::getSettings();
        EXPECT_FLOAT_EQ(settings.timeMsWeak, c.weak) << c.withPlatform << c.extension;
        EXPECT_FLOAT_EQ(settings.limitLow, c.low) << c.withPlatform << c.extension;
        EXPECT_FLOAT_EQ(settings.limitHigh, c.high) << c.withPlatform << c.extension;
    }
}

TEST_F(PerformanceTest, MissingKeysReadAsZeroAndLeaveTheScoresAsTheyWere)
{
    useConfig(section(benchmarkCpu(100, 1), memoryLimits(128, 256)));
    gMemoryKb = 192 * 1024;
    // Gives both scores a starting value of 0.5, against which the next run is compared.
    runTest(50.5);

    // Here the vector count reads as 0, so the benchmark makes three empty passes, and both time
    // limits read as 0, which leaves no span to divide by.
    useConfig(section(intKey("loops", 3), ""));
    runTest(10);
    const performance_tester::Settings& settings = performance_tester::getSettings();
    EXPECT_EQ(settings.loops, 3);
    EXPECT_EQ(settings.vectorsCount, 0);
    EXPECT_FLOAT_EQ(settings.timeMsWeak, 0);
    EXPECT_FLOAT_EQ(settings.limitHigh, 0);
    // Without a range the two scores behave differently: the processor score keeps its value,
    // while the memory score is written as 0.
    EXPECT_FLOAT_EQ(performance_tester::getCpuScore(), 0.5f);     // no time span
    EXPECT_FLOAT_EQ(performance_tester::getMemoryScore(), 0.0f);  // no memory range

    // Without the section every limit is 0.
    useConfig(intKey("other", 1));
    performance_tester::init();
    EXPECT_EQ(performance_tester::getSettings().loops, 0);
    EXPECT_FLOAT_EQ(performance_tester::getSettings().timeMsStrong, 0);

    // Brings back the built-in defaults, not the zeros that init has just read.
    performance_tester::reset();
    EXPECT_EQ(performance_tester::getSettings().vectorsCount, 128);
    EXPECT_FLOAT_EQ(performance_tester::getSettings().limitLow, 128);
    EXPECT_FLOAT_EQ(performance_tester::getSettings().limitHigh, 256);
}
}  // namespace
