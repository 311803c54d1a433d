// The path-finding script API: "createPath" and the "Path" methods, the
// grid queries with their argument orders, the walker constants, the logic
// creators on the scene object, and the live-object rule of paths and logics.
#include "tools/lua_support/PathfingerLuaSupport.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "core/Vary.h"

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
    EXPECT_EQ(
        eval("return tostring(pathFinder_findClosestWallOnAttackLines({x = 10, y = 10}, true, true, true, false))"),
        "nil");
    EXPECT_EQ(eval("local c = pathFinder_getLastWallkablePos({x = 18.5, y = 10.5}, {x = 25, y = 10})"
                   " return c.x .. ',' .. c.y"),
              "25,10");  // through the house's cells
    EXPECT_EQ(
        eval("return tostring(pathFinder_isCellAttackable(20, 10)) .. tostring(pathFinder_isCellAttackable(5, 5))"),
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

// A logic that ends, replaces itself or removes its object from inside its
// own script call is freed only after that step: the steps stop there, the
// old logic has left the registry at once, and a removed object ends at the
// end of the step in which it asked.
TEST_F(PathfingerLuaSupportTest, ALogicOrObjectDeletedInsideItsOwnCallbackGoesAfterTheStep)
{
    struct Case
    {
        const char* name;
        const char* make;      // the first logic, made on `o`
        const char* callback;  // the Lua object's method that does it
        int32_t buildings;     // building logics after the step
        int32_t objects;       // scene objects left in the queue
        const char* logic;     // the object's logic type afterwards, "-" without
    };
    const Case cases[] = {
        {"updater ends its logic", "createTimedEventsUpdater",
         "function o.lua:update(dt) steps = steps + 1 self.object:destroyUpdateLogic() return true end", 0, 1, "-"},
        {"updater becomes a building", "createTimedEventsUpdater",
         "function o.lua:update(dt) steps = steps + 1 handle = self.object:createBuildingUpdateLogic() return true end",
         1, 1, "0"},
        {"updater removes its object", "createTimedEventsUpdater",
         "function o.lua:update(dt) steps = steps + 1 self.object:removeSelf() return true end", 0, 0, "-"},
        {"building replaced in its external update", "createBuildingUpdateLogic",
         "function o.lua:externalUpdate(dt) steps = steps + 1 self.object:createTimedEventsUpdater() end", 0, 1, "4"},
        {"building removes its object in its external update", "createBuildingUpdateLogic",
         "function o.lua:externalUpdate(dt) steps = steps + 1 self.object:removeSelf() end", 0, 0, "-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t before = BuildingUpdateLogic::getCount();
        GameLuaObject* object = create("ticker");
        const uint64_t serial = object->getSerial();
        ASSERT_EQ(eval(std::string("o = {lua = created[#created]} steps = 0 ") + c.callback +
                       " first = o.lua.object:" + c.make +
                       "()"
                       " if first.setNeedExternalUpdate then first:setNeedExternalUpdate(true) end return true"),
                  "true");
        const int32_t objects = queueCount();
        vary::update(0.1f);  // three whole steps and a remainder: the first one acts
        EXPECT_EQ(eval("return steps"), "1");
        EXPECT_EQ(BuildingUpdateLogic::getCount(), before + c.buildings);
        EXPECT_EQ(queueCount(), objects - 1 + c.objects);
        GameLuaObject* live = GameLuaObject::findLive(serial);
        EXPECT_EQ(live != nullptr, c.objects == 1);
        const UpdateLogic* logic = live ? live->getLogic() : nullptr;
        EXPECT_EQ(logic ? std::to_string(logic->getLogicType()) : std::string("-"), c.logic);
        EXPECT_TRUE(isError(eval("return first:hasAppeared()")));
        if (live)
            live->removeSelf();
    }
}

// A building's "receiveDamage" called by another script removes its own
// object: the object stays until its queue next steps it.
TEST_F(PathfingerLuaSupportTest, AnObjectRemovedInsideADamageCallbackEndsAtItsNextStep)
{
    GameLuaObject* object = create("target");
    const uint64_t serial = object->getSerial();
    ASSERT_EQ(eval("t = created[#created] function t:receiveDamage(d) self.object:removeSelf() return true end"
                   " logic = t.object:createBuildingUpdateLogic() return logic:receiveDamage(5, nil)"),
              "true");
    EXPECT_NE(GameLuaObject::findLive(serial), nullptr);
    EXPECT_TRUE(GameLuaObject::findLive(serial)->isRemovePending());
    EXPECT_EQ(takeCalls(), "");
    vary::update(0.1f);
    EXPECT_EQ(GameLuaObject::findLive(serial), nullptr);
    EXPECT_EQ(takeCalls(), "target:destroy");
}

TEST_F(PathfingerLuaSupportTest, TheSpriteListBindingAddsAndRemovesByTheScriptSprite)
{
    create("pad");
    mAsserts.clear();
    ASSERT_EQ(eval("pad = created[#created].object:createBuildingUpdateLogic()"
                   " pad:addSpriteToUpdateList(nil, {x = 1, y = 2}, 3, false, false) return true"),
              "true");
    BuildingUpdateLogic* logic = BuildingUpdateLogic::getAt(BuildingUpdateLogic::getCount() - 1);
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->getNumSprites(), 0u);
    EXPECT_EQ(eval("pad:removeSpriteFromUpdateList(nil) return true"), "true");
    EXPECT_EQ(mAsserts.count(), 1);  // "index >= 0": no entry of that sprite
}
}  // namespace
