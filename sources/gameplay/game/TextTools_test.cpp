// The scripts' text helpers: visible lengths of marked-up texts, the
// typewriter's cut with its line break ahead of a wrapping word, and the
// icon file probe's names.
#include "gameplay/game/TextTools.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "graphics/2d/Sprite.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/text/TextRenderer.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIProp.h"
#include "ui/elems/props/UIPText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// Counts worked by hand: in "[img:coin] 5" the picture, the space and the digit make 3, and the
// five tags around x and y add nothing to their 2. "<clr:ff" and "[ui:abc" are never closed, so
// all 7 of their characters count.
TEST(TextTools, TagsAreHiddenAndPicturesCountOnce)
{
    struct Case
    {
        const char* text;
        int32_t visible;
    };
    const Case cases[] = {
        {"<clr:ffff0000>ab</clr>[img:star]", 3},
        {"<clr:ff00ff00>ab</clr>", 2},
        {"[img:coin] 5", 3},
        {"<sz:20>x</sz><fnt:Bender>y</fnt><rct:1,2>", 2},
        {"[ui:button]", 1},
        {"a<b", 3},           // no known tag
        {"[ui:abc", 7},       // no closing bracket
        {"<clr:ff", 7},       // no closing bracket
        {"[x] <y>", 7},       // brackets of no tag
        {"h\xc3\xa9llo", 5},  // code points, not bytes
        {"", 0},
        {nullptr, 0},
    };
    // A null pointer must not be streamed as a C string, so the failure message spells that row
    // out as "null".
    for (const Case& c : cases)
        EXPECT_EQ(game::textLengthWithoutTags(c.text), c.visible) << (c.text ? c.text : "null");
}

TEST(TextTools, TheRawCutHoldsTheVisibleCharactersAndEveryTagStartingAmongThem)
{
    // The text is plain ASCII, so each byte widens to one code point and the returned raw length
    // can be used directly as a byte count in substr.
    const std::string text = "<clr:f>ab</clr>c[img:i]d";
    std::vector<uint32_t> wide(text.begin(), text.end());
    const uint32_t length = uint32_t(wide.size());
    struct Case
    {
        uint32_t visible;
        const char* shown;
    };
    // Asking for 2 characters stops before "</clr>", because that tag comes after the second
    // visible one; asking for 3 takes it in on the way to c. Zero gives an empty text although a
    // tag stands first, and 40 goes past the end and gives the whole text.
    const Case cases[] = {
        {0, ""},
        {1, "<clr:f>a"},
        {2, "<clr:f>ab"},
        {3, "<clr:f>ab</clr>c"},
        {4, "<clr:f>ab</clr>c[img:i]"},
        {5, "<clr:f>ab</clr>c[img:i]d"},
        {40, "<clr:f>ab</clr>c[img:i]d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.substr(0, game::rawLengthOfVisible(wide.data(), length, c.visible)), c.shown) << c.visible;
}

TEST(TextTools, ATextBeyondTheBufferIsCutAndReported)
{
    // The capture records the assertion raised by the over-long text, so the test can count it. Of
    // 1500 characters 1023 are counted, and the cut is reported once, not once per lost character.
    zyr_test::AssertCapture asserts;
    const std::string longText(1500, 'x');
    EXPECT_EQ(game::textLengthWithoutTags(longText.c_str()), 1023);
    EXPECT_EQ(asserts.countExpression("!*p"), 1);
}

// The typewriter on a real text prop: the font of the sample data, and a
// narrow element so that words wrap.
class TypewriterTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        const std::filesystem::path font = std::filesystem::path(mRoot) / "data" / "fonts" / "default.ttf";
        // copy_file does not create missing directories, so the target folder has to exist first.
        std::filesystem::create_directories(font.parent_path());
        std::filesystem::copy_file(qor_test::dataPath("fonts/default.ttf"), font);
        ASSERT_TRUE(zyr_freetype::loadFont("default", "fonts/default.ttf"));
        mElement = makeElement("typed");
        mReference = makeElement("reference");
    }
    void TearDown() override
    {
        UIElement::shutdown();  // the props' sprites go before the engine stops
        UIElement::init();
        ToolsTest::TearDown();
    }
    // Both elements get the same width, font, size and docking. That is what lets the tests
    // compare sizes: the same text laid out in either element takes the same space.
    static UIElement* makeElement(const char* name)
    {
        UIElement* element = UIElement::create(name, UIElement::getRoot(), 1, true);
        element->setSize(Vec2(90, 200));
        element->getOrCreateProp<UIPText>()->setup(" ", "default", 16, 0xffffffff, Vec2(90, -8), UIPText::cmDockLeftTop,
                                                   1, false, 0);
        return element;
    }
    // The text is judged by the size of its rendered sprite; an element whose prop has no sprite
    // yields a default Vec2.
    static Vec2 size(UIElement* element)
    {
        const Sprite* sprite = element->getOrCreateProp<UIPText>()->getTextSprite();
        return sprite ? sprite->getSize() : Vec2();
    }
    // The size the reference element takes for `text`.
    Vec2 rendered(const char* text)
    {
        mReference->getOrCreateProp<UIPText>()->change(text);
        return size(mReference);
    }

    UIElement* mElement = nullptr;
    UIElement* mReference = nullptr;
};

