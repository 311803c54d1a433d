/*
 * Pins down the edges of the string helpers: the cut in format(), the lifetime of the case mapping
 * results, the resume point of replaceAll() and the last start that findInWindow() tries. It also
 * checks how an archive is recognised by its first bytes. Most tests walk a table of inputs and
 * expected answers.
 */
#include "tools/StringFunctions.h"

#include "testing/LogCapture.h"
#include "tools/compression/ZyraArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace
{
TEST(StringFunctions, FormatCutsAtTheBufferAndAnswersTheStoredLength)
{
    zyr_test::AssertCapture asserts;
    char buf[8];
    EXPECT_EQ(simple_string::format(buf, sizeof(buf), "%d-%s", 12, "ok"), 5);
    EXPECT_STREQ(buf, "12-ok");
    EXPECT_EQ(asserts.count(), 0u);

    // Ten characters meet a buffer of 8: seven are stored with the zero, one report is raised and
    // 7 is answered.
    EXPECT_EQ(simple_string::format(buf, sizeof(buf), "%s", "0123456789"), 7);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_EQ(asserts.countExpression("numChars < (int)bufLen"), 1);

    // Exactly full: seven characters and the zero fit.
    EXPECT_EQ(simple_string::format(buf, sizeof(buf), "%s", "abcdefg"), 7);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(StringFunctions, CaseMappingTouchesOnlyAsciiLettersAndReusesItsResult)
{
    const char* lower = tools::stringToLower("MiXeD 42 \xC3\x89-Z");
    // C3 89 is a capital letter outside ASCII in UTF-8; its bytes must come through unchanged.
    EXPECT_STREQ(lower, "mixed 42 \xC3\x89-z");
    const char* upper = tools::stringToUpper("MiXeD 42 \xC3\xA9-z");
    EXPECT_STREQ(upper, "MIXED 42 \xC3\xA9-Z");
    // The next call of the same function overwrites the answer; the other
    // function's answer stays.
    tools::stringToLower("ABC");
    EXPECT_STREQ(lower, "abc");
    EXPECT_STREQ(upper, "MIXED 42 \xC3\xA9-Z");
}

TEST(StringFunctions, CaseMappingResultsAreKeptPerThread)
{
    const char* mine = tools::stringToLower("MAIN");
    std::string other;
    // The worker copies its answer into a std::string, since its per-thread result ends with the
    // thread. join() makes the copy complete before it is read.
    std::thread([&other] { other = tools::stringToLower("WORKER"); }).join();
    EXPECT_STREQ(mine, "main");
    EXPECT_EQ(other, "worker");
}

TEST(StringFunctions, ReplaceAllResumesAfterEachReplacement)
{
    const struct
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "a", "aa", "aaaaaa"},  // the inserted text is not searched again
        {"abab", "ab", "", ""},          {"xyz", "q", "r", "xyz"},     {"%1 and %1", "%1", "%10", "%10 and %10"},
    };
    // The "%1" to "%10" case would not end if the inserted text were searched again.
    for (const auto& c : cases)
    {
        std::string s = c.text;
        EXPECT_TRUE(tools::replaceAll(s, c.pattern, c.replacement));
        EXPECT_EQ(s, c.expected) << c.text;
    }

    zyr_test::AssertCapture asserts;
    std::string s = "abc";
    EXPECT_FALSE(tools::replaceAll(s, "", "x"));
    EXPECT_EQ(s, "abc");
    // The capture matches the text of the checked condition, so rewording that condition in
    // replaceAll() breaks this line.
    EXPECT_EQ(asserts.countExpression("pattern && *pattern"), 1);
}

TEST(StringFunctions, FindInWindowTriesStartsUpToWindowMinusLengthMinusOne)
{
    const char text[] = "xxabcx";
    const struct
    {
        const char* pattern;
        uint32_t window;
        int32_t expected;  // position, -1 for none
    } cases[] = {
        {"abc", 6, 2},  {"abc", 5, -1},  // position 2 would need a window of 6
        {"xxa", 4, 0},                   // one byte longer than the pattern: position 0 only
        {"xab", 4, -1},                  // position 1 is not tried
        {"xxa", 3, -1},                  // no longer than the pattern
        {"q", 6, -1},
    };
    // "abc" starts at 2 and has length 3, so it needs 2 + 3 + 1 = 6 as its window; with 5 the last
    // start tried is 1.
    for (const auto& c : cases)
    {
        const char* found = tools::findInWindow(text, c.pattern, c.window);
        EXPECT_EQ(found ? int32_t(found - text) : -1, c.expected) << c.pattern << " in " << c.window;
    }
}

TEST(StringFunctions, ZyraMagicNeedsFourBytes)
{
    // Exactly four bytes are enough, the comparison is case-sensitive, and null is refused even
    // with a length of 4.
    EXPECT_TRUE(compression::isZyraArchive("zyra\x01\x02", 6));
    EXPECT_TRUE(compression::isZyraArchive("zyra", 4));
    EXPECT_FALSE(compression::isZyraArchive("zyr", 3));
    EXPECT_FALSE(compression::isZyraArchive("zyrb", 4));
    EXPECT_FALSE(compression::isZyraArchive("ZYRA", 4));
    EXPECT_FALSE(compression::isZyraArchive(nullptr, 4));
}
}  // namespace
