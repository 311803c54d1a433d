// The unit and drone script classes: their constants, the creators on the
// scene object with their argument rule, the live-object rule, a path that
// ends under its units, the target and damage forms, and the journey
// destination's script function.
#include "tools/lua_support/UnitLogicLuaSupport.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "math/Random.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

#include <string>

namespace
{
using namespace qor_test;

class UnitLogicLuaSupportTest : public MapTest
{
protected:
    void TearDown() override
    {
        lua_support::destroyAllPaths();
        math::setRandomSource(nullptr);
        MapTest::TearDown();
    }
    static bool isError(const std::string& text) { return text.rfind("<error", 0) == 0; }
    // A scene object and its Lua table as the globals `o` and `t`.
    void object(const std::string& name, const std::string& answers = "")
    {
        create(name, answers);
        ASSERT_EQ(eval("t = created[#created] o = t.object return true"), "true");
    }
};

TEST_F(UnitLogicLuaSupportTest, TheConstantsReadTheSameThroughTheClassAndAnyObject)
{
    object("u");
    EXPECT_EQ(eval("local u = o:createUnitUpdateLogic(nil, false)"
                   " return UnitUpdateLogic.stateDead .. u.stateDead .. UnitUpdateLogic.stateNumStates .."
                   " UnitUpdateLogic.statePaused .. DronUpdateLogic.stateNumStates .. DronUpdateLogic.stateDead .."
                   " UnitBuffType.kineticArmorHeroAbility .. UnitBuffType.invulnerability"),
              "11545164");
    EXPECT_EQ(eval("return tostring(DronUpdateLogic.stateRising)"), "nil");
}

TEST_F(UnitLogicLuaSupportTest, CreatorsTakeAPathOrNilAndRefuseAnythingElse)
{
    object("u");
    ASSERT_EQ(eval("p = createPath({x = 10, y = 10}, 2, 1, pathFinder.kDefaulWalker, o) return true"), "true");
    const int32_t next = UnitUpdateLogic::peekNextId();
    EXPECT_EQ(eval("first = o:createUnitUpdateLogic(p, true) return first:getUID()"), std::to_string(next));
    // The new unit takes its id while the old one still stands.
    EXPECT_EQ(eval("second = o:createUnitUpdateLogic(p, true) return second:getUID()"), std::to_string(next + 1));
    EXPECT_TRUE(isError(eval("return first:getUID()")));
    EXPECT_EQ(UnitUpdateLogic::getCount(), 1);
    // Neither nil nor a path: an error, and the object keeps its logic.
    for (const char* bad : {"o:createUnitUpdateLogic(5, true)", "o:createUnitUpdateLogic({}, true)",
                            "o:createDronUpdateLogic('path')", "o:createUnitUpdateLogic(o, true)"})
    {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(isError(eval(std::string("return ") + bad)));
        EXPECT_EQ(eval("return second:getUID()"), std::to_string(next + 1));
    }
    // A drone: no id, no place in the list, only its own methods.
    EXPECT_EQ(eval("d = o:createDronUpdateLogic(p) d:setState(DronUpdateLogic.stateAlive) d:setIsEnemy(true)"
                   " d:setTargetType(2) return tostring(d.getUID) .. ' ' .. tostring(d.receiveDamage)"),
              "nil nil");
    EXPECT_EQ(UnitUpdateLogic::getCount(), 0);
    EXPECT_TRUE(isError(eval("return UnitUpdateLogic.isEnemy(d)")));
    EXPECT_EQ(eval("u = o:createUnitUpdateLogic(nil) return u:getUID()"), "-1");
}

TEST_F(UnitLogicLuaSupportTest, ADestroyedPathLeavesItsUnitsStanding)
{
    object("u");
    ASSERT_EQ(eval("p = createPath({x = 10, y = 10}, 2, 1, pathFinder.kDefaulWalker, o)"
                   " u = o:createUnitUpdateLogic(p, true) p:gotoPos({x = 14, y = 10}) p:destroy() return true"),
              "true");
    UnitUpdateLogic* unit = UnitUpdateLogic::getUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getPath(), nullptr);
    vary::update(0.1f);  // the unit steps without its path
    EXPECT_EQ(eval("return u:getUID()"), std::to_string(unit->getUID()));
}

TEST_F(UnitLogicLuaSupportTest, TargetsAndAttackersComeBackAsTheirScriptObjects)
{
    object("defender", "{getPriorityBuildingGroup = 0}");
    ASSERT_EQ(eval("d = o:createUnitUpdateLogic(nil, true) d:setTargetType(2) return true"), "true");
    EXPECT_EQ(eval("return tostring(d:findClosestTarget(5))"), "nil");
    object("attacker", "{receiveDamage = true}");
    ASSERT_EQ(eval("a = o:createUnitUpdateLogic(nil, true) a:setIsEnemy(true) a:setIsFlying(true) return true"),
              "true");
    EXPECT_EQ(eval("return d:findClosestTarget(5).name"), "attacker");
    EXPECT_EQ(eval("return tostring(a:canBeAttackedBy(0)) .. tostring(a:canBeAttackedBy(1))"), "falsetrue");
    // One attacker table, the same object both times.
    takeCalls();
    EXPECT_EQ(
        eval("local by = {name = 'tower'} return tostring(a:receiveDamage(5, by)) .. tostring(a:receiveDamage(6, by))"),
        "truetrue");
    EXPECT_EQ(takeCalls(), "attacker:receiveDamage 5|attacker:receiveDamage 6");
    EXPECT_EQ(eval("return tostring(a:receiveDamage(0.0005, nil)) .. tostring(a:receiveDamageForTechs(3))"),
              "falsetrue");
    EXPECT_EQ(eval("local c = a:getFreePosNearInRange(1, 1, 1) return c.x .. ',' .. c.y"), "-1,-1");
    EXPECT_EQ(eval("return tostring(a:mayBeNeedAnotherPosNearTarget(nil))"), "false");
}

uint32_t gDraws[3] = {};
int32_t gDraw = 0;
uint32_t nextDraw()
{
    return gDraws[gDraw++ % 3];
}

TEST_F(UnitLogicLuaSupportTest, AJourneyOnAGroundBaseEndsOnTheDrawnEdge)
{
    struct Case
    {
        uint32_t side;  // 0..3 draw sides 1..4
        uint32_t a, b;  // the following draws
        const char* cell;
    };
    const Case cases[] = {
        {0, 17, 0, "17,0"},
        {1, 5, 0, "0,5"},
        {2, 83, 0, "83,83"},
        {3, 40, 0, "40,83"},
    };
    math::setRandomSource(nextDraw);
    for (const Case& c : cases)
    {
        gDraws[0] = c.side;
        gDraws[1] = c.a;
        gDraws[2] = c.b;
        gDraw = 0;
        EXPECT_EQ(eval("local c = map_getUnitLastJorneyDestination() return c.x .. ',' .. c.y"), c.cell);
    }
}
}  // namespace
