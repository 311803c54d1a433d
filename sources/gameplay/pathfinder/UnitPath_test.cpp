// Unit paths: creation defaults and settings, the start cell, the fix-ups of
// the found points, the waiting status, moving along the segments, the
// sixteen directions, destination marks, replayed paths and the moves
// recorded during an attack.
#include "gameplay/pathfinder/UnitPath.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/pathfinder/PathFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
class UnitPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PathFinder::create(84, 84, false);
        PathFinder::setFrameBudget(0.0);
    }
    void TearDown() override
    {
        PathFinder::setFrameBudget(PathFinder::kFrameBudget);
        PathFinder::resetFrameTime();
        PathFinder::destroy();
    }
};

TEST_F(UnitPathTest, ANewPathHasTheDefaultsWithoutSettings)
{
    UnitPath path(Vec2(3.5f, 4), 2.0f, 5, PathFinder::kRoboMineWalker, nullptr);
    EXPECT_EQ(path.getPosition(), Vec2(3.5f, 4));
    EXPECT_FLOAT_EQ(path.getRange(), 5.0f);
    EXPECT_EQ(path.getWalkerType(), PathFinder::kRoboMineWalker);
    EXPECT_TRUE(path.isFinished());
    EXPECT_EQ(path.getResult(), 0);
    EXPECT_TRUE(path.doesShootOverWall());
    EXPECT_EQ(path.getUnitID(), -1);
    EXPECT_EQ(path.getDestination(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(path.getWayProgressionCoef(), 0.0f);
    EXPECT_FLOAT_EQ(path.getAttackerFactor(), 1.0f);
}

// A path keeps no pointer to a scene object that has ended: the owner no
// longer follows it and the target is gone from the retry.
TEST_F(UnitPathTest, APathForgetsAnEndedOwnerAndTarget)
{
    auto owner = std::make_unique<GameLuaObject>();
    auto target = std::make_unique<GameLuaObject>();
    target->getGamePosition()->setPosition(Vec2(20, 10));
    UnitPath path(Vec2(10, 10), 2.0f, 1, PathFinder::kDefaulWalker, owner.get());
    UnitPath other(Vec2(12, 12), 2.0f, 1, PathFinder::kDefaulWalker, nullptr);
    ASSERT_TRUE(path.goToTarget(target.get()));
    ASSERT_TRUE(other.goToTarget(target.get()));
    EXPECT_EQ(path.getTarget(), target.get());
    target.reset();
    EXPECT_EQ(path.getTarget(), nullptr);
    EXPECT_EQ(other.getTarget(), nullptr);
    EXPECT_EQ(path.getOwner(), owner.get());
    owner.reset();
    EXPECT_EQ(path.getOwner(), nullptr);
    // Moving no longer reaches the freed owner.
    path.setPosition(Vec2(11, 10));
    path.advance(0.5f);
}

TEST_F(UnitPathTest, TheSixteenDirections)
{
    const double pi = 3.14159265358979323846;
    struct Case
    {
        double angle;
        int32_t dir;
    };
    const Case cases[] = {
        {0, 0},
        {pi / 16 - 0.001, 0},
        {pi / 16 + 0.001, 1},
        {pi / 2, 4},
        {pi, 8},
        {-pi / 2, 12},
        {-0.01, 16},  // just below the axis: sector 16, the same as 0
        {2 * pi - pi / 8, 15},
        {-3 * pi, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitPath::dirFromAngle(float(c.angle)), c.dir) << c.angle;
}

TEST_F(UnitPathTest, TheStartCellLiesTowardTheDestination)
{
    // (10.4, 20.7) toward (5, 30): x floors, y ceils: the search starts at (10, 21).
    UnitPath path(Vec2(10.4f, 20.7f), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
    ASSERT_TRUE(path.goTo(Vec2(5, 30), nullptr, false));
    const std::vector<Vec2>& points = path.getPoints();
    ASSERT_GE(points.size(), 3u);
    // The first point is replaced by the position; the second follows (10, 21).
    EXPECT_EQ(points[0], Vec2(10.4f, 20.7f));
    EXPECT_EQ(points[1], Vec2(9, 22));
    EXPECT_EQ(points.back(), Vec2(5, 30));
    EXPECT_EQ(path.getResult(), 1);
    EXPECT_FALSE(path.isFinished());
    // Marks: the last point's cell counts one unit heading there.
    EXPECT_EQ(PathFinder::getMark(Vec2(5, 30)), 1);
    // The position's own byte went down: (10.4, 20.7) addresses trunc(20.7 x 84 + 10.4).
    EXPECT_EQ(PathFinder::getMark(Vec2(10.4f, 20.7f)), -1);
}

TEST_F(UnitPathTest, TheFixUpsOfTheFirstAndLastPoints)
{
    struct Case
    {
        const char* name;
        Vec2 position;
        Vec2 destination;
        std::vector<Vec2> expected;
    };
    const Case cases[] = {
        // One found point far from the position: the position goes first.
        {"one point, position in front", Vec2(10.5f, 10), Vec2(11.9f, 10.2f), {Vec2(10.5f, 10), Vec2(11.9f, 10.2f)}},
        // Whole cells: the first point is the position itself, the last
        // becomes the exact destination.
        {"last point snaps to the destination",
         Vec2(10, 10),
         Vec2(13.6f, 10.5f),
         {Vec2(10, 10), Vec2(11, 10), Vec2(12, 10), Vec2(13.6f, 10.5f)}},
        // A single cell near the destination: the destination is appended.
        {"a single cell, the destination appended",
         Vec2(10, 10),
         Vec2(10.5f, 10.5f),
         {Vec2(10, 10), Vec2(10.5f, 10.5f)}},
        // Too near to append (0.1 squared or less): the one point stays.
        {"a single cell very near", Vec2(10, 10), Vec2(10.2f, 10.1f), {Vec2(10, 10)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitPath path(c.position, 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
        EXPECT_TRUE(path.goTo(c.destination, nullptr, false));
        EXPECT_EQ(path.getPoints(), c.expected);
    }
}

TEST_F(UnitPathTest, AlreadyThereOrUnreachableAnswersFalse)
{
    UnitPath path(Vec2(7, 7), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
    EXPECT_FALSE(path.goTo(Vec2(7, 7), nullptr, false));
    EXPECT_TRUE(path.isFinished());
    EXPECT_EQ(path.getResult(), 1);

    // A goal cell walled in.
    Grid* grid = PathFinder::getGrid();
    for (int32_t y = 29; y <= 31; ++y)
        for (int32_t x = 29; x <= 31; ++x)
            if (x != 30 || y != 30)
                grid->node(x, y)->walkable = 0;
    EXPECT_FALSE(path.goTo(Vec2(30, 30), nullptr, false));
    EXPECT_EQ(path.getResult(), 0);
    EXPECT_TRUE(path.getPoints().empty());
}

TEST_F(UnitPathTest, WaitingForASearchKeepsThePointsForTheRetry)
{
    UnitPath path(Vec2(5, 5), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
    ASSERT_TRUE(path.goTo(Vec2(9, 5), nullptr, false));
    const std::vector<Vec2> before = path.getPoints();

    // The frame's budget is spent: status 2, nothing moves.
    zyr_time::VirtualClock clock;
    zyr_time::ScopedClockSource scoped(clock);
    PathFinder::setFrameBudget(PathFinder::kFrameBudget);
    PathFinder::resetFrameTime();
    PathFinder::SearchRequest spend;
    spend.goalX = 1;
    struct Slow : zyr_time::ClockSource
    {
        uint64_t t = 0;
        uint64_t getTicks() override { return t += 20000000; }
        void getTimebase(uint32_t& n, uint32_t& d) override { n = d = 1; }
        int64_t getSystemMs() override { return 0; }
    } slow;
    {
        zyr_time::ScopedClockSource slowScope(slow);
        PathFinder::findPath(spend);
    }
    EXPECT_TRUE(path.goTo(Vec2(5, 9), nullptr, false));
    EXPECT_TRUE(path.isWaiting());
    EXPECT_EQ(path.getPoints(), before);
    EXPECT_EQ(path.advance(1.0f), Vec2(5, 5));

    // The next frame: the retry searches.
    PathFinder::resetFrameTime();
    EXPECT_TRUE(path.retry());
    EXPECT_EQ(path.getResult(), 1);
    EXPECT_EQ(path.getPoints().back(), Vec2(5, 9));
}

TEST_F(UnitPathTest, AdvanceMovesAlongTheSegmentsAtTheStepSpeed)
{
    GameLuaObject owner;
    UnitPath path(Vec2(10, 10), 2.0f, 0, PathFinder::kDefaulWalker, &owner);
    ASSERT_TRUE(path.goTo(Vec2(11, 10), nullptr, false));
    EXPECT_FLOAT_EQ(path.getStepSpeed(), 2.0f);
    EXPECT_EQ(path.getDir(), 0);
    EXPECT_EQ(path.advance(0.25f), Vec2(10.5f, 10));
    EXPECT_EQ(owner.getPosition(), Vec2(10.5f, 10));
    EXPECT_FALSE(path.isFinished());
    EXPECT_EQ(path.advance(0.25f), Vec2(11, 10));
    EXPECT_TRUE(path.isFinished());
    EXPECT_EQ(path.advance(1.0f), Vec2(11, 10));

    // A turn: each segment takes its own angle; the steps of the scene
    // queue bring it to the end.
    ASSERT_TRUE(path.goTo(Vec2(11, 13), nullptr, false));
    EXPECT_EQ(path.getDir(), 4);
    for (int32_t i = 0; i < 100 && !path.isFinished(); ++i)
        path.advance(1.0f / 30.0f);
    EXPECT_EQ(path.getPosition(), Vec2(11, 13));
}

TEST_F(UnitPathTest, AReplayedPathKeepsItsLastPointAndItsCapacity)
{
    UnitPath path(Vec2(0, 0), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
    // A path holds room for the points it has, not for the longest path:
    // a battle keeps thousands of them.
    EXPECT_EQ(path.getPoints().capacity(), 0u);
    const int8_t cells[] = {3, 4, 4, 4, 5, 5};
    path.setFromReplay(Vec2(3.6f, 4.2f), Vec2(5.5f, 5.25f), cells, 3, 1.0f);
    EXPECT_EQ(path.getPoints(), (std::vector<Vec2>{Vec2(3, 4), Vec2(4, 4), Vec2(5.5f, 5.25f)}));
    EXPECT_EQ(path.getPoints().capacity(), 3u);
    EXPECT_FALSE(path.isFinished());
    EXPECT_EQ(path.getResult(), 1);
    EXPECT_FLOAT_EQ(path.getStepSpeed(), 1.0f);  // from the truncated position (3, 4) to (4, 4)

    // The second point at the truncated position: the exact position is used.
    const int8_t near[] = {3, 4, 3, 4, 6, 4};
    path.setFromReplay(Vec2(3.5f, 4), Vec2(6, 4), near, 3, 0.0f);
    EXPECT_FLOAT_EQ(path.getStepSpeed(), 2.0f);

    // One point: finished, facing the recorded angle.
    path.setFromReplay(Vec2(3, 4), Vec2(3, 4), cells, 1, 3.14159265f / 2);
    EXPECT_TRUE(path.isFinished());
    EXPECT_EQ(path.getDir(), 4);

    // More cells than a path holds: the ones that fit, the last exact.
    std::vector<int8_t> many(2 * (UnitPath::kMaxPoints + 10), 7);
    zyr_test::LogCapture logs;
    path.setFromReplay(Vec2(7, 7), Vec2(8, 8), many.data(), UnitPath::kMaxPoints + 10, 0.0f);
    EXPECT_EQ(path.getPoints().size(), size_t(UnitPath::kMaxPoints));
    EXPECT_EQ(path.getPoints().back(), Vec2(8, 8));
    EXPECT_EQ(logs.count("Fail to replay a path"), 1);
}

TEST_F(UnitPathTest, WallTargetsAreSetOnATwoByTwoBlock)
{
    UnitPath::setWallTargetsNumAt(5, 6, true);
    UnitPath::setWallTargetsNumAt(6, 6, true);
    const std::vector<int32_t>& t = PathFinder::getGrid()->wallTargets();
    EXPECT_EQ(t[6 * 84 + 5], 1);
    EXPECT_EQ(t[6 * 84 + 6], 2);
    EXPECT_EQ(t[7 * 84 + 7], 1);
    EXPECT_EQ(t[8 * 84 + 5], 0);
    UnitPath::setWallTargetsNumAt(83, 83, false);  // three of the four outside
    EXPECT_EQ(t[83 * 84 + 83], -1);
}

class UnitPathAttackTest : public qor_test::AttackTest
{
};

TEST_F(UnitPathAttackTest, MovesAreRecordedInTheBattleAndTheSettingsRead)
{
    dropConfig("attack");
    addConfig("attack", [](plist::Elem root) {
        plist::addString(root, "preview_time", "30s");
        plist::addString(root, "battle_time", "3m");
        plist::Elem pf = plist::addDict(root, "pathfinding");
        plist::addFloat(pf, "way_progression_coef", 0.25f);
        plist::addFloat(plist::addDict(pf, "heavy"), "way_progression_coef", 0.5f);
    });
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    const gameAPI::AttackLog& log = base->getAttackInfo().getAttackLog();
    // Moves are recorded for spawned units only.
    ASSERT_TRUE(base->getAttackInfo().spawnUnit(0, 0, Vec2(10, 70), false));

    UnitPath path(Vec2(10, 70), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
    EXPECT_FLOAT_EQ(path.getWayProgressionCoef(), 0.25f);
    EXPECT_FLOAT_EQ(path.getAttackerFactor(), 0.0f);  // the dictionary without it
    path.updateWayProgressionCoef("missing");
    EXPECT_FLOAT_EQ(path.getWayProgressionCoef(), 0.25f);
    path.updateWayProgressionCoef("heavy");
    EXPECT_FLOAT_EQ(path.getWayProgressionCoef(), 0.5f);
    path.setWayProgressionCoef(0.0f);
    path.setUnitID(gameAPI::AttackInfo::kFirstBattleObjectId);

    uint32_t size = log.getDataSize();
    ASSERT_TRUE(path.goTo(Vec2(14, 70), nullptr, false));
    EXPECT_GT(log.getDataSize(), size);
    for (int32_t i = 0; i < 300 && !path.isFinished(); ++i)
        path.advance(1.0f / 30.0f);
    ASSERT_EQ(path.getPosition(), Vec2(14, 70));
    // Asked for its own position: one move without a path, once.
    size = log.getDataSize();
    EXPECT_FALSE(path.goTo(Vec2(14, 70), nullptr, false));
    EXPECT_GT(log.getDataSize(), size);
    size = log.getDataSize();
    EXPECT_FALSE(path.goTo(Vec2(14, 70), nullptr, false));
    EXPECT_EQ(log.getDataSize(), size);
    // A path that may not write to the log records nothing.
    path.setCanWriteToLog(false);
    EXPECT_TRUE(path.goTo(Vec2(16, 70), nullptr, false));
    EXPECT_EQ(log.getDataSize(), size);
}

// The move's record ends with the u16 field x 1000, the u16 point count and
// two bytes per point; the field carries the facing angle in [0, 2 pi).
TEST_F(UnitPathAttackTest, TheRecordedAngleKeepsHeadingsBelowTheAxis)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    const gameAPI::AttackLog& log = base->getAttackInfo().getAttackLog();
    ASSERT_TRUE(base->getAttackInfo().spawnUnit(0, 0, Vec2(40, 40), false));
    struct Case
    {
        Vec2 to;
        int32_t field;  // trunc(angle x 1000)
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {Vec2(44, 40), 0},
        {Vec2(40, 44), int32_t(pi / 2 * 1000)},
        {Vec2(36, 40), int32_t(pi * 1000)},
        {Vec2(40, 36), int32_t(float(-pi / 2 + 2 * pi) * 1000)},  // below the axis: 3 pi / 2, not 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        UnitPath path(Vec2(40, 40), 1.0f, 0, PathFinder::kDefaulWalker, nullptr);
        path.setUnitID(gameAPI::AttackInfo::kFirstBattleObjectId);
        ASSERT_TRUE(path.goTo(c.to, nullptr, false));
        const auto n = uint32_t(path.getPoints().size());
        const uint8_t* data = log.getData();
        const uint32_t end = log.getDataSize();
        ASSERT_GE(end, 2 * n + 4);
        const auto u16 = [&](uint32_t at) { return int32_t(data[at] | (data[at + 1] << 8)); };
        ASSERT_EQ(u16(end - 2 * n - 2), int32_t(n));
        EXPECT_NEAR(u16(end - 2 * n - 4), c.field, 1);
    }
}
}  // namespace
