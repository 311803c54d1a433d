/*
 * Builds small element trees under the fixture's root, gives them a layout prop and compares the
 * resulting positions and sizes with numbers worked out by hand. Fitted rows and columns get their
 * mode before their children, so the arrangement is driven by the element's own calls on addChild
 * and setSize. The placement and weight tests store their values first and then call refresh to
 * apply them. Offsets inside rows and columns are taken from the parent's top-left, so the
 * parent's own place on the screen drops out of those checks.
 */
#include "ui/elems/props/UIPLayout.h"

#include "ui/elems/UIPropTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class UIPLayoutTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        // Its bottom-right corner is (300, 150), from which the right and bottom placements below
        // are counted.
        mParent = element("parent", mRoot, 0, Vec2(100, 50), Vec2(200, 100));
    }

    // A layout prop in `mode` on `elem`.
    static UIPLayout* layout(UIElement* elem, int32_t mode, bool fit = false)
    {
        UIPLayout* prop = elem->getOrCreateProp<UIPLayout>();
        prop->setMode(mode);
        prop->setFitToContent(fit);
        return prop;
    }

    // The child's top-left relative to its parent's.
    static Vec2 offsetOf(const UIElement* child)
    {
        return child->getGlobalPositionLT() - child->getParent()->getGlobalPositionLT();
    }

    UIElement* mParent = nullptr;
};

TEST_F(UIPLayoutTest, SelfPlacementPutsTheElementByItsGridCodeAndMargins)
{
    // The middle codes centre the element and then shift it by both margins: x = 100 + (200 - 20)
    // / 2 + 3 - 4 = 189 and y = 50 + (100 - 10) / 2 + 1 - 2 = 94. The far codes take off their own
    // margin: x = 300 - 20 - 4 = 276. A stretch starts at the parent's corner and gives up the
    // margins in size alone: 200 - 3 - 4 = 193 by 100 - 1 - 2 = 97. Codes outside 0..9 keep the
    // size.
    struct Case
    {
        int32_t code;
        Vec2 topLeft;
        Vec2 size;
    };
    // Parent (100, 50) 200 x 100, element 20 x 10, margins top 1, bottom 2, left 3, right 4.
    const Case cases[] = {
        {0, {103, 51}, {20, 10}},  {1, {189, 51}, {20, 10}},  {2, {276, 51}, {20, 10}},  {3, {103, 94}, {20, 10}},
        {4, {189, 94}, {20, 10}},  {5, {276, 94}, {20, 10}},  {6, {103, 138}, {20, 10}}, {7, {189, 138}, {20, 10}},
        {8, {276, 138}, {20, 10}}, {9, {100, 50}, {193, 97}}, {10, {100, 50}, {20, 10}}, {-1, {100, 50}, {20, 10}},
    };
    for (const Case& c : cases)
    {
        // A new element for each code, so the stretched size of code 9 cannot carry over into the
        // cases after it.
        UIElement* elem = element("placed", mParent, 0, Vec2(0, 0), Vec2(20, 10));
        UIPLayout* prop = layout(elem, UIPLayout::lmSelfPlacement);
        prop->setPlacement(c.code);
        prop->setMargins(1, 2, 3, 4);
        prop->refresh();
        EXPECT_EQ(elem->getGlobalPositionLT(), c.topLeft) << c.code;
        EXPECT_EQ(elem->getSize(), c.size) << c.code;
        elem->remove();
    }
}

