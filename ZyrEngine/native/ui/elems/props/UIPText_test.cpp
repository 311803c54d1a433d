/*
 * Renders texts with a real font and checks what UIPText makes of them: the rewriting of tags by
 * parseMarkup, the numbered children placed over the boxes, the limits taken from the setup box,
 * and the position, layer and look of the text, shadow and underline sprites. Tests go through
 * setup or change and then read the sprites and children, or call parseMarkup directly to see the
 * rewritten string and its items. Expected widths come from plainWidth, which renders the same
 * font and size without the prop.
 */
#include "ui/elems/props/UIPText.h"

#include "core/file/FileTestSupport.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderer.h"
#include "graphics/text/details/TextAttr.h"
#include "metal/FrameState.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The whole engine on a 64 x 48 view with the font "Bender" and a 24 x 24
// material "icon24"; the element "label" at (10, 20), 200 x 40.
class UIPTextTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        FileFixture::SetUp();
        std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "bender.ttf"));
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        mTexture = Texture::create(Texture::fmt8888, 24, 24, 0xFF00FF00u, "icon_tex");
        mIcon = Material::create(mTexture, "icon24", nullptr);
        // The texture may be larger than the 24 x 24 asked for, so the coordinates are worked out
        // from its real size; at 32 x 32, say, they would end at 0.75.
        mIcon->setTexCoords(0, 0, 24.0f / float(mTexture->getWidth()), 24.0f / float(mTexture->getHeight()));
        mElem = UIElement::create("label", UIElement::getRoot(), 4, true);
        mElem->setPosition(Vec2(10, 20), true);
        mElem->setSize(Vec2(200, 40));
        mText = mElem->getOrCreateProp<UIPText>();
        mAsserts.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        // The factory is process-wide and may hold references to a finished test's locals, so it
        // is removed first.
        UIPText::setTemplateFactory(nullptr);
        // Skipped when the app is not started. Starting the UI again leaves it running for the
        // fixture's own stop.
        if (app::getInitCount() != 0)
        {
            UIElement::shutdown();  // frees the props' sprites before the materials go
            UIElement::init();
        }
        mIcon->release();
        mTexture->release();
        FileFixture::TearDown();
    }

    // The width of a text as the renderer draws it, with no tag handling.
    static uint32_t plainWidth(const char* text)
    {
        TextRenderRequest request;
        request.text = text;
        request.fontName = "Bender";
        request.fontSize = 14;
        TextRenderResult result;
        EXPECT_TRUE(zyr_freetype::renderText(&request, nullptr, 0, &result));
        zyr_free(result.pixels);
        return result.textWidth;
    }

    // A box of (0, 0) takes both limits from the element, 200 x 40 in the fixture. Font and size
    // match plainWidth, so the widths can be compared.
    bool show(const char* text, int32_t contentMode = UIPText::cmDockLeftTop)
    {
        return mText->setup(text, "Bender", 14, 0xFFFFFFFFu, Vec2(), contentMode, 1, false, 0);
    }

    zyr_test::AssertCapture mAsserts;
    std::shared_ptr<mtl::FrameState> mView;
    Texture* mTexture = nullptr;
    Material* mIcon = nullptr;
    UIElement* mElem = nullptr;
    UIPText* mText = nullptr;
};

TEST_F(UIPTextTest, AnImageTagBecomesOneBoxAndOneChildOverIt)
{
    ASSERT_TRUE(show("Hello [img:icon24] world"));
    const std::vector<zyr_freetype::RectPlacement>& rects = zyr_freetype::getRectPlacements();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 24);
    EXPECT_EQ(rects[0].height, 24);
    UIElement* child = mElem->getChild("emb_1");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(mElem->getChild("emb_2"), nullptr);
    UIPImage* image = static_cast<UIPImage*>(child->getProp(uiptImage));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getMaterial(), mIcon);
    // The text is docked at the element's top-left, (10, 20), so a box's place within the text is
    // added to that. The image's sprite must have followed its element.
    EXPECT_EQ(child->getGlobalPositionLT(), Vec2(10.0f + float(rects[0].x), 20.0f + float(rects[0].y)));
    EXPECT_EQ(child->getSize(), Vec2(24, 24));
    EXPECT_EQ(image->getImageSprite()->getPosition(), child->getGlobalPositionLT());
    // The box stands where the tag was: wider than the two words alone.
    EXPECT_GT(mText->getTextSprite()->getSize().x, float(plainWidth("Hello  world")) + 23);
    EXPECT_EQ(mAsserts.count(), 0u);
}