TEST_F(TypewriterTest, NothingHappensWithoutTextOrWithoutAPositiveFraction)
{
    // Both elements show "start", so a call that wrongly replaced the typed element's text would
    // make its size differ from the reference.
    const Vec2 before = rendered("start");
    mElement->getOrCreateProp<UIPText>()->change("start");
    game::fillTextString(mElement, "ab cd", 5, 0.0f);
    game::fillTextString(mElement, "ab cd", 5, -1.0f);
    game::fillTextString(mElement, "", 5, 1.0f);
    game::fillTextString(mElement, nullptr, 5, 1.0f);
    game::fillTextString(nullptr, "ab cd", 5, 1.0f);
    EXPECT_EQ(size(mElement), before);

    // The element has no text prop yet. A fraction of 0 has to return before the prop is fetched,
    // since getOrCreateProp would add one.
    UIElement* bare = UIElement::create("bare", UIElement::getRoot(), 1, true);
    game::fillTextString(bare, "ab", 2, 0.0f);
    EXPECT_FALSE(bare->hasProp(uiptText));
}

TEST_F(TypewriterTest, TheCutGrowsWithTheFractionUpToTheWholeText)
{
    struct Case
    {
        int32_t count;
        float fraction;
        const char* expected;
    };
    // The count is multiplied by the fraction capped at 1: 5 x 0.4 shows 2 characters, 4 x 2.0
    // shows 4 and not 8, and 99 shows all 5. The rows run on one element and go down as well as
    // up, so each call has to set the text afresh.
    const Case cases[] = {
        {5, 0.4f, "ab"}, {5, 1.0f, "ab cd"}, {4, 2.0f, "ab c"}, {3, 1.0f, "ab "}, {99, 1.0f, "ab cd"}, {5, 0.6f, "ab "},
    };
    for (const Case& c : cases)
    {
        game::fillTextString(mElement, "ab cd", c.count, c.fraction);
        EXPECT_EQ(size(mElement), rendered(c.expected)) << c.count << " x " << c.fraction;
    }
}

TEST_F(TypewriterTest, AWordThatWillWrapStartsOnTheNextLineAtOnce)
{
    const char* text = "aaaa bbbbbbbbbbbbbb";
    ASSERT_GT(rendered(text).y, rendered("aaaa bb").y) << "the element must be narrow enough to wrap";
    // Seven visible characters are "aaaa bb", which still fits on one line. The whole word of b's
    // would not, so the break is expected already now, in place of the space.
    game::fillTextString(mElement, text, 7, 1.0f);
    EXPECT_EQ(size(mElement), rendered("aaaa\nbb"));
    EXPECT_GT(size(mElement).y, rendered("aaaa bb").y);

    // Without a space after the first character nothing can move.
    const char* word = "cccccccccccccccccccc";
    game::fillTextString(mElement, word, 5, 1.0f);
    EXPECT_EQ(size(mElement), rendered("ccccc"));
    // Here the only space is the first character, which does not count as a place to break, so the
    // four characters stay on one line.
    game::fillTextString(mElement, " dddddddddddddddddddd", 4, 1.0f);
    EXPECT_EQ(size(mElement), rendered(" ddd"));
}

// Adds nothing to ToolsTest; it only gives the icon tests a suite name of their own.
class IconProbeTest : public ToolsTest
{
};

TEST_F(IconProbeTest, TheIconProbeTriesItsNamesInOrderWithHighResolutionOnlyWhenOn)
{
    struct Case
    {
        const char* file;
        bool foundLowRes;
        bool foundHiRes;
    };
    // Each file has its own base name, so one row cannot satisfy another. "f.pvrtc" lacks the
    // "@2x" the probe asks for and "g.jpg" has an extension it does not try, so both stay unfound
    // in either mode.
    const Case cases[] = {
        {"icons/a.webp", true, true},     {"icons/b.png", true, true},     {"icons/c@2x.pvrtc", false, true},
        {"icons/d@2x.webp", false, true}, {"icons/e@2x.png", false, true}, {"icons/f.pvrtc", false, false},
        {"icons/g.jpg", false, false},
    };
    for (const Case& c : cases)
        writeData(c.file, "x");
    // The high-resolution switch is global, so its value is kept here and put back after the
    // loops.
    const bool hiRes = TextureLoader::isHiResEnabled();
    for (bool on : {false, true})
    {
        TextureLoader::setHiResEnabled(on);
        for (const Case& c : cases)
        {
            std::string name = c.file;
            name = name.substr(0, name.find_first_of(".@"));
            EXPECT_EQ(game::isIconFileExists(name.c_str()), on ? c.foundHiRes : c.foundLowRes) << c.file << on;
        }
    }
    TextureLoader::setHiResEnabled(hiRes);
    EXPECT_FALSE(game::isIconFileExists(nullptr));
    EXPECT_FALSE(game::isIconFileExists("icons/missing"));
}
}  // namespace