TEST_F(UIPLayoutTest, PlacementFollowsTheParentAndUsesTheScreenWithoutOne)
{
    UIElement* corner = element("corner", mParent, 0, Vec2(0, 0), Vec2(20, 10));
    UIPLayout* prop = layout(corner, UIPLayout::lmSelfPlacement);
    prop->setPlacement(8);
    prop->setMargins(0, 10, 0, 10);
    prop->refresh();
    // The bottom-right corner sits 10 inside the parent's.
    EXPECT_EQ(corner->getGlobalPositionLT() + corner->getSize(), Vec2(290, 140));
    mParent->setPosition(Vec2(110, 60), true);
    // No refresh in between: the parent's move alone must place the child again, 10 further along
    // both axes.
    EXPECT_EQ(corner->getGlobalPositionLT() + corner->getSize(), Vec2(300, 150));

    UIElement* stretched = element("stretched", mParent, 0, Vec2(7, 7), Vec2(20, 10));
    UIPLayout* stretch = layout(stretched, UIPLayout::lmSelfPlacement);
    stretch->setPlacement(UIPLayout::kStretch);
    stretch->setMargins(10, 10, 10, 10);
    stretch->refresh();
    // The (7, 7) given at creation is dropped, and the margins of 10 shrink the size (200 - 20,
    // 100 - 20) without moving the corner.
    EXPECT_EQ(stretched->getGlobalPositionLT(), Vec2(110, 60));
    EXPECT_EQ(stretched->getSize(), Vec2(180, 80));

    UIElement* loose = UIElement::create("loose", true);
    loose->setSize(Vec2(20, 10));
    UIPLayout* free = layout(loose, UIPLayout::lmSelfPlacement);
    free->setPlacement(8);
    free->refresh();
    // Without a parent the screen is the frame; the margins are still 0, so the element sits flush
    // in its bottom-right corner.
    EXPECT_EQ(loose->getGlobalPositionLT(), Render::get()->getScreenSize() - Vec2(20, 10));
    mRoot->addChild(loose);
    loose->remove();

    // Other modes place nothing.
    Vec2 lt;
    Vec2 size;
    free->setMode(UIPLayout::lmRow);
    EXPECT_FALSE(free->place(lt, size));
}

TEST_F(UIPLayoutTest, AFittedRowPacksItsChildrenCentredAndTakesTheirSize)
{
    UIElement* row = element("row", mParent, 0, Vec2(5, 5), Vec2(1, 1));
    // Set before the children exist, so each child added arranges the row again and nothing has to
    // call refresh.
    layout(row, UIPLayout::lmRow, true);
    UIElement* a = element("a", row, 0, Vec2(99, 99), Vec2(30, 10));
    UIElement* b = element("b", row, 0, Vec2(0, 0), Vec2(50, 40));
    UIElement* c = element("c", row, 0, Vec2(0, 0), Vec2(20, 20));
    // The widths add up, 30 + 50 + 20 = 100, and the height is the tallest child's, 40. Across the
    // row a child is centred: a at (40 - 10) / 2 = 15, c at (40 - 20) / 2 = 10.
    EXPECT_EQ(row->getSize(), Vec2(100, 40));
    EXPECT_EQ(offsetOf(a), Vec2(0, 15));
    EXPECT_EQ(offsetOf(b), Vec2(30, 0));
    EXPECT_EQ(offsetOf(c), Vec2(80, 10));
    EXPECT_NE(a->getProp(uiptLayout), nullptr);  // every child got one

    // A child's margins move it alone; a child's new size arranges again.
    b->getOrCreateProp<UIPLayout>()->setMargins(2, 0, 3, 0);
    // This resize is what applies the margins stored on b. b starts at 60 and moves by its left 3
    // and top 2, while c stays at 60 + 50 = 110 and the row at 130: margins take no room in a
    // packed row.
    a->setSize(Vec2(60, 10));
    EXPECT_EQ(row->getSize(), Vec2(130, 40));
    EXPECT_EQ(offsetOf(b), Vec2(63, 2));
    EXPECT_EQ(offsetOf(c), Vec2(110, 10));
}

TEST_F(UIPLayoutTest, AFittedColumnStacksItsChildren)
{
    UIElement* column = element("column", mParent, 0, Vec2(0, 0), Vec2(1, 1));
    layout(column, UIPLayout::lmColumn, true);
    UIElement* a = element("a", column, 0, Vec2(0, 0), Vec2(30, 10));
    UIElement* b = element("b", column, 0, Vec2(0, 0), Vec2(51, 5));
    // The widest child gives the width and the heights add up, 10 + 5 = 15.
    EXPECT_EQ(column->getSize(), Vec2(51, 15));
    EXPECT_EQ(offsetOf(a), Vec2(10, 0));  // (51 - 30) / 2, cut to a whole number
    EXPECT_EQ(offsetOf(b), Vec2(0, 10));
}

