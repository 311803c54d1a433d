/*
 * Exercises the placement of UI elements: small trees are built, moved, resized or scaled, and the
 * resulting global corners are compared with figures worked out by hand. Recording props on chosen
 * elements show which passes reached them, since recomputing an element's corner also notifies its
 * props. The tests on the first fixture need no renderer and use a root of 1000 x 800 at the
 * origin, so with alignment and anchor 0 a position under the root is also the global one. The
 * last two tests need a Render, because they depend on the screen size and the 2D view.
 */
#include "ui/elems/UIElement.h"

#include "core/Event.h"
#include "core/Vary.h"
#include "graphics/render/RenderTestFixture.h"
#include "testing/LogCapture.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/props/UIPropHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Remembers every global top-left and scale factor its owner reports.
template <int32_t TYPE>
class GeomPropOf : public UIProp
{
public:
    // Selects the slot that getOrCreateProp fills. Only the prop in the uiptLayout slot is handed
    // to the placement hooks, so the image variant records without influencing the layout.
    static constexpr int32_t kType = TYPE;
    explicit GeomPropOf(UIElement* owner) : UIProp(owner, false) {}
    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& lt) override { positions.push_back(lt); }
    void onScaleChanged(const Vec2& f) override { factors.push_back(f); }
    void release() override {}

    // Gains one entry per recomputation, even when the corner comes out the same. The count
    // therefore reveals needless passes, and back() is the settled value.
    std::vector<Vec2> positions;
    std::vector<Vec2> factors;
};
using GeomProp = GeomPropOf<uiptImage>;
using GeomLayoutProp = GeomPropOf<uiptLayout>;

// The UI root without a renderer; the tests give the root its size.
class UILayoutTest : public ui_test::UIRootTest
{
protected:
    void SetUp() override
    {
        UIRootTest::SetUp();
        mRoot->setSize(Vec2(1000, 800));
    }

    // Alignment and anchor are still 0 when this returns. Tests that change them afterwards rely
    // on the setters placing the element again from the stored position.
    UIElement* make(const char* name, UIElement* parent, Vec2 pos, Vec2 size)
    {
        UIElement* e = UIElement::create(name, parent, 0, false);
        e->setSize(size);
        e->setPosition(pos, true);
        return e;
    }
};

