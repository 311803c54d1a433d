#pragma once

#include <atomic>
#include <cstdint>

namespace zyr_time
{
class SharedClockWriter;

// Where the time module reads the time. The system source reads the
// operating system's clocks; tests and headless runs install a VirtualClock.
class ClockSource
{
public:
    virtual ~ClockSource() = default;
    // Monotonic tick counter.
    virtual uint64_t getTicks() = 0;
    // Ticks to nanoseconds: ticks x numerator / denominator.
    virtual void getTimebase(uint32_t& numerator, uint32_t& denominator) = 0;
    // Calendar time in milliseconds since 1970 (UTC).
    virtual int64_t getSystemMs() = 0;
};

// The operating system's clocks: CLOCK_MONOTONIC ticks in nanoseconds and
// the real-time clock.
ClockSource& getSystemClock();

// Installs the source every reading goes through; null restores the system clock.
void setClockSource(ClockSource* source);
ClockSource& getClockSource();

// A clock that moves only when told to. Ticks are nanoseconds.
class VirtualClock : public ClockSource
{
public:
    // Starts at the given calendar time (milliseconds since 1970).
    explicit VirtualClock(int64_t startSystemMs = 1700000000000LL)
        : mStartSystemMs(startSystemMs), mSystemMs(startSystemMs)
    {
    }

    // Ticks and calendar time move together: the calendar keeps the fraction
    // of a millisecond, so many short steps add up to the same time as one.
    void advanceMs(double ms)
    {
        const auto ns = uint64_t(ms * 1e6);
        mTicks += ns;
        mElapsedNs += ns;
        mSystemMs = mStartSystemMs + int64_t(mElapsedNs / 1000000);
        publish();
    }
    void advanceSeconds(double seconds) { advanceMs(seconds * 1000.0); }
    void setSystemMs(int64_t ms)
    {
        mStartSystemMs = ms;
        mElapsedNs = 0;
        mSystemMs = ms;
        publish();
    }
    // Every change of the calendar time is written to `publisher` from now
    // on (null: none), starting with the current time; the publisher
    // outlives the clock or is taken off first.
    void setPublisher(SharedClockWriter* publisher)
    {
        mPublisher = publisher;
        publish();
    }

    uint64_t getTicks() override { return mTicks; }
    void getTimebase(uint32_t& numerator, uint32_t& denominator) override
    {
        numerator = 1;
        denominator = 1;
    }
    int64_t getSystemMs() override { return mSystemMs; }

private:
    void publish();

    std::atomic<uint64_t> mTicks{0};
    SharedClockWriter* mPublisher = nullptr;
    int64_t mStartSystemMs;   // calendar time when last set
    uint64_t mElapsedNs = 0;  // advanced since then
    std::atomic<int64_t> mSystemMs;
};

// Installs a clock source for a scope and restores the previous one.
class ScopedClockSource
{
public:
    explicit ScopedClockSource(ClockSource& source) : mPrevious(&getClockSource()) { setClockSource(&source); }
    ~ScopedClockSource() { setClockSource(mPrevious); }
    ScopedClockSource(const ScopedClockSource&) = delete;
    ScopedClockSource& operator=(const ScopedClockSource&) = delete;

private:
    ClockSource* mPrevious;
};
}  // namespace zyr_time
