// The shuffled random: exact successes per cycle, the minimum interval on
// the game clock, the shifted rate as a small fraction, repeatable runs with
// the seed setting, and the refusals of misuse.
#include "tools/GameRandom/GameRandom.h"

#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "math/Random.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace qor_test;

std::vector<bool> draws(GameRandom& random, int count)
{
    std::vector<bool> out;
    for (int i = 0; i < count; ++i)
        out.push_back(random.getRandomValue());
    return out;
}

// The caller keeps from + count within the vector, because the index is not checked. With cycles
// of 10, cycle 2 reads values 20 to 29.
int successes(const std::vector<bool>& values, size_t from, size_t count)
{
    int n = 0;
    for (size_t i = from; i < from + count; ++i)
        n += values[i] ? 1 : 0;
    return n;
}

TEST(GameRandom, EveryCycleGrantsExactlyItsSuccesses)
{
    struct Case
    {
        uint32_t actions;
        uint32_t attempts;
    };
    const Case cases[] = {{3, 10}, {1, 1}, {0, 5}, {7, 7}, {1, 50}};
    for (const Case& c : cases)
    {
        GameRandom random;
        // An interval of 0 holds no success back, so the exact count can be checked without a
        // running game clock.
        ASSERT_TRUE(random.init(c.actions, c.attempts, 0.0));
        // Six whole cycles in one run: 3 of 10 gives 60 draws, and each block of 10 must hold 3
        // successes. A total over all 60 would not show a success that slipped into a neighbouring
        // cycle.
        const std::vector<bool> values = draws(random, int(c.attempts * 6));
        for (uint32_t cycle = 0; cycle < 6; ++cycle)
            EXPECT_EQ(successes(values, cycle * c.attempts, c.attempts), int(c.actions))
                << c.actions << " of " << c.attempts << ", cycle " << cycle;
    }
}

TEST(GameRandom, InitRefusesNoAttemptsAndLowersTooManySuccesses)
{
    zyr_test::AssertCapture asserts;
    GameRandom random;
    ASSERT_TRUE(random.init(2, 4, 0.0));
    EXPECT_FALSE(random.init(1, 0, 0.0));
    EXPECT_EQ(asserts.countExpression("numAttempts > 0"), 1);
    EXPECT_EQ(random.getNumAttempts(), 4u);
    EXPECT_EQ(random.getNumActions(), 2u);

    // Too many successes are reported, yet the call still returns true: 5 of 3 becomes 3 of 3, so
    // both cycles of 3 draws are all successes.
    EXPECT_TRUE(random.init(5, 3, 0.0));
    EXPECT_EQ(asserts.countExpression("numActions <= numAttempts"), 1);
    EXPECT_EQ(draws(random, 6), std::vector<bool>(6, true));
}

TEST(GameRandom, UseBeforeInitIsReportedAndChangesNothing)
{
    zyr_test::AssertCapture asserts;
    GameRandom random;
    random.shiftProbability(10);
    EXPECT_EQ(asserts.countExpression("mNumAttemptsOrig > 0"), 1);
    EXPECT_EQ(random.getShift(), 0);
    // The counts add up over the test: the shift made the first report of mNumAttemptsOrig, and
    // this draw makes the second, reports mAttempts as well and falls back to false.
    EXPECT_FALSE(random.getRandomValue());
    EXPECT_EQ(asserts.countExpression("mNumAttemptsOrig > 0"), 2);
    EXPECT_EQ(asserts.countExpression("mAttempts"), 1);
}

TEST(GameRandom, AShiftBecomesTheClosestSmallFractionAndStartsANewCycle)
{
    struct Case
    {
        uint32_t actions;
        uint32_t attempts;
        int32_t shift;
        uint32_t shiftedActions;
        uint32_t shiftedAttempts;
    };
    // The shift is in percentage points on the initial rate. 1/10 with 5 is 0.15, exactly 3/20;
    // 3/10 with 5 is 0.35, for which 6/17 (about 0.353) is close enough. Results at or beyond the
    // ends collapse: 3/4 with 50 gives 1/1, and 1/4 with -30 gives 0/1.
    const Case cases[] = {
        {3, 10, 5, 6, 17},  {3, 10, 70, 1, 1}, {3, 10, -40, 0, 1}, {1, 3, 10, 10, 23},
        {1, 3, -10, 3, 13}, {1, 10, 5, 3, 20}, {3, 4, 50, 1, 1},   {1, 4, -30, 0, 1},
    };
    for (const Case& c : cases)
    {
        GameRandom random;
        ASSERT_TRUE(random.init(c.actions, c.attempts, 0.0));
        random.getRandomValue();  // mid-cycle: the shift starts a new one
        random.shiftProbability(c.shift);
        EXPECT_EQ(random.getNumActions(), c.shiftedActions) << c.actions << "/" << c.attempts << " " << c.shift;
        EXPECT_EQ(random.getNumAttempts(), c.shiftedAttempts) << c.actions << "/" << c.attempts << " " << c.shift;
        // Blocks of the new length line up only if the cycle began at the shift. Had the draw
        // before it counted, a block of 17 could hold more or fewer than 6.
        const std::vector<bool> values = draws(random, int(c.shiftedAttempts * 2));
        EXPECT_EQ(successes(values, 0, c.shiftedAttempts), int(c.shiftedActions));
        EXPECT_EQ(successes(values, c.shiftedAttempts, c.shiftedAttempts), int(c.shiftedActions));

        // Back to no shift: the initial fraction again.
        random.shiftProbability(0);
        EXPECT_EQ(random.getNumActions(), c.actions);
        EXPECT_EQ(random.getNumAttempts(), c.attempts);
    }
}

