/*
 * Drives the engine view's text field and alert dialogs through the platform calls, then checks
 * the uikit objects, listener reports and callbacks that result. Each fixture starts an engine
 * first; a test then opens a field or dialog, acts as the user would by typing, pressing or
 * touching, and reads the outcome. Field results gather in the fixture's listener, while touch
 * counts and dialog callbacks gather in globals, which outlive a test and must be reset before
 * use. Open alerts outlive a test too, so the dialog fixture closes them before and after its own.
 * The wait alert is posted, so its checks need the main queue drained first.
 */
#include "ios/app/ZyrViewTestFixture.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/TextFieldListener.h"
#include "uikit/Alert.h"
#include "uikit/TextField.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using zyr_ios_test::EngineViewTest;

// Keeps a history of the field's reports, so that comparing the whole list also catches a second
// report for one closing.
struct Listener : platform::TextFieldListener
{
    void onEditFinished(const char* text, bool finishAction) override
    {
        // Copies the text into a string, so the record does not depend on how long the caller
        // keeps its buffer.
        finished.emplace_back(text, finishAction);
        // Counts bytes up to the terminator, not characters: a two-byte "é" adds 2.
        lengths.push_back(strlen(text));
    }
    void onTextChanged(const char*) override { ++changed; }
    std::vector<std::pair<std::string, bool>> finished;
    std::vector<size_t> lengths;
    int changed = 0;
};

// Packs the field's settings into one 64-bit word: keyboard in bits 0-31, alignment in 32-39, then
// one flag each at bits 40, 48 and 56. For example, options(3, 2, false, true, false) gives
// 0x0001000200000003.
uint64_t options(int32_t keyboard, uint8_t alignment, bool constrained, bool capitals, bool attach)
{
    // The cast to uint32_t comes first so that a negative keyboard value cannot sign-extend into
    // the alignment and flag bits. Each part is widened to 64 bits before its shift, since a shift
    // of 32 or more on a 32-bit int is undefined.
    return uint64_t(uint32_t(keyboard)) | uint64_t(alignment) << 32 | uint64_t(constrained) << 40 |
           uint64_t(capitals) << 48 | uint64_t(attach) << 56;
}

// A global because the event callback is a plain function. Whoever registers countTouches has to
// zero this first and unregister the callback afterwards.
int gTouchEvents = 0;
void countTouches(unsigned char, void*)
{
    ++gTouchEvents;
}

// A 2x tablet: a design unit is one point, two pixels.
class TextFieldTest : public EngineViewTest
{
protected:
    TextFieldTest() : EngineViewTest(uikit::Screen{1024, 768, 2, uikit::UserInterfaceIdiom::pad}) { startEngine(); }

    // Opens a field with fixed geometry, font and colour, so that tests vary only the text, limit
    // and options. It returns the view's current field, so a pointer from an earlier call should
    // be replaced by the new result.
    uikit::TextField* open(const char* text, int32_t maxLength = -1, uint64_t opts = options(0, 0, false, false, false))
    {
        EXPECT_EQ(
            ::platform::addTextField(100, 50, 200, 40, "Arial", 20, maxLength, text, "name", 0xFF8000, &listener, opts),
            1);
        return mView->textField();
    }

    Listener listener;
};

