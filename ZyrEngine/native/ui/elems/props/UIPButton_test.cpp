/*
 * Drives a button with simulated touches and pointer events and checks what comes out: the event
 * log, the visual state, the element's geometry and the two sprites. The fixture builds one button
 * with four materials; tests that need another layer, a scroller or a blink build their own
 * elements. A log entry reads path, kind/event(parameter), and the click sound and the element's
 * own click land in the same log, so comparing a whole log also checks the order. Reading the log
 * empties it, which is why some steps call events() only to drop entries. Failed engine asserts
 * are counted by their expression text and the test goes on.
 */
#include "ui/elems/props/UIPButton.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/props/UIPScroller.h"
#include "ui/elems/props/UIPTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using ui_prop_test::touch;
using Strings = std::vector<std::string>;

namespace
{
// A 20 x 10 button at (10, 10) of the page with a material for each state.
class UIPButtonTest : public ui_prop_test::PropTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the materials and the element below are made with its
        // helpers, and the element is placed on its mPage.
        PropTest::SetUp();
        mNormal = named("btn_normal", 0xff0000ffu);
        mPressed = named("btn_pressed", 0xff00ff00u);
        mDisabled = named("btn_disabled", 0xff808080u);
        mChecked = named("btn_checked", 0xffff0000u);
        mElem = element("btn", mPage, 0, Vec2(10, 10), Vec2(20, 10));
        mButton = mElem->getOrCreateProp<UIPButton>();
        // The order follows the State values 0 to 3, because the loop index is passed on as the
        // state.
        const char* names[] = {"btn_normal", "btn_pressed", "btn_disabled", "btn_checked"};
        // All four looks have no offset, unit scale and white, so a change of state swaps the
        // material and leaves the element at (10, 10) with size 20 x 10. Tests of offset or scale
        // set their own look.
        for (int s = 0; s < 4; ++s)
            mButton->setStateInfo(s, names[s], Vec2(), Vec2(1, 1), 0xffffffffu);
    }

    // Needs an image sprite, which exists once the shown state has a material; SetUp sees to that
    // for mButton.
    Material* shown() const { return mButton->getImageSprite()->getMaterial(); }

    bool press(Vec2 at) { return input(touch(InputEvent::itBegan, at)); }
    // touch() takes the current position before the previous one, the reverse of the reading order
    // used here and in release().
    bool move(Vec2 from, Vec2 to) { return input(touch(InputEvent::itMoved, to, from)); }
    bool release(Vec2 from, Vec2 to) { return input(touch(InputEvent::itEnded, to, from)); }

    // Kept to be compared by address with shown().
    Material* mNormal = nullptr;
    Material* mPressed = nullptr;
    Material* mDisabled = nullptr;
    Material* mChecked = nullptr;
    UIElement* mElem = nullptr;
    UIPButton* mButton = nullptr;
};

