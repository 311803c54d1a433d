/*
 * Checks how scores become memory and performance levels, which texture paths escape the 16-bit
 * reduction, and how a rating applies both. The level and filter tests run tables of cases through
 * plain functions and need no engine. The rating tests first write config 0 and fill the fake
 * memory and processor slots, then call init, which reads them. The effect on textures is observed
 * from outside, by loading PNG files afterwards and comparing their formats. The loader's
 * reduction settings are static and outlast a rating, so they are reset between cases and after
 * each test.
 */
#include "gameplay/perf_manager/PerfManager.h"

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

// Gives bare keys without an enclosing dictionary, so that a caller can append more keys to the
// same section.
std::string memoryLimits(int32_t low, int32_t high)
{
    return intKey("limitLow", low) + intKey("limitHigh", high);
}

// A running engine whose config 0 the test writes, with fake memory and
// processor slots.
class DeviceRatingTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        // A result kept from an earlier test would otherwise stand in for the new measurement.
        performance_tester::reset();
        gMemoryKb = 0;
        gFrequency = 0;
        platform::setGetPhysicalMemoryKb(fakeMemoryKb);
        platform::setGetCpuFrequency(fakeCpuFrequency);
    }

    void TearDown() override
    {
        TextureLoader::setCompressedExtension(".png");
        TextureLoader::setColorReduction(false);
        TextureLoader::setColorReductionFilter(nullptr);
        perf_manager::shutdown();
        FileFixture::TearDown();
    }

    void useConfig(const std::string& dictBody)
    {
        const std::string xml = zyr_test::plistXml(dictBody);
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    std::shared_ptr<mtl::FrameState> mView;
};

