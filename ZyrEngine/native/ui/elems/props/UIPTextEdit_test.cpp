/*
 * Drives UIPTextEdit on a started engine with the platform's text field replaced by two recording
 * functions. Tests set up the prop on an element, open the field by a touch or by startEdit and,
 * where the edit should end, play the platform's part by calling the listener kept in gAdded. The
 * outcome is read from the fakes' globals, the text prop's sprite and colour, the prop events
 * collected in mEvents and the reports caught by mAsserts. The globals outlive a test, so SetUp
 * resets them.
 */
#include "ui/elems/props/UIPTextEdit.h"

#include "app/InputEvent.h"
#include "core/PlatformCallbacks.h"
#include "core/file/FileTestSupport.h"
#include "graphics/2d/Sprite.h"
#include "graphics/text/TextRenderer.h"
#include "metal/FrameState.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A recording stand-in of the platform's text field: slot 9 keeps what it
// was given and answers gAccept; slot 10 is counted.
struct FieldCall
{
    float x = 0, y = 0, w = 0, h = 0;
    // The strings are held as copies, so a record still shows what was passed after the prop has
    // changed its own buffers.
    std::string fontName;
    float fontSize = 0;
    int32_t maxLength = 0;
    std::string text;
    std::string placeholder;
    uint32_t colour = 0;
    platform::TextFieldListener* listener = nullptr;
    uint64_t options = 0;
};
std::vector<FieldCall> gAdded;
int32_t gRemoved = 0;
int32_t gAccept = 1;

// Records the call before answering, so a refused opening is found in gAdded too.
int32_t fakeAddTextField(float x, float y, float w, float h, const char* fontName, float fontSize, int32_t maxLength,
                         const char* text, const char* placeholder, uint32_t colour,
                         platform::TextFieldListener* listener, uint64_t options)
{
    gAdded.push_back({x, y, w, h, fontName, fontSize, maxLength, text, placeholder, colour, listener, options});
    return gAccept;
}

int32_t fakeRemoveTextField()
{
    ++gRemoved;
    return 1;
}

struct PropEvent
{
    unsigned kind;
    unsigned event;
    std::string text;  // the final text of event 3
};

// The whole engine with the font "Bender", the fake text field, and the
// element "name" at (10.7, 20.2), 120 x 30, with a text prop.
class UIPTextEditTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        FileFixture::SetUp();
        std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "bender.ttf"));
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        gAdded.clear();
        gRemoved = 0;
        gAccept = 1;
        platform::setAddTextField(fakeAddTextField);
        platform::setRemoveTextField(fakeRemoveTextField);
        mElem = UIElement::create("name", UIElement::getRoot(), 2, true);
        mElem->setPosition(Vec2(10.7f, 20.2f), true);
        mElem->setSize(Vec2(120.6f, 30.9f));
        mText = mElem->getOrCreateProp<UIPText>();
        // The text is empty, so there is no sprite yet. The colour differs from both white and the
        // placeholder grey, which lets the tests tell whose colour is in use.
        mText->setup("", "Bender", 18, 0xFF102030u, Vec2(), UIPText::cmDockLeftTop, 1, false, 0);
        mEdit = mElem->getOrCreateProp<UIPTextEdit>();
        mElem->setPropEventCallback([this](unsigned kind, unsigned event, long parameter) {
            // For event 3 the parameter is the address of the text, copied here while it is valid;
            // for the others it is 0, which must not reach std::string as a pointer.
            mEvents.push_back({kind, event, event == 3 ? reinterpret_cast<const char*>(parameter) : ""});
            return false;
        });
        // Reports made while the engine and the props were being started do not count in the
        // tests.
        mAsserts.clear();
    }

    void TearDown() override
    {
        platform::resetCallbacks();
        FileFixture::TearDown();
    }

    static InputEvent touch(int32_t type, Vec2 at)
    {
        InputEvent event;
        event.type = type;
        event.positions[0] = at;
        event.count = 1;
        return event;
    }

    zyr_test::AssertCapture mAsserts;
    std::shared_ptr<mtl::FrameState> mView;
    UIElement* mElem = nullptr;
    UIPText* mText = nullptr;
    UIPTextEdit* mEdit = nullptr;
    std::vector<PropEvent> mEvents;
};