TEST_F(UIPButtonTest, AClickSendsPressedThenReleasedThenPlaysTheSoundThenClicked)
{
    ASSERT_NE(mButton->getImageSprite(), nullptr);
    // Setting the shown state's material is enough to display it; no input or update has run yet.
    EXPECT_EQ(shown(), mNormal);

    EXPECT_TRUE(press(Vec2(15, 15)));
    EXPECT_EQ(events(), (Strings{"btn 2/2(0)"}));
    EXPECT_EQ(mButton->getVisualState(), 1u);
    EXPECT_EQ(shown(), mPressed);

    // The end is still inside the rectangle, so it counts as a click. The release is reported
    // before the click, and the prop's clicked event before the element's own.
    EXPECT_TRUE(release(Vec2(15, 15), Vec2(16, 15)));
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)", "sound click", "btn 2/1(0)", "btn clicked"}));
    EXPECT_EQ(mButton->getVisualState(), 0u);
    EXPECT_FALSE(mButton->isPressed());

    // A touch that begins outside is not taken; the edges follow x0 <= x < x0 + w.
    EXPECT_FALSE(press(Vec2(30, 15)));
    // The vertical edges work alike: 10 + 10 = 20 is already outside, while the corner (10, 10)
    // pressed next is inside.
    EXPECT_FALSE(press(Vec2(15, 20)));
    EXPECT_TRUE(press(Vec2(10, 10)));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPButtonTest, ACheckBoxTogglesOnEachClickAndReportsTheNewStateBeforeTheClick)
{
    EXPECT_TRUE(mButton->setMode(UIPButton::Mode::CheckBox));
    press(Vec2(15, 15));
    // Drops the pressed event, so the comparison below starts with the release.
    events();
    release(Vec2(15, 15), Vec2(15, 15));
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)", "btn 2/7(0)", "sound click", "btn 2/1(0)", "btn clicked"}));
    EXPECT_TRUE(mButton->getChecked());
    // The checked look replaces the normal one after the release; the next click brings normal
    // back.
    EXPECT_EQ(mButton->getVisualState(), 3u);
    EXPECT_EQ(shown(), mChecked);

    press(Vec2(15, 15));
    events();
    release(Vec2(15, 15), Vec2(15, 15));
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)", "btn 2/8(0)", "sound click", "btn 2/1(0)", "btn clicked"}));
    EXPECT_FALSE(mButton->getChecked());
    EXPECT_EQ(mButton->getVisualState(), 0u);

    // The radio mode and unknown modes are refused; the mode stays.
    EXPECT_FALSE(mButton->setMode(UIPButton::Mode::Radio));
    EXPECT_FALSE(mButton->setMode(3));
    EXPECT_FALSE(mButton->setMode(-1));
    // Radio is inside the range and fails a check of its own. Both 3 and -1 fail the range check:
    // against the unsigned Mode::Num, -1 converts to 4294967295, so one upper bound also catches
    // negative values.
    EXPECT_EQ(mAsserts.countExpression("mode != Mode::Radio"), 1);
    EXPECT_EQ(mAsserts.countExpression("mode < Mode::Num"), 2);
    EXPECT_EQ(mButton->getMode(), 1u);

    // A plain button shows no checked look when checked from code.
    mButton->setMode(UIPButton::Mode::Button);
    mButton->setChecked(true);
    // The checked look depends on the mode as well as on the flag.
    EXPECT_EQ(mButton->getVisualState(), 0u);
}

TEST_F(UIPButtonTest, ATouchThatLeavesIsReleasedOnTheMoveOutAndGivesNoClick)
{
    press(Vec2(15, 15));
    EXPECT_TRUE(move(Vec2(15, 15), Vec2(25, 15)));  // still inside: nothing new
    EXPECT_EQ(events(), (Strings{"btn 2/2(0)"}));
    // x = 40 is beyond the right edge at 30. The released event is sent here, on the move, and not
    // when the touch ends.
    EXPECT_TRUE(move(Vec2(25, 15), Vec2(40, 15)));
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)"}));
    EXPECT_EQ(mButton->getVisualState(), 0u);
    // The same touch can press again: x = 20 is inside, and the button still follows the touch it
    // took at the start.
    EXPECT_TRUE(move(Vec2(40, 15), Vec2(20, 15)));  // back in: pressed again
    EXPECT_EQ(events(), (Strings{"btn 2/2(0)"}));
    move(Vec2(20, 15), Vec2(40, 15));
    events();
    // The move out has already reported the release, so the end outside sends nothing and is not
    // taken, but it still clears the pressed flag.
    EXPECT_FALSE(release(Vec2(40, 15), Vec2(41, 15)));
    EXPECT_EQ(events(), Strings{});
    EXPECT_FALSE(mButton->isPressed());
    // A move or an end without a press is not taken.
    EXPECT_FALSE(move(Vec2(15, 15), Vec2(16, 15)));
    EXPECT_FALSE(release(Vec2(15, 15), Vec2(16, 15)));
}