TEST_F(UIPLayoutTest, AColumnByWeightCentresEachChildInItsShare)
{
    UIElement* column = element("column", mParent, 0, Vec2(0, 0), Vec2(100, 400));
    layout(column, UIPLayout::lmColumn);
    UIElement* a = element("a", column, 0, Vec2(0, 0), Vec2(20, 20));
    UIElement* b = element("b", column, 0, Vec2(0, 0), Vec2(20, 20));
    UIElement* c = element("c", column, 0, Vec2(0, 0), Vec2(20, 20));
    c->getOrCreateProp<UIPLayout>()->setWeight(2);
    static_cast<UIPLayout*>(column->getProp(uiptLayout))->refresh();
    // The weights 1, 1 and 2 split the height of 400 into 100, 100 and 200. Centres follow from
    // the shares: (100 - 20) / 2 = 40, 100 + 40 = 140 and 200 + (200 - 20) / 2 = 290.
    EXPECT_EQ(offsetOf(a), Vec2(40, 40));
    EXPECT_EQ(offsetOf(b), Vec2(40, 140));
    EXPECT_EQ(offsetOf(c), Vec2(40, 290));
    EXPECT_EQ(column->getSize(), Vec2(100, 400));
    EXPECT_EQ(c->getSize(), Vec2(20, 20));  // children keep their sizes
}

TEST_F(UIPLayoutTest, ARowByWeightAddsEachChildsMargins)
{
    UIElement* row = element("row", mParent, 0, Vec2(0, 0), Vec2(90, 30));
    UIPLayout* prop = layout(row, UIPLayout::lmRow);
    UIElement* a = element("a", row, 0, Vec2(0, 0), Vec2(10, 10));
    UIElement* b = element("b", row, 0, Vec2(0, 0), Vec2(10, 10));
    b->getOrCreateProp<UIPLayout>()->setMargins(0, 4, 5, 0);
    b->getOrCreateProp<UIPLayout>()->setWeight(2);
    prop->refresh();
    // The width of 90 splits into 30 and 60. Margins are added after centring, so they shift b
    // without changing its share.
    EXPECT_EQ(offsetOf(a), Vec2(10, 10));
    EXPECT_EQ(offsetOf(b), Vec2(30 + 25 + 5, 10 - 4));  // a cell of 60 from 30

    // Weights of nothing share nothing out: the children stay.
    a->getOrCreateProp<UIPLayout>()->setWeight(0);
    b->getOrCreateProp<UIPLayout>()->setWeight(0);
    prop->refresh();
    EXPECT_EQ(offsetOf(a), Vec2(10, 10));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPLayoutTest, ArrangeRunsOnlyForRowsAndColumnsWithChildren)
{
    UIElement* box = element("box", mParent, 0, Vec2(0, 0), Vec2(50, 50));
    UIPLayout* prop = layout(box, UIPLayout::lmRow);
    EXPECT_FALSE(prop->arrange());  // no children
    element("child", box, 0, Vec2(3, 3), Vec2(10, 10));
    EXPECT_TRUE(prop->arrange());
    for (int32_t mode : {UIPLayout::lmNone, UIPLayout::lmSelfPlacement})
    {
        prop->setMode(mode);
        EXPECT_FALSE(prop->arrange()) << mode;
    }
}

TEST_F(UIPLayoutTest, FittingToTheChildrenTakesTheirBoundingBox)
{
    UIElement* box = element("box", mParent, 0, Vec2(0, 0), Vec2(5, 5));
    // The mode is none on purpose: fitToChildren depends on the fit flag and not on a row or
    // column.
    UIPLayout* prop = layout(box, UIPLayout::lmNone, true);
    element("a", box, 0, Vec2(10, 20), Vec2(30, 10));
    element("b", box, 0, Vec2(25, 5), Vec2(40, 10));
    prop->fitToChildren();
    EXPECT_EQ(box->getSize(), Vec2(55, 25));  // x 10..65, y 5..30

    // With the flag off the same call must leave the size as set.
    prop->setFitToContent(false);
    box->setSize(Vec2(5, 5));
    prop->fitToChildren();
    EXPECT_EQ(box->getSize(), Vec2(5, 5));
}
}  // namespace
