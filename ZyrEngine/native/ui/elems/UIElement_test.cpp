/*
 * Builds small element trees under the UI root and checks how linking, layers, names, removal,
 * visibility, alpha, colour, masks, updates, input capture and shutdown behave. Test props
 * attached to the elements write a line to the shared trace() for each notice they get, so a test
 * clears the trace, performs one step and compares the whole ordered list. Refused calls do not
 * stop a test: mAsserts counts the failed checks by their expression text, and the test goes on to
 * look at the state left behind. Removal has two stages, and tests depend on that order: remove()
 * unlinks and renames at once, while the memory lasts until nextFrame() runs the flush.
 */
#include "ui/elems/UIElement.h"

#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "graphics/render/RenderTestFixture.h"
#include "testing/LogCapture.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/UITestProps.h"
#include "ui/elems/props/UIPropHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ui_test::ButtonProp;
using ui_test::childNames;
using ui_test::ImageProp;
using ui_test::LayoutProp;
using ui_test::MaskProp;
using ui_test::TextProp;
using ui_test::trace;

namespace
{
// The UI root on a running update queue 0 and event bus; no renderer.
class UITreeTest : public ui_test::UIRootTest
{
protected:
    // One frame of queue 0, long enough for its minimum step.
    static void nextFrame() { vary::update(0.02f); }

    // A null parent leaves the element detached, so it has to be linked or removed by the test
    // itself. Names need not be unique.
    UIElement* make(const char* name, UIElement* parent, int32_t layer = 0)
    {
        return UIElement::create(name, parent, layer, false);
    }
};

// Records the removal notices and may remove another element from one.
class RecordingListener : public UIElement::Listener
{
public:
    // Returning false means the event was not taken, so in notifyPropEvent it would go on to the
    // next listener and up the parents.
    bool onButtonClicked(UIElement*, const char*) override { return false; }
    bool onCustomPropEvent(UIElement*, const char*, int, int, long) override { return false; }
    // The notice comes before the element is renamed, so the plain name is recorded here and not
    // the one with the deleted mark.
    void onElementRemoved(UIElement* element) override
    {
        removed.push_back(element->getCharName());
        if (alsoRemove)
        {
            UIElement* other = alsoRemove;
            // Cleared before the nested remove(), so that a notice arriving back here from it
            // cannot start the same removal again.
            alsoRemove = nullptr;
            other->remove();
            // Reading the name after remove() is valid because the element is only freed by a
            // later flush.
            otherStillNamed = other->getCharName();
        }
    }

    // Holds copies of the names, because removal rewrites the element's own name afterwards.
    std::vector<std::string> removed;
    UIElement* alsoRemove = nullptr;
    std::string otherStillNamed;
};

TEST_F(UITreeTest, TheRootIsTheScreenInScreenSpaceAndNewElementsStartDetached)
{
    ASSERT_NE(mRoot, nullptr);
    EXPECT_STREQ(mRoot->getCharName(), "screen");
    EXPECT_TRUE(mRoot->inScreenSpace());
    EXPECT_EQ(mRoot->getParent(), nullptr);
    EXPECT_EQ(mRoot->getLayer(), 0);
    // No screen size has reached the root in this fixture; UIRootResizeTest covers how it gets
    // one.
    EXPECT_EQ(mRoot->getSize(), Vec2(0, 0));

    UIElement* e = UIElement::create("panel", false);
    EXPECT_EQ(e->getParent(), nullptr);
    EXPECT_FALSE(e->inScreenSpace());
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isHidden());
    EXPECT_FALSE(e->isDisabled());
    EXPECT_FALSE(e->isColorAdjusted());
    EXPECT_FLOAT_EQ(e->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(e->getAlphaRate(), 1.0f);
    // -1 is the neutral saturation, which is why isColorAdjusted() is false for a new element.
    EXPECT_FLOAT_EQ(e->getSaturation(), -1.0f);
    // Lookup goes through the parent's child list, so a detached element cannot be found by name.
    EXPECT_EQ(mRoot->getChild("panel"), nullptr);
    mRoot->addChild(e);
    EXPECT_EQ(mRoot->getChild("panel"), e);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UITreeTest, ANameLongerThan63CharactersIsCutAndReported)
{
    const std::string longName(70, 'n');
    UIElement* e = make(longName.c_str(), mRoot);
    EXPECT_EQ(std::string(e->getCharName()), std::string(63, 'n'));
    // Seven characters are lost but there is one report for the whole cut.
    EXPECT_EQ(mAsserts.countExpression("!*p"), 1);
}

// Children are kept sorted by ascending layer. Here b1 goes in front of a5, c5 lands after a5
// because equal layers keep linking order, and d3 goes between b1 and a5.
TEST_F(UITreeTest, SiblingsAreOrderedByLayerWithEqualLayersInLinkingOrder)
{
    make("a5", mRoot, 5);
    make("b1", mRoot, 1);
    make("c5", mRoot, 5);
    UIElement* d = make("d3", mRoot, 3);
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"b1", "d3", "a5", "c5"}));
    EXPECT_EQ(mRoot->getFirstChild()->getPrev(), nullptr);
    EXPECT_STREQ(mRoot->getLastChild()->getCharName(), "c5");
    EXPECT_STREQ(mRoot->getLastChild()->getPrev()->getCharName(), "a5");

    // Moving to a sibling's layer puts the element after that sibling.
    d->setLayer(1);
    // The order looks the same as before, yet d now shares layer 1 with b1 and stands behind it as
    // the later arrival.
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"b1", "d3", "a5", "c5"}));
    d->setLayer(5);
    // Layer 5 is already held by a5 and c5, so d goes behind both and becomes the last child.
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"b1", "a5", "c5", "d3"}));
    // Negative layers are valid and sort before 0, so this also exercises replacing the first
    // child.
    d->setLayer(-2);
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"d3", "b1", "a5", "c5"}));
    EXPECT_EQ(mRoot->getFirstChild(), d);
    EXPECT_EQ(d->getPrev(), nullptr);

    // Backwards links agree with the forward order.
    std::vector<std::string> backwards;
    // The forward checks would still pass with a stale previous link, so the list is walked from
    // its tail as well.
    for (UIElement* c = mRoot->getLastChild(); c; c = c->getPrev())
        backwards.push_back(c->getCharName());
    EXPECT_EQ(backwards, (std::vector<std::string>{"c5", "a5", "b1", "d3"}));
}