// Listeners run in the middle of handleInput and may remove the element, so the button has to stop
// after the event that did it. Each expected log ends with that event: no sound and no click
// follow.
TEST_F(UIPButtonTest, AListenerThatRemovesTheElementDuringTheClickStopsTheButton)
{
    struct Case
    {
        int removeOn;  // the button event whose listener removes the element
        Strings expected;
    };
    const Case cases[] = {
        {6, {"btn 2/6(0)"}},
        {7, {"btn 2/6(0)", "btn 2/7(0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.removeOn);
        // Shares its name and place with the fixture's button. The input goes straight to this
        // element or its button, so the entries named btn come from here.
        UIElement* elem = element("btn", mPage, 0, Vec2(10, 10), Vec2(20, 10));
        UIPButton* button = elem->getOrCreateProp<UIPButton>();
        button->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
        button->setMode(UIPButton::Mode::CheckBox);
        // Compares the source as well, since the recorder hears other elements too. The int left
        // unnamed is not needed to tell the cases apart.
        mRecorder.onEvent = [&](UIElement* source, int, int event) {
            if (source == elem && event == c.removeOn)
                elem->remove();
        };
        EXPECT_TRUE(elem->processInput(touch(InputEvent::itBegan, Vec2(15, 15))));
        events();
        // The result is true although the element is gone by then: the touch was taken.
        EXPECT_TRUE(button->handleInput(touch(InputEvent::itEnded, Vec2(15, 15))));
        EXPECT_EQ(events(), c.expected);
        // The button object is still readable after the removal, but it has let go of its owner
        // and its sprites.
        EXPECT_EQ(button->getOwner(), nullptr);
        EXPECT_EQ(button->getImageSprite(), nullptr);
        // The listener holds this pass's locals by reference, so it must be dropped before they go
        // out of scope.
        mRecorder.onEvent = nullptr;
    }
    // The element removed on its pressed event: the look is not changed afterwards.
    UIElement* elem = element("btn2", mPage, 0, Vec2(10, 10), Vec2(20, 10));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    mRecorder.onEvent = [&](UIElement* source, int, int) {
        if (source == elem)
            elem->remove();
    };
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itBegan, Vec2(15, 15))));
    EXPECT_EQ(events(), (Strings{"btn2 2/2(0)"}));
    // The pressed event goes out before the look changes. The removal happens inside that event,
    // so the state stays 0 instead of becoming 1.
    EXPECT_EQ(button->getVisualState(), 0u);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPButtonTest, ADisabledButtonShowsItsDisabledLookIgnoresInputAndEnablingShowsNormal)
{
    mButton->setMode(UIPButton::Mode::CheckBox);
    // Checked beforehand to show below that disabling and enabling keep the flag.
    mButton->setChecked(true);
    press(Vec2(15, 15));
    events();

    // Disabling a pressed button releases it first.
    mElem->setDisabled(true, false);
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)"}));
    EXPECT_EQ(mButton->getVisualState(), 2u);
    EXPECT_EQ(shown(), mDisabled);

    // The three touch types and both pointer types, at points where an enabled button would react
    // to a press or a hover. None is taken and none sends an event.
    const InputEvent all[] = {touch(InputEvent::itBegan, Vec2(15, 15)), touch(InputEvent::itMoved, Vec2(15, 15)),
                              touch(InputEvent::itEnded, Vec2(15, 15)), touch(InputEvent::itPointerOver, Vec2(15, 15)),
                              touch(InputEvent::itPointerCheckLeave, Vec2(50, 15))};
    for (const InputEvent& e : all)
        EXPECT_FALSE(mButton->handleInput(e)) << e.type;
    EXPECT_EQ(events(), Strings{});

    mElem->setDisabled(false, false);
    // Enabling goes to the normal look, not the checked one, even though the box is still checked.
    EXPECT_EQ(mButton->getVisualState(), 0u);
    EXPECT_TRUE(mButton->getChecked());
    EXPECT_EQ(shown(), mNormal);
}