struct ParseCase
{
    const char* text;
    const char* rewritten;
    bool resolved;
    // EmbeddedItem::Kind values in text order; a tag that did not resolve has no entry.
    std::vector<int32_t> kinds;
    const char* report;  // the one expected report, or null
};

TEST_F(UIPTextTest, TheTagsAndHowTheyAreRewritten)
{
    const std::string longName(300, 'n');
    // Must live as long as the table, which keeps a pointer into it. The 300 characters of the
    // name exceed kMaxTagName, 255.
    const std::string longTag = "a [img:" + longName + "] b";
    // Created outside the tree, as the factory's contract asks, and handed out for several cases;
    // the test removes it itself at the end.
    UIElement* star = UIElement::create("star", false);
    // Fractions, so that the case without a written size shows them cut: 7.9 by 5.2 becomes a box
    // of 7 by 5.
    star->setSize(Vec2(7.9f, 5.2f));
    std::vector<std::string> asked;
    std::vector<Vec2> askedSizes;
    UIPText::setTemplateFactory([&](const char* name, UIPText* prop, Vec2& size) -> UIElement* {
        EXPECT_EQ(prop, mText);
        asked.push_back(name);
        askedSizes.push_back(size);
        return std::string(name) == "star" ? star : nullptr;
    });
    // A written sz replaces the item's own size and off becomes a third number: icon24 with
    // sz:(16,16) and off:4 gives a 16 by 16 box with offset 4 instead of 24 by 24. A closed image
    // or template tag that fails to resolve is reported and cut out, so the spaces on both sides
    // of it remain. An unclosed image tag is reported and left as written, while [y] or a box
    // without numbers passes unchanged and unreported.
    const ParseCase cases[] = {
        {"a [img:icon24] b", "a <rct:(24,24)> b", true, {0}, nullptr},
        {"[img:icon24;sz:(16,16);off:4]", "<rct:(16,16,4)>", true, {0}, nullptr},
        {"[img:icon24;off:-3]", "<rct:(24,24,-3)>", true, {0}, nullptr},
        {"[ui:(30,10)]", "<rct:(30,10)>", true, {1}, nullptr},
        {"[ui:(30,10);off:2]", "<rct:(30,10,2)>", true, {1}, nullptr},
        {"[img:icon24][ui:(5,6)]", "<rct:(24,24)><rct:(5,6)>", true, {0, 1}, nullptr},
        {"a [img:missing] b", "a  b", false, {}, "image"},
        {"a [img:missing] [ui:(1,2)]", "a  <rct:(1,2)>", true, {1}, "image"},
        {"a [img:icon24 b", "a [img:icon24 b", false, {}, "Fail to find closing tag!"},
        {"[ui:(1,1)] [img:icon24", "<rct:(1,1)> [img:icon24", true, {1}, "Fail to find closing tag!"},
        {"x [y] [ui:(a,b)] [img", "x [y] [ui:(a,b)] [img", false, {}, nullptr},
        {longTag.c_str(), "a  b", false, {}, "strlen(imageName) < ARR_SZ(imageName)"},
        {"[templ: star; sz:(12,8)]", "<rct:(12,8)>", true, {2}, nullptr},
        {"[templ:star]", "<rct:(7,5)>", true, {2}, nullptr},
        // The int limit, a little past it once the template's size is a float.
        {"[templ:star;sz:(2147483647,-2147483648)]", "<rct:(2147483647,-2147483648)>", true, {2}, nullptr},
        {"[templ:none]!", "!", false, {}, "templElem"},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        mAsserts.clear();
        std::string text = c.text;
        std::vector<UIPText::EmbeddedItem> items;
        EXPECT_EQ(mText->parseMarkup(text, items), c.resolved);
        EXPECT_EQ(text, c.rewritten);
        ASSERT_EQ(items.size(), c.kinds.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].kind, c.kinds[i]);
        if (c.report)
        {
            EXPECT_EQ(mAsserts.count(), 1u);
            EXPECT_EQ(mAsserts.countExpression(c.report), 1);
        }
        else
            EXPECT_EQ(mAsserts.count(), 0u);
    }
    // Four rows hold a template tag. The space before the first name is gone, and a size written
    // in the tag reaches the factory, while (0, 0) stands for none.
    EXPECT_EQ(asked, (std::vector<std::string>{"star", "star", "star", "none"}));
    EXPECT_EQ(askedSizes[0], Vec2(12, 8));
    EXPECT_EQ(askedSizes[1], Vec2(0, 0));

    // Without a factory the template tag is reported and removed.
    UIPText::setTemplateFactory(nullptr);
    mAsserts.clear();
    std::string text = "[templ:star]";
    std::vector<UIPText::EmbeddedItem> items;
    EXPECT_FALSE(mText->parseMarkup(text, items));
    EXPECT_EQ(text, "");
    EXPECT_EQ(mAsserts.countExpression("templElem"), 1);
    star->remove();
}