TEST_F(UITreeTest, AddChildMovesAChildAndRefusesNullAndCycles)
{
    UIElement* a = make("a", mRoot);
    UIElement* b = make("b", mRoot);
    UIElement* c = make("c", a);

    b->addChild(c);  // moves from a to b
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(a->getFirstChild(), nullptr);
    EXPECT_EQ(childNames(b), (std::vector<std::string>{"c"}));

    a->addChild(nullptr);
    EXPECT_EQ(mAsserts.countExpression("child"), 1);

    // An ancestor under its own descendant: refused, and detached from its old parent.
    c->addChild(b);
    // The cycle is found only after b has left the root, so b ends up detached with c still below
    // it. A caller that gets this report has to link the element again.
    EXPECT_EQ(mAsserts.countExpression("parent != child"), 1);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"a"}));
    EXPECT_EQ(c->getParent(), b);

    // An element under itself is the shortest cycle and takes the same path: reported, and
    // detached from the root.
    a->addChild(a);
    EXPECT_EQ(mAsserts.countExpression("parent != child"), 2);
    EXPECT_EQ(a->getParent(), nullptr);
    // Both refused elements can be linked again, which shows that the refusals left their own
    // links usable.
    mRoot->addChild(a);
    mRoot->addChild(b);
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"a", "b"}));
}

TEST_F(UITreeTest, RemoveChildKeepsTheChildAliveForRelinkingAndRefusesAStranger)
{
    UIElement* a = make("a", mRoot);
    UIElement* b = make("b", mRoot);
    UIElement* c = make("c", a);

    // b is not the parent of c, so the call is reported and c stays where it was.
    b->removeChild(c);
    EXPECT_EQ(mAsserts.countExpression("child && child->mParent == this"), 1);
    EXPECT_EQ(c->getParent(), a);

    a->removeChild(c);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(a->getFirstChild(), nullptr);
    EXPECT_EQ(a->getLastChild(), nullptr);
    EXPECT_EQ(c->getNext(), nullptr);
    // Had removeChild queued c for deletion as remove() does, this frame would free it and the
    // relinking below would use a dead pointer.
    nextFrame();
    b->addChild(c);
    EXPECT_EQ(b->getChild("c"), c);
    EXPECT_EQ(mAsserts.count(), 1u);
}

TEST_F(UITreeTest, RemoveChildrenDestroysOrOnlyDetaches)
{
    UIElement* keep = make("keep", mRoot);
    UIElement* x = make("x", keep);
    UIElement* y = make("y", keep);
    // With false the children are only unlinked and stay usable, so the test still owns the task
    // of linking or removing them.
    keep->removeChildren(false);
    EXPECT_EQ(keep->getFirstChild(), nullptr);
    EXPECT_FALSE(x->isRemoved());
    EXPECT_EQ(y->getParent(), nullptr);

    keep->addChild(x);
    keep->addChild(y);
    keep->removeChildren(true);
    EXPECT_EQ(keep->getFirstChild(), nullptr);
    // x and y may still be read here because no frame has run since they were removed.
    EXPECT_TRUE(x->isRemoved());
    EXPECT_TRUE(y->isRemoved());
    EXPECT_EQ(mAsserts.count(), 0u);
}