TEST_F(UIPButtonTest, ADragSendsEveryStepPackedAndEndsWithoutAClick)
{
    mButton->setDragEnabled(true);
    press(Vec2(15, 15));
    events();
    // Steps are truncated toward zero; dx goes in the high half, dy's low 16
    // bits in the low half, and the 32-bit value is sign-extended.
    struct Step
    {
        // The positions are given unrounded. The fraction that truncation drops is not carried
        // over: 15 to 17.9 counts as 2, and the next step is measured from 17.9, not from 17.
        Vec2 from, to;
        long parameter;
    };
    const Step steps[] = {
        {{15, 15}, {17.9f, 16.5f}, 131073},         // (2, 1) = 0x00020001; sum (2, 1): 5, not above 10
        {{17.9f, 16.5f}, {17.9f, 13.5f}, 65533},    // (0, -3) = 0x0000FFFD: dy's low bits only
        {{17.9f, 13.5f}, {14.8f, 13.5f}, -196608},  // (-3, 0) = 0xFFFD0000; sum (-1, -2)
        {{14.8f, 13.5f}, {11.7f, 10.4f}, -131075},  // (-3, -3) = 0xFFFDFFFD; sum (-4, -5)
    };
    for (const Step& s : steps)
        EXPECT_TRUE(move(s.from, s.to));
    EXPECT_EQ(events(), (Strings{"btn 2/4(" + std::to_string(steps[0].parameter) + ")",
                                 "btn 2/4(" + std::to_string(steps[1].parameter) + ")",
                                 "btn 2/4(" + std::to_string(steps[2].parameter) + ")",
                                 "btn 2/4(" + std::to_string(steps[3].parameter) + ")"}));
    // The last step brought the squared sum to 16 + 25 = 41, above 10, yet no drag has begun. The
    // sum is tested before the current step is added, and it was 1 + 4 = 5 then.
    EXPECT_FALSE(mButton->isDragging());

    // The sum (-4, -5) is above the threshold: the next move starts the drag.
    EXPECT_TRUE(move(Vec2(11.7f, 10.4f), Vec2(12.7f, 10.4f)));
    // Start and first step arrive from the same move. Both x values lie between 8 and 16, where
    // floats have one spacing, so their difference is exactly 1 and truncation cannot turn it into
    // 0.
    EXPECT_EQ(events(), (Strings{"btn 2/3(0)", "btn 2/4(65536)"}));
    EXPECT_TRUE(mButton->isDragging());
    EXPECT_EQ(mButton->getVisualState(), 1u);  // the look stays pressed while dragging

    // The end of the dragging touch: released, drag ended, no click.
    EXPECT_TRUE(release(Vec2(12.7f, 10.4f), Vec2(12.7f, 10.4f)));
    EXPECT_EQ(events(), (Strings{"btn 2/6(0)", "btn 2/5(0)"}));
    EXPECT_FALSE(mButton->isDragging());
    EXPECT_FALSE(mButton->isPressed());

    // A short touch on a drag-enabled button still clicks.
    press(Vec2(15, 15));
    // The step (1, 1) packs to 65536 + 1 = 65537. The previous gesture left the sum (-3, -5),
    // squared 34; had it not been cleared, this move would start a drag and the click would be
    // lost.
    move(Vec2(15, 15), Vec2(16, 16));
    release(Vec2(16, 16), Vec2(16, 16));
    EXPECT_EQ(events(),
              (Strings{"btn 2/2(0)", "btn 2/4(65537)", "btn 2/6(0)", "sound click", "btn 2/1(0)", "btn clicked"}));
}

