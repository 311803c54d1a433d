#include "core/Log.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct LevelCase
{
    int level;
    const char* expected;
};

TEST(DebugPrint, EachLevelHasItsTagAndTheRecordLayout)
{
    const LevelCase cases[] = {
        {1, "[!!!ERROR!!!]## App.cpp > init() [42]:  hi 7\n"},
        {2, "[?]## App.cpp > init() [42]:  hi 7\n"},
        {3, ">## App.cpp > init() [42]:  hi 7\n"},
        {5, "## App.cpp > init() [42]:  hi 7\n"},
    };
    for (const LevelCase& c : cases)
    {
        zyr_test::LogCapture log;
        debugprint_sys(c.level, "/x/y/App.cpp", "init", 42, "hi %d\n", 7);
        EXPECT_EQ(log.text(), c.expected) << "level " << c.level;
    }
}

TEST(DebugPrint, ScriptOutputUsesTheLuaPrefixWithTheSource)
{
    zyr_test::LogCapture log;
    debugprint_sys(elLua, "scripts/init.lua:12", "ignored", 0, "%s\n", "hello");
    EXPECT_EQ(log.text(), "## [=LUA=] >  scripts/init.lua:12:  hello\n");
}

TEST(DebugPrint, LevelsOutsideTheTablePrintNothing)
{
    zyr_test::LogCapture log;
    debugprint_sys(6, "a.cpp", "f", 1, "never\n");
    debugprint_sys(-1, "a.cpp", "f", 1, "never\n");
    EXPECT_EQ(log.records().size(), 0u);
}

TEST(DebugPrint, AFileWithoutSlashIsPrintedWhole)
{
    zyr_test::LogCapture log;
    debugprint_sys(elInfo, "Plain.cpp", "f", 3, "x");
    EXPECT_EQ(log.text(), ">## Plain.cpp > f() [3]:  x");
}

TEST(DebugPrint, ALongRecordIsWrittenWholeAsOneRecord)
{
    zyr_test::LogCapture log;
    const std::string body(5000, 'z');
    debugprint_sys(elInfo, "a/B.cpp", "f", 1, "%s|", body.c_str());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.text(), ">## B.cpp > f() [1]:  " + body + "|");
}

TEST(DebugPrintDeathTest, TheCriticalLevelStopsTheProgram)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            debugprint_sys(elCriticalError, "a/Crit.cpp", "f", 9, "boom\n");
        },
        "\\[!!!CRIT!!!!\\]## Crit.cpp > f\\(\\) \\[9\\]:  boom.*lvl != elCriticalError");
}
}  // namespace
