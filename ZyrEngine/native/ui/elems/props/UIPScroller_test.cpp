/*
 * Drives a UIPScroller on one page element through setup, input and frame updates, and checks the
 * positions, event log, reported checks and renderer clip passes that result. The fixture attaches
 * the prop but leaves it without a container, so a test calls setup first unless it is about that
 * bare state. Calling events() hands over the log and empties it, so tests drain it before the
 * action they measure. An entry such as "list 5/3(50)" gives element name, prop type, event number
 * and parameter; here 1 is press, 2 release, 3 scroll percent and 4 overshoot.
 */
#include "ui/elems/props/UIPScroller.h"

#include "graphics/render/Render.h"
#include "testing/NumberedName.h"
#include "ui/elems/props/UIPTestSupport.h"
#include "ui/elems/props/UIPUserData.h"

#include <cmath>
#include <string>
#include <vector>

using ui_prop_test::touch;
using ui_prop_test::wheel;
using Strings = std::vector<std::string>;

namespace
{
// A 40 x 30 viewport at (10, 5) of the page, on layer 3.
class UIPScrollerTest : public ui_prop_test::PropTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since mPage is used as the parent right after it.
        PropTest::SetUp();
        mArea = element("list", mPage, 3, Vec2(10, 5), Vec2(40, 30));
        mScroller = mArea->getOrCreateProp<UIPScroller>();
    }

    // Items of the given sizes, added to the container in order.
    void items(const std::vector<Vec2>& sizes)
    {
        // Numbering restarts on each call, so names repeat unless the earlier items are removed
        // first, as the table loops below do with removeAll(true).
        int n = 0;
        for (const Vec2& size : sizes)
        {
            const std::string name = zyr_test::numberedName("i", n++);
            // The element is made without a parent because add() does the linking.
            mScroller->add(element(name.c_str(), nullptr, 0, Vec2(), size));
        }
    }

    // One item that sets the content size, then a flush.
    void content(Vec2 size)
    {
        items({size});
        // The flush sizes the container from the items and scrolls back to 0, which can log a
        // position event. The events() call throws that away, so a test sees only what its own
        // action caused.
        mScroller->flush();
        events();
    }

    // This refers to the renderer's own list, so a fresh call after a change shows the new state.
    // Do not keep an entry across a setup, move or hide, because those replace the pass.
    const std::vector<LayerClipPass>& passes() const { return Render::get()->getLayerPasses().clipPasses; }

    UIElement* mArea = nullptr;
    UIPScroller* mScroller = nullptr;
};

// The pass covers the owner's layer up to that layer plus the second setup argument: 3 + 7 = 10.
TEST_F(UIPScrollerTest, SetupCreatesTheContainerOnceAndRegistersTheClipPass)
{
    mScroller->setup(UIPScroller::stVert, 7);
    UIElement* container = mScroller->getContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(mArea->getChild("_container"), container);
    EXPECT_TRUE(container->inScreenSpace());
    EXPECT_TRUE(mArea->isForceHandleInput());
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_EQ(passes()[0].minLayer, 3);
    EXPECT_EQ(passes()[0].maxLayer, 10);
    EXPECT_EQ(passes()[0].rect[0], 10);
    EXPECT_EQ(passes()[0].rect[1], 5);
    EXPECT_EQ(passes()[0].rect[2], 40);
    EXPECT_EQ(passes()[0].rect[3], 30);
    EXPECT_EQ(passes()[0].screenSpace, 1);

    // A second set-up keeps the container and replaces the pass; a bad type keeps the old one.
    const int32_t first = mScroller->getClipPassId();
    // Type 3 fails the check, but the rest of the call still takes effect: the range becomes 2, so
    // the top layer is 3 + 2 = 5.
    mScroller->setup(3, 2);
    EXPECT_EQ(mAsserts.countExpression("scrollType < numScrollTypes"), 1);
    EXPECT_EQ(mScroller->getScrollType(), UIPScroller::stVert);
    EXPECT_EQ(mScroller->getContainer(), container);
    EXPECT_EQ(ui_test::childNames(mArea), (Strings{"_container"}));
    ASSERT_EQ(passes().size(), 1u);
    // A different id shows that the old pass was dropped and another registered, not edited in
    // place.
    EXPECT_NE(mScroller->getClipPassId(), first);
    EXPECT_EQ(passes()[0].maxLayer, 5);

    // Without the clip rectangle no pass is held.
    mScroller->setNeedClipRect(false);
    EXPECT_TRUE(passes().empty());
    mScroller->setNeedClipRect(true);
    EXPECT_EQ(passes().size(), 1u);
}