TEST_F(UIPButtonTest, AButtonScrolledAwayDuringThePressIsReleasedWithoutAClick)
{
    // A vertical list 40 x 30 at (0, 0) with the button in it; the list
    // hears the touch the button took.
    UIElement* area = element("list", mPage, 0, Vec2(0, 0), Vec2(40, 30));
    UIPScroller* scroller = area->getOrCreateProp<UIPScroller>();
    // The filler, 100 high in a viewport of 30, gives the list something to scroll.
    scroller->setup(UIPScroller::stVert, 5);
    // Made without a parent, because add() puts it under the list's _container, as the path in the
    // events shows.
    UIElement* item = element("item", nullptr, 0, Vec2(5, 5), Vec2(20, 10));
    UIPButton* button = item->getOrCreateProp<UIPButton>();
    UIElement* filler = element("filler", nullptr, 0, Vec2(0, 0), Vec2(40, 100));
    scroller->add(filler);
    scroller->add(item);
    scroller->flush();
    // Drops what the set-up may have logged, so the log starts with the press.
    events();

    EXPECT_TRUE(input(touch(InputEvent::itBegan, Vec2(10, 10))));
    EXPECT_EQ(events(), (Strings{"list._container.item 2/2(0)", "list 5/1(0)"}));
    // Each move drags the list up by 12; the button sees the move before the list does.
    input(touch(InputEvent::itMoved, Vec2(10, 8), Vec2(10, 10)));
    // The finger goes from 8 to -4, a step of 12 after the first one of 2. The button compares its
    // own position with the one at the press, so the list's scrolling is what ends the press.
    input(touch(InputEvent::itMoved, Vec2(10, -4), Vec2(10, 8)));
    EXPECT_TRUE(button->isPressed());
    // The button sees 2 + 12 = 14 here, squared 196, within the limit of 400; the list then moves
    // on by 12. At the next move it sees 26, squared 676, and gives up the press.
    input(touch(InputEvent::itMoved, Vec2(10, -16), Vec2(10, -4)));  // moved 14 so far: not yet
    EXPECT_TRUE(button->isPressed());
    input(touch(InputEvent::itMoved, Vec2(10, -28), Vec2(10, -16)));  // 26 > 20: released
    EXPECT_FALSE(button->isPressed());
    input(touch(InputEvent::itEnded, Vec2(10, -28), Vec2(10, -28)));
    const Strings log = events();
    // Counts single entries instead of comparing the whole log, because the list writes its own
    // events between them. Exactly one release may appear over the whole gesture.
    EXPECT_EQ(std::count(log.begin(), log.end(), "list._container.item 2/6(0)"), 1) << testing::PrintToString(log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "list._container.item clicked"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound click"), 0);
}

TEST_F(UIPButtonTest, EachStateHasItsOwnMaterialOffsetScaleAndColour)
{
    // Only the pressed look differs: offset (2, 3) takes the position from (10, 10) to (12, 13),
    // and scale (2, 0.5) takes the size from 20 x 10 to 40 x 5. Both act on the element itself,
    // and the sprite follows.
    mButton->setStateInfo(1, "btn_pressed", Vec2(2, 3), Vec2(2, 0.5f), 0x80ff0000u);
    press(Vec2(15, 15));
    Sprite* sprite = mButton->getImageSprite();
    EXPECT_EQ(sprite->getMaterial(), mPressed);
    EXPECT_EQ(mElem->getPosition(), Vec2(12, 13));
    EXPECT_EQ(mElem->getSize(), Vec2(40, 5));
    EXPECT_EQ(sprite->getSize(), Vec2(40, 5));
    EXPECT_EQ(sprite->getPosition(), Vec2(12, 13));
    // The top byte is masked off because the sprite's alpha comes from the element; the 0x80 in
    // the look's colour has no effect.
    EXPECT_EQ(sprite->getColorARGB() & 0x00ffffffu, 0x00ff0000u);
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 1.0f);  // the element's alpha, not the colour's

    // Back to normal: offset and scale are taken back.
    release(Vec2(15, 15), Vec2(15, 15));
    EXPECT_EQ(mElem->getPosition(), Vec2(10, 10));
    EXPECT_EQ(mElem->getSize(), Vec2(20, 10));
    EXPECT_EQ(sprite->getMaterial(), mNormal);
    EXPECT_EQ(sprite->getColorARGB(), 0xffffffffu);

    // Changing the shown state's look takes its old one off first.
    mButton->setStateInfo(0, "btn_normal", Vec2(1, 1), Vec2(1, 1), 0xffffffffu);
    EXPECT_EQ(mElem->getPosition(), Vec2(11, 11));
    // From (11, 11) the old offset (1, 1) comes off before (-2, 0) goes on, giving (8, 10).
    // Without that step offsets would pile up and the result would be (9, 11).
    mButton->setStateInfo(0, "btn_normal", Vec2(-2, 0), Vec2(1, 1), 0xffffffffu);
    EXPECT_EQ(mElem->getPosition(), Vec2(8, 10));
    mButton->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
    EXPECT_EQ(mElem->getPosition(), Vec2(10, 10));

    // Alpha with the element's rate; a state above 3 is reported and ignored.
    mElem->setAlphaRate(0.5f, false);
    mElem->setAlpha(0.8f, false);
    // The alpha is multiplied by the rate: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.4f);
    mButton->setStateInfo(4, "btn_normal", Vec2(), Vec2(1, 1), 0);
    EXPECT_EQ(mAsserts.countExpression("state < numStates"), 1);
    // The refused call must not disturb the look that is shown.
    EXPECT_EQ(mElem->getPosition(), Vec2(10, 10));
}

TEST_F(UIPButtonTest, AnUnknownMaterialIsLoggedWithTheElementsPathAndMeansNone)
{
    UIElement* group = element("group", mPage, 0, Vec2(), Vec2(50, 50));
    UIElement* elem = element("ok", group, 0, Vec2(), Vec2(5, 5));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    button->setStateInfo(0, "no_such_material", Vec2(), Vec2(1, 1), 0xffffffffu);
    // The message gives the full path from the screen down, while entries in the event log start
    // below the page.
    EXPECT_EQ(mLog.count("Fail to set button state info of UI element at path 'screen.page.group.ok', material with "
                         "name 'no_such_material' not found!\n"),
              1);
    // Without a material there is no sprite at all, so callers have to expect null here.
    EXPECT_EQ(button->getImageSprite(), nullptr);
    // An empty name is no material, without a word.
    mLog.clear();
    button->setStateInfo(0, "", Vec2(), Vec2(1, 1), 0xffffffffu);
    button->setStateInfo(0, nullptr, Vec2(), Vec2(1, 1), 0xffffffffu);
    EXPECT_EQ(mLog.records().size(), 0u);
    EXPECT_EQ(button->getImageSprite(), nullptr);
}

