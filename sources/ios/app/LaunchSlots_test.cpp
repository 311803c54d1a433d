#include "LaunchSlots.h"

#include "core/PlatformCallbacks.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class LaunchSlotsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        launch::LaunchParameters::process().clear();
        platform::setGetLaunchParam(nullptr);
        platform::setGetLaunchParamString(nullptr);
    }
};

TEST_F(LaunchSlotsTest, BothSlotsAnswerTheSessionsAndTheCommandLinesParametersAndTheCommandLineWins)
{
    zyr_test::LogCapture log;
    qor::installLaunchParameters({{"offline_mode", "0"}, {"host", "http://127.0.0.1:1"}},
                                 {"offline_mode=1", "offline_mode_key=0x1234"});
    EXPECT_TRUE(log.records().empty());
    struct Case
    {
        const char* name;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"offline_mode", true, "1"},
        {"offline_mode_key", true, "0x1234"},
        {"host", true, "http://127.0.0.1:1"},
        {"account_id", false, ""},
        {"offline", false, ""},
    };
    for (const Case& c : cases)
    {
        platform::TextAnswer fromString;
        EXPECT_EQ(platform::getLaunchParamString(c.name, fromString) != 0, c.found) << c.name;
        platform::TextAnswer fromBuffer;
        EXPECT_EQ(platform::getLaunchParam(c.name, fromBuffer), c.found) << c.name;
        if (c.found)
        {
            EXPECT_STREQ(fromString.c_str(), c.value) << c.name;
            EXPECT_STREQ(fromBuffer.c_str(), c.value) << c.name;
        }
    }
}

TEST_F(LaunchSlotsTest, ARefusedCommandLineTextIsSkippedWithOneWarningThatNamesItsSource)
{
    zyr_test::LogCapture log;
    qor::installLaunchParameters({}, {"offline_mode", "bad name=1", "key=a\nforged log line", "host=x"});
    EXPECT_EQ(log.records().size(), 3u);
    EXPECT_EQ(log.count("the command line's --launch 'offline_mode' skipped: not of the form name=value"), 1);
    EXPECT_EQ(log.count("the command line's --launch 'bad name=1' skipped: the name must be"), 1);
    // The text is shown with its control bytes masked.
    EXPECT_EQ(log.count("the command line's --launch 'key=a?forged log line' skipped"), 1);
    platform::TextAnswer text;
    EXPECT_TRUE(platform::getLaunchParam("host", text));
    EXPECT_STREQ(text.c_str(), "x");
    EXPECT_FALSE(platform::getLaunchParam("key", text));
    // A second installation starts from the new texts alone.
    qor::installLaunchParameters({}, {});
    EXPECT_FALSE(platform::getLaunchParam("host", text));
}

TEST_F(LaunchSlotsTest, ABufferSmallerThanTheValueGetsItsStartTerminated)
{
    qor::installLaunchParameters({{"host", "abcdef"}}, {});
    char buffer[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(qor::launchParamInto("host", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(qor::launchParamInto("host", buffer, 0));
    EXPECT_FALSE(qor::launchParamInto(nullptr, buffer, sizeof buffer));
    EXPECT_FALSE(qor::launchParamInto("host", nullptr, 4));
}
}  // namespace
