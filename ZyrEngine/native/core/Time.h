#pragma once

#include <cstdint>

// The engine's clocks: a tick counter for durations, milliseconds since the
// engine started, and calendar time in seconds since 1970 with conversions to
// and from the local calendar. Every reading goes through the clock source
// (core/ClockSource.h), so tests run on a virtual clock.
namespace zyr_time
{
struct TimeDate
{
    int32_t year;     // full year, for example 2024
    int32_t month;    // 1..12
    int32_t yday;     // day of the year, 1..366
    int32_t mday;     // day of the month, 1..31
    int32_t wday;     // day of the week, 1..7, Sunday = 1
    int32_t hour;     // 0..23
    int32_t minute;   // 0..59
    int32_t seconds;  // 0..60
};

void init();
void shutdown();

uint64_t getTicks();
// Milliseconds between two tick counts; 0 when the timebase is unknown.
double ticksToMs(uint64_t from, uint64_t to);
// Milliseconds since `from`; stores the current tick count in `now` when given.
double getElapsedMs(uint64_t from, uint64_t* now = nullptr);
// Milliseconds since init, correct modulo 2^32.
uint32_t getMsSinceStart();

int64_t getSecondsSince1970();
// Seconds since `since`; stores the current calendar time in `now` when given.
int32_t getElapsedSeconds(int64_t since, int64_t* now = nullptr);
// b - a.
int32_t diffSeconds(int64_t a, int64_t b);

// The current local calendar time.
TimeDate getTimeDate();
// Breaks seconds since 1970 down into the local calendar.
void convertUtcSecondsToTimeDate(int64_t seconds, TimeDate& out);
// Seconds since 1970 of a calendar record read as UTC or as local time;
// `yday` and `wday` are ignored.
int64_t timeDateToSeconds(const TimeDate& date, bool utc);
}  // namespace zyr_time
