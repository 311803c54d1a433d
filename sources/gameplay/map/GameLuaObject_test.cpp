// Scene objects: the footprint's derived values, the fixed sub-stepping of
// the logic, the end of an object and its order, events, the questions
// forwarded to the Lua object, and the script objects' check for an ended
// object.
#include "gameplay/map/MapTestFixture.h"

#include "core/Event.h"
#include "core/Vary.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// A logic that writes down each step it is given and answers false at a
// chosen call.
struct StepLogic : UpdateLogic
{
    std::vector<float>* steps;
    int32_t failAt;  // 1-based call that answers false; 0 never
    int32_t type;
    StepLogic(std::vector<float>* s, int32_t f = 0, int32_t t = ltUnit) : steps(s), failAt(f), type(t) {}
    bool update(float dt) override
    {
        steps->push_back(dt);
        return failAt == 0 || int32_t(steps->size()) != failAt;
    }
    int32_t getLogicType() const override { return type; }
};

TEST(GamePositionTest, DerivedValuesFollowTheCentreAndSize)
{
    GamePosition p;
    EXPECT_EQ(p.getCenterPosition(), Vec2(-1, -1));
    EXPECT_EQ(p.getSize(), 1);
    p.setSize(4);
    p.setPosFromCenter(Vec2(10, 10));
    EXPECT_EQ(p.getPosition(), Vec2(8.5f, 8.5f));
    EXPECT_FLOAT_EQ(p.getRadius(), 2.0f);
    p.setSize(3);
    p.setPosition(Vec2(2, 2));
    EXPECT_EQ(p.getCenterPosition(), Vec2(3, 3));
    EXPECT_EQ(p.getPositionInPoints(), map::cellToPos(Vec2(2, 2)));
    EXPECT_EQ(p.getCenterPositionInPoints(), map::cellToPos(Vec2(3, 3)));
    // Z: scene y of the first cell (1784.0251 + 0) plus 1000, truncated.
    EXPECT_EQ(p.getZ(), 2784);
    p.setPosition(Vec2(0, 1));
    EXPECT_EQ(p.getZ(), int32_t(1784.0251f + 20.503145f + 1000.0f));
}

