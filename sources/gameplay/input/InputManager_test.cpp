// The touch input on the map: the drag's start distance and its clamped even
// cells, single and double taps, the pick's order, the selection that puts
// back an object that cannot stand, the pre-builder's cells, the record's
// counts from the platform, and the scripts' functions.
#include "gameplay/input/InputManager.h"

#include "app/InputEvent.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/MapTestFixture.h"

#include <memory>

namespace
{
using namespace qor_test;

class InputTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        camera::init();
        // At scale 1 a screen point moves one scene unit.
        camera::setScale(1.0f, Vec2(), camera::aForce);
        input_manager::reset();
    }
    void TearDown() override
    {
        input_manager::reset();
        camera::shutdown();
        MapTest::TearDown();
    }

    // An object whose footprint of `size` cells starts at `cell`.
    GameLuaObject* place(const std::string& name, const Vec2& cell, int32_t size, const std::string& answers)
    {
        GameLuaObject* object = create(name, answers);
        object->getGamePosition()->setSize(size);
        object->getGamePosition()->setPosition(cell);
        return object;
    }

    // The calls without their arguments.
    static std::string methods(const std::string& calls)
    {
        std::string out;
        bool skipping = false;
        for (char ch : calls)
        {
            if (ch == '|')
                skipping = false;
            else if (ch == ' ')
                skipping = true;
            if (!skipping)
                out += ch;
        }
        return out;
    }

    static Vec2 screenOf(const Vec2& scenePoint) { return camera::sceneToScreen(scenePoint); }

    static void touch(InputEvent::Type type, const Vec2& screen, const Vec2& previous)
    {
        InputEvent record;
        record.type = type;
        record.positions[0] = screen;
        record.previousPositions[0] = previous;
        record.count = 1;
        record.allPositions[0] = screen;
        record.allPreviousPositions[0] = previous;
        record.allCount = 1;
        input_manager::onTouch(record);
    }
    static void tapAt(const Vec2& screen)
    {
        touch(InputEvent::itBegan, screen, screen);
        touch(InputEvent::itEnded, screen, screen);
    }
};

TEST_F(InputTest, TheSelectedObjectMovesOnlyOnceTheFingerPassesTheDragDistance)
{
    GameLuaObject* hq = place("hq", Vec2(30, 30), 4, "{getInside = true, canDrag = true, singleTapped = true}");
    input_manager::selectObject(hq);
    takeCalls();
    const Vec2 start = screenOf(map::cellToPos(Vec2(30, 30)) + Vec2(3, 2));

    touch(InputEvent::itBegan, start, start);
    EXPECT_TRUE(input_manager::isDragging());
    // Exactly 39 points (squared 1521) is not yet a drag.
    touch(InputEvent::itMoved, start + Vec2(39, 0), start);
    EXPECT_FALSE(input_manager::isDragStarted());
    EXPECT_EQ(methods(takeCalls()), "hq:getInside|hq:canDrag");
    touch(InputEvent::itMoved, start + Vec2(0, 39.1f), start);
    EXPECT_TRUE(input_manager::isDragStarted());
    EXPECT_NE(takeCalls().find("hq:setPosition"), std::string::npos);
    touch(InputEvent::itEnded, start + Vec2(0, 39.1f), start);
    // A started drag's release picks nothing: the object stays selected.
    EXPECT_EQ(input_manager::getSelectedObject(), hq);
    EXPECT_EQ(takeCalls().find("singleTapped"), std::string::npos);

    // A short drag is a tap: the release picks the selected object, which deselects it.
    touch(InputEvent::itBegan, start, start);
    touch(InputEvent::itMoved, start + Vec2(20, 20), start);
    touch(InputEvent::itEnded, start + Vec2(20, 20), start);
    const std::string calls = takeCalls();
    EXPECT_EQ(calls.find("setPosition"), std::string::npos) << calls;
    EXPECT_NE(calls.find("hq:singleTapped"), std::string::npos) << calls;
    EXPECT_EQ(input_manager::getSelectedObject(), nullptr);
    EXPECT_FALSE(input_manager::isDragging());
}

