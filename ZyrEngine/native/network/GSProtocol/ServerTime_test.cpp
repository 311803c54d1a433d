#include "network/GSProtocol/ServerTime.h"

#include "core/ClockSource.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A tick source that can be set back, as a misbehaving platform clock might.
class SettableClock : public zyr_time::ClockSource
{
public:
    uint64_t ticks = 5'000'000'000ull;
    uint64_t getTicks() override { return ticks; }
    void getTimebase(uint32_t& numerator, uint32_t& denominator) override
    {
        numerator = 1;
        denominator = 1;
    }
    int64_t getSystemMs() override { return 0; }
};

// The estimate never moves back within a process, so each test syncs to a
// base well past anything an earlier test was handed.
int64_t nextBase()
{
    static int64_t sNext = 1'000'000'000;
    const int64_t base = sNext;
    sNext += 100'000'000;
    return base;
}

class ServerTime : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(GSProtocol::initServerTime()); }
    void TearDown() override { GSProtocol::shutdownServerTime(); }

    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mSource{mClock};
};

TEST_F(ServerTime, CountsLocalSecondsFromTheLastSync)
{
    const int64_t base = nextBase();
    GSProtocol::syncServerTime(base, 0.0);
    EXPECT_EQ(GSProtocol::getServerTimeLastSync(), base);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base);
    mClock.advanceMs(1500);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 1);
    mClock.advanceMs(600);  // fractions add up across calls: 2.1 s in all
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 2);

    // The transfer delay is added, truncated toward zero.
    GSProtocol::syncServerTime(base + 100, 2.9);
    EXPECT_EQ(GSProtocol::getServerTimeLastSync(), base + 102);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 102);
    mClock.advanceSeconds(10);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 112);
}

// The same span of local time, read at different moments in between: a
// frame loop reads the estimate whenever something asks for it, so when
// and how often it is read must not move the seconds it shows.
TEST_F(ServerTime, TheEstimateDoesNotDependOnWhenItWasReadBefore)
{
    struct Case
    {
        const char* name;
        std::vector<int> stepsMs;  // local time between two reads
    };
    const Case cases[] = {
        {"one read at the end", {1000, 2000}},
        {"ten frames of a tenth", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"six, three and one tenth", {600, 300, 100, 2000}},
        {"frames of a sixtieth", std::vector<int>(60, 17)},
        {"uneven", {1, 998, 1, 333, 333, 334, 999, 1}},
    };
    for (const Case& c : cases)
    {
        const int64_t base = nextBase();
        GSProtocol::syncServerTime(base, 0.0);
        int64_t elapsedMs = 0;
        for (const int step : c.stepsMs)
        {
            mClock.advanceMs(step);
            elapsedMs += step;
            EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + elapsedMs / 1000)
                << c.name << " at " << elapsedMs << " ms";
        }
    }
}

TEST_F(ServerTime, AnOlderServerTimeLeavesTheClockUnchanged)
{
    const int64_t base = nextBase();
    GSProtocol::syncServerTime(base, 0.0);
    mClock.advanceSeconds(30);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 30);

    for (const double delay : {0.0, -5.0, 0.5})
    {
        GSProtocol::syncServerTime(base, delay);
        EXPECT_EQ(GSProtocol::getServerTimeLastSync(), base) << delay;
        EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 30) << delay;
    }
    mClock.advanceSeconds(1);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 31);
}

TEST_F(ServerTime, ASyncBehindTheReturnedTimeHoldsTheClockThere)
{
    const int64_t base = nextBase();
    GSProtocol::syncServerTime(base, 0.0);
    mClock.advanceSeconds(100);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 100);

    // Newer than the last sync but behind what was handed out.
    GSProtocol::syncServerTime(base + 40, 0.0);
    EXPECT_EQ(GSProtocol::getServerTimeLastSync(), base + 40);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 100);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 100);
    mClock.advanceSeconds(5);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 105);
}

TEST(ServerTimeTicks, ATickSourceGoingBackIsLoggedAndNeverMovesTheClockBack)
{
    const int64_t base = nextBase();
    SettableClock clock;
    zyr_time::ScopedClockSource source(clock);
    ASSERT_TRUE(GSProtocol::initServerTime());
    EXPECT_FALSE(GSProtocol::initServerTime());
    GSProtocol::syncServerTime(base, 0.0);
    clock.ticks += 20'000'000'000ull;
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 20);

    zyr_test::LogCapture log;
    clock.ticks -= 7'500'000'000ull;
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 20);
    EXPECT_EQ(log.count("Server time from last update is negative -7! Ignore it..."), 1);

    // Counting resumes from the tick it went back to.
    clock.ticks += 3'000'000'000ull;
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base + 23);
    int64_t previous = 0;
    for (int i = 0; i < 50; ++i)
    {
        clock.ticks += (i % 3 == 0) ? -400'000'000ll : 700'000'000ll;
        const int64_t now = GSProtocol::getServerTimeCurrent();
        EXPECT_GE(now, previous);
        previous = now;
    }
    GSProtocol::shutdownServerTime();
}
TEST(ServerTimeReset, OnlyAResetOutsideAStartTakesTheClockBackToTheProgramsStart)
{
    const int64_t base = nextBase();
    zyr_time::VirtualClock clock;
    zyr_time::ScopedClockSource source(clock);
    ASSERT_TRUE(GSProtocol::initServerTime());
    GSProtocol::syncServerTime(base, 0.0);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base);
    EXPECT_FALSE(GSProtocol::resetServerTime());
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base);
    GSProtocol::shutdownServerTime();

    // A restart alone holds the clock at the last value handed out.
    ASSERT_TRUE(GSProtocol::initServerTime());
    EXPECT_EQ(GSProtocol::getServerTimeLastSync(), 0);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), base);
    GSProtocol::shutdownServerTime();

    EXPECT_TRUE(GSProtocol::resetServerTime());
    ASSERT_TRUE(GSProtocol::initServerTime());
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), 0);
    clock.advanceSeconds(3);
    EXPECT_EQ(GSProtocol::getServerTimeCurrent(), 3);
    GSProtocol::shutdownServerTime();
}
}  // namespace