// Indexes over footprints rely on the count: every change of a watched
// footprint counts once, whatever way it comes; others never count.
TEST(GamePositionTest, EveryChangeOfAWatchedFootprintCountsAndNoOtherDoes)
{
    struct Case
    {
        const char* name;
        void (*change)(GamePosition&);
    };
    const Case cases[] = {
        {"first cell", [](GamePosition& p) { p.setPosition(Vec2(4, 5)); }},
        {"centre", [](GamePosition& p) { p.setPosFromCenter(Vec2(7, 2)); }},
        {"size", [](GamePosition& p) { p.setSize(3); }},
        {"assignment", [](GamePosition& p) { p = GamePosition(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GamePosition watched;
        watched.watch();
        GamePosition plain;
        const uint64_t before = GamePosition::getWatchedChanges();
        c.change(plain);
        EXPECT_EQ(GamePosition::getWatchedChanges(), before);
        c.change(watched);
        EXPECT_EQ(GamePosition::getWatchedChanges(), before + 1);
        EXPECT_TRUE(watched.isWatched());  // an assignment keeps the watch
        // A copy is a footprint of its own.
        GamePosition copy(watched);
        EXPECT_FALSE(copy.isWatched());
        copy.setSize(5);
        EXPECT_EQ(GamePosition::getWatchedChanges(), before + 1);
    }
}

TEST_F(MapTest, AnUpdateLongerThanAStepRunsWholeStepsUpToSevenThenTheRemainder)
{
    struct Case
    {
        float dt;
        int32_t whole;    // whole steps before the last call
        float remainder;  // what the last call gets
    };
    const float step = GameLuaObject::kStep;
    const Case cases[] = {
        {0.02f, 0, 0.02f},
        {step, 0, step},
        {0.05f, 1, 0.05f - step},
        {0.5f, 7, 0.5f - 7 * step},
    };
    for (const Case& c : cases)
    {
        GameLuaObject object;
        std::vector<float> steps;
        object.setLogic(std::make_unique<StepLogic>(&steps));
        EXPECT_TRUE(object.update(c.dt));
        ASSERT_EQ(steps.size(), size_t(c.whole + 1)) << c.dt;
        for (int32_t i = 0; i < c.whole; ++i)
            EXPECT_FLOAT_EQ(steps[i], step);
        EXPECT_NEAR(steps.back(), c.remainder, 1e-6f) << c.dt;
    }
    GameLuaObject idle;
    EXPECT_TRUE(idle.update(1.0f));  // without a logic it stays and does nothing
}

TEST_F(MapTest, ALogicAnsweringFalseEndsTheObjectAtOnce)
{
    std::vector<float> steps;
    GameLuaObject* object = create("unit");
    object->setLogic(std::make_unique<StepLogic>(&steps, 2));
    ASSERT_EQ(queueCount(), 1);
    vary::update(0.1f);  // three whole steps, then the remainder; the second fails
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(queueCount(), 0);
    EXPECT_EQ(takeCalls(), "unit:destroy");
}

TEST_F(MapTest, DestructionForgetsTheSelectionCallsDestroyThenDeletesLogicAndReference)
{
    static std::vector<std::string> order;
    order.clear();
    struct Watch : UpdateLogic
    {
        bool update(float) override { return true; }
        int32_t getLogicType() const override { return ltBuilding; }
        ~Watch() override { order.push_back("logic " + takeCalls()); }
    };
    GameLuaObject::setDestroyObserver([](GameLuaObject*) { order.push_back("observer " + takeCalls()); });
    GameLuaObject* object = create("hq");
    object->setLogic(std::make_unique<Watch>());
    const int32_t ref = object->getLuaObj();
    eval("kept = created[1].object");
    object->removeSelf();
    GameLuaObject::setDestroyObserver(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"observer ", "logic hq:destroy"}));
    EXPECT_EQ(queueCount(), 0);
    lua_State* L = luaZyr::getState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_istable(L, -1));  // the reference is released
    lua_settop(L, 0);
    // The script object kept past the end raises instead of reaching freed memory.
    EXPECT_NE(eval("return kept:getSize()").find("used after its scene object ended"), std::string::npos);
    EXPECT_NE(eval("return kept:getGamePosition()").find("used after its scene object ended"), std::string::npos);
}

TEST_F(MapTest, ANewLogicReplacesTheOldOneAndGetsTheReference)
{
    std::vector<float> first, second;
    GameLuaObject* object = create("tower");
    object->setLogic(std::make_unique<StepLogic>(&first));
    EXPECT_EQ(object->getLogic()->getLuaObj(), object->getLuaObj());
    object->setLogic(std::make_unique<StepLogic>(&second));
    object->update(0.02f);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1u);
    object->setLuaObj(77);
    EXPECT_EQ(object->getLogic()->getLuaObj(), 77);
    object->setLuaObj(-1);  // 77 is not ours to release
    EXPECT_EQ(eval("return created[1].object:destroyUpdateLogic()"), "true");
    EXPECT_EQ(object->getLogic(), nullptr);
    EXPECT_TRUE(object->destroyUpdateLogic());
}