TEST_F(UILayoutTest, AlignmentAndAnchorPlaceTheChildInTheParentsBox)
{
    // Parent at (100, 50), 200 x 100; child 20 x 10 at position (10, 5).
    struct Case
    {
        // The codes are paired by axis here, while setAlign and setAnchor take the horizontal code
        // first and then the vertical one.
        uint8_t alignH, anchorH, alignV, anchorV;
        Vec2 globalLT;
    };
    // Row {1, 0, 1, 2}: x is 10 + 200 / 2 = 110 with no anchor offset, so 100 + 110 = 210; y is 5
    // + 100 / 2 = 55 less the full height 10, so 50 + 45 = 95.
    const Case cases[] = {
        {0, 0, 2, 2, {110, 135}}, {0, 1, 2, 1, {100, 140}}, {0, 2, 2, 0, {90, 145}},
        {1, 0, 1, 2, {210, 95}},  {1, 1, 1, 1, {200, 100}}, {1, 2, 1, 0, {190, 105}},
        {2, 0, 0, 2, {290, 45}},  {2, 1, 0, 1, {280, 50}},  {2, 2, 0, 0, {270, 55}},
    };
    UIElement* parent = make("parent", mRoot, {100, 50}, {200, 100});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.alignH) << int(c.anchorH) << int(c.alignV) << int(c.anchorV));
        UIElement* child = make("child", parent, {10, 5}, {20, 10});
        child->setAlign(c.alignH, c.alignV);
        child->setAnchor(c.anchorH, c.anchorV);
        EXPECT_EQ(child->getGlobalPositionLT(), c.globalLT);
        EXPECT_EQ(child->getGlobalPositionCenter(), c.globalLT + Vec2(10, 5));
        EXPECT_EQ(child->getGlobalPositionByAnchor(2, 2), c.globalLT + Vec2(20, 10));
        // Local anchor points ignore the alignment.
        const Vec2 localLT = Vec2(10, 5) - Vec2(c.anchorH * 10.0f, c.anchorV * 5.0f);
        // One anchor step is half the child's size, 10 across and 5 down, so code 2 takes off the
        // full 20 x 10.
        EXPECT_EQ(child->getPositionLT(), localLT);
        EXPECT_EQ(child->getPositionCenter(), localLT + Vec2(10, 5));
        child->remove();
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UILayoutTest, GlobalPositionsFollowAMovingOrResizedAncestor)
{
    UIElement* panel = make("panel", mRoot, {100, 100}, {200, 100});
    UIElement* corner = make("corner", panel, {10, 10}, {20, 20});
    corner->setAlign(2, 2);
    corner->setAnchor(2, 2);
    UIElement* dot = make("dot", corner, {5, 5}, {2, 2});
    auto* dotProp = dot->getOrCreateProp<GeomProp>();
    // From the right edge: 200 - 10 - 20 = 170, plus the panel's 100 gives 270. The dot adds its
    // own 5.
    EXPECT_EQ(corner->getGlobalPositionLT(), Vec2(270, 170));
    EXPECT_EQ(dot->getGlobalPositionLT(), Vec2(275, 175));

    panel->setPosition({0, 0}, true);
    EXPECT_EQ(dot->getGlobalPositionLT(), Vec2(175, 75));
    ASSERT_FALSE(dotProp->positions.empty());
    EXPECT_EQ(dotProp->positions.back(), Vec2(175, 75));

    // Only the size changes, yet the corner hangs on the far edges: 300 - 10 - 20 = 270 and 200 -
    // 10 - 20 = 170. The dot must follow through the cached corner of its parent.
    panel->setSize({300, 200});
    EXPECT_EQ(corner->getGlobalPositionLT(), Vec2(270, 170));
    EXPECT_EQ(dot->getGlobalPositionLT(), Vec2(275, 175));

    // Unlinked, the child is placed in the screen's box (empty without a renderer).
    panel->removeChild(corner);
    // With an empty box the far edge lies at 0, so 0 - 10 - 20 = -30 on both axes.
    EXPECT_EQ(corner->getGlobalPositionLT(), Vec2(-30, -30));
    EXPECT_EQ(dotProp->positions.back(), Vec2(-25, -25));
    // Linked again under a parent elsewhere.
    UIElement* other = make("other", mRoot, {500, 500}, {100, 100});
    other->addChild(corner);
    EXPECT_EQ(dot->getGlobalPositionLT(), Vec2(575, 575));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UILayoutTest, MovingWithoutTheChildrenLeavesThemInPlaceOnScreen)
{
    UIElement* panel = make("panel", mRoot, {100, 100}, {50, 50});
    UIElement* child = make("child", panel, {10, 20}, {5, 5});
    auto* childProp = child->getOrCreateProp<GeomProp>();
    UIElement* mirroredChild = make("mirrored", panel, {10, 20}, {5, 5});
    mirroredChild->setAlign(2, 2);
    UIElement* grandchild = make("grandchild", child, {1, 1}, {1, 1});

    // The panel moves by (30, -10), so the child's position becomes (10, 20) - (30, -10) = (-20,
    // 30), which keeps its corner at (110, 120).
    panel->setPosition({130, 90}, false);
    EXPECT_EQ(panel->getGlobalPositionLT(), Vec2(130, 90));
    EXPECT_EQ(child->getPosition(), Vec2(-20, 30));
    EXPECT_EQ(child->getGlobalPositionLT(), Vec2(110, 120));
    // Only the last notice counts. The child is shifted before the panel's own position is stored,
    // so it first reports (80, 130) and then the settled corner.
    EXPECT_EQ(childProp->positions.back(), Vec2(110, 120));
    EXPECT_EQ(grandchild->getGlobalPositionLT(), Vec2(111, 121));
    // Measured from the right and bottom edges, the position moves the other way.
    EXPECT_EQ(mirroredChild->getPosition(), Vec2(40, 10));
    EXPECT_EQ(mirroredChild->getGlobalPositionLT(), Vec2(140, 130));

    panel->setPosition({0, 0}, true);
    EXPECT_EQ(child->getPosition(), Vec2(-20, 30));
    EXPECT_EQ(child->getGlobalPositionLT(), Vec2(-20, 30));

    // An unchanged position tells nobody.
    const size_t notices = childProp->positions.size();
    panel->setPosition({0, 0}, true);
    EXPECT_EQ(childProp->positions.size(), notices);
}

