#include "graphics/text/details/TextAttr.h"

#include "graphics/text/details/FontInfo.h"
#include "graphics/text/details/TextTestFixture.h"
#include "tools/encoding/Utf8.h"

#include <string>

namespace
{
std::vector<uint64_t> attrCharsOf(const std::string& text)
{
    std::wstring decoded;
    utf8::decode(text.c_str(), uint32_t(text.size()), decoded);
    return std::vector<uint64_t>(decoded.begin(), decoded.end());
}

std::string textOf(const std::vector<uint64_t>& chars)
{
    std::string out;
    for (uint64_t c : chars)
        out += c == 0xFFFFFFFFu ? '#' : char(c);
    return out;
}

class TextAttrTest : public zyr_test::TextTest
{
protected:
    std::string parse(const std::string& text)
    {
        mAttrs.clear();
        std::vector<uint64_t> chars = attrCharsOf(text);
        TextAttr::parse(chars, mAttrs);
        return textOf(chars);
    }
    std::vector<TextAttr> mAttrs;
};

TEST_F(TextAttrTest, TagsBecomeRunsOverThePlainCharacters)
{
    loadFonts();
    struct Case
    {
        const char* markup;
        const char* text;
        int32_t kind, start, end;
        int64_t value;  // colour, size, or rectangle width
    };
    const Case cases[] = {
        {"ab<clr:(255,0,0)>cd</clr>e", "abcde", TextAttr::akColor, 2, 3, 0x0000FF},
        {"<clr:#00FF00>xy</clr>", "xy", TextAttr::akColor, 0, 1, 0x00FF00},
        {"<clr:>xy", "xy", TextAttr::akColor, 0, 1, 0},
        {"a<sz:30>bcd", "abcd", TextAttr::akSize, 1, 3, 30},  // never closed: to the end
        {"a<sz:999999>b</sz>", "ab", TextAttr::akSize, 1, 1, 2048},
        {"a<sz:0>b</sz>", "ab", TextAttr::akSize, 1, 1, 1},
        {"a<rct:(10,20,3)>b", "a#b", TextAttr::akRect, 1, 1, 10},
        {"a<rct:(99999,-5,3)>b", "a#b", TextAttr::akRect, 1, 1, 2048},
        {"<rct:>", "#", TextAttr::akRect, 0, 0, 0},
        {"<fnt:serif>ab</fnt>c", "abc", TextAttr::akFont, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parse(c.markup), c.text) << c.markup;
        ASSERT_EQ(mAttrs.size(), 1u) << c.markup;
        const TextAttr& attr = mAttrs[0];
        EXPECT_EQ(attr.kind, c.kind) << c.markup;
        EXPECT_EQ(attr.start, c.start) << c.markup;
        EXPECT_EQ(attr.end, c.end) << c.markup;
        const int64_t value = attr.kind == TextAttr::akColor  ? attr.colour
                              : attr.kind == TextAttr::akSize ? attr.size
                              : attr.kind == TextAttr::akRect ? attr.rectWidth
                                                              : attr.font->index;
        EXPECT_EQ(value, c.value) << c.markup;
        EXPECT_EQ(attr.writtenSize, attr.size);
        EXPECT_EQ(attr.writtenRectWidth, attr.rectWidth);
    }
    EXPECT_EQ(parse("<sz:1></sz><clr:#000000></clr>"), "");
    EXPECT_EQ(parse("a</clr>b<<x"), "ab<<x");  // stray closer removed, plain '<' kept
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(TextAttrTest, NestedRunsLetTheInnerOneWinAndAnUnknownFontClosesTheOuterRun)
{
    loadFonts();
    EXPECT_EQ(parse("<sz:10>a<sz:30>b</sz>c</sz>"), "abc");
    const int32_t expected[] = {10, 30, 10};
    for (int32_t k = 0; k < 3; ++k)
    {
        FontInfo* font = nullptr;
        int32_t size = 20;
        uint32_t colour = 7;
        zyr_freetype::getAttrsAt(mAttrs, font, size, colour, k);
        EXPECT_EQ(size, expected[k]);
        EXPECT_EQ(colour, 7u);
    }
    EXPECT_EQ(parse("<fnt:serif>a<fnt:nope>b</fnt>c</fnt>"), "abc");
    ASSERT_EQ(mAttrs.size(), 1u);
    EXPECT_EQ(mAttrs[0].end, 1);  // closed after "b" by the unknown font's closer, not after "c"
    EXPECT_EQ(mAsserts.countExpression("!\"Fail to find Font from attribute! Ignore it...\""), 1);
}

TEST_F(TextAttrTest, BrokenTagsAreReportedDroppedAndRemoved)
{
    struct Case
    {
        const char* markup;
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"<clr:(1,2x>ab", "ab", "!\"Fail to find closing brace for Color attribute\""},
        {"<clr:(1,2abc", "1,2abc", "!\"Fail to find closing corner for Color attribute\""},
        {"<clr:(1,2,3)ab", "ab", "!\"Fail to find closing corner for Color attribute\""},
        // Too short for six digits: the '>' is looked for after them.
        {"<clr:#12>xy", "", "!\"Fail to find closing corner for Color attribute\""},
        {"<fnt:serif", "serif", "!\"Fail to find closing corner for Font attribute\""},
        {"<sz:12 ab", "12 ab", "!\"Fail to find closing corner for Size attribute\""},
        {"<rct:(1,2>ab", "ab", "!\"Fail to find closing brace for Rect attribute\""},
        {"<rct:(1,2,3)ab", "ab", "!\"Fail to find closing corner for Rect attribute\""},
    };
    for (const Case& c : cases)
    {
        mAsserts.clear();
        EXPECT_EQ(parse(c.markup), c.text) << c.markup;
        EXPECT_TRUE(mAttrs.empty()) << c.markup;
        EXPECT_EQ(mAsserts.countExpression(c.report), 1) << c.markup;
    }
}

TEST_F(TextAttrTest, EscapedTextShowsItsTagsAsWritten)
{
    loadFonts();
    const std::string untrusted = "<sz:2000>big</sz> <clr:#FF0000>x <3";
    const std::string escaped = zyr_freetype::escapeMarkup(untrusted.c_str());
    std::vector<uint64_t> chars = attrCharsOf(escaped);
    std::vector<TextAttr> attrs;
    TextAttr::parse(chars, attrs);
    EXPECT_TRUE(attrs.empty());
    std::vector<uint64_t> shown;
    for (uint64_t c : chars)
        if (c != 0x2060)
            shown.push_back(c);
    EXPECT_EQ(textOf(shown), untrusted);
    EXPECT_EQ(zyr_freetype::escapeMarkup("a < b"), "a < b");
    EXPECT_EQ(zyr_freetype::escapeMarkup("[img:x] [ui:(1,2)] [templ:t] [b]"),
              "[\xE2\x81\xA0img:x] [\xE2\x81\xA0ui:(1,2)] [\xE2\x81\xA0templ:t] [b]");
}
}  // namespace
