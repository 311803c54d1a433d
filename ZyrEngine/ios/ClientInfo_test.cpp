#include "ios/ClientInfo.h"

#include "core/PlatformCallbacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class ClientInfoTest : public testing::Test
{
protected:
    void TearDown() override { platform::setGetClientInfo(nullptr); }

    static std::string ask(int32_t kind)
    {
        platform::TextAnswer out;
        EXPECT_TRUE(platform::getClientInfo(kind, out)) << kind;
        return out.c_str();
    }
};

TEST_F(ClientInfoTest, EveryKindAnswersItsFact)
{
    zyr_ios::DeviceFacts facts;
    facts.model = "Linux-x86_64";
    facts.systemName = "Linux";
    facts.systemVersion = "6.1.0";
    facts.timeZone = "Europe/Prague";
    facts.gmtOffsetHours = 1;
    facts.locale = "cs_CZ";
    facts.bundleId = zyr_ios::kDefaultBundleId;
    facts.countryCode = "CZ";
    facts.deviceId = "D-1";
    zyr_ios::installClientInfo(facts);

    const struct
    {
        int32_t kind;
        const char* text;
    } cases[] = {
        {0, "Linux-x86_64"}, {1, "Linux"}, {2, "6.1.0"}, {3, "Europe/Prague"}, {4, "+1"}, {5, "cs_CZ"},
        {6, "com.zyr.qor"},  {7, "Apple"}, {8, "CZ"},    {10, "D-1"},          {11, ""},
        {9, ""},             {42, ""},  // other kinds write nothing and answer true
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.kind), c.text) << c.kind;

    facts.gmtOffsetHours = -5;
    zyr_ios::installClientInfo(facts);
    EXPECT_EQ(ask(4), "-5");
    facts.gmtOffsetHours = 0;
    zyr_ios::installClientInfo(facts);
    EXPECT_EQ(ask(4), "0");
}

TEST_F(ClientInfoTest, TheHostGivesTheZoneLocaleAndCountry)
{
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    const char* oldLang = getenv("LANG");
    const std::string savedLang = oldLang ? oldLang : "";
    const char* oldAll = getenv("LC_ALL");
    const std::string savedAll = oldAll ? oldAll : "";
    setenv("TZ", "Asia/Tokyo", 1);
    setenv("LANG", "pt_BR.UTF-8", 1);
    unsetenv("LC_ALL");

    const zyr_ios::DeviceFacts facts = zyr_ios::readDeviceFacts("dev");
    EXPECT_EQ(facts.timeZone, "Asia/Tokyo");
    EXPECT_EQ(facts.locale, "pt_BR");
    EXPECT_EQ(facts.countryCode, "BR");
    EXPECT_EQ(facts.systemName, "Linux");
    EXPECT_EQ(facts.model.rfind("Linux-", 0), 0u);
    EXPECT_EQ(facts.bundleId, "com.zyr.qor");
    EXPECT_EQ(facts.deviceId, "dev");

    setenv("LANG", "C", 1);
    EXPECT_EQ(zyr_ios::readDeviceFacts("dev").locale, "en_US");

    oldTz ? setenv("TZ", savedTz.c_str(), 1) : unsetenv("TZ");
    oldLang ? setenv("LANG", savedLang.c_str(), 1) : unsetenv("LANG");
    if (oldAll)
        setenv("LC_ALL", savedAll.c_str(), 1);
}
}  // namespace