TEST_F(InputTest, DraggedCellsAreClampedToTheAreaAndMadeEven)
{
    struct Case
    {
        Vec2 asked;  // the cell under the finger plus the drag offset
        int32_t size;
        const char* expected;
    };
    const Case cases[] = {
        {{40, 40}, 4, "40,40"}, {{41, 43}, 4, "40,42"}, {{41.6f, 42.4f}, 4, "42,42"}, {{200, 90}, 4, "74,74"},
        {{75, 77}, 3, "74,74"}, {{-30, 3}, 2, "6,6"},   {{200, 20}, 80, "6,6"},  // the lower bound wins when the two
                                                                                 // cross
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        input_manager::reset();
        GameLuaObject* object = place("b", Vec2(20, 20), c.size, "{getInside = true, canDrag = true}");
        input_manager::selectObject(object);
        // The touch starts on the first cell, so the offset is zero.
        const Vec2 start = screenOf(map::cellToPos(Vec2(20, 20)));
        touch(InputEvent::itBegan, start, start);
        const Vec2 to = screenOf(map::cellToPos(c.asked));
        touch(InputEvent::itMoved, start + Vec2(0, 100), start);
        takeCalls();
        touch(InputEvent::itMoved, to, start);
        EXPECT_EQ(takeCalls(), std::string("b:setPosition ") + c.expected);
        touch(InputEvent::itEnded, to, to);
        input_manager::reset();
        object->removeSelf();
        takeCalls();
    }
}

TEST_F(InputTest, TwoReleasesOnOneObjectWithinTheWindowAreADoubleTap)
{
    struct Case
    {
        double apartMs;
        bool answersDouble;
        const char* second;
    };
    const Case cases[] = {
        {200, true, "hq:doubleTapped"},
        {201, true, "hq:singleTapped"},
        {100, false, "hq:doubleTapped|hq:singleTapped"},  // a refused double tap is a single one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.apartMs);
        input_manager::reset();
        GameLuaObject* hq = place("hq", Vec2(30, 30), 3,
                                  std::string("{getInside = true, singleTapped = false, doubleTapped = ") +
                                      (c.answersDouble ? "true" : "false") + "}");
        const Vec2 at = screenOf(hq->getGamePosition()->getCenterPositionInPoints());
        tapAt(at);
        EXPECT_EQ(methods(takeCalls()), "hq:getInside|hq:singleTapped");
        mClock.advanceMs(c.apartMs);
        tapAt(at);
        EXPECT_EQ(methods(takeCalls()), std::string("hq:getInside|") + c.second);
        hq->removeSelf();
        takeCalls();
    }
}

TEST_F(InputTest, APickPrefersOtherObjectsOverSpacePlatformsThenTheNearestCentre)
{
    struct Building : UpdateLogic
    {
        bool update(float) override { return true; }
        int32_t getLogicType() const override { return ltBuilding; }
    };
    const Vec2 point = map::cellToPos(Vec2(40, 40));
    EXPECT_EQ(input_manager::pick(point), nullptr);

    GameLuaObject* platform =
        place("platform", Vec2(39.5f, 39.5f), 2, "{getInside = true, isProxy = true, getType = 'space_platform'}");
    platform->setLogic(std::make_unique<Building>());
    EXPECT_EQ(input_manager::pick(point), platform);

    place("outside", Vec2(40, 40), 1, "{getInside = false}");
    GameLuaObject* far = place("far", Vec2(30, 30), 3, "{getInside = true}");
    EXPECT_EQ(input_manager::pick(point), far);  // even though the platform's centre is nearer
    GameLuaObject* near = place("near", Vec2(38, 38), 3, "{getInside = true}");
    EXPECT_EQ(input_manager::pick(point), near);
    // A tie goes to the first found.
    place("twin", Vec2(38, 38), 3, "{getInside = true}");
    EXPECT_EQ(input_manager::pick(point), near);
}