TEST_F(UIPTextTest, EscapedUntrustedTextKeepsItsBracketsAsText)
{
    const std::string chat = zyr_freetype::escapeMarkup("gg [img:icon24] [ui:(300,300)] [templ:x]");
    std::string text = chat;
    std::vector<UIPText::EmbeddedItem> items;
    // Escaping leaves parseMarkup nothing to resolve, so the string comes back unchanged and
    // without a report, and the rendering below makes no child.
    EXPECT_FALSE(mText->parseMarkup(text, items));
    EXPECT_EQ(text, chat);
    ASSERT_TRUE(show(chat.c_str()));
    EXPECT_EQ(mElem->getChild("emb_1"), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPTextTest, AnUnresolvedTagLeavesTheTextAsWritten)
{
    ASSERT_TRUE(show("a [img:missing] b"));
    EXPECT_EQ(mAsserts.countExpression("image"), 1);
    // parseMarkup alone would cut the failed tag out, but when no tag resolves the prop draws the
    // text it was given, brackets included, so the width is that of the full string.
    EXPECT_EQ(mText->getTextSprite()->getSize().x, float(plainWidth("a [img:missing] b")));
    EXPECT_EQ(mElem->getChild("emb_1"), nullptr);

    ASSERT_TRUE(show("a [img:icon24 b"));
    EXPECT_EQ(mAsserts.countExpression("Fail to find closing tag!"), 1);
    EXPECT_EQ(mText->getTextSprite()->getSize().x, float(plainWidth("a [img:icon24 b")));
}

TEST_F(UIPTextTest, TemplateElementsArePlacedUnderTheirChild)
{
    UIElement* made = nullptr;
    UIPText::setTemplateFactory([&](const char*, UIPText*, Vec2&) -> UIElement* {
        made = UIElement::create("badge", false);
        made->setSize(Vec2(12, 10));
        return made;
    });
    ASSERT_TRUE(show("x [templ:badge] [ui:(20,12)] y"));
    UIElement* first = mElem->getChild("emb_1");
    UIElement* second = mElem->getChild("emb_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The built element hangs under the numbered child, and the child has that element's size, as
    // the tag wrote none.
    EXPECT_EQ(made->getParent(), first);
    EXPECT_EQ(first->getSize(), Vec2(12, 10));
    EXPECT_EQ(second->getSize(), Vec2(20, 12));
    EXPECT_EQ(second->getFirstProp(), nullptr);  // a reserved box stays empty
    EXPECT_EQ(second->getLayer(), 1);

    // A rendering that fails drops the template element it asked for.
    made = nullptr;
    // The factory is asked while the tags are parsed, before the rendering, which is why a failed
    // rendering has an element to drop.
    EXPECT_FALSE(mText->setup("[templ:badge]", "nofont", 14, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isRemoved());
}

TEST_F(UIPTextTest, ASecondChangeReplacesTheNumberedChildren)
{
    ASSERT_TRUE(show("[img:icon24] and [img:icon24]"));
    UIElement* oldFirst = mElem->getChild("emb_1");
    ASSERT_NE(mElem->getChild("emb_2"), nullptr);
    ASSERT_TRUE(mText->change("only [ui:(4,4)]"));
    EXPECT_TRUE(oldFirst->isRemoved());
    ASSERT_NE(mElem->getChild("emb_1"), nullptr);
    // Numbering starts again from 1 at a change, so the name stays but the element behind it is a
    // new one.
    EXPECT_NE(mElem->getChild("emb_1"), oldFirst);
    EXPECT_EQ(mElem->getChild("emb_2"), nullptr);

    // An empty text removes the sprites and the children.
    const int32_t before = Sprite::getNumObtained();
    EXPECT_TRUE(mText->change(""));
    EXPECT_EQ(mText->getTextSprite(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), before - 1);
    EXPECT_EQ(mElem->getChild("emb_1"), nullptr);
}

TEST_F(UIPTextTest, SetupBoxRules)
{
    struct Case
    {
        Vec2 box;
        float width, height;
        int32_t lines;
    };
    // A width not above 0 becomes the element's 200. A height of 0 becomes its 40; a negative one
    // lifts the height limit and gives the line count without its fraction, so -2.7 allows 2
    // lines.
    const Case cases[] = {
        {Vec2(0, 0), 200, 40, 0},
        {Vec2(120, 30), 120, 30, 0},
        {Vec2(-5, -3), 200, 0, 3},
        {Vec2(0, -2.7f), 200, 0, 2},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(mText->setup("text", "Bender", 14, 0xFFFFFFFFu, c.box, 1, 1, false, 0));
        EXPECT_EQ(mText->getWidthLimit(), c.width);
        EXPECT_EQ(mText->getHeightLimit(), c.height);
        EXPECT_EQ(mText->getLineLimit(), c.lines);
    }
    // At most three lines: a fourth line adds no height.
    ASSERT_TRUE(mText->setup("1\n2\n3", "Bender", 14, 0xFFFFFFFFu, Vec2(0, -3), 1, 1, false, 0));
    const float three = mText->getTextSprite()->getSize().y;
    ASSERT_TRUE(mText->setup("1\n2\n3\n4\n5", "Bender", 14, 0xFFFFFFFFu, Vec2(0, -3), 1, 1, false, 0));
    EXPECT_EQ(mText->getTextSprite()->getSize().y, three);
    // With five lines allowed the same text is taller, which shows that the equal heights above
    // came from the limit.
    ASSERT_TRUE(mText->setup("1\n2\n3\n4\n5", "Bender", 14, 0xFFFFFFFFu, Vec2(0, -5), 1, 1, false, 0));
    EXPECT_GT(mText->getTextSprite()->getSize().y, three);

    // Mode 7 is past the last valid one, 3; it is reported but still stored.
    mText->setup("text", "Bender", 14, 0xFFFFFFFFu, Vec2(), 7, 1, false, 0);
    EXPECT_EQ(mAsserts.countExpression("contentMode < numContentModes"), 1);
    EXPECT_EQ(mText->getContentMode(), 7);
    // The 32 characters of mFontName include the terminator, so 31 stay. The result is ignored, as
    // no font of that name is loaded.
    mText->setup("text", "AFontNameOfMoreThanThirtyOneCharacters", 14, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0);
    EXPECT_EQ(std::string(mText->getFontName()).size(), 31u);
    EXPECT_FALSE(mText->setup(nullptr, "Bender", 14, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0));
    EXPECT_FALSE(mText->setup("text", "Bender", 0, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0));
}

TEST_F(UIPTextTest, ContentModesPlaceTheTextSprite)
{
    mElem->setPosition(Vec2(50, 80), true);  // centre (150, 100)
    // Mode 0 comes last because it resizes the element to the text, which would move the centre
    // that modes 2 and 3 are measured from.
    for (int32_t mode : {1, 2, 3, 0})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(show("Placed", mode));
        const Sprite* sprite = mText->getTextSprite();
        const Vec2 s = sprite->getSize();
        // Indexed by mode: 0 and 1 sit at the top-left, 2 is centred on y = 100 and 3 on the point
        // (150, 100).
        const Vec2 expected[] = {Vec2(50, 80), Vec2(50, 80), Vec2(50, 100 - s.y / 2), Vec2(150, 100) - s / 2};
        EXPECT_EQ(sprite->getPosition(), expected[mode]);
    }
    // Mode 0 sized the element to the text; a move takes the sprite along.
    EXPECT_EQ(mElem->getSize(), mText->getTextSprite()->getSize());
    mElem->setPosition(Vec2(5, 6), true);
    EXPECT_EQ(mText->getTextSprite()->getPosition(), Vec2(5, 6));
}

TEST_F(UIPTextTest, ShadowAndUnderline)
{
    mText->setShadow(true);
    mText->setShadowOffset(Vec2(1, 2));
    mText->setUnderline(true);
    mText->setNearest(true);
    ASSERT_TRUE(mText->setup("Under", "Bender", 14, 0xFF336699u, Vec2(), 1, 1, false, 0));
    Sprite* text = mText->getTextSprite();
    Sprite* shadow = mText->getShadowSprite();
    Sprite* underline = mText->getUnderlineSprite();
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(underline, nullptr);
    EXPECT_EQ(shadow->getMaterial(), text->getMaterial());
    EXPECT_EQ(shadow->getLayer(), text->getLayer() - 1);
    // Black whatever the text's colour, while the underline below takes the text's own 0xFF336699.
    EXPECT_EQ(shadow->getColorARGB(), 0xFF000000u);
    EXPECT_EQ(shadow->getPosition(), text->getPosition() + Vec2(1, 2));
    EXPECT_TRUE(shadow->hasFlag(SPRITE_FLAG_NEAREST));
    EXPECT_STREQ(underline->getMaterial()->getName(), "_text_underline");
    EXPECT_EQ(underline->getSize(), Vec2(text->getSize().x, 2));
    EXPECT_EQ(underline->getPosition(), Vec2(text->getPosition().x, text->getPosition().y + text->getSize().y));
    EXPECT_EQ(underline->getColorARGB(), 0xFF336699u);

    // A second underlined text shares the bar.
    UIElement* other = UIElement::create("other", UIElement::getRoot(), 0, true);
    UIPText* second = other->getOrCreateProp<UIPText>();
    second->setUnderline(true);
    ASSERT_TRUE(second->setup("x", "Bender", 14, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0));
    EXPECT_EQ(second->getUnderlineSprite()->getMaterial(), underline->getMaterial());

    // This prop is not rendered again from here on, so the three pointers stay valid while changes
    // to the element are passed on to the sprites. The shadow keeps its distance of one layer.
    mElem->setLayer(10);
    EXPECT_EQ(text->getLayer(), 10);
    EXPECT_EQ(underline->getLayer(), 10);
    EXPECT_EQ(shadow->getLayer(), 9);
    mElem->setAlpha(0.5f, false);
    mElem->setVisible(false);
    for (Sprite* s : {text, shadow, underline})
    {
        EXPECT_FLOAT_EQ(s->getAlpha(), 0.5f);
        EXPECT_FALSE(s->isVisible());
    }
    mElem->setVisible(true);
    mText->setTextVisible(false);
    EXPECT_FALSE(text->isVisible());
    EXPECT_FALSE(shadow->isVisible());
    mText->setTextVisible(true);
    EXPECT_TRUE(text->isVisible());

    mElem->adjustColor(0.2f, 0.1f, 0.0f, false);
    // The colour change reaches the text through a colour matrix shader; the shadow is left out of
    // it.
    EXPECT_EQ(text->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
    EXPECT_NE(shadow->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
}

TEST_F(UIPTextTest, AFailedRenderingIsLoggedAndRightToLeftIsKept)
{
    EXPECT_FALSE(mText->setup("Hi", "nofont", 14, 0xFFFFFFFFu, Vec2(), 1, 1, false, 0));
    EXPECT_TRUE(mLog.contains("Could not render text 'Hi' with fontName 'nofont'"));

    ASSERT_TRUE(show("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"));  // Hebrew "shalom"
    // The flag follows the last rendering: the Hebrew letters set it and the Latin text after them
    // clears it.
    EXPECT_TRUE(mText->isRTLText());
    ASSERT_TRUE(mText->change("hello"));
    EXPECT_FALSE(mText->isRTLText());

    // Ends with 0, the terminator this overload needs. The tag inside shows that 32-bit texts get
    // the same markup handling.
    const uint32_t codePoints[] = {'a', ' ', '[', 'u', 'i', ':', '(', '3', ',', '3', ')', ']', 0};
    ASSERT_TRUE(mText->change(codePoints));
    EXPECT_NE(mElem->getChild("emb_1"), nullptr);
}

TEST_F(UIPTextTest, TheUIStopForgetsTheTemplateFactory)
{
    UIPText::setTemplateFactory([](const char*, UIPText*, Vec2&) -> UIElement* { return nullptr; });
    ASSERT_TRUE(UIPText::hasTemplateFactory());
    // Stopping the UI drops the factory without a call to setTemplateFactory. The UI is started
    // again below for TearDown, which stops it once more.
    UIElement::shutdown();
    EXPECT_FALSE(UIPText::hasTemplateFactory());
    UIElement::init();
}
}  // namespace
