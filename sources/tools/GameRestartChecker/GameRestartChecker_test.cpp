// The restart checker on the virtual clock over a loaded own base: a return
// after the inactivity limit (or with the clock set back) restarts the
// session once the loader and the content work are idle; nothing else does.
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include "app/App.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "root/Root.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;

std::vector<std::string> gSteps;

class RestartCheckerTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gSteps.clear();
        root::setStepObserver(
            [](const char* list, const char* step) { gSteps.push_back(std::string(list) + ": " + step); });
        ASSERT_TRUE(loadOwnBase());
        GameRestartChecker::init(game_queues::kRoot, 5);
    }
    void TearDown() override
    {
        GameRestartChecker::shutdown();
        perf_manager::shutdown();
        root::setStepObserver(nullptr);
        app::onBecomeActive();
        GameAPITest::TearDown();
    }

    static size_t restarts()
    {
        size_t n = 0;
        for (const std::string& step : gSteps)
            n += step == "restart: main page" ? 1 : 0;
        return n;
    }

    // To the background (armed as the root arms it) half a second into a
    // whole second of the calendar, `seconds` away (negative: the clock set
    // back) besides two inactive frames, then back and one active frame.
    void away(double seconds, bool armed = true)
    {
        mClock.setSystemMs((mClock.getSystemMs() / 1000 + 1) * 1000 + 500);
        GameRestartChecker::touch();
        app::onResignActive();
        GameRestartChecker::arm(armed);
        frames(2);  // inactive frames change nothing
        mClock.setSystemMs(mClock.getSystemMs() + int64_t(seconds * 1000));
        app::onBecomeActive();
        frames(1);
    }
};

TEST_F(RestartCheckerTest, AReturnRestartsFromTheLimitOnOrWithTheClockSetBackTwoSeconds)
{
    struct Case
    {
        double seconds;
        bool armed;
        bool restarts;
    };
    // The checker counts whole calendar seconds: 0.6 s go with the start
    // half a second in and the inactive frames, so 4 s away count 4, 4.4 s count 5.
    const Case kCases[] = {
        {4, true, false},    {4.4, true, true},  {60, true, true},  {60, false, false},
        {-1.5, true, false}, {-2.6, true, true}, {-30, true, true},
    };
    for (const Case& c : kCases)
    {
        ASSERT_TRUE(gameAPI::profile::getStarBase() || loadOwnBase());
        gSteps.clear();
        mLogLines.clear();
        away(c.seconds, c.armed);
        EXPECT_EQ(restarts(), c.restarts ? 1u : 0u) << c.seconds << " " << c.armed;
        EXPECT_EQ(mLogLines.count("Try to restart game after inactive time '"), c.restarts ? 1 : 0) << c.seconds;
        if (c.restarts)
        {
            // Disarmed, the session marked expired, the flag set for the next base.
            EXPECT_FALSE(GameRestartChecker::isArmed());
            EXPECT_FALSE(GameRestartChecker::isRestartPending());
            EXPECT_TRUE(GameRestartChecker::takeRestarted());
            EXPECT_FALSE(GameRestartChecker::takeRestarted());
        }
        // A second return does not restart again.
        frames(3);
        EXPECT_EQ(restarts(), c.restarts ? 1u : 0u) << c.seconds;
        GameRestartChecker::arm(false);
    }
}

TEST_F(RestartCheckerTest, TheLogLineNamesTheWholeSecondsAway)
{
    away(12);
    EXPECT_EQ(mLogLines.count("Try to restart game after inactive time '12' seconds"), 1);
    EXPECT_EQ(restarts(), 1u);
}

TEST_F(RestartCheckerTest, WithoutAStarBaseNothingRestartsWhateverTheTimeAway)
{
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    away(100);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(mLogLines.count("Try to restart game"), 0);
}

TEST_F(RestartCheckerTest, TouchAndActiveFramesRestartTheMeasurement)
{
    // Long active play is no inactivity: each active frame moves the mark.
    GameRestartChecker::arm(true);
    for (int i = 0; i < 200; ++i)
        frames(1);
    EXPECT_EQ(restarts(), 0u);
    // Time spent while the checker is not called (a long load) is taken back by touch.
    mClock.advanceSeconds(30);
    GameRestartChecker::touch();
    frames(1);
    EXPECT_EQ(restarts(), 0u);
    GameRestartChecker::arm(false);
}

TEST_F(RestartCheckerTest, APendingRestartCancelsTheContentQueryAndWaitsUntilItEnds)
{
    // The frames wait for an answer on its way: this one is held back past
    // the return, so that the query is still running then.
    mServer.setHandler("proto_gs_api/static_content/check_updates", [](const Call&) { return Reply::stall(1000); });
    perf_manager::init();
    ASSERT_TRUE(perf_manager::wantZip("ios_common_pending"));
    ASSERT_TRUE(perf_manager::queryContent());
    ASSERT_TRUE(perf_manager::isBusy());
    away(10);
    // The query was cancelled and still waits for its answer: no restart yet.
    EXPECT_TRUE(GameRestartChecker::isRestartPending());
    EXPECT_EQ(restarts(), 0u);
    EXPECT_TRUE(gameAPI::protocol::isSessionExpired());
    ASSERT_TRUE(pumpUntil([] { return !perf_manager::isBusy(); }));
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csCancelled);
    frames(1);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_FALSE(GameRestartChecker::isRestartPending());
}

TEST_F(RestartCheckerTest, TheStartSetsRestartedForOneTakerAndTheStopClearsIt)
{
    EXPECT_TRUE(GameRestartChecker::takeRestarted());
    EXPECT_FALSE(GameRestartChecker::takeRestarted());
    GameRestartChecker::init(game_queues::kRoot, 5);
    GameRestartChecker::shutdown();
    EXPECT_FALSE(GameRestartChecker::takeRestarted());
    // The next base after a start takes the flag at its construction.
    GameRestartChecker::init(game_queues::kRoot, 5);
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_TRUE(loadOwnBase());
    EXPECT_TRUE(gameAPI::profile::getStarBase()->isRestarted());
    EXPECT_FALSE(GameRestartChecker::takeRestarted());
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_TRUE(loadOwnBase());
    EXPECT_FALSE(gameAPI::profile::getStarBase()->isRestarted());
}
}  // namespace
