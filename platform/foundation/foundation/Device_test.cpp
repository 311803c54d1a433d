#include "foundation/Device.h"
#include <filesystem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace
{
struct ScopedVar
{
    ScopedVar(const char* name, const char* value) : name(name)
    {
        const char* old = getenv(name);
        had = old != nullptr;
        saved = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVar() { had ? setenv(name, saved.c_str(), 1) : unsetenv(name); }
    const char* name;
    bool had;
    std::string saved;
};

TEST(DeviceTest, TheHostGivesTheZoneLocaleCountryAndLanguage)
{
    ScopedVar tz("TZ", "Asia/Tokyo");
    ScopedVar lang("LANG", "pt_BR.UTF-8");
    ScopedVar all("LC_ALL", nullptr);
    foundation::DeviceInfo info = foundation::readHostDevice();
    EXPECT_EQ(info.timeZoneName, "Asia/Tokyo");
    EXPECT_EQ(info.timeZoneOffsetSeconds, 9 * 3600);
    EXPECT_EQ(info.localeIdentifier, "pt_BR");
    EXPECT_EQ(info.countryCode, "BR");
    EXPECT_EQ(info.preferredLanguages, std::vector<std::string>{"pt-BR"});
    EXPECT_FALSE(info.machine.empty());
    EXPECT_GT(info.physicalMemoryBytes, 0u);

    ScopedVar c("LANG", "C");
    info = foundation::readHostDevice();
    EXPECT_EQ(info.localeIdentifier, "en_US");
    EXPECT_EQ(info.countryCode, "US");
}

TEST(DeviceTest, SetFactsHoldUntilReset)
{
    foundation::device().machine = "iPhone12,1";
    EXPECT_EQ(foundation::device().machine, "iPhone12,1");
    foundation::resetDevice();
    EXPECT_EQ(foundation::device().machine, foundation::readHostDevice().machine);
}

TEST(DeviceTest, UuidsAreVersionFourTextsAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        const std::string id = foundation::makeUUIDString();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(DeviceTest, TheHomeHoldsDocumentsAndCaches)
{
    char pattern[] = "/tmp/zyr_home_XXXXXX";
    const std::string root = mkdtemp(pattern);
    foundation::setHomeFolder(root + "/a/../home/");
    EXPECT_EQ(foundation::homeFolder(), root + "/home");
    EXPECT_EQ(foundation::documentsFolder(), root + "/home/Documents");
    EXPECT_EQ(foundation::cachesFolder(), root + "/home/Library/Caches");
    EXPECT_TRUE(foundation::prepareHomeFolders());
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/Library/Preferences"));
    std::filesystem::remove_all(root);
}
}  // namespace