TEST(PerfManagerLevels, ScoresAtTheBoundsAreMedium)
{
    struct Case
    {
        float score;
        int32_t memory, performance;
    };
    // Equal to a bound means med on both sides. The comparison has to be made in float: 1.2f is
    // slightly more than 1.2 in double, so a double bound would rate that row high. The scales
    // differ, so a score of 0.79 is med for memory but low for performance.
    const Case cases[] = {
        {0.39f, 0, 0}, {0.4f, 1, 0}, {0.79f, 1, 0}, {0.8f, 1, 1},  {1.2f, 1, 1},
        {1.21f, 2, 1}, {1.5f, 2, 1}, {1.51f, 2, 2}, {-3.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(perf_manager::memoryLevelOf(c.score), c.memory) << c.score;
        EXPECT_EQ(perf_manager::performanceLevelOf(c.score), c.performance) << c.score;
    }
    EXPECT_STREQ(perf_manager::getLevelName(1), "med");
    EXPECT_EQ(perf_manager::getLevelName(3), nullptr);
    EXPECT_EQ(perf_manager::getLevelName(-1), nullptr);
    EXPECT_EQ(perf_manager::getLevelByName("high"), 2);
    // Names are matched with their case, so \"Med\" is as unknown as a null name.
    EXPECT_EQ(perf_manager::getLevelByName("Med"), 3);
    EXPECT_EQ(perf_manager::getLevelByName(nullptr), 3);
}

TEST(PerfManagerFilter, PopupsLuckyExtrasAndTheEditorKeepTheirDepth)
{
    struct Case
    {
        const char* path;
        bool reduce;
    };
    // The marker may stand at the start of the path or after a folder. The bare word popup is not
    // enough: popup_shop.png keeps its depth while ui/popup.png is reduced.
    const Case cases[] = {
        {"ui/luckyEtc_wheel.png", false},
        {"popup_shop.png", false},
        {"ui/popupBackground_blue", false},
        {"textures/editor_grid.webp", false},
        {"ui/hud.png", true},
        {"ui/Popup_shop.png", true},  // the markers are case-sensitive
        {"ui/popup.png", true},
        {"", true},
        {nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(perf_manager::reductionFilter(c.path), c.reduce) << (c.path ? c.path : "null");
}

// Format of a 32-bit PNG loaded from the documents after the rating.
int32_t loadedFormat(const char* path)
{
    TextureLoader* loader = TextureLoader::loadFile(path, file::stDocuments);
    if (!loader)
        return -1;
    // The format is read before the release, since the loader may be gone after it.
    const int32_t format = loader->getFormat();
    loader->release();
    return format;
}

TEST_F(DeviceRatingTest, SixteenBitTexturesAreChosenByTheMemoryLevel)
{
    // The two images are identical, so a difference in format can come only from the path.
    writeHost("docs", "ui/hud.png", zyr_test::pngFile(4, 4));
    writeHost("docs", "ui/popup_shop.png", zyr_test::pngFile(4, 4));
    struct Case
    {
        int64_t memoryMb;     // limits 128..256
        const char* setting;  // null: no key
        int32_t memoryLevel;
        bool reduced;
    };
    // The memory score is (memory - 128) / (256 - 128): 160 gives 0.25, low; 192 gives 0.5, med;
    // 448 gives 2.5, high. Textures are reduced when the named level is at or above that level, so
    // 448 is reduced with \"high\" but not with \"med\". \"Low\" is an unknown name and becomes 3;
    // although 3 is above each real level, it must not turn the reduction on.
    const Case cases[] = {
        {160, "med", 0, true},  {192, "med", 1, true},  {448, "med", 2, false},
        {448, "high", 2, true}, {192, "low", 1, false}, {160, "low", 0, true},
        {160, "Low", 0, false}, {160, "", 0, false},    {160, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        // init turns the reduction on but does not turn it off, so without this a reduced case
        // would spill into the next one.
        TextureLoader::setColorReduction(false);
        TextureLoader::setColorReductionFilter(nullptr);
        const std::string memory =
            memoryLimits(128, 256) + (c.setting ? stringKey("levelFor16bit", c.setting) : std::string());
        useConfig(section(benchmarkCpu(100, 1), memory));
        // The slot reports kilobytes: 160 MB becomes 163840.
        gMemoryKb = c.memoryMb * 1024;
        mLog.clear();
        perf_manager::init();
        const std::string label = std::to_string(c.memoryMb) + " " + (c.setting ? c.setting : "null");
        EXPECT_EQ(perf_manager::getMemLevel(), c.memoryLevel) << label;
        EXPECT_EQ(loadedFormat("ui/hud.png"), c.reduced ? Texture::fmt4444 : Texture::fmt8888) << label;
        EXPECT_EQ(loadedFormat("ui/popup_shop.png"), Texture::fmt8888) << label;
        // The match stops before the performance level, because the benchmark runs on the real
        // clock here and its result depends on the machine.
        EXPECT_TRUE(mLog.contains(std::string("Memory level is '") + perf_manager::getLevelName(c.memoryLevel) +
                                  "'. Performance level is '"))
            << label;
    }
}

TEST_F(DeviceRatingTest, TheRatingUsesBothScoresAndShutdownForgetsIt)
{
    useConfig(section(benchmarkCpu(100, 1), memoryLimits(128, 256)));
    gMemoryKb = 448 * 1024;  // memory score 2.5: high
    gFrequency = 0;
    {
        // Benchmark of 50.5 ms: processor score 0.5, low.
        SteppingClock clock;
        // The clock is declared before the scoped source that uses it, so it is destroyed after
        // it; the step has to be set before init runs the benchmark.
        clock.stepMs = 50.5;
        zyr_time::ScopedClockSource scoped(clock);
        perf_manager::init();
    }
    EXPECT_EQ(perf_manager::getMemLevel(), perf_manager::plHigh);
    EXPECT_EQ(perf_manager::getPerfLevel(), perf_manager::plLow);
    // The lower of 2 and 0 is 0, so one weak score is enough to lower the quality.
    EXPECT_EQ(perf_manager::getQualityLevel(), perf_manager::plLow);
    EXPECT_TRUE(mLog.contains("Memory level is 'high'. Performance level is 'low'.\n"));

    perf_manager::setMemLevel(perf_manager::plMed);
    EXPECT_EQ(perf_manager::getMemLevel(), perf_manager::plMed);
    // TearDown calls shutdown again after this, so it has to bear being called twice in a row.
    perf_manager::shutdown();
    EXPECT_EQ(perf_manager::getMemLevel(), perf_manager::plNotRated);
    EXPECT_EQ(perf_manager::getPerfLevel(), perf_manager::plNotRated);
}
}  // namespace
