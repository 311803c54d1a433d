#include "ios/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace
{
struct TempFolder
{
    TempFolder()
    {
        char pattern[] = "/tmp/zyr_defaults_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

TEST(UserDefaults, ValuesSurviveASaveAndOddLinesAreDropped)
{
    TempFolder folder;
    const std::string file = folder.path + "/defaults.txt";
    {
        std::ofstream out(file);
        out << "kept=one=two\nno equals sign\n=nokey\nempty=\n";
    }
    zyr_ios::UserDefaults defaults(file);
    defaults.load();
    EXPECT_EQ(defaults.get("kept"), "one=two");
    EXPECT_EQ(defaults.get("empty"), "");
    EXPECT_EQ(defaults.get("absent"), "");

    EXPECT_TRUE(defaults.set("id", "ABC"));
    EXPECT_FALSE(defaults.set("bad=key", "x"));
    EXPECT_FALSE(defaults.set("two", "lines\nvalue"));
    EXPECT_FALSE(defaults.set("", "x"));
    ASSERT_TRUE(defaults.save());

    zyr_ios::UserDefaults again(file);
    again.load();
    EXPECT_EQ(again.get("id"), "ABC");
    EXPECT_EQ(again.get("kept"), "one=two");
    EXPECT_EQ(again.get("two"), "");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(UserDefaults, ASaveIntoAMissingFolderFails)
{
    zyr_ios::UserDefaults defaults("/nonexistent_zyr_folder/defaults.txt");
    defaults.set("a", "b");
    EXPECT_FALSE(defaults.save());
}

TEST(UserDefaults, UuidsAreVersionFourAndDiffer)
{
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string a = zyr_ios::make_uuid();
    const std::string b = zyr_ios::make_uuid();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}
}  // namespace
