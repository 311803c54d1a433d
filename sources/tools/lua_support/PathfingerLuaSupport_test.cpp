// The path-finding script API: "createPath" and the "Path" methods, the
// grid queries with their argument orders, the walker constants, the logic
// creators on the scene object, and the live-object rule of paths and logics.
#include "tools/lua_support/PathfingerLuaSupport.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"

namespace
{
using namespace qor_test;

class PathfingerLuaSupportTest : public MapTest
{
protected:
    void TearDown() override
    {
        lua_support::destroyAllPaths();
        MapTest::TearDown();
    }
    static bool isError(const std::string& text) { return text.rfind("<error", 0) == 0; }
};

TEST_F(PathfingerLuaSupportTest, APathWalksAndIsGoneAfterDestroy)
{
    EXPECT_EQ(eval("return pathFinder.kDefaulWalker .. pathFinder.kFlyWalker .. pathFinder.kCivilianWalker .."
                   " pathFinder.kRoboMineWalker .. pathFinder.kHeroDefencer"),
              "01234");
    EXPECT_EQ(eval(R"(
        p = createPath({x = 10, y = 10}, 2, 3, pathFinder.kDefaulWalker, nil)
        local ok = p:gotoPos({x = 12, y = 10})
        return tostring(ok) .. ' ' .. p:getResult() .. ' ' .. tostring(p:isFinished()) .. ' ' .. p:getDir()
    )"),
              "true 1 false 0");
    EXPECT_EQ(eval("return p:gotoPos(p:getPosition())"), "false");
    EXPECT_EQ(eval("p:setAngle(math.pi / 2) return p:getDir() .. ' ' .. math.floor(p:getAngleDegrees() + 0.5)"),
              "4 90");
    EXPECT_EQ(lua_support::getNumLivePaths(), 1);
    EXPECT_EQ(eval("p:destroy() return true"), "true");
    EXPECT_EQ(lua_support::getNumLivePaths(), 0);
    EXPECT_TRUE(isError(eval("return p:getPosition()")));
    EXPECT_TRUE(isError(eval("return Path.getPosition({})")));
}

TEST_F(PathfingerLuaSupportTest, TheQueriesTakeTheirArgumentsInTheirOwnOrder)
{
    GameLuaObject* wall = create("wall", "{isWall = true}");
    map::fillCellsWithObject(Vec2(15, 10), 1, wall);
    map::fillCellsWithWeight(Vec2(15, 10), 1, 5.0f, wall);
    GameLuaObject* house = create("house");
    house->getGamePosition()->setSize(2);
    house->getGamePosition()->setPosition(Vec2(20, 10));
    map::fillCellsWithObject(Vec2(20, 10), 2, house);
    takeCalls();
    EXPECT_EQ(eval("local c = getClosestPointToTarget(map_getObjectAt({x = 20, y = 10}), {x = 30, y = 11})"
                   " return c.x .. ',' .. c.y"),
              "21,11");
    // targetInRange(object, cell, range, ignoreLineOfSight)
    EXPECT_EQ(eval("local h = map_getObjectAt({x = 20, y = 10})"
                   " return tostring(targetInRange(h, {x = 12, y = 10}, 10, false)) .. ' ' .."
                   " tostring(targetInRange(h, {x = 12, y = 10}, 10, true))"),
              "false true");
    // The wall's own script object comes back.
    EXPECT_EQ(eval("return pathFinder_findClosestWallOnAttackLines({x = 10, y = 10}, false, false, false, true).name"),
              "wall");
    EXPECT_EQ(eval("return tostring(pathFinder_findClosestWallOnAttackLines({x = 10, y = 10}, true, true, true, false))"),
              "nil");
    EXPECT_EQ(eval("local c = pathFinder_getLastWallkablePos({x = 18.5, y = 10.5}, {x = 25, y = 10})"
                   " return c.x .. ',' .. c.y"),
              "25,10");  // through the house's cells
    EXPECT_EQ(eval("return tostring(pathFinder_isCellAttackable(20, 10)) .. tostring(pathFinder_isCellAttackable(5, 5))"),
              "truefalse");
    EXPECT_EQ(eval("return pathFinder_getObjectAt(15, 10) ~= nil and pathFinder_getObjectAt(1, 1) == nil"), "true");
}

TEST_F(PathfingerLuaSupportTest, ANewLogicReplacesTheOldAndStaleOnesRaise)
{
    GameLuaObject* object = create("tower");
    (void)object;
    const int32_t before = BuildingUpdateLogic::getCount();
    EXPECT_EQ(eval("o = created[#created].object  first = o:createBuildingUpdateLogic()"
                   " return tostring(first:isStateDestroyed()) .. ' ' .. tostring(first:makeDamage(10))"),
              "false false");  // no building bound
    EXPECT_EQ(BuildingUpdateLogic::getCount(), before + 1);
    EXPECT_EQ(eval("second = o:createBuildingUpdateLogic() return second:hasAppeared()"), "true");
    // The first left the registry before the second entered it.
    EXPECT_EQ(BuildingUpdateLogic::getCount(), before + 1);
    EXPECT_TRUE(isError(eval("return first:hasAppeared()")));
    EXPECT_EQ(eval("first:__gc() return true"), "true");
    EXPECT_EQ(eval("updater = o:createTimedEventsUpdater() return tostring(updater ~= nil)"), "true");
    EXPECT_EQ(BuildingUpdateLogic::getCount(), before);
    EXPECT_TRUE(isError(eval("return second:hasAppeared()")));
    EXPECT_EQ(eval("return o:destroyUpdateLogic()"), "true");
}
}  // namespace