// A failing call into a scene object's script is logged in its own form
// with the error and the traceback, then named: the class, the method and
// the scene object's number. The same failure again is counted, not named.
TEST_F(MapTest, AFailingScriptCallNamesItsClassMethodAndSceneObject)
{
    GameLuaObject* object = create("hq");
    const std::string number = std::to_string(object->getSerial());
    std::vector<float> steps;
    struct Case
    {
        const char* script;          // makes the method fail
        std::function<void()> call;  // calls it from system code
        const char* form;            // the failure's own log form
        const char* site;            // the class and method named
    };
    const Case cases[] = {
        {"function Obj.canDrag() error('drag broke') end", [&] { EXPECT_FALSE(object->canDrag()); }, "canDrag ",
         "GameLuaObject:canDrag"},
        {"function Obj.isHidden() error('hidden broke') end", [&] { EXPECT_FALSE(object->askScript("isHidden")); },
         "callLuaObjFunc error: ", "GameLuaObject:isHidden"},
        // A logic the bindings made carries its script class.
        {"function Obj.update() return nil + 1 end",
         [&] {
             eval("created[1].object:createTimedEventsUpdater()");
             EXPECT_FALSE(object->update(0.01f));
         },
         "callLuaObjFunc error: ", "TimedEventsUpdater:update"},
        // One that system code set is named by its logic type.
        {"function Obj.spin() error('spin broke') end",
         [&] {
             object->setLogic(std::make_unique<StepLogic>(&steps));
             object->getLogic()->callProc("spin", 3);
         },
         "spin broke", "UnitUpdateLogic:spin"},
    };
    lua_State* L = luaZyr::getState();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.site);
        eval(c.script);
        const int top = lua_gettop(L);
        mLogs.clear();
        c.call();
        const std::vector<std::string> records = mLogs.records();
        ASSERT_EQ(records.size(), 2u) << mLogs.text();
        EXPECT_NE(records[0].find(c.form), std::string::npos) << records[0];
        EXPECT_NE(records[0].find("stack traceback"), std::string::npos) << records[0];
        EXPECT_NE(records[1].find(std::string(c.site) + " of scene object " + number + " failed"), std::string::npos)
            << records[1];
        // Again: counted once, nothing named.
        mLogs.clear();
        c.call();
        EXPECT_EQ(mLogs.count("came again"), 1) << mLogs.text();
        EXPECT_EQ(mLogs.count(c.site), 0) << mLogs.text();
        EXPECT_EQ(lua_gettop(L), top);
    }
}

TEST_F(MapTest, EventsReachTheLuaObjectWithTheIdOnlyAndLeftRegistrationsAreDropped)
{
    GameLuaObject* object = create("ship");
    EXPECT_EQ(eval("created[1].object:regEvent(300) return true"), "true");  // low 8 bits: 44
    int dummy = 5;
    event::fireEvent(44, &dummy);
    EXPECT_EQ(takeCalls(), "ship:onEvent 44");
    eval("created[1].object:unregEvent(44)");
    event::fireEvent(44, nullptr);
    EXPECT_EQ(takeCalls(), "");

    object->regEvent(45);
    object->removeSelf();  // still registered: reported and unregistered
    EXPECT_EQ(mAsserts.count(), 1u);
    event::fireEvent(45, nullptr);
    EXPECT_EQ(takeCalls(), "ship:destroy");
}

TEST_F(MapTest, TouchQuestionsAreAskedOfTheLuaObjectAndAFailureAnswersFalse)
{
    GameLuaObject* object =
        create("hq", "{canDrag = true, canEstablishHere = true, singleTapped = true, getInside = true}");
    EXPECT_TRUE(object->canDrag());
    EXPECT_TRUE(object->canEstablishHere());
    EXPECT_TRUE(object->singleTapped());
    EXPECT_TRUE(object->getInside(Vec2(3, 4)));
    EXPECT_FALSE(object->doubleTapped(Vec2(5, 6)));
    object->setSelected(true);
    object->establishHere();
    object->setPosition(Vec2(10, 12));
    object->setPosFromCenter(Vec2(11, 13));
    object->setSize(3);
    EXPECT_EQ(takeCalls(), "hq:canDrag|hq:canEstablishHere|hq:singleTapped|hq:getInside 3,4|hq:doubleTapped 5,6|"
                           "hq:setSelected true|hq:establishHere|hq:setPosition 10,12|hq:setPosFromCenter 11,13|"
                           "hq:setSize 3");
    eval("function Obj.canDrag() error('broken on purpose') end");
    EXPECT_FALSE(object->canDrag());
    EXPECT_GE(mLogs.count("broken on purpose"), 1);
}

