#include "tools/game_tools/GameTools.h"

#include "core/plist/Plist.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameTools, DurationTextsCountEachUnitOnceInTheirOrder)
{
    struct Case
    {
        const char* text;
        uint32_t seconds;
    };
    const Case cases[] = {
        {"7d", 604800}, {"1w2d", 777600}, {"10s", 10}, {"2H30M", 9000}, {"1d12h", 129600}, {"90m", 5400},
        {"30", 0},      {"", 0},          {nullptr, 0},
        // "h" is looked for before "m": the 5 at the start counts as hours.
        {"5m1h", 18000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_tools::parseConfigTimeStr(c.text), c.seconds) << (c.text ? c.text : "null");
}

TEST(GameTools, ABufferThatIsNoPropertyListIsReportedWithItsSource)
{
    zyr_test::LogCapture log;
    const char bad[] = "not a plist";
    EXPECT_EQ(game_tools::loadPlistFromBuffer(bad, sizeof(bad) - 1, nullptr, "cfgName='x'", "/a/b/Reader.cpp", 12),
              nullptr);
    EXPECT_TRUE(log.contains("Reader.cpp:12, cfgName='x'"));
    EXPECT_FALSE(log.contains("/a/b/"));

    const char good[] = "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>";
    plist::Element* root = game_tools::loadPlistFromBuffer(good, sizeof(good) - 1, nullptr, "", __FILE__, __LINE__);
    ASSERT_NE(root, nullptr);
    plist::destroyElement(root);
}
}  // namespace
