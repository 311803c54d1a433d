// The path finder's geometric queries on the map with scene objects: the
// closest point of a target, line of sight, range, walls on the attack
// lines, the last walkable position and the attackable cells.
#include "gameplay/map/MapTestFixture.h"

#include <memory>

namespace
{
using namespace qor_test;

// A logic standing for a unit, for the centre-cell rules.
struct UnitLogic : UpdateLogic
{
    bool update(float) override { return true; }
    int32_t getLogicType() const override { return ltUnit; }
};

class PathFinderQueriesTest : public MapTest
{
protected:
    // A scene object of `size` at the first cell `at`, its cells blocked
    // (all of them, or only those the map blocks for a walkable building).
    GameLuaObject* place(const std::string& name, const Vec2& at, int32_t size, const std::string& answers = "")
    {
        GameLuaObject* object = create(name, answers);
        object->getGamePosition()->setSize(size);
        object->getGamePosition()->setPosition(at);
        map::fillCellsWithObject(at, size, object);
        takeCalls();
        return object;
    }
    // A one-cell wall piece: weight 5 and an "isWall" that answers true.
    GameLuaObject* wall(const std::string& name, int32_t x, int32_t y)
    {
        GameLuaObject* object = place(name, Vec2(float(x), float(y)), 1, "{isWall = true}");
        map::fillCellsWithWeight(Vec2(float(x), float(y)), 1, 5.0f, object);
        return object;
    }
};

TEST_F(PathFinderQueriesTest, TheClosestPointIsTheNearestBlockedCellOfTheFootprint)
{
    GameLuaObject* block = place("block", Vec2(10, 10), 2);
    struct Case
    {
        Vec2 from;
        Vec2 expected;
    };
    const Case cases[] = {
        {Vec2(5, 11), Vec2(10, 11)},  {Vec2(20, 20), Vec2(11, 11)},   {Vec2(11, 2), Vec2(11, 10)},
        {Vec2(11, 11), Vec2(11, 11)}, {Vec2(10.5f, 5), Vec2(10, 10)},  // two cells equally near: the first in row order
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFinder::closestPointOfTarget(block, c.from), c.expected) << c.from.x << "," << c.from.y;

    // A 3 x 3 building keeps its border walkable: its centre is the answer
    // even from beside the border.
    GameLuaObject* big = place("big", Vec2(30, 30), 3);
    EXPECT_EQ(PathFinder::closestPointOfTarget(big, Vec2(20, 30)), Vec2(31, 31));
    // Nothing blocked at all: the footprint's middle.
    GameLuaObject* loose = create("loose");
    loose->getGamePosition()->setSize(4);
    loose->getGamePosition()->setPosition(Vec2(50, 50));
    EXPECT_EQ(PathFinder::closestPointOfTarget(loose, Vec2(0, 0)), Vec2(52, 52));
    // A unit answers its centre cell.
    GameLuaObject* unit = create("unit");
    unit->setLogic(std::make_unique<UnitLogic>());
    unit->getGamePosition()->setPosFromCenter(Vec2(40.7f, 41.2f));
    EXPECT_EQ(PathFinder::closestPointOfTarget(unit, Vec2(0, 0)), Vec2(40, 41));
}

TEST_F(PathFinderQueriesTest, LineOfSightAndRange)
{
    GameLuaObject* piece = wall("wall", 15, 10);
    GameLuaObject* target = place("target", Vec2(20, 10), 2);
    struct Case
    {
        Vec2 from;
        Vec2 to;
        GameLuaObject* ignored;
        bool blocked;
    };
    const Case cases[] = {
        {Vec2(10, 10), Vec2(20, 10), nullptr, true},
        {Vec2(10, 10), Vec2(20, 10), piece, false},
        {Vec2(10, 10), Vec2(20, 10), target, true},
        {Vec2(10, 10), Vec2(15, 10), nullptr, false},  // the end point is not sampled
        {Vec2(15, 10), Vec2(20, 10), nullptr, true},   // the start point is
        {Vec2(10, 11), Vec2(20, 11), nullptr, false},
        {Vec2(15.5f, 10), Vec2(15.5f, 10), nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFinder::isLineBlocked(c.from, c.to, c.ignored), c.blocked) << c.from.x << "->" << c.to.x;

    // targetInRange(object, p, ignoreLineOfSight, range): the wall hides the target.
    EXPECT_FALSE(PathFinder::targetInRange(target, Vec2(12, 10), false, 10.0f));
    EXPECT_TRUE(PathFinder::targetInRange(target, Vec2(12, 10), true, 8.0f));
    EXPECT_FALSE(PathFinder::targetInRange(target, Vec2(12, 10), true, 7.9f));
    EXPECT_TRUE(PathFinder::targetInRange(target, Vec2(17, 10), false, 3.0f));
}

TEST_F(PathFinderQueriesTest, WallsOnTheAttackLinesInScanOrder)
{
    GameLuaObject* east = wall("east", 20, 10);    // 10 cells
    GameLuaObject* west = wall("west", 7, 10);     // 3
    GameLuaObject* south = wall("south", 10, 30);  // 20
    GameLuaObject* north = wall("north", 10, 2);   // 8
    place("house", Vec2(12, 10), 1);               // not a wall: looked past
    const Vec2 p(10, 10);
    struct Case
    {
        bool lowerY, higherY, lowerX, higherX;
        GameLuaObject* expected;
    };
    const Case cases[] = {
        {true, true, true, true, west},     {false, false, false, true, east},     {false, true, false, true, east},
        {false, true, false, false, south}, {true, false, false, false, north},  // the lower-y scan answers at once...
        {true, false, false, true, north},                                       // ...when nearer than the best so far
        {true, false, true, false, west},   {false, false, false, false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFinder::findClosestWallOnAttackLines(p, c.lowerY, c.higherY, c.lowerX, c.higherX), c.expected)
            << c.lowerY << c.higherY << c.lowerX << c.higherX;
    EXPECT_EQ(PathFinder::findClosestWallOnAttackLines(Vec2(40, 40), true, true, true, true), nullptr);
}

TEST_F(PathFinderQueriesTest, TheLastWalkablePositionAlongTheDominantAxis)
{
    for (int32_t y = 20; y < 23; ++y)
        PathFinder::getGrid()->node(30, y)->walkable = 0;  // a bar across x = 30
    PathFinder::getGrid()->node(10, 40)->walkable = 0;
    GameLuaObject* house = place("house", Vec2(40, 21), 1);
    (void)house;
    struct Case
    {
        Vec2 from;
        Vec2 to;
        bool throughObjects;
        Vec2 expected;
    };
    const Case cases[] = {
        {Vec2(20.5f, 21.5f), Vec2(35, 22), true, Vec2(30, 21.5f)},  // stops at the bar's cell index
        {Vec2(20.5f, 21.5f), Vec2(25, 22), true, Vec2(30, 21.5f)},  // does not stop at `to`
        {Vec2(31, 21.2f), Vec2(50, 21), true, Vec2(50, 21)},        // through the house to the edge
        {Vec2(31, 21.2f), Vec2(50, 21), false, Vec2(40, 21.2f)},
        {Vec2(31, 21.2f), Vec2(20, 21), true, Vec2(30, 21.2f)},  // downward
        {Vec2(10.3f, 45), Vec2(11, 20), true, Vec2(10.3f, 40)},  // y dominant
        {Vec2(10.3f, 30), Vec2(11, 5), true, Vec2(11, 5)},       // down to cell 1, cell 0 unvisited
        {Vec2(0.5f, 30), Vec2(-20, 30), true, Vec2(0.5f, 30)},   // a downward walk from 0 never starts
        {Vec2(-5, 90), Vec2(-4, 95), true, Vec2(-5, 90)},        // outside: nothing walked
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFinder::getLastWalkablePos(c.from, c.to, c.throughObjects), c.expected)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
}

TEST_F(PathFinderQueriesTest, AttackableCellsAreBlockingOnes)
{
    GameLuaObject* block = place("block", Vec2(10, 10), 1);
    (void)block;
    GameLuaObject* open = place("open", Vec2(20, 20), 1, "{isWalkable = true}");
    (void)open;
    GameLuaObject* piece = wall("wall", 30, 30);
    PathFinder::getGrid()->node(30, 30)->walkable = 1;
    (void)piece;
    EXPECT_TRUE(PathFinder::isCellAttackable(10, 10));
    EXPECT_TRUE(PathFinder::isCellAttackable(30, 30));   // weight above 1
    EXPECT_FALSE(PathFinder::isCellAttackable(20, 20));  // walkable, no building logic
    EXPECT_FALSE(PathFinder::isCellAttackable(5, 5));    // no object
    EXPECT_FALSE(PathFinder::isCellAttackable(-1, 5));
    EXPECT_FALSE(PathFinder::isCellAttackable(84, 5));
}
}  // namespace
