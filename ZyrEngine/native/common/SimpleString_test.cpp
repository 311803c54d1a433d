#include "common/SimpleString.h"

#include "core/Log.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(SimpleString, ALongCopyKeepsCapacityMinusOneWithOneReport)
{
    zyr_test::AssertCapture asserts;
    const std::string forty(40, 'a');
    SimpleString<32> s(forty.c_str());
    EXPECT_EQ(s.length(), 31u);
    EXPECT_EQ(std::string(s.c_str()), forty.substr(0, 31));
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.countExpression("!*p"), 1);

    s = "short";
    s += forty.c_str();
    EXPECT_EQ(s.length(), 31u);
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(SimpleString, AppendingACharacterToAFullStringIsReportedAndChangesNothing)
{
    zyr_test::AssertCapture asserts;
    SimpleString<4> s("abc");
    s += 'd';
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(asserts.countExpression("mLength+1 < SIZE"), 1);
    SimpleString<4> t("ab");
    t += 'c';
    EXPECT_STREQ(t.c_str(), "abc");
}

TEST(SimpleString, FormattingCutsAtTheCapacityAndReports)
{
    zyr_test::AssertCapture asserts;
    SimpleString<8> s;
    EXPECT_EQ(s.format("%d-%s", 12, "ok"), 5u);
    EXPECT_STREQ(s.c_str(), "12-ok");
    EXPECT_EQ(asserts.count(), 0u);

    EXPECT_EQ(s.format("%s", "0123456789"), 7u);
    EXPECT_STREQ(s.c_str(), "0123456");
    EXPECT_EQ(asserts.countExpression("numChars < (int)bufLen"), 1);

    EXPECT_STREQ(SimpleString<16>::fromFormat("%s_%u", "_tex_", 3u).c_str(), "_tex__3");
}

TEST(SimpleString, SetFromPointerAndLength)
{
    zyr_test::AssertCapture asserts;
    SimpleString<8> s;
    s.set("abcdef", 3);
    EXPECT_STREQ(s.c_str(), "abc");
    s.set("0123456789", 10);
    EXPECT_STREQ(s.c_str(), "0123456");
    EXPECT_EQ(asserts.countExpression("len < SIZE"), 1);
    s.set(nullptr, 2);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(asserts.countExpression("str"), 1);
}

struct ReplaceCase
{
    const char* text;
    const char* what;
    const char* with;
    const char* expected;
};

TEST(SimpleString, ReplaceContinuesAfterEachInsertedText)
{
    const ReplaceCase cases[] = {
        {"a///b", "//", "/", "a//b"},  // the search resumes after the inserted text
        {"a//b", "//", "/", "a/b"},   {"x.x.x", ".", "..", "x..x..x"}, {"aaa", "a", "aa", "aaaaaa"},
        {"none", "z", "y", "none"},   {"abcabc", "abc", "", ""},
    };
    for (const ReplaceCase& c : cases)
    {
        SimpleString<64> s(c.text);
        s.replace(c.what, c.with);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
        EXPECT_EQ(s.length(), strlen(c.expected)) << c.text;
    }
}

TEST(SimpleString, ReplaceStopsAtTheFirstReplacementThatDoesNotFit)
{
    SimpleString<10> s("a.b.c.d");
    s.replace(".", "--");
    EXPECT_STREQ(s.c_str(), "a--b--c.d");
}

TEST(SimpleString, ReplacingAnEmptyPatternIsRefused)
{
    zyr_test::AssertCapture asserts;
    SimpleString<16> s("abc");
    s.replace("", "x");
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(SimpleString, FindTrimSubstringAndLast)
{
    SimpleString<32> s("hello world");
    EXPECT_EQ(s.find("world"), 6);
    EXPECT_EQ(s.find("o", 5), 7);
    EXPECT_EQ(s.find("xyz"), -1);
    EXPECT_EQ(s.last(), 'd');

    EXPECT_STREQ(s.substring(6, 5).c_str(), "world");
    s.trim(0, 5);
    EXPECT_STREQ(s.c_str(), "world");
    s.trimLast(2);
    EXPECT_STREQ(s.c_str(), "wor");
    EXPECT_EQ(s.length(), 3u);

    zyr_test::AssertCapture asserts;
    s.trim(2, 1);
    EXPECT_STREQ(s.c_str(), "wor");
    EXPECT_EQ(asserts.countExpression("toPos >= fromPos"), 1);
}

TEST(SimpleString, ComparesByContent)
{
    SimpleString<16> a("abc");
    SimpleString<32> b("abd");
    EXPECT_TRUE(a == "abc");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
}

TEST(SimpleStringDeathTest, MisuseIsFatal)
{
    zyr_test::logToStderr();
    EXPECT_DEATH(
        {
            SimpleString<8> s;
            s.last();
        },
        "!empty\\(\\)");
    EXPECT_DEATH(
        {
            SimpleString<8> s("ab");
            s.trimLast(3);
        },
        "mLength >= num");
    EXPECT_DEATH(
        {
            SimpleString<8> s("ab");
            s.trim(0, 2);
        },
        "toPos < mLength");
    EXPECT_DEATH(
        {
            SimpleString<8> s("ab");
            s.replace("a", nullptr);
        },
        "withStr");
    EXPECT_DEATH(
        {
            SimpleString<8> s;
            const char* v = nullptr;
            s = v;
        },
        "'v'");
    EXPECT_DEATH(
        {
            SimpleString<8> s("abc");
            s.substring(2, 2);
        },
        "fromPos \\+ count <= mLength");
    zyr_log::setSink(nullptr);
}
}  // namespace