TEST_F(UIPTextEditTest, ATouchOpensTheFieldWithTheElementsRectangleAndTextSettings)
{
    mEdit->setup(2, 16, "Neo", "Your name", Vec2(3, -4), false, true);
    mEdit->setCapitalize(true);
    ASSERT_NE(mText->getTextSprite(), nullptr);
    // The element spans x from 10.7 to 131.3, so 200 misses it; the next touch lies inside but has
    // the wrong type.
    EXPECT_FALSE(mEdit->handleInput(touch(InputEvent::itBegan, Vec2(200, 25))));  // outside
    EXPECT_FALSE(mEdit->handleInput(touch(InputEvent::itMoved, Vec2(20, 25))));
    EXPECT_TRUE(gAdded.empty());

    EXPECT_TRUE(mEdit->handleInput(touch(InputEvent::itBegan, Vec2(20, 25))));
    ASSERT_EQ(gAdded.size(), 1u);
    const FieldCall& call = gAdded[0];
    EXPECT_EQ(call.x, 13);  // integer part of 10.7 + 3
    EXPECT_EQ(call.y, 16);  // of 20.2 - 4
    EXPECT_EQ(call.w, 120);
    EXPECT_EQ(call.h, 30);
    EXPECT_EQ(call.fontName, "Bender");
    EXPECT_EQ(call.fontSize, 18);
    EXPECT_EQ(call.maxLength, 16);
    EXPECT_EQ(call.text, "Neo");
    EXPECT_EQ(call.placeholder, "Your name");
    EXPECT_EQ(call.colour, 0xFF102030u);
    EXPECT_EQ(call.listener, static_cast<platform::TextFieldListener*>(mEdit));
    // Alignment 1 leaves bit 32 clear; the type is 2, and capitalise and the platform flag give
    // bits 48 and 56.
    EXPECT_EQ(call.options, 2u | (1ull << 48) | (1ull << 56));
    EXPECT_TRUE(mEdit->isInEdit());
    EXPECT_FALSE(mText->getTextSprite()->isVisible());
    ASSERT_EQ(mEvents.size(), 1u);
    EXPECT_EQ(mEvents[0].kind, 7u);
    EXPECT_EQ(mEvents[0].event, 1u);

    // A second touch while editing is not taken and opens nothing.
    EXPECT_FALSE(mEdit->handleInput(touch(InputEvent::itBegan, Vec2(20, 25))));
    EXPECT_EQ(gAdded.size(), 1u);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPTextEditTest, TheAlignmentFlagAndAPlatformRefusal)
{
    mText->setup("x", "Bender", 18, 0xFFFFFFFFu, Vec2(), UIPText::cmDockLeftTop, 3, false, 0);
    mEdit->setup(1, -1, "x", nullptr, Vec2(), false, false);
    gAccept = 0;
    // The platform refuses after the prop's own checks have passed: no flag, no event, and the
    // text stays visible because it is hidden after an accepted opening.
    EXPECT_FALSE(mEdit->startEdit());
    EXPECT_FALSE(mEdit->isInEdit());
    EXPECT_TRUE(mEvents.empty());
    EXPECT_TRUE(mText->getTextSprite()->isVisible());
    ASSERT_EQ(gAdded.size(), 1u);
    EXPECT_EQ(gAdded[0].options, 1u | (1ull << 32));
    EXPECT_EQ(gAdded[0].maxLength, -1);
    EXPECT_EQ(UIPTextEdit::packOptions(3, true, true, true), 3u | (1ull << 32) | (1ull << 48) | (1ull << 56));
}

