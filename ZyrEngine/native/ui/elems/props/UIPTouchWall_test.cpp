/*
 * Exercises the touch wall on its own and inside the element tree. The fixture puts a wall on a 20
 * by 10 element at (10, 10); most tests hand it built events directly and look at the returned
 * bool. One repeats this for a scene element under a moved 2D view, and the last sends events
 * through the root to see what a lower layer receives.
 */
#include "ui/elems/props/UIPTouchWall.h"

#include "app/InputEvent.h"
#include "graphics/render/View.h"
#include "ui/elems/UIPropTestFixture.h"

#include <gtest/gtest.h>

namespace
{
InputEvent touches(int32_t type, std::initializer_list<Vec2> points)
{
    // Relies on a new event starting with a count of 0. The fill has no bound of its own, so the
    // list must not exceed InputEvent::kMaxTouches.
    InputEvent event;
    event.type = type;
    for (const Vec2& p : points)
        event.positions[event.count++] = p;
    return event;
}

// Takes every event it is offered: what a wall above it keeps away.
class TakeAllProp : public UIProp
{
public:
    static constexpr int32_t kType = uiptButton;
    explicit TakeAllProp(UIElement* owner) : UIProp(owner, true) {}
    int32_t getType() const override { return kType; }
    bool handleInput(const InputEvent&) override
    {
        // Takes the event without looking at its position, so hits counts every event that gets
        // this far.
        ++hits;
        return true;
    }
    void release() override {}
    int hits = 0;

protected:
    ~TakeAllProp() override = default;
};

class UIPTouchWallTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        // The base comes first: the element is created under the root it sets up.
        UIPropFrameTest::SetUp();
        mElem = element("wall", mRoot, 10, Vec2(10, 10), Vec2(20, 10));
        mWall = mElem->getOrCreateProp<UIPTouchWall>();
    }

    UIElement* mElem = nullptr;
    UIPTouchWall* mWall = nullptr;
};

TEST_F(UIPTouchWallTest, EveryEventTypeWithATouchOnTheElementIsTaken)
{
    // The element spans x from 10 up to 30 and y from 10 up to 20, so (29.9, 19.9) is in, while x
    // = 30 and y = 20 are already out.
    struct Case
    {
        Vec2 point;
        bool inside;
    };
    // The left and top edges belong to the element, the right and bottom ones do not.
    const Case points[] = {{{10, 10}, true},  {{29.9f, 19.9f}, true}, {{30, 15}, false},
                           {{15, 20}, false}, {{9.9f, 15}, false},    {{15, 9.9f}, false}};
    for (int32_t type : {InputEvent::itBegan, InputEvent::itMoved, InputEvent::itEnded, InputEvent::itWheel,
                         InputEvent::itPointerOver, InputEvent::itPointerCheckLeave})
    {
        for (const Case& c : points)
            EXPECT_EQ(mWall->handleInput(touches(type, {c.point})), c.inside)
                << type << " " << c.point.x << "," << c.point.y;
        // Any one touch of several is enough.
        EXPECT_TRUE(mWall->handleInput(touches(type, {{0, 0}, {50, 40}, {12, 12}}))) << type;
    }
    // With no touches the wall returns false before it asks for the rectangle.
    EXPECT_FALSE(mWall->handleInput(touches(InputEvent::itBegan, {})));
}

TEST_F(UIPTouchWallTest, ADisabledWallLetsEverythingThrough)
{
    mWall->setDisabled(true);
    EXPECT_TRUE(mWall->isDisabled());
    for (int32_t type : {InputEvent::itBegan, InputEvent::itMoved, InputEvent::itEnded})
        EXPECT_FALSE(mWall->handleInput(touches(type, {{15, 15}}))) << type;
    mWall->setDisabled(false);
    EXPECT_TRUE(mWall->handleInput(touches(InputEvent::itBegan, {{15, 15}})));
}

TEST_F(UIPTouchWallTest, TouchCountsAreClampedToTheArrays)
{
    InputEvent event = touches(InputEvent::itBegan, {});
    // Only the last slot holds a hit. A count of 1000 is cut to kMaxTouches, so the loop still
    // reaches that slot and stops there; -3 becomes 0 and nothing is read.
    event.positions[InputEvent::kMaxTouches - 1] = Vec2(15, 15);
    event.count = 1000;
    EXPECT_TRUE(mWall->handleInput(event));
    event.count = -3;
    EXPECT_FALSE(mWall->handleInput(event));
}

TEST_F(UIPTouchWallTest, ASceneWallIsHitWhereTheTwoDViewShowsIt)
{
    UIElement* scene = element("sceneWall", mRoot, 10, Vec2(10, 10), Vec2(20, 10), false);
    UIPTouchWall* wall = scene->getOrCreateProp<UIPTouchWall>();
    View2D* view = Render::get()->getView2D();
    // The rectangle shifts the opposite way to the view: (10, 10) minus (5, 4) puts its corner at
    // (5, 6), and it ends before (25, 16).
    view->setPosition(Render::get()->getScreenSize() / 2 + Vec2(5, 4));  // the view moved by (5, 4)
    EXPECT_TRUE(wall->handleInput(touches(InputEvent::itBegan, {{5, 6}})));
    EXPECT_FALSE(wall->handleInput(touches(InputEvent::itBegan, {{4.9f, 10}})));
    EXPECT_FALSE(wall->handleInput(touches(InputEvent::itBegan, {{28, 12}})));  // where it would be without the view
    EXPECT_TRUE(wall->handleInput(touches(InputEvent::itBegan, {{24.9f, 15.9f}})));
    EXPECT_FALSE(wall->handleInput(touches(InputEvent::itBegan, {{25, 10}})));
}

TEST_F(UIPTouchWallTest, NothingBelowTheWallHearsATouchOnIt)
{
    // Layer 0 lies under the wall's layer 10, and this element covers both touch points. Only the
    // wall's answer decides whether the prop counts a hit: (15, 15) is on the wall, (40, 40) is
    // beside it.
    UIElement* below = element("below", mRoot, 0, Vec2(0, 0), Vec2(64, 48));
    TakeAllProp* prop = below->getOrCreateProp<TakeAllProp>();
    EXPECT_TRUE(mRoot->processInput(touches(InputEvent::itMoved, {{15, 15}})));
    EXPECT_EQ(prop->hits, 0);
    EXPECT_TRUE(mRoot->processInput(touches(InputEvent::itMoved, {{40, 40}})));
    EXPECT_EQ(prop->hits, 1);
}
}  // namespace
