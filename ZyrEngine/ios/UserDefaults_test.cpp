#include "ios/UserDefaults.h"
#include "core/file/FileTestSupport.h"

#include "ios/DeviceIdentifier.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    EXPECT_EQ(zyr_test::temporariesBeside(file), std::vector<std::string>{});
}

TEST(UserDefaults, ASaveIntoAMissingFolderFails)
{
    zyr_ios::UserDefaults defaults("/nonexistent_zyr_folder/defaults.txt");
    defaults.set("a", "b");
    EXPECT_FALSE(defaults.save());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that is there but does not read is refused at once with one warning
// naming it, and it is left as it is: the identifier it may hold is not
// replaced by a new one.
TEST(UserDefaults, AFileThatDoesNotReadIsRefusedAtOnceAndLeftAlone)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "is not a regular file"},
        {"a folder", [](const std::string& path) { fs::create_directories(path + "/inner"); }, "is a folder"},
        {"over the size limit",
         [](const std::string& path) {
             std::ofstream(path) << "zyr_device_udid_new=kept\n";
             fs::resize_file(path, zyr_ios::UserDefaults::kMaxFileSize + 1);
         },
         "is over its size limit"},
    };
    for (const Case& c : cases)
    {
        TempFolder folder;
        const std::string file = folder.path + "/user_defaults.txt";
        c.make(file);
        const fs::file_type before = fs::symlink_status(file).type();
        const uintmax_t sizeBefore = before == fs::file_type::regular ? fs::file_size(file) : 0;
        zyr_test::LogCapture log;
        zyr_ios::UserDefaults defaults(file);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(defaults.load()) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
        EXPECT_FALSE(defaults.isReadable()) << c.what;
        EXPECT_EQ(log.count("The user defaults '" + file + "' " + c.reason +
                            "; they are not used and the file is left as it is\n"),
                  1)
            << c.what << "\n"
            << log.text();
        EXPECT_EQ(log.count(file), 1) << c.what << "\n" << log.text();
        // The identifier serves this run and is not written over the file.
        const std::string id = zyr_ios::getDeviceId(defaults);
        EXPECT_EQ(id.size(), 36u) << c.what;
        EXPECT_EQ(log.count("No device ID could be read, one for this run only is made"), 1) << c.what;
        EXPECT_FALSE(defaults.save()) << c.what;
        EXPECT_EQ(fs::symlink_status(file).type(), before) << c.what;
        if (before == fs::file_type::regular)
        {
            EXPECT_EQ(fs::file_size(file), sizeBefore) << c.what;
        }
        EXPECT_EQ(zyr_test::temporariesBeside(file), std::vector<std::string>{}) << c.what;
    }
}

TEST(UserDefaults, ASaveKilledBeforeItsRenameIsFinishedAtTheNextLoad)
{
    TempFolder folder;
    const std::string file = folder.path + "/user_defaults.txt";
    zyr_ios::UserDefaults defaults(file);
    ASSERT_TRUE(defaults.load());
    ASSERT_TRUE(defaults.set("zyr_device_udid_new", "QUJD"));
    ASSERT_TRUE(defaults.save());
    EXPECT_EQ(readFile(file), "zyr_device_udid_new=QUJD\n");
    // What a kill between the flush and the rename leaves: a whole temporary
    // and no file.
    std::filesystem::rename(file, file + ".tmp");
    zyr_test::LogCapture log;
    zyr_ios::UserDefaults again(file);
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.get("zyr_device_udid_new"), "QUJD");
    EXPECT_EQ(log.count("Took '" + file + ".tmp'"), 1);
    EXPECT_EQ(zyr_test::temporariesBeside(file), std::vector<std::string>{});
    // An empty set saves as a file that loads empty.
    zyr_ios::UserDefaults empty(folder.path + "/empty.txt");
    EXPECT_TRUE(empty.save());
    EXPECT_TRUE(empty.load());
    EXPECT_EQ(empty.get("x"), "");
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
