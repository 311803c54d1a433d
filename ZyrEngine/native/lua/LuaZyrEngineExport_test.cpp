#include "lua/LuaZyrEngineExport.h"

#include "lua/LuaTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ"))
            mOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mOld)
            setenv("TZ", mOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> mOld;
};

class LuaExportTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        createState();
    }
};

const char* const kFields = "local d = %s return table.concat({d:getYear(), d:getMonth(), d:getYDay(), "
                            "d:getMDay(), d:getWDay(), d:getHour(), d:getMinute(), d:getSecond()}, ' ')";

std::string fields(const std::string& expression)
{
    char code[512];
    snprintf(code, sizeof code, kFields, expression.c_str());
    return code;
}

TEST_F(LuaExportTest, TimeFunctionsReadTheClockInTheLocalZone)
{
    // The virtual clock stands at 1700000000 s: 2023-11-14 22:13:20 UTC, a Tuesday.
    const struct
    {
        const char* zone;
        const char* date;
    } cases[] = {
        {"UTC", "2023 11 318 14 3 22 13 20"},
        {"ZYR-3", "2023 11 319 15 4 1 13 20"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(eval("return zyr_time_getSecondsSince1970()"), "1700000000");
        EXPECT_EQ(eval(fields("zyr_time_getTimeDate()")), c.date);
        EXPECT_EQ(eval(fields("zyr_time_convertUtcSecondsToTimeDate(1700000000)")), c.date);
    }
    EXPECT_EQ(eval("return getmetatable(zyr_time_getTimeDate()) == TimeDate and TimeDate.getYear()"), "0");
    EXPECT_STREQ(luaZyrEngineExport::getTimeDateMetatableName(), "luaL_TimeDate");
}

TEST_F(LuaExportTest, FileExistsAndStorageConstants)
{
    EXPECT_EQ(eval("return table.concat({file.stData, file.stDocuments, file.stPersistentStorage, file.stCache, "
                   "file.stNone, file.stLocal, file.numStorageTypes}, ' ')"),
              "0 1 2 3 4 5 7");
    EXPECT_EQ(eval("return file_isExists(file.stData, 'scripts/greeting.lua')"), "true");
    EXPECT_EQ(eval("return file_isExists(file.stData, 'scripts/absent.lua')"), "false");
    EXPECT_EQ(eval("return file_isExists(file.stDocuments, 'scripts/greeting.lua')"), "false");
    // A storage that is not a number is logged and read as the data storage.
    EXPECT_EQ(eval("return file_isExists('docs', 'scripts/greeting.lua')"), "true");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(eval("return file_isExists(0)"), "false");
}
}  // namespace