// Each piece of a path is matched against the direct children of the element found so far. An
// empty piece, as in "a..c" or after the last dot in "a.b.", matches nothing, and a plain miss
// gives null without a report.
TEST_F(UITreeTest, ChildrenAreFoundByNameAndByDottedPath)
{
    UIElement* a = make("a", mRoot);
    UIElement* b = make("b", a);
    UIElement* c = make("c", b);
    make("c", a);  // a later namesake at another depth
    // One character more than a name can hold. The 63-character piece is found in the table below,
    // while this one of 64 fails the length check.
    const std::string longPiece(64, 'p');
    const std::string piece63(63, 'q');
    UIElement* q = make(piece63.c_str(), a);
    make("leaf", q);

    // A null expected value means that the path must not resolve.
    struct Case
    {
        std::string path;
        UIElement* expected;
    };
    const Case cases[] = {
        {"a", a},
        {"a.b", b},
        {"a.b.c", c},
        {"a..c", nullptr},
        {"a.x.c", nullptr},
        {"a.b.", nullptr},
        {"", nullptr},
        {"A", nullptr},  // names match exactly
        {"a." + piece63, q},
        {"a." + piece63 + ".leaf", q->getFirstChild()},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(mRoot->getChildByPath(tc.path.c_str()), tc.expected) << tc.path;
    EXPECT_EQ(mAsserts.count(), 0u);

    // A piece that is too long is the one kind of miss that is reported, and the lookup still
    // returns null.
    EXPECT_EQ(mRoot->getChildByPath(("a." + longPiece + ".leaf").c_str()), nullptr);
    EXPECT_EQ(mAsserts.countExpression("dotPos-parsePos < ARR_SZ(elemName)"), 1);

    EXPECT_EQ(a->getChild(nullptr), nullptr);
    EXPECT_EQ(a->getChild(""), nullptr);
    // The children of a are b, c and the long-named q, so the one before the last is its own c.
    // The c below b must not be returned, as getChild does not search deeper.
    EXPECT_EQ(a->getChild("c"), a->getLastChild()->getPrev());
    EXPECT_EQ(mRoot->getChildByPath(nullptr), nullptr);
}

TEST_F(UITreeTest, PathsRunFromTheRootOrFromBelowAStopElement)
{
    UIElement* page = make("page", mRoot);
    UIElement* panel = make("panel", page);
    UIElement* button = make("button", panel);

    UIElement::Path path;
    button->getPath(path, nullptr);
    EXPECT_STREQ(path.c_str(), "screen.page.panel.button");

    path.clear();
    // The stop element itself is left out of the path. notifyPropEvent builds paths this way, so a
    // listener on page would be told "panel.button".
    button->getPath(path, page);
    EXPECT_STREQ(path.c_str(), "panel.button");

    path.clear();
    // notifyPropEvent makes this very call for listeners on the source itself, so those get the
    // path from the root.
    button->getPath(path, button);  // never its own ancestor: the full path
    EXPECT_STREQ(path.c_str(), "screen.page.panel.button");

    // getPath appends, adding a dot when the path already has text. That is why the other cases
    // clear the path before they reuse it.
    path = "prefix";
    panel->getPath(path, page);
    EXPECT_STREQ(path.c_str(), "prefix.panel");

    // Five names of 63 characters do not fit in 255.
    UIElement* deep = page;
    // Each level adds 63 characters and a dot. With the 11 of "screen.page" the full path would
    // need 11 + 5 * 64 = 331 characters.
    for (char ch : std::string("vwxyz"))
        deep = make(std::string(63, ch).c_str(), deep);
    path.clear();
    deep->getPath(path, nullptr);
    // The path is filled to its limit and cut there, not dropped.
    EXPECT_EQ(path.length(), 255u);
    // Only a lower bound is checked, so the test does not fix how many of the pieces report a cut.
    EXPECT_GE(mAsserts.countExpression("!*p"), 1);
}

TEST_F(UITreeTest, TheGlobalLayerIsTheSumOverAncestorsAndReachesTheProps)
{
    UIElement* page = make("page", mRoot, 100);
    UIElement* panel = make("panel", nullptr, 10);
    UIElement* icon = make("icon", panel, 1);
    icon->getOrCreateProp<ImageProp>();
    panel->getOrCreateProp<ImageProp>();
    // The sum works for a detached subtree too: 10 for panel plus 1 for icon.
    EXPECT_EQ(icon->getGlobalLayer(), 11);

    trace().clear();
    page->addChild(panel);
    // Linking pushes the new sums down, parent before child: 100 + 10 = 110, then 110 + 1 = 111.
    // page has no prop and so leaves no line.
    EXPECT_EQ(trace(), (std::vector<std::string>{"panel layer 110", "icon layer 111"}));
    EXPECT_EQ(icon->getGlobalLayer(), 111);

    trace().clear();
    page->setLayer(200);
    EXPECT_EQ(trace(), (std::vector<std::string>{"panel layer 210", "icon layer 211"}));

    trace().clear();
    page->setLayer(200);  // unchanged
    // Setting the layer it already has stops at the element, so the subtree is not told again.
    EXPECT_TRUE(trace().empty());

    trace().clear();
    page->removeChild(panel);
    // Unlinking takes page's 200 out of the sums, and the props hear of that as well.
    EXPECT_EQ(trace(), (std::vector<std::string>{"panel layer 10", "icon layer 11"}));
    // panel no longer hangs below the root, so it is removed on its own.
    panel->remove();
}

// A script may give any int as a layer: the sums past the int range are
// held at its ends, the same over the ancestors and down to the props.
TEST_F(UITreeTest, AGlobalLayerPastTheIntRangeIsHeldAtItsEnds)
{
    // The first two rows pass the range and are held: INT32_MAX + 5 gives INT32_MAX. The last two
    // have opposite signs and must give the exact sum, as INT32_MIN + INT32_MAX = -1.
    const struct
    {
        int32_t page, icon;
        int32_t global;
    } cases[] = {
        {INT32_MIN, -8, INT32_MIN},
        {INT32_MAX, 5, INT32_MAX},
        {INT32_MIN, INT32_MAX, -1},
        {INT32_MAX, INT32_MIN, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.page) + " + " + std::to_string(c.icon));
        UIElement* page = make("page", mRoot);
        UIElement* icon = make("icon", page, c.icon);
        icon->getOrCreateProp<ImageProp>();
        trace().clear();
        // Changing the parent sends the sum downwards, while getGlobalLayer() below adds it up
        // over the ancestors. Both ways must agree on the held value.
        page->setLayer(c.page);
        EXPECT_EQ(trace(), (std::vector<std::string>{"icon layer " + std::to_string(c.global)}));
        EXPECT_EQ(icon->getGlobalLayer(), c.global);
        // Set on the element itself, and added under its parent.
        trace().clear();
        // An unchanged layer would be ignored, so the layer is first moved one step towards zero
        // and then set back. That step cannot overflow: INT32_MAX becomes INT32_MAX - 1 and -8
        // becomes -7.
        icon->setLayer(c.icon + (c.icon > 0 ? -1 : 1));
        icon->setLayer(c.icon);
        // Only the last line counts, because the step before it may have left lines of its own.
        EXPECT_EQ(trace().back(), "icon layer " + std::to_string(c.global));
        page->removeChild(icon);
        trace().clear();
        page->addChild(icon);
        EXPECT_EQ(trace(), (std::vector<std::string>{"icon layer " + std::to_string(c.global)}));
        icon->remove();
        page->remove();
    }
}