TEST_F(UILayoutTest, SetGlobalPositionMovesTheTopLeftToTheTargetForEveryAlignment)
{
    UIElement* panel = make("panel", mRoot, {100, 100}, {200, 100});
    for (uint8_t align = 0; align < numAlignesH; ++align)
    {
        SCOPED_TRACE(int(align));
        UIElement* e = make("e", panel, {10, 10}, {20, 20});
        e->setAlign(align, align);
        e->setAnchor(1, 2);
        UIElement* child = make("child", e, {1, 1}, {1, 1});
        // For alignment 2 the corner starts at (280, 170). The move of (-130, -50) is turned round
        // and gives position (140, 60); then 100 + 200 - 140 - 10 = 150 and 100 + 100 - 60 - 20 =
        // 120.
        e->setGlobalPosition({150, 120}, true);
        EXPECT_EQ(e->getGlobalPositionLT(), Vec2(150, 120));
        EXPECT_EQ(child->getGlobalPositionLT(), Vec2(151, 121));
        e->remove();
    }
}

TEST_F(UILayoutTest, CodesAboveTwoAreReportedAndStoredAndUnchangedCodesTellNobody)
{
    UIElement* e = make("e", mRoot, {10, 10}, {20, 20});
    auto* prop = e->getOrCreateProp<GeomProp>();
    // A code outside the range is placed like code 0, through the default branch of the switch.
    e->setAlign(3, 0);
    e->setAnchor(0, 4);
    EXPECT_EQ(mAsserts.countExpression("alignH < numAlignesH"), 1);
    EXPECT_EQ(mAsserts.countExpression("anchorV < numAnchorsV"), 1);
    EXPECT_EQ(e->getAlignH(), 3);
    EXPECT_EQ(e->getAnchorV(), 4);
    EXPECT_EQ(mAsserts.count(), 2u);

    const size_t notices = prop->positions.size();
    // The range checks come before the comparison with the stored codes, so they run again here;
    // the total of reports is therefore read above, and only the notices are compared below.
    e->setAlign(3, 0);
    e->setAnchor(0, 4);
    EXPECT_EQ(prop->positions.size(), notices);
}