TEST_F(UIPButtonTest, SizeFromTheNormalStateTakesTheMaterialsPixelSize)
{
    // The two sizes differ from each other and from the element's 3 x 3, so each check shows which
    // one was used.
    named("wide_normal", 0xff0000ffu, 16, 8);
    named("wide_pressed", 0xff00ff00u, 8, 4);
    UIElement* elem = element("wide", mPage, 0, Vec2(10, 10), Vec2(3, 3));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    button->setStateInfo(0, "wide_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
    button->setStateInfo(1, "wide_pressed", Vec2(), Vec2(1, 1), 0xffffffffu);
    EXPECT_EQ(button->getImageSprite()->getSize(), Vec2(3, 3));  // the element's size

    button->setSizeFromNormalState(true);
    EXPECT_EQ(elem->getSize(), Vec2(16, 8));
    // The sprite keeps its material's size from now on, also when pressed.
    elem->setSize(Vec2(30, 30));
    // The link goes one way: the element took its size from the material, but resizing the element
    // no longer changes the sprite.
    EXPECT_EQ(button->getImageSprite()->getSize(), Vec2(16, 8));
    elem->setSize(Vec2(16, 8));
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itBegan, Vec2(12, 12))));
    // The sprite takes the pressed material's 8 x 4, while the element keeps 16 x 8, since only
    // the normal state sets its size.
    EXPECT_EQ(button->getImageSprite()->getSize(), Vec2(8, 4));
    EXPECT_EQ(button->getImageSprite()->getPosition(), Vec2(10, 10));
    EXPECT_EQ(elem->getSize(), Vec2(16, 8));
}

TEST_F(UIPButtonTest, TheAdditiveCopyShowsWhilePressedOrHoveredWithTheHoverParameters)
{
    UIElement* elem = element("hl", mPage, 4, Vec2(10, 10), Vec2(20, 10));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    // This only stores a flag. It is called before setStateInfo, the call after which both sprites
    // exist.
    button->withAddImage(true);
    button->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
    Sprite* add = button->getAddSprite();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->hasFlag(SPRITE_FLAG_ADDITIVE));
    EXPECT_EQ(add->getLayer(), button->getImageSprite()->getLayer() + 1);
    // One above the element's layer 4, so the additive copy is drawn over the image.
    EXPECT_EQ(add->getLayer(), 5);
    EXPECT_FALSE(add->isVisible());

    // Hovering in presses the look; a press while hovered releases it, the
    // click ends while hovered; leaving releases it again.
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itPointerOver, Vec2(12, 12))));
    EXPECT_TRUE(add->isVisible());
    // Taken again, but no second event: the log below holds a single 2/2(1).
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itPointerOver, Vec2(12, 12))));  // already hovered
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itBegan, Vec2(12, 12))));
    EXPECT_FALSE(add->isVisible());
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itEnded, Vec2(12, 12))));
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itPointerCheckLeave, Vec2(12, 12))));  // still inside
    // Leaving is noticed and reported, yet the result is false as it was inside; it does not tell
    // whether the hover ended.
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itPointerCheckLeave, Vec2(50, 12))));
    EXPECT_FALSE(button->isHovered());
    // In order: hovered in, press began while hovered, click ended while hovered, the click
    // itself, hovered out. The look is pressed again before the click is sent.
    EXPECT_EQ(events(),
              (Strings{"hl 2/2(1)", "hl 2/6(2)", "hl 2/2(2)", "sound click", "hl 2/1(0)", "hl clicked", "hl 2/6(1)"}));
    EXPECT_FALSE(add->isVisible());
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itPointerOver, Vec2(50, 12))));

    // Types above the three touch types are ignored when switched off; the wheel always.
    button->setMouseMoveEventDisabled(true);
    // The point is inside, so the switch alone keeps the hover from starting.
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itPointerOver, Vec2(12, 12))));
    EXPECT_FALSE(button->isHovered());
    button->setMouseMoveEventDisabled(false);
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itWheel, Vec2(12, 12))));

    // Hiding a hovered button resets it.
    button->handleInput(touch(InputEvent::itPointerOver, Vec2(12, 12)));
    events();
    elem->setVisible(false);
    // The parameter is 0, not 1: this release comes from the reset, not from the pointer leaving.
    EXPECT_EQ(events(), (Strings{"hl 2/6(0)"}));
    EXPECT_FALSE(add->isVisible());
    EXPECT_FALSE(button->getImageSprite()->isVisible());
    EXPECT_FALSE(button->isHovered());
}