// The list has room for two. A duplicate and a third listener are each refused with a report of
// their own and a false result, and removing one frees its place.
TEST_F(UITreeTest, AnElementHoldsTwoDistinctListeners)
{
    UIElement* e = make("e", mRoot);
    RecordingListener l1, l2, l3;
    EXPECT_TRUE(e->addListener(&l1));
    EXPECT_FALSE(e->addListener(&l1));
    EXPECT_EQ(mAsserts.countExpression("index < 0"), 1);
    EXPECT_TRUE(e->addListener(&l2));
    EXPECT_FALSE(e->addListener(&l3));
    EXPECT_EQ(mAsserts.countExpression("mListeners.canAdd()"), 1);

    // Unlike a bad add, removing a listener that is not there is silent.
    e->removeListener(&l3);  // absent: nothing happens
    e->removeListener(&l1);
    EXPECT_EQ(e->getNumListeners(), 1u);
    EXPECT_TRUE(e->addListener(&l3));

    e->remove();
    EXPECT_EQ(l1.removed.size(), 0u);
    EXPECT_EQ(l2.removed, (std::vector<std::string>{"e"}));
    EXPECT_EQ(l3.removed, (std::vector<std::string>{"e"}));
    // Removal drops the listeners after telling them. They are locals of this test, so the element
    // must not keep pointers to them.
    EXPECT_EQ(e->getNumListeners(), 0u);
}

TEST_F(UITreeTest, RemovalDetachesPropsAndQueuesTheSubtreeForTheNextFrame)
{
    UIElement* page = make("page", mRoot);
    UIElement* panel = make("panel", page);
    make("label", panel)->getOrCreateProp<TextProp>();
    panel->getOrCreateProp<ImageProp>();
    UIElement* sibling = make("sibling", mRoot);

    trace().clear();
    page->remove();
    // Props are released (owner still set during release) before the children go.
    EXPECT_EQ(trace(), (std::vector<std::string>{"panel release owner=set", "label release owner=set"}));
    EXPECT_TRUE(page->isRemoved());
    EXPECT_TRUE(panel->isRemoved());
    // The mark changes the name, and the element is unlinked as well, so the old name no longer
    // leads to it.
    EXPECT_STREQ(page->getCharName(), "page__deleted");
    EXPECT_STREQ(panel->getCharName(), "panel__deleted");
    EXPECT_EQ(page->getParent(), nullptr);
    EXPECT_EQ(page->getFirstChild(), nullptr);
    EXPECT_FALSE(panel->hasPropsThatCanHandleInput());
    EXPECT_EQ(panel->getFirstProp(), nullptr);
    // Only the removed subtree leaves the root; the sibling's links are repaired around the gap.
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"sibling"}));
    EXPECT_EQ(mRoot->getChild("page"), nullptr);

    // Still there until the frame's flush deletes the props, then the elements.
    trace().clear();
    nextFrame();
    EXPECT_EQ(trace(), (std::vector<std::string>{"panel prop deleted", "label prop deleted"}));
    trace().clear();
    // A second frame finds the queue empty, so nothing is deleted twice.
    nextFrame();
    EXPECT_TRUE(trace().empty());
    EXPECT_FALSE(sibling->isRemoved());
}

TEST_F(UITreeTest, ALongNameLosesPartOfTheDeletedMarkWithoutAReport)
{
    UIElement* e = make(std::string(60, 'm').c_str(), mRoot);
    e->remove();
    // 60 characters leave room for three more, so only "__d" of the mark fits within 63. Code that
    // tests for the full mark would miss such an element; isRemoved() does not depend on it.
    EXPECT_EQ(std::string(e->getCharName()), std::string(60, 'm') + "__d");
    EXPECT_EQ(mAsserts.count(), 0u);
}

