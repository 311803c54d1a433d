/*
 * Checks the two root folders, and the paths joined to them, against the file system the tests run
 * on. A root is recognised by what it holds: known source files for the checkout, the CMake cache
 * and this very program for the build.
 */
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

TEST(TestPathsTest, TheRootsAreAbsoluteFoldersWithoutAFinalSlash)
{
    for (const std::string_view root : {zyr_test::sourceRoot(), zyr_test::buildRoot()})
    {
        SCOPED_TRACE(root);
        ASSERT_FALSE(root.empty());
        EXPECT_EQ(root.front(), '/');
        EXPECT_NE(root.back(), '/');
        EXPECT_TRUE(fs::is_directory(root));
    }
}

TEST(TestPathsTest, TheSourceRootIsTheCheckoutsTopFolder)
{
    EXPECT_TRUE(fs::is_regular_file(zyr_test::sourcePath("CMakeLists.txt")));
    EXPECT_TRUE(fs::is_regular_file(zyr_test::sourcePath("ZyrEngine/native/testing/TestPaths.h")));
    EXPECT_TRUE(fs::is_directory(zyr_test::sourcePath("data")));
}

TEST(TestPathsTest, TheBuildRootIsTheBuildsTopFolderThatHoldsThisProgram)
{
    EXPECT_TRUE(fs::is_regular_file(zyr_test::buildPath("CMakeCache.txt")));
    const std::string program = fs::canonical("/proc/self/exe").string();
    // canonical() resolves links on both sides, so the two texts can be compared. The added slash
    // keeps a neighbour such as /b/build2 from passing as a folder under /b/build.
    const std::string root = fs::canonical(zyr_test::buildRoot()).string() + "/";
    // rfind() from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(program.rfind(root, 0), 0u) << program << " is not under " << root;
}

TEST(TestPathsTest, APathIsItsRootASlashAndTheRelativePart)
{
    const std::string source(zyr_test::sourceRoot());
    const std::string build(zyr_test::buildRoot());
    EXPECT_EQ(zyr_test::sourcePath("data/fonts/default.ttf"), source + "/data/fonts/default.ttf");
    EXPECT_EQ(zyr_test::buildPath("tools/gameserver"), build + "/tools/gameserver");
    // An empty relative part names the folder itself, not "root/".
    EXPECT_EQ(zyr_test::sourcePath(""), source);
    EXPECT_EQ(zyr_test::buildPath(""), build);
}
}  // namespace