TEST_F(UIPButtonTest, ABlinkFadesTheCopyInAndOutTheGivenNumberOfTimesAndEndsAtAlphaZero)
{
    struct Case
    {
        int curve;
        float quarter;  // the fade-in's alpha a quarter of the way in
    };
    // With t = 0.25: linear gives 0.25, ease-in t * t = 0.0625, ease-out 1 - 0.75 * 0.75 = 0.4375,
    // and step is still 0.
    const Case cases[] = {{0, 0.25f}, {1, 0.0625f}, {2, 0.4375f}, {3, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.curve);
        UIElement* elem = element("blink", mPage, 0, Vec2(10, 10), Vec2(20, 10));
        UIPButton* button = elem->getOrCreateProp<UIPButton>();
        button->withAddImage(true);
        button->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
        button->setBlinkInterpolate(c.curve);
        // Outside the four curves, so the one chosen just before must stay; the quarter check
        // below would show a change.
        button->setBlinkInterpolate(7);  // ignored
        Sprite* add = button->getAddSprite();
        button->startBlink(0.5f, 0.5f, 2);
        EXPECT_TRUE(add->isVisible());
        EXPECT_FLOAT_EQ(add->getAlpha(), 0.0f);

        // A quarter of the fade-in: 0.125 of 0.5 seconds.
        elem->update(0.125f);
        if (c.quarter > 0.001f)
        {
            EXPECT_TRUE(add->isVisible());
            EXPECT_NEAR(add->getAlpha(), c.quarter, 1e-5f);
        }
        else
        {
            // Once an update has run, alpha 0 hides the copy, although it was visible at alpha 0
            // right after the start.
            EXPECT_FALSE(add->isVisible());
        }
        // Each phase ends at its full value; count the fades in and out.
        int ins = 0, outs = 0;
        // Follows the button's own phase clock, which has already advanced by one update.
        float t = 0.125f;
        // Two fades each way make four phases of four updates, 16 in all with one already done.
        // The limit of 40 ends the loop if the blink never stops.
        for (int i = 0; i < 40 && button->isBlinking(); ++i)
        {
            elem->update(0.125f);
            t += 0.125f;
            // The steps of 0.125 add up exactly, so this is true on the update that completes a
            // phase. That update must still show the phase's end value, 1 or 0, not the start of
            // the next.
            if (t >= 0.5f - 1e-6f)
            {
                t = 0;
                if (add->getAlpha() == 1.0f)
                    ++ins;
                else if (add->getAlpha() == 0.0f)
                    ++outs;
            }
        }
        EXPECT_FALSE(button->isBlinking());
        EXPECT_EQ(ins, 2);
        EXPECT_EQ(outs, 2);
        EXPECT_FLOAT_EQ(add->getAlpha(), 0.0f);
        elem->update(0.25f);  // no more blinking
        EXPECT_FLOAT_EQ(add->getAlpha(), 0.0f);
        elem->remove();
    }

    // A blink stopped while pressed leaves the copy showing.
    UIElement* elem = element("stop", mPage, 0, Vec2(10, 10), Vec2(20, 10));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    button->withAddImage(true);
    button->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
    button->startBlink(0.5f, 0.5f, 0);
    // 100 updates of 0.2 seconds are 20 seconds, about 20 full cycles, far more than a counted
    // blink would need to show up.
    for (int i = 0; i < 100; ++i)
        elem->update(0.2f);
    EXPECT_TRUE(button->isBlinking());  // for ever
    button->stopBlink();
    EXPECT_FALSE(button->isBlinking());
    EXPECT_FALSE(button->getAddSprite()->isVisible());
    button->startBlink(0.5f, 0.5f, 0);
    button->handleInput(touch(InputEvent::itBegan, Vec2(12, 12)));
    button->stopBlink();
    // Stopping returns the copy to what the press calls for: hidden in the first run, shown here.
    EXPECT_TRUE(button->getAddSprite()->isVisible());
}

TEST_F(UIPButtonTest, TheTouchRectangleGrowsByTheAdditionalSpaceAndIsCutByTheMaskElement)
{
    mButton->setAdditionalSpace(Vec2(4, 2));
    // The space is added on both sides: x 10 - 4 = 6, width 20 + 2 * 4 = 28, y 10 - 2 = 8, height
    // 10 + 2 * 2 = 14.
    EXPECT_TRUE(mButton->getTouchRect() == Rect(6, 8, 28, 14));
    EXPECT_TRUE(press(Vec2(7, 9)));
    release(Vec2(7, 9), Vec2(7, 9));
    // Rescaling the element rescales the additional space.
    mElem->setScaledSize(Vec2(40, 20), false);
    // Doubling the element doubles the space, (4, 2) to (8, 4). Scaling back below restores (4,
    // 2), which the next rectangle relies on.
    EXPECT_EQ(mButton->getAdditionalSpace(), Vec2(8, 4));
    mElem->setScaledSize(Vec2(20, 10), false);

    UIElement* mask = element("mask", mPage, 0, Vec2(20, 0), Vec2(30, 30));
    mElem->setMaskElement(mask, false);
    // The grown rectangle spans x 6 to 34 and y 8 to 22; the mask spans 20 to 50 and 0 to 30. What
    // they share starts at (20, 8) and is 14 x 14.
    EXPECT_TRUE(mButton->getTouchRect() == Rect(20, 8, 14, 14));
    events();
    // Inside the button but left of the mask's edge at 20.
    EXPECT_FALSE(press(Vec2(15, 15)));
    EXPECT_TRUE(press(Vec2(25, 15)));
}