TEST_F(MapTest, OnlyABuildingLogicOfAProxyTypedSpacePlatformIsASpacePlatform)
{
    std::vector<float> steps;
    GameLuaObject* plain = create("plain", "{isProxy = true, getType = 'space_platform'}");
    EXPECT_FALSE(plain->isSpacePlatform());  // no logic
    plain->setLogic(std::make_unique<StepLogic>(&steps, 0, UpdateLogic::ltUnit));
    EXPECT_FALSE(plain->isSpacePlatform());
    plain->setLogic(std::make_unique<StepLogic>(&steps, 0, UpdateLogic::ltBuilding));
    EXPECT_TRUE(plain->isSpacePlatform());
    GameLuaObject* other = create("other", "{isProxy = true, getType = 'wall'}");
    other->setLogic(std::make_unique<StepLogic>(&steps, 0, UpdateLogic::ltBuilding));
    EXPECT_FALSE(other->isSpacePlatform());
    // A platform is refused as an object of the cells.
    map::fillCellsWithObject(Vec2(10, 10), 2, plain);
    EXPECT_EQ(mAsserts.countExpression("Try to fill cells with space platform!"), 1);
    EXPECT_EQ(map::getObjectAt(10, 10), nullptr);
    map::fillCellsWithWeight(Vec2(10, 10), 2, 3.0f, plain);
    EXPECT_EQ(map::getObjectAt(10, 10), nullptr);
    EXPECT_EQ(PathFinder::getGrid()->node(10, 10)->buildable, 0);
}

TEST_F(MapTest, ScriptMethodsReadTheFootprintAndRefuseForeignArguments)
{
    GameLuaObject* object = create("hq");
    object->getGamePosition()->setSize(3);
    object->getGamePosition()->setPosition(Vec2(10, 20));
    EXPECT_EQ(eval("local o = created[1].object return o:getSize() .. ' ' .. o:getPosition().x .. ' ' .. "
                   "o:getCenterPosition().y .. ' ' .. o:getZ()"),
              "3 10 21 " + std::to_string(object->getZ()));
    EXPECT_EQ(eval("local p = created[1].object:getGamePosition() p:setPosFromCenter(Vec2(30, 30)) "
                   "return p:getPosition().x .. ' ' .. p:getRadius()"),
              "29 1.5");
    EXPECT_EQ(object->getCenterPosition(), Vec2(30, 30));
    // Its script table is the one the creation answered; nil without one.
    EXPECT_EQ(eval("return created[1].object:getLuaObj() == created[1]"), "true");
    const int32_t ref = object->getLuaObj();
    object->setLuaObj(-1);
    EXPECT_EQ(eval("return tostring(created[1].object:getLuaObj())"), "nil");
    object->setLuaObj(ref);
    // The object's own setters are the Lua object's to carry out.
    eval("created[1].object:setPosition(Vec2(1, 2))");
    EXPECT_EQ(takeCalls(), "hq:setPosition 1,2");
    EXPECT_EQ(eval("return map_getObjectAt(Vec2(29, 29))"), "nil");
    eval("answers.hq = {isWalkable = false} fillCellsWithObject(Vec2(29, 29), 3, created[1].object)");
    EXPECT_EQ(eval("return map_getObjectAt(Vec2(30, 30)) ~= nil"), "true");
    EXPECT_EQ(eval("return checkEstablishHere(Vec2(29, 29), 3)"), "false");
    eval("releaseCellsWithObject(Vec2(29, 29), 3)");
    EXPECT_EQ(eval("return checkEstablishHere(Vec2(29, 29), 3)"), "true");
    // Anything but a scene object where one is expected is a script error.
    EXPECT_NE(eval("fillCellsWithObject(Vec2(29, 29), 3, {})").find("luaL_GameLuaObject expected"), std::string::npos);
    EXPECT_NE(eval("return GameLuaObject.getSize(5)").find("luaL_GameLuaObject"), std::string::npos);
    EXPECT_EQ(eval("local s = getCellSizes() return s.x .. ' ' .. getMapSize().y"), "35.471698760986 84");
}
}  // namespace