TEST_F(UILayoutTest, ScaledSizeScalesTheSubtreeAndTellsTheFactor)
{
    UIElement* panel = make("panel", mRoot, {100, 100}, {100, 50});
    auto* panelProp = panel->getOrCreateProp<GeomProp>();
    UIElement* corner = make("corner", panel, {10, 20}, {20, 10});
    UIElement* centred = make("centred", panel, {0, 0}, {20, 10});
    centred->setAlign(1, 1);
    centred->setAnchor(1, 1);
    UIElement* right = make("right", panel, {10, 5}, {20, 10});
    right->setAlign(2, 2);
    right->setAnchor(2, 2);
    UIElement* leaf = make("leaf", corner, {4, 2}, {2, 2});

    // Each level derives its factor from its own old size. The corner grows from 20 x 10 to 40 x
    // 30, which passes (2, 3) on to the leaf; its corner is then 100 + 20 + 8 = 128 and 100 + 60 +
    // 6 = 166.
    panel->setScaledSize({200, 150}, false);
    ASSERT_EQ(panelProp->factors.size(), 1u);
    EXPECT_EQ(panelProp->factors[0], Vec2(2, 3));
    EXPECT_EQ(panel->getGlobalPositionLT(), Vec2(100, 100));
    EXPECT_EQ(corner->getSize(), Vec2(40, 30));
    EXPECT_EQ(corner->getPosition(), Vec2(20, 60));
    EXPECT_EQ(leaf->getSize(), Vec2(4, 6));
    EXPECT_EQ(leaf->getGlobalPositionLT(), Vec2(128, 166));
    // Children keep their place relative to the box they are aligned to.
    EXPECT_EQ(centred->getGlobalPositionCenter(), panel->getGlobalPositionCenter());
    // The local top-left (-10, -5) scales to (-20, -15), and adding the new anchor offset (40, 30)
    // gives position (20, 15), measured from the panel's far corner at (300, 250).
    EXPECT_EQ(right->getGlobalPositionByAnchor(2, 2), Vec2(300 - 20, 250 - 15));

    // An empty old size counts as 1 on each axis.
    UIElement* empty = make("empty", mRoot, {0, 0}, {0, 0});
    auto* emptyProp = empty->getOrCreateProp<GeomProp>();
    empty->setScaledSize({8, 4}, false);
    ASSERT_EQ(emptyProp->factors.size(), 1u);
    EXPECT_EQ(emptyProp->factors[0], Vec2(8, 4));
    // The size is already 8 x 4, so the call returns before any prop is told.
    empty->setScaledSize({8, 4}, false);
    EXPECT_EQ(emptyProp->factors.size(), 1u);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UILayoutTest, ScaledSizeKeepsTheCentreForEveryAlignmentAndAnchor)
{
    UIElement* panel = make("panel", mRoot, {100, 100}, {400, 300});
    for (uint8_t align = 0; align < numAlignesH; ++align)
    {
        for (uint8_t anchor = 0; anchor < numAnchorsH; ++anchor)
        {
            SCOPED_TRACE(testing::Message() << "align " << int(align) << " anchor " << int(anchor));
            UIElement* e = make("e", panel, {40, 30}, {40, 20});
            e->setAlign(align, align);
            e->setAnchor(anchor, anchor);
            const Vec2 centre = e->getGlobalPositionCenter();
            // With alignment 2 and anchor 0 the position goes from (40, 30) to (60, 50). The left
            // edge moves from 460 to 440 while the width doubles to 80, so the centre stays at x =
            // 480.
            e->setScaledSize({80, 60}, true);
            EXPECT_EQ(e->getSize(), Vec2(80, 60));
            EXPECT_EQ(e->getGlobalPositionCenter(), centre);
            e->remove();
        }
    }
}

TEST_F(UILayoutTest, LayoutPropsArrangeAfterPlacementAndMayPlaceTheirOwner)
{
    static int sArranged = 0;
    static bool sSelfPlacing = false;
    // Statics outlive a single run of the test, so they are set again for a repeated run. The hook
    // lambdas capture nothing and reach the test's state only through them.
    sArranged = 0;
    sSelfPlacing = false;
    UIPropHooks hooks;
    hooks.arrangeChildren = [](UIProp*) {
        ++sArranged;
        return true;
    };
    hooks.selfPlacement = [](UIProp*, Vec2& lt, Vec2& size) {
        lt = Vec2(7, 8);
        size = Vec2(30, 0);  // a size with an empty side is not taken
        // While this is false, the values written above are ignored and the ordinary placement
        // applies.
        return sSelfPlacing;
    };
    ui_set_prop_hooks(hooks);

    UIElement* list = make("list", mRoot, {50, 50}, {100, 100});
    auto* prop = list->getOrCreateProp<GeomLayoutProp>();
    // Drops whatever the set-up counted, so that the 1 below belongs to the single setPosition.
    sArranged = 0;
    list->setPosition({60, 60}, true);
    EXPECT_EQ(sArranged, 1);
    EXPECT_EQ(list->getGlobalPositionLT(), Vec2(60, 60));

    sSelfPlacing = true;
    list->setPosition({70, 70}, true);
    // The hook's corner wins over the stored position (70, 70).
    EXPECT_EQ(list->getGlobalPositionLT(), Vec2(7, 8));
    EXPECT_EQ(prop->positions.back(), Vec2(7, 8));
    EXPECT_EQ(list->getSize(), Vec2(100, 100));
}