// The notice for a runs in the middle of a's removal and removes b completely from within. Both
// then have to be unlinked and queued, and neither may be freed before the frame.
TEST_F(UITreeTest, AListenerThatRemovesAnotherElementDuringTheNoticeDefersBoth)
{
    UIElement* a = make("a", mRoot);
    UIElement* b = make("b", mRoot);
    b->getOrCreateProp<ImageProp>();
    RecordingListener listener;
    listener.alsoRemove = b;
    a->addListener(&listener);

    trace().clear();
    a->remove();
    EXPECT_EQ(listener.removed, (std::vector<std::string>{"a"}));
    EXPECT_EQ(listener.otherStillNamed, "b__deleted");
    EXPECT_STREQ(a->getCharName(), "a__deleted");
    // a has no prop, so the release of b is the single line.
    EXPECT_EQ(trace(), (std::vector<std::string>{"b release owner=set"}));
    EXPECT_EQ(mRoot->getFirstChild(), nullptr);

    nextFrame();
    // The trace was not cleared before the frame, so the earlier release line is still the first
    // entry.
    EXPECT_EQ(trace(), (std::vector<std::string>{"b release owner=set", "b prop deleted"}));
}

TEST_F(UITreeTest, UseOfARemovedElementIsReported)
{
    UIElement* e = make("e", mRoot);
    UIElement* other = make("other", mRoot);
    e->remove();
    // The second call is reported once and must not queue the element again.
    e->remove();
    EXPECT_EQ(mAsserts.countExpression("!mAlreadyRemoved"), 1);

    // Other operations report and carry on.
    e->setTag(7);
    // The setter still takes effect after its report, which works because the memory lasts until
    // the flush.
    EXPECT_EQ(e->getTag(), 7);
    EXPECT_EQ(mAsserts.countExpression("!mAlreadyRemoved"), 2);

    // Linking a dead element, or under one, is refused: the flush frees it.
    mAsserts.clear();
    mRoot->addChild(e);
    // This refusal comes before any unlinking, so other keeps its place under the root. The cycle
    // case differs, as there the child loses its parent.
    e->addChild(other);
    EXPECT_EQ(mAsserts.countExpression("!mAlreadyRemoved && !child->mAlreadyRemoved"), 2);
    EXPECT_EQ(childNames(mRoot), (std::vector<std::string>{"other"}));
    EXPECT_EQ(other->getParent(), mRoot);
}

TEST_F(UITreeTest, APropCreatedOnARemovedElementGoesWithIt)
{
    UIElement* e = make("e", mRoot);
    e->remove();
    trace().clear();
    // remove() has already released the props it found, so this late one is released by the flush,
    // just before it is deleted.
    e->getOrCreateProp<ImageProp>();
    nextFrame();
    // The trace prop took its owner's name when it was made.
    EXPECT_EQ(trace(), (std::vector<std::string>{"e__deleted release owner=set", "e__deleted prop deleted"}));
}

// setVisible writes the flag into the whole subtree, so a child keeps no separate wish of its own.
// Props are told only when the outcome of visible flag and hide bits together changes.
TEST_F(UITreeTest, VisibilityDescendsAndPropsHearOnlyEffectiveFlips)
{
    UIElement* parent = make("parent", mRoot);
    UIElement* child = make("child", parent);
    UIElement* grandchild = make("grandchild", child);
    parent->getOrCreateProp<ImageProp>();
    grandchild->getOrCreateProp<ImageProp>();

    trace().clear();
    parent->setVisible(true);  // unchanged
    EXPECT_TRUE(trace().empty());

    parent->setVisible(false);
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(grandchild->isVisible());
    // child has no prop, so it is missing from the trace although its flag changed too.
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent visible 0", "grandchild visible 0"}));

    // A descendant shown on its own is hidden again by its parent, and shown with it.
    grandchild->setVisible(true);
    parent->setVisible(false);  // unchanged on the parent: no descent
    EXPECT_TRUE(grandchild->isVisible());
    parent->setVisible(true);
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(grandchild->isVisible());

    // Hidden elements hear nothing when only their own flag changes.
    trace().clear();
    grandchild->setHidden(true, 0x1);
    // Hiding sends a notice of its own, which is dropped here so that the next check sees the
    // visible flag alone.
    trace().clear();
    grandchild->setVisible(false);
    grandchild->setVisible(true);
    EXPECT_TRUE(trace().empty());
}

// Each bit is a separate reason to hide, and an element is hidden while any bit is set. Only the
// first bit set and the last one cleared are heard by the props.
TEST_F(UITreeTest, HideBitsDescendAreAppliedToNewChildrenAndNotifyOnFlips)
{
    UIElement* parent = make("parent", mRoot);
    UIElement* child = make("child", parent);
    parent->getOrCreateProp<ImageProp>();
    child->getOrCreateProp<ImageProp>();

    trace().clear();
    parent->setHidden(true, 0x1);
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent visible 0", "child visible 0"}));

    trace().clear();
    parent->setHidden(true, 0x1);   // already set: nothing, no descent
    parent->setHidden(false, 0x2);  // not set: nothing
    EXPECT_TRUE(trace().empty());

    parent->setHidden(true, 0x2);  // still hidden: no notice
    EXPECT_TRUE(trace().empty());
    // 0x1 and 0x2 were set on the parent one after the other, and the child holds both.
    EXPECT_EQ(child->getHideBits(), 0x3);

    UIElement* late = make("late", nullptr);
    // Linking hands the parent's bits to the new child. Without that, late would show under a
    // hidden parent.
    parent->addChild(late);
    EXPECT_EQ(late->getHideBits(), 0x3);

    // Takes 0x3 down to 0x2, so everything stays hidden and no prop is told.
    parent->setHidden(false, 0x1);
    EXPECT_TRUE(trace().empty());
    parent->setHidden(false, 0x2);
    EXPECT_FALSE(child->isHidden());
    EXPECT_FALSE(late->isHidden());
    // late was shown again too, but it has no prop to leave a line.
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent visible 1", "child visible 1"}));
}