// The container is one of the owner's children, which scripts can reach:
// once it is removed, detached or moved elsewhere the scroller lets it go,
// and colouring the owner after the removed one is deleted touches nothing
// freed (the address sanitizer's check).
TEST_F(UIPScrollerTest, AContainerTakenFromTheOwnerIsNoLongerTheScrollers)
{
    // The three ways a container can leave its owner: deleted, alive without a parent, or alive
    // under another parent.
    enum class Taken
    {
        removed,
        detached,
        moved
    };
    for (const Taken taken : {Taken::removed, Taken::detached, Taken::moved})
    {
        SCOPED_TRACE(int(taken));
        UIElement* area = element("area", mPage, 3, Vec2(10, 5), Vec2(40, 30));
        UIPScroller* scroller = area->getOrCreateProp<UIPScroller>();
        scroller->setup(UIPScroller::stVert, 7);
        UIElement* container = scroller->getContainer();
        ASSERT_NE(container, nullptr);
        UIElement* elsewhere = element("elsewhere", mPage, 0, Vec2(), Vec2(1, 1));
        if (taken == Taken::removed)
            container->remove();
        else if (taken == Taken::detached)
            area->removeChild(container);
        else
            elsewhere->addChild(container);
        // An element passed to remove() is deleted only here. Without this call the removed
        // container would still be valid memory, and the colour step below would prove nothing.
        UIElement::flushDeferred();
        EXPECT_EQ(scroller->getContainer(), nullptr);
        area->adjustColor(0.1f, 0.2f, 0.3f, true);

        // The next set-up makes a container of its own again.
        scroller->setup(UIPScroller::stVert, 7);
        ASSERT_NE(scroller->getContainer(), nullptr);
        // In the removed case the old address is not compared, since the allocator may give the
        // same one to the new container. In the other two cases the old container is still alive,
        // so the addresses must differ.
        EXPECT_NE(scroller->getContainer(), taken == Taken::removed ? nullptr : container);
        EXPECT_EQ(scroller->getContainer()->getParent(), area);
        // A detached container has no parent to take it along when that parent is removed, so it
        // goes by hand. The moved one goes with its new parent.
        if (taken == Taken::detached)
            container->remove();
        area->remove();
        elsewhere->remove();
        UIElement::flushDeferred();
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPScrollerTest, ItemsAreAddedToAndRemovedFromTheContainerWithTheirChecks)
{
    UIElement* item = element("item", nullptr, 0, Vec2(), Vec2(5, 5));
    mScroller->add(item);  // no container yet
    // One expression covers three refusals: no element, no container, and an element already in
    // the container. This call meets the second, the repeated add below the third.
    EXPECT_EQ(mAsserts.countExpression("e && mContainer && e->getParent() != mContainer"), 1);
    EXPECT_EQ(item->getParent(), nullptr);
    EXPECT_EQ(mScroller->getFirstChild(), nullptr);

    mScroller->setup(UIPScroller::stVert, 0);
    mScroller->add(item);
    mScroller->add(item);  // reported, linked again
    EXPECT_EQ(mAsserts.countExpression("e && mContainer && e->getParent() != mContainer"), 2);
    EXPECT_EQ(mScroller->getFirstChild(), item);
    EXPECT_EQ(ui_test::childNames(mScroller->getContainer()), (Strings{"item"}));

    // Null fails the first part of the check and the page fails the last, as its parent is not the
    // container. That makes two reports.
    mScroller->remove(nullptr);
    mScroller->remove(mPage);
    EXPECT_EQ(mAsserts.countExpression("e && mContainer && e->getParent() == mContainer"), 2);
    mScroller->remove(item);
    EXPECT_EQ(item->getParent(), nullptr);

    mScroller->add(item);
    // With true the items themselves are removed, not merely unlinked. The item can still be
    // questioned afterwards because no flushDeferred() has run yet.
    mScroller->removeAll(true);
    EXPECT_TRUE(item->isRemoved());
    EXPECT_EQ(mScroller->getFirstChild(), nullptr);
}

// The range on each axis is content less viewport, and the container sits at minus the scroll
// position. A position event carries the percent of the range, so 35 of 70 gives 50.
TEST_F(UIPScrollerTest, PositionsAreClampedToTheScrollRangeAndTheRestIsReportedAsOvershoot)
{
    struct Case
    {
        int32_t type;
        Vec2 contentSize;
        Vec2 request;
        Vec2 scrolled;
        Vec2 containerAt;
        // The whole log in order: the position event comes before the overshoot, and a position
        // that did not change sends none.
        Strings events;
    };
    // Overshoot is the request less the position reached, cut towards zero, so -12.5 gives -12.
    // With both axes, (70, -3) stops at (60, 0) and leaves (10, -3): 10 * 65536 + 65533 = 720893.
    // In the last row (-2, 75) stops at (0, 70) and leaves (-2, 5): -2 * 65536 + 5 = -131067. The
    // position event carries 0 for this type.
    const Case cases[] = {
        // Vertical, content 100 high in a 30 high viewport: range 0 to 70.
        {UIPScroller::stVert, {40, 100}, {0, 35}, {0, 35}, {0, -35}, {"list 5/3(50)"}},
        {UIPScroller::stVert, {40, 100}, {0, 90}, {0, 70}, {0, -70}, {"list 5/3(100)", "list 5/4(20)"}},
        {UIPScroller::stVert, {40, 100}, {0, -12.5f}, {0, 0}, {0, 0}, {"list 5/4(-12)"}},
        // A horizontal overshoot on a vertical list is not reported.
        {UIPScroller::stVert, {40, 100}, {9, 0}, {0, 0}, {0, 0}, {}},
        // Content smaller than the viewport: the whole request is overshoot.
        {UIPScroller::stHorz, {20, 30}, {15, 0}, {0, 0}, {0, 0}, {"list 5/4(15)"}},
        {UIPScroller::stHorz, {100, 30}, {30, 0}, {30, 0}, {-30, 0}, {"list 5/3(50)"}},
        // Both axes: x in the high half, y's low 16 bits in the low half, sign-extended.
        {UIPScroller::stBoth, {100, 100}, {70, -3}, {60, 0}, {-60, -0}, {"list 5/3(0)", "list 5/4(720893)"}},
        {UIPScroller::stBoth, {100, 100}, {-2, 75}, {0, 70}, {0, -70}, {"list 5/3(0)", "list 5/4(-131067)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.request.x << "," << c.request.y);
        mScroller->setup(c.type, 0);
        // The container outlives a second setup, so the previous row's items must go before the
        // new content is measured. The flush inside content() then brings the position back to 0.
        mScroller->removeAll(true);
        content(c.contentSize);
        mScroller->setScrollPosition(c.request);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(mScroller->getScrollPosition(), c.scrolled);
        EXPECT_EQ(mScroller->getContainer()->getPosition(), c.containerAt);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

// A vertical list centres each item across the 40 wide viewport: (40 - 10) / 2 = 15. Down the list
// each item starts one spacing after the previous one ends, at 0, 60 and 120, and the container
// ends at 170 with no gap after the last.
TEST_F(UIPScrollerTest, FlushAndArrangeLinesTheItemsUpWithSpacingAndSizesTheContainer)
{
    struct Case
    {
        int32_t type;
        // Reversing changes the places and not the child order. In the last row i2 comes first at
        // 0, i1 follows at 30 + 10 = 40 and i0 at 40 + 20 + 10 = 70.
        bool reverse;
        // An item larger than the viewport sticks out equally on both sides, so the horizontal
        // rows have (30 - 50) / 2 = -10 as their top.
        std::vector<Vec2> tops;  // items i0, i1, i2: their local top-left
        Vec2 containerSize;
    };
    // Items 10 x 50, 20 x 50 and 30 x 50 with (10, 10) spacing.
    const Case cases[] = {
        {UIPScroller::stVert, false, {{15, 0}, {10, 60}, {5, 120}}, {40, 170}},
        {UIPScroller::stVert, true, {{15, 120}, {10, 60}, {5, 0}}, {40, 170}},
        {UIPScroller::stHorz, false, {{0, -10}, {20, -10}, {50, -10}}, {80, 30}},
        {UIPScroller::stHorz, true, {{70, -10}, {40, -10}, {0, -10}}, {80, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << (c.reverse ? " reversed" : ""));
        mScroller->setup(c.type, 0);
        mScroller->removeAll(true);
        items({{10, 50}, {20, 50}, {30, 50}});
        mScroller->flushAndArrange(Vec2(10, 10), c.reverse);
        int n = 0;
        for (UIElement* item = mScroller->getFirstChild(); item; item = item->getNext())
            EXPECT_EQ(item->getPositionLT(), c.tops[size_t(n++)]) << item->getCharName();
        EXPECT_EQ(mScroller->getContainer()->getSize(), c.containerSize);
        EXPECT_EQ(mScroller->getContainer()->getPosition(), Vec2());
    }
    EXPECT_EQ(mAsserts.count(), 0u);

    // The items of the last row are still in the container, so the first child is i0 again, now
    // placed from the left.
    mScroller->setup(UIPScroller::stBoth, 0);
    mScroller->flushAndArrange(Vec2(10, 10), false);
    EXPECT_EQ(mAsserts.countExpression(
                  "mScrollType != stBoth && \"I don't know how to rearrange items in area! Will use stHorz.\""),
              1);
    EXPECT_EQ(mScroller->getFirstChild()->getPositionLT(), Vec2(0, -10));
}

TEST_F(UIPScrollerTest, FlushScrollsBackAndStopsTheInertia)
{
    mScroller->setup(UIPScroller::stVert, 0);
    content(Vec2(40, 100));
    mScroller->setScrollPosition(Vec2(0, 40));
    // The wheel both scrolls, from 40 to 45, and leaves a speed behind, so the flush has two
    // things to undo.
    input(wheel(Vec2(20, 20), Vec2(0, 5)));
    EXPECT_EQ(mScroller->getVelocity(), Vec2(0, 5));
    events();
    mScroller->flush();
    EXPECT_EQ(events(), (Strings{"list 5/3(0)"}));
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2());
    EXPECT_EQ(mScroller->getVelocity(), Vec2());

    // Without a container each operation is reported and refused.
    UIElement* bare = element("bare", mPage, 0, Vec2(), Vec2(10, 10));
    UIPScroller* none = bare->getOrCreateProp<UIPScroller>();
    // Three refused calls must make exactly three reports, so flushAndArrange() may not report a
    // second time on its way.
    none->flush();
    none->flushAndArrange(Vec2(), false);
    none->setScrollPosition(Vec2(1, 1));
    EXPECT_EQ(mAsserts.countExpression("mContainer"), 3);
    EXPECT_FALSE(none->handleInput(touch(InputEvent::itBegan, Vec2(1, 1))));
}

TEST_F(UIPScrollerTest, TheScrollPercentRoundTrips)
{
    // A viewport 400 high and content of 1000 leave a range of 600, so 50 percent is 300 units.
    mArea->setSize(Vec2(40, 400));
    mScroller->setup(UIPScroller::stVert, 0);
    content(Vec2(40, 1000));
    mScroller->setScrollPercent(50);
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2(0, 300));
    EXPECT_EQ(mScroller->getScrollPercent(), 50);
    EXPECT_EQ(events(), (Strings{"list 5/3(50)"}));

    struct Case
    {
        int32_t percent;
        float position;
        // This differs from the request only where that lies outside 0 to 100: 150 is clamped to
        // position 600 and reads back as 100.
        int32_t readBack;
    };
    const Case cases[] = {{0, 0, 0}, {100, 600, 100}, {150, 600, 100}, {-20, 0, 0}, {25, 150, 25}, {75, 450, 75}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        mScroller->setScrollPercent(c.percent);
        EXPECT_FLOAT_EQ(mScroller->getScrollPosition().y, c.position);
        EXPECT_EQ(mScroller->getScrollPercent(), c.readBack);
    }

    // Content no larger than the viewport has no range: 0, and no move.
    mScroller->removeAll(true);
    // Here 300 in a viewport of 400 leaves no range to take a percent of, so the answer is fixed
    // at 0.
    content(Vec2(40, 300));
    mScroller->setScrollPercent(60);
    EXPECT_EQ(mScroller->getScrollPercent(), 0);
    EXPECT_EQ(events(), Strings{});
}

TEST_F(UIPScrollerTest, ADragScrollsAndAFlickGoesOnWithDecayingSpeedUntilItStops)
{
    mScroller->setup(UIPScroller::stVert, 0);
    // The range is 400 - 30 = 370 and the whole flick ends near 75, so clamping cannot disturb the
    // sums below.
    content(Vec2(40, 400));
    // The viewport spans x from 10 to 50 and y from 5 to 35 on the page, so x = 5 is left of it.
    EXPECT_FALSE(input(touch(InputEvent::itBegan, Vec2(5, 20))));  // outside
    EXPECT_TRUE(input(touch(InputEvent::itBegan, Vec2(20, 30))));
    EXPECT_TRUE(mScroller->isTouched());
    EXPECT_FALSE(input(touch(InputEvent::itBegan, Vec2(21, 30))));  // a second drag is not begun
    // The content follows the finger: moving up from 30 to 20 scrolls forward by 10.
    EXPECT_TRUE(input(touch(InputEvent::itMoved, Vec2(20, 20), Vec2(20, 30))));
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2(0, 10));
    // The previous place is half a unit off the remembered (20, 20) on each axis, a squared
    // distance of 0.5, so the touch still counts as the same one. The step is measured from the
    // remembered place, 20 - 16 = 4; the event's own previous place would give 3.5.
    EXPECT_TRUE(input(touch(InputEvent::itMoved, Vec2(20, 16), Vec2(20.5f, 19.5f))));  // within a unit
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2(0, 14));
    EXPECT_EQ(mScroller->getVelocity(), Vec2(0, 4));
    EXPECT_TRUE(input(touch(InputEvent::itEnded, Vec2(20, 16), Vec2(20, 16))));
    EXPECT_FALSE(mScroller->isTouched());
    const Strings log = events();
    // One press, two position changes and one release.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front(), "list 5/1(0)");
    EXPECT_EQ(log.back(), "list 5/2(0)");

    // Inertia: the step shrinks by 0.95 each frame until its square is below 1.
    float expected = 14;
    float step = 4;
    int frames = 0;
    // Starting from 4, the step falls below 1 once 0.95 to the power n is under 0.25. That power
    // is about 0.2503 at 27 and 0.2378 at 28, hence 28 frames.
    while (step * step >= 1)
    {
        mArea->update(0.016f);
        expected += step;
        step *= 0.95f;
        ++frames;
        ASSERT_NEAR(mScroller->getScrollPosition().y, expected, 1e-3f) << frames;
    }
    EXPECT_EQ(frames, 28);
    // One more frame must not move the list, although the leftover speed of about 0.95 is kept and
    // not zeroed.
    mArea->update(0.016f);
    EXPECT_NEAR(mScroller->getScrollPosition().y, expected, 1e-3f);
    EXPECT_NEAR(mScroller->getVelocity().y, step, 1e-6f);

    // A touch that is not the dragging one ends the drag unseen.
    input(touch(InputEvent::itBegan, Vec2(20, 30)));
    // Its previous place (30, 10) is far from the held (20, 30), so it cannot be the same finger.
    EXPECT_FALSE(input(touch(InputEvent::itMoved, Vec2(20, 10), Vec2(30, 10))));
    EXPECT_FALSE(mScroller->isTouched());

    // forceStop ends the inertia at once.
    mScroller->setScrollPosition(Vec2());
    input(wheel(Vec2(20, 20), Vec2(0, 6)));
    // The wheel's own 6 units were applied at once; only the glide after them is dropped.
    mScroller->forceStop();
    mArea->update(0.016f);
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2(0, 6));
}

TEST_F(UIPScrollerTest, TheWheelScrollsInsideTheViewportAndAHorizontalListTakesYWhenXIsZero)
{
    struct Case
    {
        int32_t type;
        Vec2 at, delta;
        bool taken;
        Vec2 scrolled;
    };
    // Content of 100 x 100 leaves room on both axes, so an axis that stays at 0 was ignored and
    // not clamped. The viewport's right edge is at 50, which puts x = 60 outside.
    const Case cases[] = {
        {UIPScroller::stVert, {20, 20}, {0, 7}, true, {0, 7}},
        {UIPScroller::stVert, {60, 20}, {0, 7}, false, {0, 0}},  // outside
        {UIPScroller::stHorz, {20, 20}, {0, 7}, true, {7, 0}},
        {UIPScroller::stHorz, {20, 20}, {4, 7}, true, {4, 0}},
        {UIPScroller::stBoth, {20, 20}, {0, 7}, true, {0, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.delta.x << "," << c.delta.y);
        mScroller->setup(c.type, 0);
        mScroller->removeAll(true);
        content(Vec2(100, 100));
        EXPECT_EQ(input(wheel(c.at, c.delta)), c.taken);
        EXPECT_EQ(mScroller->getScrollPosition(), c.scrolled);
    }
    // No wheel while dragging.
    input(touch(InputEvent::itBegan, Vec2(20, 20)));
    // The list still has the last row's set-up and room to scroll, and the point is inside, so the
    // refusal comes from the drag alone.
    EXPECT_FALSE(input(wheel(Vec2(20, 20), Vec2(0, 7))));
}

TEST_F(UIPScrollerTest, TheScrollerHearsTouchesAnItemTookAndItsAdditionalSpace)
{
    mScroller->setup(UIPScroller::stVert, 0);
    UIElement* item = element("item", nullptr, 0, Vec2(), Vec2(40, 100));
    auto* taker = item->getOrCreateProp<ui_test::ButtonProp>();
    // The item claims the touch, yet the scroller must start its drag from the same event.
    // Otherwise a list filled with buttons could not be dragged.
    taker->mTakesInput = true;
    mScroller->add(item);
    mScroller->flush();
    events();
    EXPECT_TRUE(input(touch(InputEvent::itBegan, Vec2(20, 20))));
    EXPECT_TRUE(mScroller->isTouched());
    input(touch(InputEvent::itMoved, Vec2(20, 10), Vec2(20, 20)));
    EXPECT_EQ(mScroller->getScrollPosition(), Vec2(0, 10));
    input(touch(InputEvent::itEnded, Vec2(20, 10), Vec2(20, 10)));

    // The touch rectangle grows by the additional space on every side.
    input(touch(InputEvent::itBegan, Vec2(8, 3)));
    EXPECT_FALSE(mScroller->isTouched());
    // The point (8, 3) lies 2 units outside the corner (10, 5). A space of 3 moves that corner to
    // (7, 2), which takes the point in.
    mScroller->setAdditionalSpace(Vec2(3, 3));
    input(touch(InputEvent::itBegan, Vec2(8, 3)));
    EXPECT_TRUE(mScroller->isTouched());
    input(touch(InputEvent::itEnded, Vec2(8, 3)));
    // A negative space shrinks the rectangle. The width would be 40 - 60 = -20, which is reported
    // at the next touch.
    mScroller->setAdditionalSpace(Vec2(-30, 0));
    input(touch(InputEvent::itBegan, Vec2(20, 20)));
    EXPECT_EQ(mAsserts.countExpression("w + 2*dx >= 0 && h + 2*dy >= 0"), 1);
}

TEST_F(UIPScrollerTest, HidingRemovesTheClipPassShowingRegistersANewOneAndReleaseRemovesIt)
{
    mScroller->setup(UIPScroller::stVert, 4);
    content(Vec2(40, 100));
    const int32_t first = mScroller->getClipPassId();
    input(touch(InputEvent::itBegan, Vec2(20, 20)));
    mArea->setVisible(false);
    EXPECT_TRUE(passes().empty());
    // The id -1 stands for holding no pass.
    EXPECT_EQ(mScroller->getClipPassId(), -1);
    EXPECT_FALSE(mScroller->isTouched());
    mArea->setVisible(true);
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_NE(mScroller->getClipPassId(), first);

    // Moves, resizes and layer changes replace the pass.
    mArea->setPosition(Vec2(0, 0), true);
    mArea->setSize(Vec2(30, 20));
    mArea->setLayer(9);
    // There is still one pass after three changes: each has to drop the old pass before
    // registering its own, or stale rectangles would pile up.
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_EQ(passes()[0].rect[0], 0);
    EXPECT_EQ(passes()[0].rect[2], 30);
    EXPECT_EQ(passes()[0].minLayer, 9);
    // The range of 4 from setup moves along with the layer: 9 + 4 = 13.
    EXPECT_EQ(passes()[0].maxLayer, 13);

    // Disabling while dragging ends the drag.
    input(touch(InputEvent::itBegan, Vec2(10, 10)));
    // Discards the press, so that the release is the only event left to compare.
    events();
    mArea->setDisabled(true, false);
    EXPECT_EQ(events(), (Strings{"list 5/2(0)"}));
    EXPECT_FALSE(mScroller->isTouched());

    // The colour goes down to the items.
    mArea->setDisabled(false, false);
    mArea->adjustColor(0.5f, 0.2f, 0.1f, false);
    EXPECT_FLOAT_EQ(mScroller->getFirstChild()->getHue(), 0.5f);

    UIElement* container = mScroller->getContainer();
    mArea->remove();
    EXPECT_TRUE(passes().empty());
    // The pointer may still be read here because no flushDeferred() has run since the removal.
    EXPECT_TRUE(container->isRemoved());
}

TEST_F(UIPScrollerTest, ARectangleIsCutByTheFirstScrollAreaWhoseLayersCoverTheElement)
{
    // A viewport on page layer 3 (global 3) with the container on 2 (global 5).
    mScroller->setup(UIPScroller::stVert, 0);
    // Layers add up along the parents, so an element on layer 1 inside this container is on global
    // layer 3 + 2 + 1 = 6.
    mScroller->getContainer()->setLayer(2);
    UIElement* dataArea = element("data", mPage, 0, Vec2(0, 0), Vec2(30, 30));
    // Neither this area nor the plain one has a scroller prop; a child made as "_container" is
    // enough for them to count as scroll areas.
    UIElement* dataContainer = UIElement::create("_container", dataArea, 0, true);
    UIElement* plainArea = element("plain", mPage, 40, Vec2(20, 20), Vec2(10, 10));
    UIElement* plainContainer = UIElement::create("_container", plainArea, 0, true);
    // This sits beside the list's container and not in it, so nothing above its children is a
    // container.
    UIElement* notContainer = element("box", mArea, 0, Vec2(), Vec2(10, 10));

    struct Case
    {
        const char* what;
        UIElement* parent;
        int32_t layer;
        // Runs just before the element is made and is not undone, so the order of the rows
        // matters: the range of 3 and the user data 6 still hold in the row after.
        std::function<void()> arrange;
        bool cut;
        Rect expected;
    };
    // Cut by the list's viewport, this keeps the part from (10, 5) to (30, 30), which is 20 x 25.
    const Rect r(0, 0, 30, 30);
    const Case cases[] = {
        // The scroller's range (set below) covers global layers 5 to 5 + range.
        {"scroller, range 0, own layer", mScroller->getContainer(), 0, [] {}, true, Rect(10, 5, 20, 25)},
        {"scroller, range 0, above it", mScroller->getContainer(), 1, [] {}, false, r},
        {"scroller, range 3, above it", mScroller->getContainer(), 3,
         [this] { mScroller->setup(UIPScroller::stVert, 3); }, true, Rect(10, 5, 20, 25)},
        {"scroller, below the container", mScroller->getContainer(), -1, [] {}, false, r},
        // A user-data prop's value when 1 or more, else 0.
        {"user data 6", dataContainer, 6, [dataArea] { dataArea->getOrCreateProp<UIPUserData>()->setValue(6); }, true,
         Rect(0, 0, 30, 30)},
        {"user data 6, above", dataContainer, 7, [] {}, false, r},
        {"user data -4 counts as 0", dataContainer, 1,
         [dataArea] { dataArea->getOrCreateProp<UIPUserData>()->setValue(-4); }, false, r},
        // Neither: 20 layers.
        {"default 20", plainContainer, 20, [] {}, true, Rect(20, 20, 10, 10)},
        {"default 20, above", plainContainer, 21, [] {}, false, r},
        {"a parent that is no container", notContainer, 0, [] {}, false, r},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.arrange();
        UIElement* e = element("e", c.parent, c.layer, Vec2(), Vec2(1, 1));
        Rect rect = r;
        // When no area covers the element the rectangle must come back unchanged, so those rows
        // expect r itself.
        EXPECT_EQ(UIPScroller::clipToScrollArea(e, rect), c.cut);
        EXPECT_TRUE(rect == c.expected) << rect.pos.x << "," << rect.pos.y << " " << rect.size.x << "x" << rect.size.y;
        e->remove();
    }

    // The innermost covering area wins; a rectangle outside it becomes empty at its edge.
    UIElement* inner = element("inner", plainContainer, 0, Vec2(), Vec2(4, 4));
    UIElement* innerContainer = UIElement::create("_container", inner, 0, true);
    UIElement* e = element("deep", innerContainer, 0, Vec2(), Vec2(1, 1));
    // The inner area spans (20, 20) to (24, 24), so an empty result at (24, 24) shows that it did
    // the cutting. The outer area would have given (30, 30).
    Rect far(100, 100, 10, 10);
    EXPECT_TRUE(UIPScroller::clipToScrollArea(e, far));
    EXPECT_TRUE(far == Rect(24, 24, 0, 0));
}

}  // namespace