TEST_F(UIPTextEditTest, TypedTextReachesTheTextPropAndTheEventsFollow)
{
    mEdit->setup(0, 32, "", "Your name", Vec2(), false, false);
    EXPECT_EQ(mText->getFontColor(), UIPTextEdit::kPlaceholderColour);  // the holder shows in grey
    ASSERT_TRUE(mEdit->startEdit());
    // Ends the edit the way the platform does, through the stored listener. The finished event
    // goes out first and the finishing action after it, so the events read 1, 3, 2.
    gAdded[0].listener->onEditFinished("Trinity", true);
    EXPECT_FALSE(mEdit->isInEdit());
    EXPECT_STREQ(mEdit->getText(), "Trinity");
    EXPECT_EQ(mText->getFontColor(), 0xFF102030u);
    EXPECT_TRUE(mText->getTextSprite()->isVisible());
    ASSERT_EQ(mEvents.size(), 3u);
    EXPECT_EQ(mEvents[1].event, 3u);
    EXPECT_EQ(mEvents[1].text, "Trinity");
    EXPECT_EQ(mEvents[2].event, 2u);

    // Cancelled: no finishing action; an empty text shows the holder again.
    mEvents.clear();
    // The width of the typed name, kept to show that a different text is drawn afterwards.
    const float typedWidth = mText->getTextSprite()->getSize().x;
    ASSERT_TRUE(mEdit->startEdit());
    gAdded[1].listener->onEditFinished("", false);
    EXPECT_STREQ(mEdit->getText(), "");
    EXPECT_EQ(mText->getFontColor(), UIPTextEdit::kPlaceholderColour);
    EXPECT_NE(mText->getTextSprite()->getSize().x, typedWidth);  // "Your name" again
    ASSERT_EQ(mEvents.size(), 2u);
    EXPECT_EQ(mEvents[1].event, 3u);
    EXPECT_EQ(mEvents[1].text, "");

    // A finish without an open field is reported and ignored.
    mEdit->onEditFinished("late", true);
    EXPECT_EQ(mAsserts.countExpression("mInEdit"), 1);
    EXPECT_STREQ(mEdit->getText(), "");
}

TEST_F(UIPTextEditTest, AllowEmptyStoresTheEmptyTextAndLongTextsAreCut)
{
    mEdit->setup(0, -1, "old", "holder", Vec2(), true, false);
    ASSERT_TRUE(mEdit->startEdit());
    // Null counts as empty. With empty texts allowed it is stored under the typed colour, and
    // changing the text prop to an empty text removes its sprite.
    gAdded[0].listener->onEditFinished(nullptr, false);
    EXPECT_STREQ(mEdit->getText(), "");
    EXPECT_EQ(mText->getFontColor(), 0xFF102030u);
    EXPECT_EQ(mText->getTextSprite(), nullptr);  // nothing shown, not the holder

    mAsserts.clear();
    ASSERT_TRUE(mEdit->startEdit());
    const std::string typed(3000, 'w');
    gAdded[1].listener->onEditFinished(typed.c_str(), false);
    // The 2048 characters of mText include the terminator, so 2047 of the 3000 stay and the cut is
    // reported once. The holder below keeps 127 of 128 in the same way.
    EXPECT_EQ(std::string(mEdit->getText()), typed.substr(0, 2047));
    EXPECT_EQ(mAsserts.count(), 1u);

    mAsserts.clear();
    mEdit->setHolder(std::string(200, 'h').c_str());
    EXPECT_EQ(std::string(mEdit->getHolder()).size(), 127u);
    EXPECT_EQ(mAsserts.count(), 1u);
}

TEST_F(UIPTextEditTest, TheRootMovesForTheEditAndBack)
{
    UIElement* root = UIElement::getRoot();
    const Vec2 start = root->getPosition();
    mEdit->setup(0, -1, "a", nullptr, Vec2(), false, false);
    // Used by startEdit and again at the end of the edit, so it is set before the field opens.
    mEdit->setShiftRootForEditState(Vec2(0, -100));
    ASSERT_TRUE(mEdit->startEdit());
    EXPECT_EQ(root->getPosition(), start + Vec2(0, -100));
    EXPECT_EQ(gAdded[0].y, -79);  // where the element now is: the integer part of -79.8
    gAdded[0].listener->onEditFinished("b", false);
    EXPECT_EQ(root->getPosition(), start);
}