TEST_F(UITreeTest, AlphaAndDisabledReachThePropsAndDescendOnlyWhenRecursive)
{
    UIElement* parent = make("parent", mRoot);
    UIElement* child = make("child", parent);
    parent->getOrCreateProp<ImageProp>();
    child->getOrCreateProp<ImageProp>();

    trace().clear();
    parent->setAlphaRate(0.5f, false);
    parent->setAlpha(0.5f, false);
    // Props get the product of alpha and rate: 1 * 0.5 = 0.5 first, then 0.5 * 0.5 = 0.25.
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent alpha 0.5", "parent alpha 0.25"}));
    EXPECT_FLOAT_EQ(child->getAlpha(), 1.0f);

    trace().clear();
    // The comparison on the parent ends the call, so the child keeps alpha 1 although the call was
    // recursive. To bring children in line, the parent's value has to change.
    parent->setAlpha(0.5f, true);  // unchanged: not even the children
    EXPECT_TRUE(trace().empty());
    parent->setAlpha(0.8f, true);
    // The child takes the alpha but keeps its own rate of 1, so it reports 0.8 * 1 while the
    // parent reports 0.8 * 0.5.
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent alpha 0.4", "child alpha 0.8"}));
    trace().clear();
    parent->setAlphaRate(0.25f, true);
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent alpha 0.2", "child alpha 0.2"}));
    EXPECT_FLOAT_EQ(child->getAlphaRate(), 0.25f);

    trace().clear();
    parent->setDisabled(true, false);
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent disabled 1"}));
    EXPECT_FALSE(child->isDisabled());
    trace().clear();
    parent->setDisabled(true, true);  // unchanged
    EXPECT_TRUE(trace().empty());
    // The child was not disabled, so this descends without a line for it. The next call then
    // changes both.
    parent->setDisabled(false, true);
    parent->setDisabled(true, true);
    EXPECT_TRUE(child->isDisabled());
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent disabled 0", "parent disabled 1", "child disabled 1"}));
}

TEST_F(UITreeTest, AColourAdjustmentWithinAThousandthChangesNothingAnywhere)
{
    UIElement* parent = make("parent", mRoot);
    UIElement* child = make("child", parent);
    parent->getOrCreateProp<ImageProp>();
    child->getOrCreateProp<ImageProp>();

    trace().clear();
    // Measured from the neutral 0, -1, 0 the differences are 0.0005, 0.0005 and 0, all below the
    // tolerance. The call still returns true, so the result does not tell whether anything
    // changed.
    EXPECT_TRUE(parent->adjustColor(0.0005f, -1.0005f, 0.0f, true));
    EXPECT_TRUE(trace().empty());
    EXPECT_FALSE(parent->isColorAdjusted());
    EXPECT_FALSE(child->isColorAdjusted());

    EXPECT_TRUE(parent->adjustColor(0.5f, 1.0f, 0.25f, false));
    EXPECT_TRUE(parent->isColorAdjusted());
    EXPECT_FALSE(child->isColorAdjusted());
    EXPECT_EQ(trace(), (std::vector<std::string>{"parent color 0.5,1,0.25"}));

    // The parent matches already, so the children are not visited either.
    trace().clear();
    // Brightness differs from the stored 0.25 by only 0.0002.
    parent->adjustColor(0.5f, 1.0f, 0.2502f, true);
    EXPECT_TRUE(trace().empty());
    EXPECT_FALSE(child->isColorAdjusted());
}

TEST_F(UITreeTest, SingleColourSettersKeepEachElementsOtherValues)
{
    UIElement* parent = make("parent", mRoot);
    UIElement* child = make("child", parent);
    // Set before the prop exists, so it leaves no trace line.
    child->adjustColor(0.1f, 0.2f, 0.3f, false);
    child->getOrCreateProp<ImageProp>();

    trace().clear();
    EXPECT_TRUE(parent->setHue(0.7f, true));
    EXPECT_FLOAT_EQ(parent->getHue(), 0.7f);
    EXPECT_FLOAT_EQ(parent->getSaturation(), -1.0f);
    // Only the hue descends. The child keeps its own 0.2 and 0.3 instead of taking over the
    // parent's full set.
    EXPECT_EQ(trace(), (std::vector<std::string>{"child color 0.7,0.2,0.3"}));

    trace().clear();
    parent->setSaturation(0.5f, false);
    EXPECT_FLOAT_EQ(child->getSaturation(), 0.2f);
    parent->setBrightness(0.9f, true);
    // The parent's saturation change was not recursive, so 0.2 is still the child's value here.
    EXPECT_EQ(trace(), (std::vector<std::string>{"child color 0.7,0.2,0.9"}));
    EXPECT_FLOAT_EQ(parent->getBrightness(), 0.9f);
    EXPECT_FLOAT_EQ(parent->getSaturation(), 0.5f);
}

// Shared by the two fakes below and outlives a test, so it is cleared before use.
std::vector<std::string> gMaskCalls;

// The address is no real object, so the deleter does nothing and nobody may read through the
// pointer.
std::shared_ptr<Sprite> fakeMaskSprite(UIProp*)
{
    // Any non-empty pointer will do: the tree only passes it on.
    return std::shared_ptr<Sprite>(reinterpret_cast<Sprite*>(0x10), [](Sprite*) {});
}