TEST_F(UILayoutTest, InputScaleDescendsOnlyWhenRecursive)
{
    UIElement* panel = make("panel", mRoot, {0, 0}, {10, 10});
    UIElement* child = make("child", panel, {0, 0}, {10, 10});
    panel->setInputScale({2, 2}, false);
    EXPECT_EQ(panel->getInputScale(), Vec2(2, 2));
    EXPECT_EQ(child->getInputScale(), Vec2(1, 1));
    panel->setInputScale({3, 4}, true);
    EXPECT_EQ(child->getInputScale(), Vec2(3, 4));
}

using UIScreenLayoutTest = ui_test::UIScreenTest;

TEST_F(UIScreenLayoutTest, ElementsAlignedToTheScreenFollowAResize)
{
    UIElement* root = UIElement::getRoot();
    UIElement* corner = UIElement::create("corner", root, 0, true);
    corner->setSize({20, 10});
    corner->setAlign(2, 2);
    corner->setAnchor(2, 2);
    corner->setPosition({5, 5}, true);
    Render::get()->resize(320, 200);
    // Read back after the resize, so the expectations do not assume that the screen size equals
    // the arguments.
    const Vec2 screen = Render::get()->getScreenSize();
    EXPECT_EQ(root->getSize(), screen);
    EXPECT_EQ(corner->getGlobalPositionByAnchor(2, 2), screen - Vec2(5, 5));
    Render::get()->resize(100, 300);
    EXPECT_EQ(corner->getGlobalPositionByAnchor(2, 2), Render::get()->getScreenSize() - Vec2(5, 5));

    // A detached element is placed in the screen's box too.
    UIElement* loose = UIElement::create("loose", true);
    loose->setAlign(1, 1);
    // Size and position are still zero, so the corner falls exactly on the centre of the screen.
    EXPECT_EQ(loose->getGlobalPositionLT(), Render::get()->getScreenSize() / 2);
    loose->remove();
}

TEST_F(UIScreenLayoutTest, TheInputRectOfASceneElementFollowsTheViewAndTheInputScale)
{
    Render::get()->resize(200, 100);
    UIElement* root = UIElement::getRoot();
    UIElement* hud = UIElement::create("hud", root, 0, true);
    hud->setSize({20, 10});
    hud->setPosition({30, 40}, true);
    UIElement* unit = UIElement::create("unit", root, 0, false);
    unit->setSize({20, 10});
    unit->setPosition({30, 40}, true);

    View2D* view = Render::get()->getView2D();
    const Vec2 half = Render::get()->getScreenSize() / 2;
    // getInputRect subtracts half the screen size from the view's position plus offset; adding it
    // here leaves (10, 6) + (2, 2) = (12, 8).
    view->setPosition(half + Vec2(10, 6));
    view->setOffset({2, 2});

    Vec2 inflate(3, 1);
    EXPECT_EQ(hud->getInputRect(inflate), Rect(27, 39, 26, 12));
    EXPECT_EQ(inflate, Vec2(3, 1));

    // The view has moved by (12, 8).
    EXPECT_EQ(unit->getInputRect(inflate), Rect(18 - 3, 32 - 1, 26, 12));
    unit->setInputScale({2, 2}, false);
    // The argument is both input and output: passing a scaled result back in would scale it a
    // second time.
    inflate = Vec2(3, 1);
    // The corner is (30 - 12 / 2) * 2 = 48 and (40 - 8 / 2) * 2 = 72, then less the scaled inflate
    // (6, 2). The size is 40 + 12 by 20 + 4.
    EXPECT_EQ(unit->getInputRect(inflate), Rect(60 - 12 - 6, 80 - 8 - 2, 52, 24));
    EXPECT_EQ(inflate, Vec2(6, 2));
    EXPECT_EQ(mAsserts.count(), 0u);

    // Shrunk past nothing: reported, the rectangle still comes back.
    Vec2 shrink(-11, 0);
    const Rect r = hud->getInputRect(shrink);
    // The string repeats the text of the check in getInputRect, spacing included, so the two have
    // to change together. Here 20 - 22 = -2 trips it.
    EXPECT_EQ(mAsserts.countExpression("w + 2*dx >= 0 && h + 2*dy >= 0"), 1);
    EXPECT_EQ(r, Rect(41, 40, -2, 10));
}

}  // namespace
