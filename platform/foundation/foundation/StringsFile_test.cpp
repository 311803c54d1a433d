/*
 * Checks the strings-file functions at three levels: parsing from memory through a table of texts,
 * the folder order as plain lists, and reading from real files. The file tests share a fixture
 * that gives each test an empty temporary directory to stand in for the bundle's resource path.
 * Messages are compared in full, so rewording one or changing how lines are counted shows up here.
 */
#include "foundation/StringsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Strings = std::map<std::string, std::string>;

// One text with its expected outcome: either `strings` with a null `error`, or the exact message
// with `strings` left empty, since a refused text must give no entries.
struct ParseCase
{
    const char* label;
    // A std::string because UTF-16 samples hold zero bytes; they are built with an explicit
    // length, as a plain literal would be cut at the first zero.
    std::string text;
    Strings strings;    // when it parses
    const char* error;  // null: it parses
};

TEST(StringsFileTest, EntriesCommentsEscapesAndRefusals)
{
    const ParseCase cases[] = {
        {"plain", "\"Loading\" = \"Nahravam\";\n\"ok\"=\"OK\";", {{"Loading", "Nahravam"}, {"ok", "OK"}}, nullptr},
        {"comments and blanks",
         "/* the splash */\n\"Loading\" = \"L\"; // trailing\n/* two\nlines */ \"b\" = \"B\" ;",
         {{"Loading", "L"}, {"b", "B"}},
         nullptr},
        {"escapes",
         "\"k\" = \"a\\\"b\\\\c\\nd\\te\\U00e9\\101\";",
         {{"k", "a\"b\\c\nd\te\xC3\xA9"
                "A"}},
         nullptr},
        {"an escaped surrogate pair", "\"k\" = \"\\UD83D\\UDE00\";", {{"k", "\xF0\x9F\x98\x80"}}, nullptr},
        {"a lone escaped surrogate", "\"k\" = \"\\UD83Dx\";", {{"k", "\xEF\xBF\xBDx"}}, nullptr},
        {"words without quotes and a key alone",
         "Loading = Wait.../now; \"solo\";",
         {{"Loading", "Wait.../now"}, {"solo", "solo"}},
         nullptr},
        {"a later key wins", "\"k\" = \"1\"; \"k\" = \"2\";", {{"k", "2"}}, nullptr},
        {"empty", "", {}, nullptr},
        {"a byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}, nullptr},
        {"UTF-16 little-endian",
         std::string("\xFF\xFE\"\0k\0\"\0=\0\"\0\xE9\0\"\0;\0", 18),
         {{"k", "\xC3\xA9"}},
         nullptr},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0\"\0k\0\"\0;", 10), {{"k", "k"}}, nullptr},
        {"no semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";", {}, "line 2: ';' expected after an entry"},
        {"unterminated string", "\"a\" = \"b;\n\n", {}, "line 3: unterminated string"},
        {"unterminated comment", "\"a\" = \"b\";\n/* open", {}, "line 2: unterminated comment"},
        {"no value", "\"a\" = ;", {}, "line 1: a quoted string or a word expected"},
        {"binary bytes", std::string("\x89PNG\r\n\x1a\n", 8), {}, "line 1: a quoted string or a word expected"},
        {"short \\U", "\"a\" = \"\\U12\";", {}, "line 1: \\U needs four hexadecimal digits"},
        {"odd UTF-16", std::string("\xFF\xFE\"\0k", 5), {}, "UTF-16 text of an odd number of bytes"},
        {"lone UTF-16 surrogate", std::string("\xFF\xFE\x3D\xD8", 4), {}, "a lone UTF-16 surrogate"},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Both outputs start with old contents, so a case also fails if the parser adds to them
        // instead of clearing them first.
        Strings out = {{"stale", "x"}};
        std::string error = "stale";
        EXPECT_EQ(foundation::parseStringsFile(c.text, out, error), c.error == nullptr);
        EXPECT_EQ(error, c.error ? c.error : "");
        EXPECT_EQ(out, c.strings);
    }
}

TEST(StringsFileTest, TheFolderOrderFollowsThePreferredLanguagesThenBaseAndEnglish)
{
    // The last "pt" adds nothing, because "pt-BR" has already put pt.lproj in the list at a better
    // place.
    EXPECT_EQ(
        foundation::stringsFolders({"pt-BR", "cs_CZ", "pt"}),
        (std::vector<std::string>{"pt-BR.lproj", "pt.lproj", "cs_CZ.lproj", "cs.lproj", "Base.lproj", "en.lproj"}));
    // A tag that names another folder is no language.
    EXPECT_EQ(foundation::stringsFolders({"../x", "..", ""}), (std::vector<std::string>{"Base.lproj", "en.lproj"}));
}

class StringsFileReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart; the removal clears
        // what an earlier run with the same id may have left.
        mRoot = std::filesystem::temp_directory_path() / ("zyr_strings_" + std::to_string(getpid()));
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
    }
    void TearDown() override { std::filesystem::remove_all(mRoot); }

    void write(const std::string& folder, const std::string& text)
    {
        std::filesystem::create_directories(mRoot / folder);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the test reads it. An existing file is replaced.
        std::ofstream(mRoot / folder / "Localizable.strings", std::ios::binary) << text;
    }
    std::string path(const std::string& folder) const { return (mRoot / folder / "Localizable.strings").string(); }

    std::filesystem::path mRoot;
};

TEST_F(StringsFileReadTest, TheFirstFolderWithAFileIsReadAndABadOneGivesNoStrings)
{
    Strings out;
    std::string error;
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {"cs-CZ"}, out, error), "");
    EXPECT_TRUE(out.empty());

    write("en.lproj", "\"Loading\" = \"Loading\";");
    write("cs.lproj", "\"Loading\" = \"Nahravam\";");
    // There is no cs-CZ.lproj, so the shortened tag finds the file, ahead of en.lproj, which
    // exists too.
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {"cs-CZ"}, out, error), path("cs.lproj"));
    EXPECT_EQ(out, (Strings{{"Loading", "Nahravam"}}));
    EXPECT_EQ(error, "");
    // Neither de.lproj nor Base.lproj exists, so the search reaches en.lproj last.
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {"de"}, out, error), path("en.lproj"));
    EXPECT_EQ(out, (Strings{{"Loading", "Loading"}}));

    // The best folder's file is the one: a bad one does not fall back.
    write("cs.lproj", "\"Loading\" = \"Nahra");
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {"cs"}, out, error), path("cs.lproj"));
    EXPECT_EQ(error, "line 1: unterminated string");
    EXPECT_TRUE(out.empty());
}

TEST_F(StringsFileReadTest, AnythingButARegularFileIsRefusedAtOnce)
{
    std::filesystem::create_directories(mRoot / "en.lproj");
    // A FIFO without a writer: a blocking open would hang the test here instead of failing it.
    ASSERT_EQ(mkfifo(path("en.lproj").c_str(), 0600), 0);
    Strings out;
    std::string error;
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {}, out, error), path("en.lproj"));
    EXPECT_EQ(error, "is not a regular file");
    EXPECT_TRUE(out.empty());

    // The FIFO has to go before a directory can take its name. A directory can be opened for
    // reading, so it is the type check that refuses it.
    std::filesystem::remove(path("en.lproj"));
    std::filesystem::create_directories(path("en.lproj"));
    EXPECT_EQ(foundation::readLocalizedStrings(mRoot.string(), {}, out, error), path("en.lproj"));
    EXPECT_EQ(error, "is not a regular file");
}
}  // namespace