TEST(GameRandom, TheSeedSettingRepeatsARunAndCopiesContinueTheirCycle)
{
    auto run = [] {
        GameRandom random;
        random.init(3, 10, 0.0);
        return draws(random, 40);
    };
    GameRandom::setSeedSetting(true, 533);
    const std::vector<bool> first = run();
    GameRandom::setSeedSetting(true, 533);
    EXPECT_EQ(run(), first);
    GameRandom::setSeedSetting(true, 534);
    std::vector<std::vector<bool>> others;
    // One run with another seed could match by chance, so four are made, and the check fails only
    // if all four equal the first.
    for (int i = 0; i < 4; ++i)
        others.push_back(run());
    EXPECT_NE(others, std::vector<std::vector<bool>>(4, first));

    GameRandom original;
    original.init(4, 9, 0.0);
    // Three of the 9 draws are used before the copy. The 6 left finish the cycle, so the
    // comparison covers the remaining order and needs no new shuffle.
    draws(original, 3);
    GameRandom copy = original;
    EXPECT_EQ(draws(copy, 6), draws(original, 6));
    GameRandom::setSeedSetting(false, 0);
    EXPECT_FALSE(GameRandom::hasSeedSetting());
}

TEST(GameRandom, TheSeedSettingRepeatsTheEnginesDrawsApartFromTheShuffles)
{
    const auto engineDraws = [] {
        std::vector<float> values;
        for (int i = 0; i < 32; ++i)
            values.push_back(math::randomFloat());
        return values;
    };
    GameRandom::setSeedSetting(true, 533);
    const std::vector<float> first = engineDraws();
    GameRandom::setSeedSetting(true, 533);
    // Shuffles in between take nothing from the engine's sequence.
    GameRandom random;
    random.init(3, 10, 0.0);
    draws(random, 25);
    EXPECT_EQ(engineDraws(), first);
    GameRandom::setSeedSetting(false, 0);
    EXPECT_NE(engineDraws(), first);  // the system's generator again
}

// The game clock runs on the game tools' queue between its start and stop.
class GameRandomClockTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        vary::QueueParams params;
        params.capacity = 8;
        params.minStep = 0.01f;
        params.maxStep = 0.25f;
        params.name = "VARY_GAME_TOOLS_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kGameTools, params));
    }
    void TearDown() override
    {
        // The clock runs on this queue, so it stops before the queue is destroyed. The base
        // fixture goes last, the reverse of SetUp.
        GameRandom::stopGameClock();
        vary::destroyQueue(game_queues::kGameTools);
        ToolsTest::TearDown();
    }
};

TEST_F(GameRandomClockTest, SuccessesKeepTheirMinimumIntervalOnTheGameClock)
{
    GameRandom::startGameClock();
    EXPECT_EQ(GameRandom::getGameClock(), 0.0);
    GameRandom random;
    // With 10 of 10 only the interval can refuse a draw. Frames of 0.25 s put the draws with i =
    // 0, 4 and 8 at 0, 1 and 2 s. 0.25 is exact in binary, so four steps make exactly 1 with no
    // rounding error at the limit.
    random.init(10, 10, 1.0);
    std::vector<bool> values;
    for (int i = 0; i < 40; ++i)
    {
        values.push_back(random.getRandomValue());
        frames(1, 0.25f);
    }
    // Every draw would succeed; only one in four is far enough from the last.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(values[size_t(i)], i % 4 == 0) << i;

    // A success held back moves to a later free draw of its cycle.
    GameRandom later;
    // No frame runs during these six draws, so the clock stands still. The first success passes
    // because this generator has none before it; the 100 s interval then blocks the whole second
    // cycle.
    later.init(1, 3, 100.0);
    std::vector<bool> first = draws(later, 3);
    EXPECT_EQ(successes(first, 0, 3), 1);
    // The next cycle's success comes too early every time and is lost.
    EXPECT_EQ(successes(draws(later, 3), 0, 3), 0);
}

TEST_F(GameRandomClockTest, TheClockRunsOnlyBetweenStartAndStop)
{
    GameRandom::startGameClock();
    frames(4, 0.1f);
    EXPECT_NEAR(GameRandom::getGameClock(), 0.4, 1e-6);
    GameRandom::stopGameClock();
    frames(4, 0.1f);
    // The stopped clock keeps its last reading: four more frames neither advance it nor reset it.
    EXPECT_NEAR(GameRandom::getGameClock(), 0.4, 1e-6);
    // A new start begins at 0 again.
    GameRandom::startGameClock();
    EXPECT_EQ(GameRandom::getGameClock(), 0.0);
}
}  // namespace