TEST_F(UIPTextEditTest, RemovingTheElementWhileEditingClosesTheField)
{
    mEdit->setup(0, -1, "a", nullptr, Vec2(), false, false);
    mEdit->setShiftRootForEditState(Vec2(5, 0));
    ASSERT_TRUE(mEdit->startEdit());
    // Removal releases the props, and release closes the open field and takes back the root's
    // shift of (5, 0). A later close from the destructor finds the flag cleared, so the platform
    // is asked once.
    mElem->remove();
    EXPECT_EQ(gRemoved, 1);
    EXPECT_EQ(UIElement::getRoot()->getPosition(), Vec2(0, 0));
    // A removed element without an open field closes nothing.
    UIElement* other = UIElement::create("other", UIElement::getRoot(), 0, true);
    other->getOrCreateProp<UIPText>();
    other->getOrCreateProp<UIPTextEdit>()->setup(0, -1, "x", nullptr, Vec2(), false, false);
    other->remove();
    EXPECT_EQ(gRemoved, 1);
}

TEST_F(UIPTextEditTest, RefusedSetupsAndStarts)
{
    // 4 is the first value past the valid types 0 to 3. It is not stored, so the prop keeps its
    // initial numKeyboardTypes and startEdit then reports the member.
    mEdit->setup(4, -1, "x", nullptr, Vec2(), false, false);
    EXPECT_EQ(mAsserts.countExpression("keyboardType < numKeyboardTypes"), 1);
    EXPECT_FALSE(mEdit->startEdit());
    EXPECT_EQ(mAsserts.countExpression("mKeyboardType < numKeyboardTypes"), 1);

    mEdit->setup(1, -1, "x", nullptr, Vec2(), false, false);
    mElem->setHidden(true, 1);
    EXPECT_FALSE(mEdit->startEdit());
    EXPECT_EQ(mAsserts.countExpression("mOwner->isVisible() && !mOwner->isHidden()"), 1);
    mElem->setHidden(false, 1);
    ASSERT_TRUE(mEdit->startEdit());
    // A direct second start is reported, unlike a touch during an edit, which handleInput drops
    // silently.
    EXPECT_FALSE(mEdit->startEdit());
    EXPECT_EQ(mAsserts.countExpression("!mInEdit"), 1);
    EXPECT_EQ(gAdded.size(), 1u);

    UIElement* bare = UIElement::create("bare", UIElement::getRoot(), 0, true);
    UIPTextEdit* edit = bare->getOrCreateProp<UIPTextEdit>();
    mAsserts.clear();
    // Without a text prop the settings are still stored but nothing is drawn; setup and startEdit
    // report the missing prop once each.
    edit->setup(0, -1, "x", nullptr, Vec2(), false, false);
    EXPECT_EQ(mAsserts.countExpression("mOwner->hasProp<UIPText>()"), 1);
    EXPECT_STREQ(edit->getText(), "x");
    EXPECT_FALSE(edit->startEdit());
    EXPECT_EQ(mAsserts.countExpression("mOwner->hasProp<UIPText>()"), 2);
}

TEST_F(UIPTextEditTest, ATouchThroughTheUIRootReachesTheProp)
{
    mEdit->setup(0, -1, "x", nullptr, Vec2(), false, false);
    // Starts at the root instead of calling the prop, so the way down the tree is covered too. The
    // point lies inside the element's 10.7 to 131.3 by 20.2 to 51.1.
    EXPECT_TRUE(UIElement::getRoot()->processInput(touch(InputEvent::itBegan, Vec2(50, 30))));
    EXPECT_TRUE(mEdit->isInEdit());
}
}  // namespace
