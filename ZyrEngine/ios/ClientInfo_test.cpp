#include "ios/ClientInfo.h"

#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class ClientInfoTest : public testing::Test
{
protected:
    ClientInfoTest()
    {
        foundation::DeviceInfo& d = foundation::device();
        d.machine = "iPad8,1";
        d.systemName = "iOS";
        d.systemVersion = "13.3";
        d.timeZoneName = "Europe/Prague";
        d.timeZoneOffsetSeconds = 3600;
        d.localeIdentifier = "cs_CZ";
        d.countryCode = "CZ";
        zyr_ios::installClientInfo("D-1");
    }
    ~ClientInfoTest() override
    {
        platform::setGetClientInfo(nullptr);
        foundation::resetDevice();
    }

    static std::string ask(int32_t kind)
    {
        platform::TextAnswer out;
        EXPECT_TRUE(platform::getClientInfo(kind, out)) << kind;
        return out.c_str();
    }
};

TEST_F(ClientInfoTest, EveryKindAnswersItsFact)
{
    const struct
    {
        int32_t kind;
        const char* text;
    } cases[] = {
        {0, "iPad Pro"},    {1, "iOS"},   {2, "13.3"}, {3, "Europe/Prague"}, {4, "+1"}, {5, "cs_CZ"},
        {6, "com.zyr.qor"}, {7, "Apple"}, {8, "CZ"},   {10, "D-1"},          {11, ""},  {9, ""},
        {42, ""},  // other kinds write nothing and answer true
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.kind), c.text) << c.kind;
}

TEST_F(ClientInfoTest, TheOffsetIsInWholeHoursTowardZeroWithAPlusFromZeroUp)
{
    const struct
    {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "+0"},         {5 * 3600 + 1800, "+5"}, {-(3 * 3600 + 1800), "-3"},
        {-5 * 3600, "-5"}, {14 * 3600, "+14"},      {-1800, "0"},  // half an hour west: 0 hours, and no prefix below 0
    };
    for (const auto& c : cases)
    {
        foundation::device().timeZoneOffsetSeconds = c.seconds;
        EXPECT_EQ(ask(4), c.text) << c.seconds;
    }
}

TEST_F(ClientInfoTest, TheModelNameComesFromTheTableThenTheFamily)
{
    const struct
    {
        const char* machine;
        const char* name;
    } cases[] = {
        {"i386", "Simulator"},
        {"iPhone3,1", "iPhone4 AT&T"},
        {"iPhone12,5", "iPhone 11 Pro Max"},
        {"iPhone10,6", "iPhone X"},
        {"iPod9,1", "iPod7thGen"},
        {"iPad8,8", "iPad Pro"},
        {"iPad4,9", "iPad Mini 3"},
        {"iPhone13,2", "iPhone4s"},
        {"iPhone3,9", "iPhone4"},
        {"iPhone2,9", "iPhone2,9"},
        {"iPod8,1", "iPod4thGen"},
        {"iPod3,9", "iPod3,9"},
        {"iPad6,11", "iPad2"},
        {"iPad1,9", "iPad3G"},
        {"x86_64", "x86_64"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zyr_ios::platform::deviceModelName(c.machine), c.name) << c.machine;
}

TEST_F(ClientInfoTest, AnAnswerThatDoesNotFitOrIsNotAsciiLeavesTheBufferEmpty)
{
    char out[8];
    memset(out, 'x', sizeof out);
    EXPECT_TRUE(zyr_ios::platform::getClientInfo(0, out, 0));
    EXPECT_EQ(out[0], 'x');  // size 0: untouched

    EXPECT_TRUE(zyr_ios::platform::getClientInfo(0, out, sizeof out));  // "iPad Pro" needs 9 bytes
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(zyr_ios::platform::getClientInfo(1, out, 4));  // "iOS" fits exactly
    EXPECT_STREQ(out, "iOS");

    foundation::device().timeZoneName = "Europe/Z\xc3\xbcrich";
    memset(out, 'x', sizeof out);
    char wide[64];
    EXPECT_TRUE(zyr_ios::platform::getClientInfo(3, wide, sizeof wide));
    EXPECT_STREQ(wide, "");
}
}  // namespace