void fakeAddMasked(UIProp* mask, UIElement* e)
{
    gMaskCalls.push_back(std::string(mask->getOwner()->getCharName()) + " masks " + e->getCharName());
}

void fakeRemoveMasked(UIProp* mask, UIElement* e)
{
    gMaskCalls.push_back(std::string(mask->getOwner()->getCharName()) + " forgets " + e->getCharName());
}

// setMaskElement keeps two sides in step: the mask prop's record of masked elements, seen in
// gMaskCalls, and the sprite given to the masked element's own props, seen in the trace.
TEST_F(UITreeTest, TheMaskElementsMaskPropRegistersAndForgetsMaskedElements)
{
    UIPropHooks hooks;
    hooks.maskSprite = fakeMaskSprite;
    hooks.addMaskedElement = fakeAddMasked;
    hooks.removeMaskedElement = fakeRemoveMasked;
    ui_set_prop_hooks(hooks);
    gMaskCalls.clear();

    UIElement* m1 = make("m1", mRoot);
    m1->getOrCreateProp<MaskProp>();
    UIElement* m2 = make("m2", mRoot);
    m2->getOrCreateProp<MaskProp>();
    UIElement* plain = make("plain", mRoot);  // no mask prop
    UIElement* e = make("e", mRoot);
    UIElement* child = make("child", e);
    e->getOrCreateProp<ImageProp>();
    child->getOrCreateProp<ImageProp>();

    trace().clear();
    e->setMaskElement(m1, true);
    EXPECT_EQ(gMaskCalls, (std::vector<std::string>{"m1 masks e", "m1 masks child"}));
    EXPECT_EQ(trace(), (std::vector<std::string>{"e mask sprite", "child mask sprite"}));
    EXPECT_EQ(child->getMaskElement(), m1);

    gMaskCalls.clear();
    trace().clear();
    e->setMaskElement(m1, false);  // unchanged
    EXPECT_TRUE(trace().empty());
    e->setMaskElement(m2, false);
    // The old mask forgets the element before the new one takes it, so the element is not
    // registered with both after the change.
    EXPECT_EQ(gMaskCalls, (std::vector<std::string>{"m1 forgets e", "m2 masks e"}));
    EXPECT_EQ(child->getMaskElement(), m1);

    gMaskCalls.clear();
    trace().clear();
    e->setMaskElement(plain, false);
    // plain has no mask prop to register with, so there is only the farewell to m2, and the props
    // of e are told that there is no sprite.
    EXPECT_EQ(gMaskCalls, (std::vector<std::string>{"m2 forgets e"}));
    EXPECT_EQ(trace(), (std::vector<std::string>{"e mask none"}));

    // Removal makes the mask prop forget the element.
    gMaskCalls.clear();
    child->remove();
    // child was left with m1 by the non-recursive changes above, so m1 is the one that has to
    // forget it. Otherwise the mask prop would keep an element that the flush frees.
    EXPECT_EQ(gMaskCalls, (std::vector<std::string>{"m1 forgets child"}));
    EXPECT_EQ(child->getMaskElement(), nullptr);
}

TEST_F(UITreeTest, UpdateRunsChildrenThenPropsOnlyOnShownEnabledElements)
{
    UIElement* page = make("page", mRoot);
    UIElement* a = make("a", page);
    UIElement* b = make("b", page);
    page->getOrCreateProp<ImageProp>();
    a->getOrCreateProp<ImageProp>();
    b->getOrCreateProp<ImageProp>();

    trace().clear();
    page->update(0.1f);
    // Children run in sibling order and the element's own props come last.
    EXPECT_EQ(trace(), (std::vector<std::string>{"a update", "b update", "page update"}));

    // Each case blocks a in one way and then undoes it, so that the next case tests its own
    // condition alone.
    struct Case
    {
        const char* what;
        void (*apply)(UIElement*);
        void (*undo)(UIElement*);
    };
    const Case cases[] = {
        {"invisible", [](UIElement* e) { e->setVisible(false); }, [](UIElement* e) { e->setVisible(true); }},
        {"hidden", [](UIElement* e) { e->setHidden(true, 0x4); }, [](UIElement* e) { e->setHidden(false, 0x4); }},
        {"disabled", [](UIElement* e) { e->setDisabled(true, false); },
         [](UIElement* e) { e->setDisabled(false, false); }},
    };
    for (const Case& tc : cases)
    {
        tc.apply(a);
        trace().clear();
        page->update(0.1f);
        EXPECT_EQ(trace(), (std::vector<std::string>{"b update", "page update"})) << tc.what;
        tc.undo(a);
    }
}