// With keyboard value 3 the field hides its text and turns autocorrection off, and the capitals
// flag selects all-capitals entry. The new field also becomes first responder, with the view as
// both its parent and its delegate.
TEST_F(TextFieldTest, APositionedFieldTakesTheRectangleFontColourAndOptions)
{
    uikit::TextField* field = open("Bob", -1, options(3, 2, false, true, false));
    ASSERT_NE(field, nullptr);
    // UI scale 2 over screen scale 2: one point per design unit.
    EXPECT_EQ(field->frame(), uikit::Rect::make(100, 50, 200, 40));
    EXPECT_EQ(field->font.name, "Arial");
    EXPECT_FLOAT_EQ(field->font.pointSize, 20.0f);
    // The colour argument 0xFF8000 is read as red, green, blue: 0xFF gives 1, 0x80 gives 128/255
    // and 0x00 gives 0. Alpha is not part of the number and comes out as 1.
    EXPECT_EQ(field->textColor, (uikit::Color{1.0f, 128.0f / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(field->backgroundColor(), uikit::Color::clear());
    EXPECT_FALSE(field->isOpaque());
    EXPECT_EQ(field->alignment, uikit::TextAlignment::right);
    EXPECT_EQ(field->text, "Bob");
    EXPECT_EQ(field->placeholder, "name");
    EXPECT_TRUE(field->allSelected);
    EXPECT_TRUE(field->secureTextEntry);
    EXPECT_FALSE(field->autocorrection);
    EXPECT_EQ(field->capitalization, uikit::Capitalization::allCharacters);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->superview(), mView.get());
    EXPECT_EQ(field->delegate(), mView.get());

    // Value 3 is covered by the field above. Value 9 has no keyboard of its own and falls back to
    // the default type, yet without the autocorrection that value 0 gets.
    const struct
    {
        int32_t kind;
        uikit::KeyboardType type;
        bool autocorrect;
    } kinds[] = {{0, uikit::KeyboardType::defaultType, true},
                 {1, uikit::KeyboardType::numberPad, false},
                 {2, uikit::KeyboardType::emailAddress, false},
                 {4, uikit::KeyboardType::url, false},
                 {9, uikit::KeyboardType::defaultType, false}};
    for (const auto& k : kinds)
    {
        field = open("", -1, options(k.kind, 0, false, false, false));
        EXPECT_EQ(field->keyboardType, k.type) << k.kind;
        EXPECT_EQ(field->autocorrection, k.autocorrect) << k.kind;
        EXPECT_FALSE(field->secureTextEntry);
        EXPECT_FALSE(field->allSelected);  // nothing to select
    }
}

// The limit applies differently to the two sources of text: the initial text is cut to one unit
// less than the limit, while typing may fill the limit itself. With limit 5, "abcdefg" starts as
// "abcd", "e" is accepted and "f" refused.
TEST_F(TextFieldTest, TheLengthLimitCutsTheInitialTextAndStopsTyping)
{
    uikit::TextField* field = open("abcdefg", 5);
    EXPECT_EQ(field->text, "abcd");
    // The initial text starts out selected. Clearing the selection makes typed text append, so
    // "abcd" plus "e" gives "abcde".
    field->allSelected = false;
    EXPECT_TRUE(field->type("e"));
    EXPECT_FALSE(field->type("f"));
    EXPECT_EQ(field->text, "abcde");

    // Lengths are UTF-16 units: an emoji counts two.
    field = open("\xc3\xa9\xf0\x9f\x98\x80xyz", 4);
    // "é" is one unit and the emoji two, which makes 3, the limit 4 less one. One "z" then reaches
    // 4 and the next is refused.
    EXPECT_EQ(field->text, "\xc3\xa9\xf0\x9f\x98\x80");
    field->allSelected = false;
    EXPECT_TRUE(field->type("z"));
    EXPECT_FALSE(field->type("z"));

    // Zero and negative limits both mean no limit, neither for the initial text nor for 3000
    // characters typed at once.
    for (int32_t noLimit : {0, -1})
    {
        field = open("abcdefg", noLimit);
        EXPECT_EQ(field->text, "abcdefg");
        field->allSelected = false;
        EXPECT_TRUE(field->type(std::string(3000, 'x')));
    }
}

// The check is made on the width the text would have after the insertion. At 12 points a
// character, 16 characters take 192 of the 200 points and are accepted; a 17th would need 204, so
// it is refused and the text stays as it was.
TEST_F(TextFieldTest, AConstrainedFieldRefusesTextWiderThanItself)
{
    // 200 points wide, 20-point font: ten characters of 12 points fit, 17 do not.
    uikit::TextField* field = open("", -1, options(0, 0, true, false, false));
    EXPECT_TRUE(field->type("abcdefghij"));
    EXPECT_TRUE(field->type("klmnop"));
    EXPECT_FALSE(field->type("q"));
    EXPECT_EQ(field->text, "abcdefghijklmnop");
}

// Done and return report true, cancel and a touch on the view report false. All four deliver the
// current text "xy", remove field and toolbar, give up first responder and stop observing the
// keyboard.
TEST_F(TextFieldTest, EachWayOfClosingCallsTheListenerOnceWithItsFlag)
{
    const struct
    {
        const char* how;
        bool accepted;
    } cases[] = {{"done", true}, {"cancel", false}, {"return", true}, {"touch", false}};
    gTouchEvents = 0;
    event::regCallback(EVENT_TOUCHES, countTouches, 0);
    for (const auto& c : cases)
    {
        // Starts each case with an empty history; otherwise the reports of the earlier cases would
        // still be in the list compared below.
        listener = {};
        // The last option attaches the field to the keyboard toolbar, which the done and cancel
        // cases need in order to have buttons to tap.
        uikit::TextField* field = open("x", -1, options(0, 0, false, false, true));
        field->allSelected = false;
        field->type("y");
        const std::string how = c.how;
        if (how == "done")
            mView->textFieldToolbar()->tap(uikit::Toolbar::Item::done);
        else if (how == "cancel")
            mView->textFieldToolbar()->tap(uikit::Toolbar::Item::cancel);
        else if (how == "return")
            EXPECT_TRUE(field->pressReturn());
        else
        {
            // A touch on the view itself, outside the field, closes the field and is consumed by
            // doing so.
            const uikit::Touch touch{{5, 5}, {5, 5}};
            mView->touchesBegan({&touch}, {&touch});
        }
        EXPECT_EQ(listener.finished, (std::vector<std::pair<std::string, bool>>{{"xy", c.accepted}})) << c.how;
        EXPECT_EQ(listener.changed, 0);
        EXPECT_EQ(mView->textField(), nullptr) << c.how;
        EXPECT_EQ(mView->textFieldToolbar(), nullptr);
        EXPECT_EQ(uikit::TextField::firstResponder(), nullptr);
        EXPECT_EQ(uikit::keyboardObserverCount(), 0u);
    }
    // The touch that closed the field did not reach the engine.
    EXPECT_EQ(gTouchEvents, 0);
    event::unregCallback(EVENT_TOUCHES, countTouches);
}

// Removal by the program is not an edit result, so the listener hears nothing. The return value
// tells whether there was a field to remove: 1 the first time, 0 the second.
TEST_F(TextFieldTest, HidingTheFieldCallsNoOne)
{
    open("abc");
    EXPECT_EQ(::platform::removeTextField(), 1);
    EXPECT_EQ(mView->textField(), nullptr);
    EXPECT_TRUE(listener.finished.empty());
    EXPECT_EQ(::platform::removeTextField(), 0);
}

TEST_F(TextFieldTest, ALongTextArrivesCutAtACharacterWithinTheBuffer)
{
    // 2000 bytes of two-byte characters: 1023 would split one, so 1022 arrive.
    std::string text;
    while (text.size() < 2000)
        text += "\xc3\xa9";
    uikit::TextField* field = open("");
    // Set directly instead of through open or type, so the 2000 bytes reach the closing code
    // without passing the length checks.
    field->text = text;
    mView->textFieldDoneButton();
    ASSERT_EQ(listener.lengths.size(), 1u);
    EXPECT_EQ(listener.lengths[0], 1022u);
    EXPECT_EQ(listener.finished[0].first, text.substr(0, 1022));

    listener = {};
    field = open("");
    field->text = std::string(2000, 'a');
    mView->textFieldDoneButton();
    ASSERT_EQ(listener.lengths.size(), 1u);
    // With one-byte characters no character straddles the end, so the full 1023 bytes arrive.
    EXPECT_EQ(listener.lengths[0], 1023u);
}

// An attached field ignores the rectangle, font and colour passed to open and takes a fixed look
// inside the toolbar. The toolbar starts at the bottom edge of the view and follows the keyboard
// when that is announced.
TEST_F(TextFieldTest, TheKeyboardToolbarSitsAboveTheKeyboardAndAnimates)
{
    uikit::TextField* field = open("", -1, options(0, 0, false, false, true));
    uikit::Toolbar* bar = mView->textFieldToolbar();
    ASSERT_NE(bar, nullptr);
    // The keyboard field: system font, its line height plus 16, 0.6 of the view wide.
    const float fieldHeight = uikit::Font::system().lineHeight() + 16.0f;
    EXPECT_EQ(field->frame(), uikit::Rect::make(0, 0, 0.6f * 1024.0f, fieldHeight));
    EXPECT_EQ(field->borderStyle, uikit::BorderStyle::roundedRect);
    EXPECT_EQ(field->backgroundColor(), uikit::Color::white());
    EXPECT_EQ(field->textColor, uikit::Color::black());
    // The bar is 12 points taller than the field, rounded down to a whole point, and its top is
    // then 768 - t.
    const float t = std::floor(fieldHeight + 12.0f);
    EXPECT_EQ(bar->frame(), uikit::Rect::make(0, 768 - t, 1024, t));
    EXPECT_EQ(bar->backgroundColor(), uikit::Color::white(0.85f));
    ASSERT_EQ(bar->items.size(), 5u);
    EXPECT_EQ(bar->items[1].view, field);
    EXPECT_EQ(bar->items[2].kind, uikit::Toolbar::Item::done);
    EXPECT_EQ(bar->items[3].kind, uikit::Toolbar::Item::cancel);
    EXPECT_EQ(field->superview(), bar);
    EXPECT_EQ(bar->superview(), mView.get());

    // Empties the recorded animations, so that the single entry checked below belongs to the
    // keyboard notice.
    uikit::clearAnimations();
    uikit::KeyboardNotice notice{uikit::Rect::make(0, 768, 1024, 300), uikit::Rect::make(0, 468, 1024, 300), 0.3, 7};
    uikit::postKeyboardWillShow(notice);
    // The keyboard's final top edge is 468, so the bar's top moves to 468 - t. Duration and curve
    // are taken from the notice, which keeps the bar in step with the keyboard.
    EXPECT_EQ(bar->frame(), uikit::Rect::make(0, 768 - 300 - t, 1024, t));
    ASSERT_EQ(uikit::animations().size(), 1u);
    EXPECT_EQ(uikit::animations()[0].name, "animateTextField");
    EXPECT_DOUBLE_EQ(uikit::animations()[0].duration, 0.3);
    EXPECT_EQ(uikit::animations()[0].curve, 7);
    EXPECT_TRUE(uikit::animations()[0].beginsFromCurrentState);

    ::platform::removeTextField();
    uikit::postKeyboardWillShow(notice);  // nobody listens any more
    EXPECT_EQ(uikit::animations().size(), 1u);
}

// --- Dialogs -------------------------------------------------------------

std::vector<int> gCalls;
// Dialog callbacks take no arguments, so each function identifies itself by pushing its own number
// to gCalls. The order of the numbers is the order of the calls.
void first()
{
    gCalls.push_back(1);
}
void second()
{
    gCalls.push_back(2);
}
void third()
{
    gCalls.push_back(3);
}

// The order in the constructor matters: closeAlerts does nothing until an engine runs, and
// pressing a leftover alert may run a callback that writes to gCalls, so the list is cleared last.
class DialogTest : public EngineViewTest
{
protected:
    DialogTest()
    {
        startEngine();
        closeAlerts();  // left by earlier tests
        gCalls.clear();
    }
    ~DialogTest() override
    {
        // Runs before the base destructor, while view and engine still exist. The loop ends
        // because a press takes the alert off the open list.
        while (!uikit::openAlerts().empty())
            uikit::openAlerts().front()->press(0);
    }
};

// The call returns while the box is still open; the callback runs later, on the press.
TEST_F(DialogTest, AMessageBoxIsADialogWithOneOkButton)
{
    EXPECT_TRUE(::platform::showMessageBox("Title", "Text", first));
    ASSERT_EQ(uikit::openAlerts().size(), 1u);
    uikit::AlertView* alert = uikit::openAlerts()[0];
    EXPECT_EQ(alert->title(), "Title");
    EXPECT_EQ(alert->message(), "Text");
    EXPECT_EQ(alert->buttons(), std::vector<std::string>{"OK"});
    EXPECT_TRUE(gCalls.empty());  // nothing waits for it
    alert->press(0);
    EXPECT_EQ(gCalls, std::vector<int>{1});
    EXPECT_TRUE(uikit::openAlerts().empty());
}

// Indices 2 and -1 match no button: they run no callback but still close the dialog, as the size
// check of the next round and the button list after the loop confirm.
TEST_F(DialogTest, ButtonsCallTheirCallbacksAndOthersNothing)
{
    const struct
    {
        int32_t button;
        std::vector<int> calls;
    } cases[] = {{0, {1}}, {1, {2}}, {2, {}}, {-1, {}}};
    for (const auto& c : cases)
    {
        gCalls.clear();
        zyr_ios::platform::showDialog("T", "M", "No", first, "Yes", second);
        ASSERT_EQ(uikit::openAlerts().size(), 1u);
        EXPECT_EQ(uikit::openAlerts()[0]->buttons(), (std::vector<std::string>{"No", "Yes"}));
        uikit::openAlerts()[0]->press(c.button);
        EXPECT_EQ(gCalls, c.calls) << c.button;
    }
    // Without callbacks, or with a second callback but no second button.
    zyr_ios::platform::showDialog("T", "M", "No", nullptr, nullptr, second);
    // A null second title leaves one button, so the callback given for the second can never be
    // reached, not even by pressing index 1.
    EXPECT_EQ(uikit::openAlerts()[0]->buttons(), std::vector<std::string>{"No"});
    gCalls.clear();
    uikit::openAlerts()[0]->press(1);
    EXPECT_TRUE(gCalls.empty());
}

// Every dismissed dialog is released, whichever callbacks it had: the
// assertion reports, shown without one, added up over a long run.
TEST_F(DialogTest, ADismissedDialogIsReleasedWithOrWithoutCallbacks)
{
    // The count covers the whole process, so the test compares with its starting value instead of
    // zero.
    const size_t kept = zyr_ios::ZyrAlertView::keptCount();
    EXPECT_TRUE(::platform::showMessageBox("Title", "Text", nullptr));
    zyr_ios::platform::showDialog("T", "M", "No", nullptr, "Yes", nullptr);
    zyr_ios::platform::showDialog("T", "M", "No", first, "Yes", nullptr);
    ASSERT_EQ(uikit::openAlerts().size(), 3u);
    EXPECT_EQ(zyr_ios::ZyrAlertView::keptCount(), kept + 3);
    // The front is the oldest open dialog, so the presses go to the message box, then to "Yes"
    // without a callback, then to "No" with one.
    for (int32_t button : {0, 1, 0})
        uikit::openAlerts().front()->press(button);
    EXPECT_TRUE(uikit::openAlerts().empty());
    EXPECT_EQ(zyr_ios::ZyrAlertView::keptCount(), kept);
}

// A dialog pressed anywhere in the open list is the one released, and its
// own callback runs; the others stay open and answer their own buttons.
TEST_F(DialogTest, EachDialogIsReleasedByItsOwnPressInAnyOrder)
{
    // Covers releasing from the back, the front and the middle of the list.
    const std::vector<std::vector<int>> orders = {{2, 1, 0}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}};
    void (*const callbacks[])() = {first, second, third};
    for (const std::vector<int>& order : orders)
    {
        const size_t kept = zyr_ios::ZyrAlertView::keptCount();
        std::vector<uikit::AlertView*> shown;
        for (int i = 0; i < 3; ++i)
        {
            zyr_ios::platform::showDialog(std::to_string(i).c_str(), "M", "OK", callbacks[i], nullptr, nullptr);
            // A new dialog is appended to the open list, so the back is the one just shown. The
            // pointer may be used until that dialog is pressed.
            shown.push_back(uikit::openAlerts().back());
        }
        size_t left = 3;
        for (int index : order)
        {
            gCalls.clear();
            shown[size_t(index)]->press(0);
            --left;
            // Dialog i was given the callback that pushes i + 1. For order {1, 2, 0} the three
            // presses record 2, 3 and 1, while the kept count falls from kept + 2 to kept.
            EXPECT_EQ(gCalls, std::vector<int>{index + 1});
            EXPECT_EQ(zyr_ios::ZyrAlertView::keptCount(), kept + left);
            ASSERT_EQ(uikit::openAlerts().size(), left);
            // The pressed dialog is looked for by its title, because its pointer may no longer be
            // followed.
            for (uikit::AlertView* open : uikit::openAlerts())
                EXPECT_NE(open->title(), std::to_string(index));
        }
    }
}

// Each request takes effect when the main queue is drained, so every check follows a drain, except
// the one showing that nothing has happened yet.
TEST_F(DialogTest, TheWaitAlertIsPostedAndShowingItAgainDismissesTheShownOne)
{
    EXPECT_TRUE(::platform::showWaitAlert(true));
    EXPECT_EQ(mView->waitAlert(), nullptr);  // posted, not yet shown
    mApplication->drainMainQueue();
    ASSERT_NE(mView->waitAlert(), nullptr);
    EXPECT_EQ(mView->waitAlert()->title(), "");
    EXPECT_EQ(mView->waitAlert()->message(), "Please wait...");
    ASSERT_NE(mRootController.presented(), nullptr);
    EXPECT_EQ(mRootController.presented()->object, mView->waitAlert());
    EXPECT_TRUE(mRootController.presented()->animated);

    // Showing again replaces the alert: one dismissal more, and the presented object is the view's
    // current alert.
    const uint32_t dismissed = mRootController.dismissCount();
    ::platform::showWaitAlert(true);
    mApplication->drainMainQueue();
    EXPECT_EQ(mRootController.dismissCount(), dismissed + 1);
    ASSERT_NE(mRootController.presented(), nullptr);
    EXPECT_EQ(mRootController.presented()->object, mView->waitAlert());

    ::platform::showWaitAlert(false);
    mApplication->drainMainQueue();
    EXPECT_EQ(mView->waitAlert(), nullptr);
    EXPECT_EQ(mRootController.presented(), nullptr);
}
}  // namespace