TEST_F(UIPButtonTest, AButtonInAScrollerIsTouchedOnlyInsideTheViewport)
{
    UIElement* area = element("list", mPage, 0, Vec2(0, 0), Vec2(40, 30));
    UIPScroller* scroller = area->getOrCreateProp<UIPScroller>();
    scroller->setup(UIPScroller::stVert, 0);
    UIElement* item = element("item", nullptr, 0, Vec2(20, 20), Vec2(40, 20));
    UIPButton* button = item->getOrCreateProp<UIPButton>();
    scroller->add(item);
    // The item spans (20, 20) to (60, 40) and the viewport ends at (40, 30), so 20 x 10 is left.
    // The next two presses hit the item to the right of and below that part.
    EXPECT_TRUE(button->getTouchRect() == Rect(20, 20, 20, 10));
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itBegan, Vec2(45, 25))));
    EXPECT_FALSE(button->handleInput(touch(InputEvent::itBegan, Vec2(25, 35))));
    EXPECT_TRUE(button->handleInput(touch(InputEvent::itBegan, Vec2(25, 25))));
}

TEST_F(UIPButtonTest, TheSpritesFollowTheElementsLayerFlagsAndHighlightVisibility)
{
    UIElement* elem = element("look", mPage, 2, Vec2(10, 10), Vec2(20, 10));
    UIPButton* button = elem->getOrCreateProp<UIPButton>();
    button->withAddImage(true);
    button->setStateInfo(0, "btn_normal", Vec2(), Vec2(1, 1), 0xffffffffu);
    Sprite* main = button->getImageSprite();
    Sprite* add = button->getAddSprite();
    elem->setLayer(8);
    EXPECT_EQ(main->getLayer(), 8);
    EXPECT_EQ(add->getLayer(), 9);
    button->setFlag(SPRITE_FLAG_FLIP_X, true);
    EXPECT_TRUE(main->hasFlag(SPRITE_FLAG_FLIP_X));
    EXPECT_TRUE(add->hasFlag(SPRITE_FLAG_FLIP_X));
    button->setFlag(SPRITE_FLAG_FLIP_X, false);
    EXPECT_FALSE(main->hasFlag(SPRITE_FLAG_FLIP_X));

    // The image can be hidden, except while pressed.
    button->buttonHighlightVisibility(false);
    EXPECT_FALSE(main->isVisible());
    button->handleInput(touch(InputEvent::itBegan, Vec2(12, 12)));
    button->buttonHighlightVisibility(false);
    // The press has shown the image again, and hiding it is refused for as long as the press
    // lasts.
    EXPECT_TRUE(main->isVisible());

    // The colour adjustment reaches both sprites' colour matrices.
    elem->adjustColor(0.5f, 0.25f, 0.1f, false);
    // The casts below depend on this kind.
    for (Sprite* s : {main, add})
        EXPECT_EQ(s->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
    // Copied by value, so the second adjustment cannot change it. Only the hue differs between the
    // two, and the matrices must differ for it.
    const Matrix4 tinted = static_cast<SSISpriteColorMatrix*>(add->getShaderInfo())->getMatrix();
    elem->adjustColor(0.0f, 0.25f, 0.1f, false);
    EXPECT_NE(memcmp(&tinted, &static_cast<SSISpriteColorMatrix*>(add->getShaderInfo())->getMatrix(), sizeof(Matrix4)),
              0);

    // The element's removal frees both sprites and the state materials' references.
    const int32_t before = Sprite::getNumObtained();
    elem->remove();
    // The counter covers all sprites, the fixture's among them, so the difference is checked: the
    // image and its additive copy.
    EXPECT_EQ(Sprite::getNumObtained(), before - 2);
    EXPECT_EQ(button->getImageSprite(), nullptr);
}

}  // namespace