TEST_F(InputTest, SelectingAnotherObjectPutsBackOneThatCannotStand)
{
    struct Case
    {
        const char* answers;
        bool moved;
        bool putBack;
    };
    const Case cases[] = {
        {"{canDrag = true, canEstablishHere = false}", true, true},
        {"{canDrag = true, canEstablishHere = true}", true, false},
        {"{canDrag = true, canEstablishHere = false}", false, false},
        {"{canDrag = false, canEstablishHere = false}", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answers);
        input_manager::reset();
        GameLuaObject* old = place("old", Vec2(20, 20), 3, c.answers);
        GameLuaObject* next = place("next", Vec2(40, 40), 3, "{}");
        input_manager::selectObject(old);
        EXPECT_EQ(takeCalls(), "old:setSelected true");
        if (c.moved)
            old->getGamePosition()->setPosition(Vec2(50, 50));
        input_manager::selectObject(next);
        const std::string calls = takeCalls();
        EXPECT_EQ(calls.find("old:setPosition 20,20") != std::string::npos, c.putBack) << calls;
        // The own base establishes the old object wherever it is, then deselects.
        EXPECT_NE(calls.find("old:establishHere|old:setSelected false|next:setSelected true"), std::string::npos)
            << calls;
        EXPECT_EQ(input_manager::getSelectedObject(), next);
        input_manager::reset();
        old->removeSelf();
        next->removeSelf();
        takeCalls();
    }
}

// A space platform put back from a spot a platform could take has lost its
// link to the others: its script hears so before it goes back; from a spot
// off the buildable cells it only goes back.
TEST_F(InputTest, APlatformPutBackFromASpotItCouldTakeHearsItLostContact)
{
    struct Building : UpdateLogic
    {
        bool update(float) override { return true; }
        int32_t getLogicType() const override { return ltBuilding; }
    };
    const struct
    {
        Vec2 movedTo;
        bool told;
    } cases[] = {{Vec2(50, 50), true}, {Vec2(0, 0), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.told);
        input_manager::reset();
        GameLuaObject* platform =
            place("platform", Vec2(20, 20), 2,
                  "{isProxy = true, getType = 'space_platform', canDrag = true, canEstablishHere = false}");
        platform->setLogic(std::make_unique<Building>());
        GameLuaObject* next = place("next", Vec2(40, 40), 3, "{}");
        input_manager::selectObject(platform);
        platform->getGamePosition()->setPosition(c.movedTo);
        takeCalls();
        input_manager::selectObject(next);
        const std::string calls = takeCalls();
        EXPECT_EQ(calls.find("platform:onEstablishFailDueToLostContact|platform:setPosition 20,20") !=
                      std::string::npos,
                  c.told)
            << calls;
        EXPECT_NE(calls.find("platform:setPosition 20,20"), std::string::npos) << calls;
        input_manager::reset();
        platform->removeSelf();
        next->removeSelf();
        takeCalls();
    }
}

