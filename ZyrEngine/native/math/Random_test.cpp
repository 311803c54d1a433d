#include "math/Random.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace
{
uint32_t gPinned = 0;
uint32_t pinnedSource()
{
    return gPinned;
}

// Pins the generator to one value for the scope.
struct PinnedRandom
{
    explicit PinnedRandom(uint32_t value)
    {
        gPinned = value;
        math::setRandomSource(pinnedSource);
    }
    ~PinnedRandom() { math::setRandomSource(nullptr); }
};

TEST(Random, IntegerRangesIncludeBothEndsAndTheFullRangeTakesTheRawValue)
{
    struct Case
    {
        uint32_t raw;
        int32_t min, max, expected;
    };
    const Case cases[] = {
        {0, 5, 9, 5},
        {4, 5, 9, 9},                                                         // the top end is reachable
        {5, 5, 9, 5},                                                         // and wraps back to the bottom
        {123456, 7, 7, 7},                                                    // min equal to max
        {10, -3, 3, 0},                                                       // 10 % 7 = 3 above -3
        {0x12345678u, INT_MIN, INT_MAX, int32_t(0x12345678u + 0x80000000u)},  // span wraps to 0
        {0xFFFFFFFFu, 0, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases)
    {
        PinnedRandom pin(c.raw);
        EXPECT_EQ(math::randomInt(c.min, c.max), c.expected) << c.raw << " in " << c.min << ".." << c.max;
    }
}

TEST(Random, FloatsStepByTenThousandthsAndReachOne)
{
    struct Case
    {
        uint32_t raw;
        float expected;
    };
    const Case cases[] = {{0, 0.0f}, {10000, 1.0f}, {10001, 0.0f}, {5000, 0.5f}, {20000, 0.9999f}, {20001, 1.0f}};
    for (const Case& c : cases)
    {
        PinnedRandom pin(c.raw);
        EXPECT_FLOAT_EQ(math::randomFloat(), c.expected) << c.raw;
    }
    {
        PinnedRandom pin(10000);
        EXPECT_EQ(math::randomFloat(), 1.0f);
        EXPECT_FLOAT_EQ(math::randomFloatRange(2.0f, 6.0f), 6.0f);
    }
    {
        PinnedRandom pin(2500);
        EXPECT_FLOAT_EQ(math::randomFloatRange(2.0f, 6.0f), 3.0f);
        EXPECT_FLOAT_EQ(math::randomFloatRange(6.0f, 2.0f), 5.0f);
    }
}

TEST(Random, BoolIsTheLowestBit)
{
    {
        PinnedRandom pin(2);
        EXPECT_FALSE(math::randomBool());
    }
    PinnedRandom pin(3);
    EXPECT_TRUE(math::randomBool());
}

TEST(Random, TheSystemGeneratorStaysInRangeAndVaries)
{
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t v = math::randomInt(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        seen.insert(v);
        const float f = math::randomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    // 2,000 draws over five values miss one with a chance far below 1e-100.
    EXPECT_EQ(seen.size(), 5u);
}

TEST(Random, ASeedRepeatsItsSequenceAndAPinnedSourceStillComesFirst)
{
    const auto draws = [] {
        std::vector<int32_t> values;
        for (int i = 0; i < 64; ++i)
            values.push_back(math::randomInt(0, 1000000));
        return values;
    };
    math::seedRandom(533);
    const std::vector<int32_t> first = draws();
    math::seedRandom(533);
    EXPECT_EQ(draws(), first);
    math::seedRandom(534);
    const std::vector<int32_t> other = draws();
    EXPECT_NE(other, first);
    EXPECT_GT(std::set<int32_t>(first.begin(), first.end()).size(), 60u);  // not a constant
    {
        PinnedRandom pinned(4);
        EXPECT_EQ(math::randomInt(5, 9), 9);
    }
    // Unseeded, the system's generator answers: a third sequence.
    math::unseedRandom();
    EXPECT_NE(draws(), first);
}

TEST(RandomDeathTest, MaxBelowMinStopsTheProgram)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            math::randomInt(3, 2);
        },
        "max >= min");
}
}  // namespace