TEST_F(UITreeTest, ChildrenMayRemoveThemselvesOrTheirNextSiblingDuringTheUpdate)
{
    UIElement* page = make("page", mRoot);
    UIElement* a = make("a", page);
    UIElement* b = make("b", page);
    UIElement* c = make("c", page);
    UIElement* d = make("d", page);
    for (UIElement* e : {page, a, b, c, d})
        e->getOrCreateProp<ImageProp>();
    // getOrCreateProp returns the prop made in the loop above. Its notice removes a during a's own
    // update, which clears the links that the walk over the siblings would follow.
    a->getOrCreateProp<ImageProp>()->onNotice = [a] { a->remove(); };
    ImageProp* cProp = c->getOrCreateProp<ImageProp>();
    // c removes the sibling that the walk would reach next, so a next pointer taken before c's
    // update would lead to a removed element.
    cProp->onNotice = [d] { d->remove(); };

    trace().clear();
    page->update(0.1f);
    EXPECT_EQ(trace(), (std::vector<std::string>{"a update", "a release owner=set", "b update", "c update",
                                                 "d release owner=set", "page update"}));
    // d was released without being updated, while b after the removed a still got its turn.
    EXPECT_EQ(childNames(page), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(mAsserts.count(), 0u);
    // The callback holds a pointer to d, which the coming frame frees, so it has to go before c is
    // updated again.
    cProp->onNotice = nullptr;
    nextFrame();
    trace().clear();
    page->update(0.1f);
    EXPECT_EQ(trace(), (std::vector<std::string>{"b update", "c update", "page update"}));
}

TEST_F(UITreeTest, RemovalClearsTheInputCaptureOfTheElement)
{
    UIElement* plain = make("plain", mRoot);
    UIElement* button = make("button", mRoot);
    button->getOrCreateProp<ButtonProp>();

    UIElement::captureInputForElem(plain);
    // An element without input props is reported but captured all the same, as the next line
    // shows.
    EXPECT_EQ(mAsserts.countExpression("!elem || elem->mHasPropsThatCanHandleInput"), 1);
    EXPECT_EQ(UIElement::getCapturedInputElem(), plain);

    UIElement::captureInputForElem(button);
    UIElement::resetCapturedInputFromElem(plain);  // not the captured one
    EXPECT_EQ(UIElement::getCapturedInputElem(), button);
    plain->remove();
    EXPECT_EQ(UIElement::getCapturedInputElem(), button);
    button->remove();
    // A pointer left here would dangle after the flush, and deliver() would turn away other
    // elements that do not ignore the capture.
    EXPECT_EQ(UIElement::getCapturedInputElem(), nullptr);
    EXPECT_EQ(mAsserts.count(), 1u);
}

TEST_F(UITreeTest, ASizeChangeReachesThePropsAndTheParentsLayoutProp)
{
    static int sArranged = 0;
    // The static keeps its count if the test runs again in the same process.
    sArranged = 0;
    UIPropHooks hooks;
    hooks.arrangeChildren = [](UIProp*) {
        ++sArranged;
        return true;
    };
    ui_set_prop_hooks(hooks);

    UIElement* list = make("list", mRoot);
    list->getOrCreateProp<LayoutProp>();
    UIElement* row = make("row", list);  // linking arranges once
    EXPECT_EQ(sArranged, 1);
    row->getOrCreateProp<ImageProp>();

    trace().clear();
    row->setSize(Vec2(30, 10));
    EXPECT_EQ(trace(), (std::vector<std::string>{"row size 30,10"}));
    EXPECT_EQ(row->getSize(), Vec2(30, 10));
    // One arrangement came from linking the row and one from its new size. Setting the same size
    // again below adds none.
    EXPECT_EQ(sArranged, 2);
    row->setSize(Vec2(30, 10));
    EXPECT_EQ(sArranged, 2);
}

TEST_F(UITreeTest, ShutdownDeletesTheWholeTreeAndTheUiStartsAgain)
{
    static int sResets = 0;
    sResets = 0;
    UIPropHooks hooks;
    hooks.resetRichTextImageCallback = [] { ++sResets; };
    ui_set_prop_hooks(hooks);

    UIElement* page = make("page", mRoot);
    make("label", page)->getOrCreateProp<TextProp>();
    UIElement* detached = make("detached", nullptr);
    // Still waiting in the queue when shutdown comes, so shutdown also meets an element that is
    // outside the tree.
    detached->remove();

    trace().clear();
    UIElement::shutdown();
    // Shutdown releases and deletes in one go, without waiting for a frame.
    EXPECT_EQ(trace(), (std::vector<std::string>{"label release owner=set", "label prop deleted"}));
    EXPECT_EQ(UIElement::getRoot(), nullptr);
    EXPECT_EQ(sResets, 1);

    UIElement::init();
    // mRoot was taken before the shutdown, so from here on the tree is reached through getRoot().
    ASSERT_NE(UIElement::getRoot(), nullptr);
    EXPECT_EQ(UIElement::getRoot()->getFirstChild(), nullptr);
    UIElement::init();  // already running: refused
    // A second start is reported through the check on the existing root, so each init() needs a
    // shutdown() before the next.
    EXPECT_EQ(mAsserts.countExpression("gRoot == nullptr"), 1);
}

using UIRootResizeTest = ui_test::UIScreenTest;

TEST_F(UIRootResizeTest, TheRootTakesTheScreenSizeAtEachResize)
{
    UIElement* root = UIElement::getRoot();
    EXPECT_EQ(root->getSize(), Vec2(0, 0));
    Render::get()->resize(320, 200);
    // The expected size is asked of the renderer, so the test does not assume that screen units
    // equal the 320 by 200 passed in.
    EXPECT_EQ(root->getSize(), Render::get()->getScreenSize());
    // Without this, two sizes of zero would pass as equal.
    EXPECT_GT(root->getSize().x, 0.0f);
    Render::get()->resize(100, 300);
    EXPECT_EQ(root->getSize(), Render::get()->getScreenSize());
}

}  // namespace