TEST_F(InputTest, AnEndedObjectIsForgottenAndAProxySelectionBlocksPicks)
{
    GameLuaObject* proxy = place("proxy", Vec2(30, 30), 3, "{getInside = true, isProxy = true, singleTapped = true}");
    input_manager::selectObject(proxy);
    const Vec2 at = screenOf(proxy->getGamePosition()->getCenterPositionInPoints());
    takeCalls();
    tapAt(at);
    EXPECT_EQ(methods(takeCalls()), "proxy:getInside|proxy:canDrag|proxy:isProxy");
    EXPECT_EQ(input_manager::getSelectedObject(), proxy);

    proxy->removeSelf();
    EXPECT_EQ(input_manager::getSelectedObject(), nullptr);
    // Nothing is left to call: the next tap picks nothing and calls nothing ended.
    takeCalls();
    tapAt(at);
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(InputTest, PrebuilderCellsAreEvenWithinTheRangeAndTheModeEndsOnRelease)
{
    struct Case
    {
        Vec2 cell;
        const char* expected;
    };
    const Case cases[] = {{{40, 41}, "40,40"}, {{0, 100}, "6,74"}, {{77, 7.6f}, "74,8"}};
    GameLuaObject* ghost = place("ghost", Vec2(10, 10), 2, "{}");
    input_manager::selectObject(ghost);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        input_manager::setPrebuilderMode();
        input_manager::selectScrollElem(3);
        EXPECT_TRUE(input_manager::isBuilderMode());
        takeCalls();
        const Vec2 at = screenOf(map::cellToPos(c.cell));
        touch(InputEvent::itMoved, at, at);
        EXPECT_EQ(takeCalls(), std::string("ghost:setPosition ") + c.expected);
        const Vec2 cell = input_manager::getPrebuilderCell();
        EXPECT_EQ(std::to_string(int(cell.x)) + "," + std::to_string(int(cell.y)), c.expected);
        touch(InputEvent::itEnded, at, at);
        EXPECT_FALSE(input_manager::isPrebuilderMode());
        EXPECT_FALSE(input_manager::isBuilderMode());
        EXPECT_EQ(input_manager::getPrebuilderCell(), Vec2(-1, -1));
    }
    // The pre-builder's release taps nothing.
    EXPECT_EQ(takeCalls().find("getInside"), std::string::npos);
}

TEST_F(InputTest, ThePlatformsTouchCountsAreClampedBeforeAnyPositionIsRead)
{
    // The camera's drag needs a touch that began and moved far.
    InputEvent record;
    record.type = InputEvent::itBegan;
    record.count = 1000;
    record.allCount = 1000;
    for (int32_t i = 0; i < InputEvent::kMaxTouches; ++i)
        record.allPositions[i] = record.positions[i] = Vec2(100, 100);
    input_manager::onTouch(record);
    record.type = InputEvent::itMoved;
    record.allPositions[0] = Vec2(400, 400);
    input_manager::onTouch(record);
    // Read as ten touches: a pinch that starts dragging, never a read past the arrays.
    EXPECT_TRUE(camera::isDragging());
    record.type = InputEvent::itEnded;
    record.count = -5;
    record.allCount = -5;
    input_manager::onTouch(record);
    EXPECT_FALSE(camera::isDragging());
}

TEST_F(InputTest, ScriptsSelectReadAndClearTheSelection)
{
    GameLuaObject* hq = create("hq", "{}");
    EXPECT_EQ(eval("return input_getSelectedObject()"), "nil");
    EXPECT_EQ(eval("input_selectObject(created[1].object) return type(input_getSelectedObject())"), "userdata");
    EXPECT_EQ(input_manager::getSelectedObject(), hq);
    EXPECT_EQ(takeCalls(), "hq:setSelected true");
    EXPECT_EQ(eval("input_unselectObject() return input_getSelectedObject()"), "nil");
    EXPECT_EQ(eval("input_selectObject(created[1].object) input_selectObject(nil) return input_getSelectedObject()"),
              "nil");
    EXPECT_EQ(eval("input_editorSetPrebuilderMode() return input_editorIsPrebuilderMode()"), "true");
    EXPECT_EQ(eval("return input_editorIsBuilderMode()"), "false");
    EXPECT_EQ(eval("input_selectScrollElem(2) return input_editorIsBuilderMode()"), "true");
    // Not a scene object: a script error, the selection untouched.
    EXPECT_NE(eval("input_selectObject(42)").find("<error:"), std::string::npos);
    EXPECT_EQ(input_manager::getSelectedObject(), nullptr);
}
}  // namespace
