/*
 * Turns raw readings of the current clock source into durations, a count since start and calendar
 * fields. Durations scale tick counts by the source's timebase, while calendar values start from
 * its system milliseconds. init comes first: it records the start time that getMsSinceStart
 * subtracts and creates the lock the local conversions hold.
 */
#include "core/Time.h"

#include "core/ClockSource.h"
#include "core/CriticalSection.h"

#include <time.h>

namespace zyr_time
{
namespace
{
// Serialises the C library's time-zone state (mktime and localtime re-read it).
CriticalSection* gLock = nullptr;
int64_t gStartMs = 0;  // system clock at init

void toTimeDate(const tm& t, TimeDate& out)
{
    // tm counts years from 1900 and months, weekdays and year days from 0: 2024-03-10 arrives as
    // 124, 2, 0 and 69 and leaves as 2024, 3, 1 and 70.
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.yday = t.tm_yday + 1;
    out.mday = t.tm_mday;
    out.wday = t.tm_wday + 1;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.seconds = t.tm_sec;
}
}  // namespace

void init()
{
    gLock = task::createCriticalSection();
    gStartMs = getClockSource().getSystemMs();
}

void shutdown()
{
    task::destroyCriticalSection(gLock);
    gLock = nullptr;
}

uint64_t getTicks()
{
    return getClockSource().getTicks();
}

double ticksToMs(uint64_t from, uint64_t to)
{
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    getClockSource().getTimebase(numerator, denominator);
    if (denominator == 0)
        return 0.0;
    // Signed, so that an earlier `to` gives a negative duration.
    return double(int64_t(to - from)) * numerator / denominator / 1000000.0;
}

double getElapsedMs(uint64_t from, uint64_t* now)
{
    // One reading serves both results, so a caller passing `now` back as the next `from` loses no
    // time in between.
    const uint64_t ticks = getTicks();
    if (now)
        *now = ticks;
    return ticksToMs(from, ticks);
}

uint32_t getMsSinceStart()
{
    // Unsigned subtraction survives the 32-bit wrap: start 0xFFFFFFF0 and reading 0x100000010 give
    // 0x20, or 32 ms.
    return uint32_t(getClockSource().getSystemMs()) - uint32_t(gStartMs);
}

int64_t getSecondsSince1970()
{
    const int64_t ms = getClockSource().getSystemMs();
    // Rounds down before 1970 too: -1 ms gives -1, -1001 ms gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int32_t getElapsedSeconds(int64_t since, int64_t* now)
{
    const int64_t seconds = getSecondsSince1970();
    if (now)
        *now = seconds;
    return int32_t(seconds - since);
}

int32_t diffSeconds(int64_t a, int64_t b)
{
    return int32_t(b - a);
}

TimeDate getTimeDate()
{
    TimeDate date{};
    convertUtcSecondsToTimeDate(getSecondsSince1970(), date);
    return date;
}

void convertUtcSecondsToTimeDate(int64_t seconds, TimeDate& out)
{
    const time_t t = time_t(seconds);
    tm local{};
    {
        CriticalSectionLock lock(gLock);
        localtime_r(&t, &local);
    }
    toTimeDate(local, out);
}

int64_t timeDateToSeconds(const TimeDate& date, bool utc)
{
    tm t{};
    t.tm_year = date.year - 1900;
    t.tm_mon = date.month - 1;
    t.tm_mday = date.mday;
    t.tm_hour = date.hour;
    t.tm_min = date.minute;
    t.tm_sec = date.seconds;
    // Lets mktime decide whether daylight saving applies on that date.
    t.tm_isdst = -1;
    // timegm reads no time zone, so the UTC case never touches "TZ" (which
    // other threads may be reading).
    if (utc)
        return int64_t(timegm(&t));
    CriticalSectionLock lock(gLock);
    return int64_t(mktime(&t));
}
}  // namespace zyr_time
