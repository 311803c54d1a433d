/*
 * Checks the time functions against a virtual clock that moves only when a test advances it, so
 * expected values are exact dates and durations. The fixture installs that clock before init
 * records the start time, and calls shutdown while it is still installed. Calendar tests also pin
 * the time zone, since local results would otherwise depend on the machine.
 */
#include "core/Time.h"

#include "core/ClockSource.h"

#include "testing/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace
{
using zyr_test::ScopedTimeZone;

class Time : public testing::Test
{
protected:
    // 2024-03-10 12:00:00 UTC, a Sunday.
    static constexpr int64_t kSundayNoonMs = 1710072000000LL;

    void SetUp() override { zyr_time::init(); }
    void TearDown() override { zyr_time::shutdown(); }

    // Declared before `useClock`, so it is built first and destroyed last, outliving the scope
    // that refers to it.
    zyr_time::VirtualClock clock{kSundayNoonMs};
    zyr_time::ScopedClockSource useClock{clock};
};

TEST_F(Time, TicksMeasureTheVirtualClock)
{
    const uint64_t start = zyr_time::getTicks();
    EXPECT_EQ(zyr_time::ticksToMs(start, start), 0.0);
    clock.advanceMs(250);
    uint64_t now = 0;
    EXPECT_DOUBLE_EQ(zyr_time::getElapsedMs(start, &now), 250.0);
    EXPECT_EQ(now, zyr_time::getTicks());
    // Swapped arguments must give a negative duration, not a huge unsigned one.
    EXPECT_DOUBLE_EQ(zyr_time::ticksToMs(now, start), -250.0);
}

TEST_F(Time, MillisecondsSinceStartCountFromInit)
{
    EXPECT_EQ(zyr_time::getMsSinceStart(), 0u);
    clock.advanceMs(1500);
    EXPECT_EQ(zyr_time::getMsSinceStart(), 1500u);
}

// Each step is under a millisecond, so a clock that dropped fractions per step would stay at 0
// instead of reaching 30 * 0.4 = 12 ms.
TEST_F(Time, ShortStepsAddUpOnTheCalendarAsOnTheTicks)
{
    const uint64_t start = zyr_time::getTicks();
    for (int i = 0; i < 30; ++i)
        clock.advanceMs(0.4);
    EXPECT_EQ(zyr_time::getMsSinceStart(), 12u);
    EXPECT_NEAR(zyr_time::getElapsedMs(start), 12.0, 1e-6);
}

TEST_F(Time, SecondsSince1970AndTheirDifferences)
{
    EXPECT_EQ(zyr_time::getSecondsSince1970(), kSundayNoonMs / 1000);
    const int64_t then = zyr_time::getSecondsSince1970();
    clock.advanceSeconds(90);
    int64_t now = 0;
    EXPECT_EQ(zyr_time::getElapsedSeconds(then, &now), 90);
    EXPECT_EQ(now, then + 90);
    EXPECT_EQ(zyr_time::diffSeconds(10, 4), -6);
}

TEST_F(Time, TheCalendarCountsSundayAsDayOneAndJanuaryFirstAsDayOne)
{
    ScopedTimeZone utc("UTC0");
    const zyr_time::TimeDate sunday = zyr_time::getTimeDate();
    EXPECT_EQ(sunday.year, 2024);
    EXPECT_EQ(sunday.month, 3);
    EXPECT_EQ(sunday.mday, 10);
    EXPECT_EQ(sunday.wday, 1);
    // 2024 is a leap year: 31 + 29 + 10 = 70.
    EXPECT_EQ(sunday.yday, 70);
    EXPECT_EQ(sunday.hour, 12);
    EXPECT_EQ(sunday.minute, 0);

    zyr_time::TimeDate newYear{};
    zyr_time::convertUtcSecondsToTimeDate(1704067200, newYear);  // 2024-01-01 00:00:00, a Monday
    EXPECT_EQ(newYear.yday, 1);
    EXPECT_EQ(newYear.wday, 2);
    EXPECT_EQ(newYear.month, 1);
}

TEST_F(Time, TheLocalCalendarFollowsTheTimeZone)
{
    // A POSIX zone offset is what is added to local time to reach UTC, hence the minus sign for a
    // zone to the east; noon UTC reads as 15:00.
    ScopedTimeZone plusThree("ZYR-3");  // three hours east of UTC, no daylight saving
    const zyr_time::TimeDate local = zyr_time::getTimeDate();
    EXPECT_EQ(local.hour, 15);
}

TEST_F(Time, ACalendarRecordConvertsBackInUtcAndInLocalTime)
{
    ScopedTimeZone plusThree("ZYR-3");
    // `yday` and `wday` are 0, outside their ranges, which does no harm as the conversion ignores
    // them.
    const zyr_time::TimeDate epoch{1970, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(zyr_time::timeDateToSeconds(epoch, true), 0);
    // Local midnight comes three hours before UTC midnight here, so the result is negative.
    EXPECT_EQ(zyr_time::timeDateToSeconds(epoch, false), -3 * 3600);
    // The UTC conversion leaves the zone setting alone.
    EXPECT_STREQ(getenv("TZ"), "ZYR-3");

    zyr_time::TimeDate date{};
    zyr_time::convertUtcSecondsToTimeDate(kSundayNoonMs / 1000, date);
    EXPECT_EQ(zyr_time::timeDateToSeconds(date, false), kSundayNoonMs / 1000);
}
}  // namespace
