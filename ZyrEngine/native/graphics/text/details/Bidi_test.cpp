/*
 * Checks the paragraph step and the line step of right-to-left text separately. Texts become one
 * 64-bit record per character, which applyBidi() rewrites in place and the tests compare in
 * reading order, not in the visual order of a drawn line. The line step is checked on index ranges
 * alone, without any text.
 */
#include "graphics/text/details/Bidi.h"

#include "common/localization/Localization.h"
#include "tools/encoding/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::vector<uint64_t> charsOf(const std::string& text)
{
    std::wstring decoded;
    utf8::decode(text.c_str(), uint32_t(text.size()), decoded);
    return std::vector<uint64_t>(decoded.begin(), decoded.end());
}

class BidiTest : public testing::Test
{
protected:
    // The language outlives a test; left set, it would decide the direction of paragraphs in the
    // tests that follow.
    void TearDown() override { localization::setLanguage(localization::kNumLanguages); }
    std::vector<TextAttr> mAttrs;
};

TEST_F(BidiTest, LatinStaysAndAHebrewParagraphComesBackInReadingOrderWithoutTrailingSpaces)
{
    std::vector<uint64_t> latin = charsOf("Hello (world)  ");
    const std::vector<uint64_t> before = latin;
    EXPECT_FALSE(zyr_freetype::applyBidi(latin, mAttrs));
    EXPECT_EQ(latin, before);

    // Visual order reversed again is reading order; the line break stays.
    std::vector<uint64_t> hebrew = charsOf("\xD7\xA9\xD7\x9C\n\xD7\x95\xD7\x9D  ");
    EXPECT_TRUE(zyr_freetype::applyBidi(hebrew, mAttrs));
    EXPECT_EQ(hebrew, charsOf("\xD7\xA9\xD7\x9C\n\xD7\x95\xD7\x9D"));
}

TEST_F(BidiTest, ArabicIsShapedAndTheIranLanguageMakesALatinFirstParagraphRightToLeft)
{
    std::vector<uint64_t> arabic = charsOf("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");  // four letters
    EXPECT_TRUE(zyr_freetype::applyBidi(arabic, mAttrs));
    // Shaping keeps one record per letter. A letter left unshaped would still have its code from
    // the 0x0600 block and fail the range check below.
    ASSERT_EQ(arabic.size(), 4u);
    for (uint64_t c : arabic)
        EXPECT_TRUE(c >= 0xFE70 && c <= 0xFEFF) << std::hex << c;  // presentation forms

    std::vector<uint64_t> mixed = charsOf("abc \xD8\xA8");
    EXPECT_FALSE(zyr_freetype::applyBidi(mixed, mAttrs));
    localization::setLanguageSupported(13, true);
    localization::setLanguage(13, false);
    // Decoded afresh, since applyBidi() works in place on the vector it is given.
    mixed = charsOf("abc \xD8\xA8");
    EXPECT_TRUE(zyr_freetype::applyBidi(mixed, mAttrs));
}

TEST_F(BidiTest, PlaceholdersKeepTheirPlaceAndBracketsMirror)
{
    TextAttr rect;
    rect.kind = TextAttr::akRect;
    mAttrs.push_back(rect);
    // alef, placeholder, bet, "(": logical order
    std::vector<uint64_t> chars = {0x05D0, 0xFFFFFFFF, 0x05D1, '('};
    // Reversed visual order is logical order again, so only the bracket changes: in a
    // right-to-left run it takes its mirrored form.
    EXPECT_TRUE(zyr_freetype::applyBidi(chars, mAttrs));
    const std::vector<uint64_t> expected = {0x05D0, 0xFFFFFFFF, 0x05D1, ')'};
    EXPECT_EQ(chars, expected);
}

TEST(BidiLines, MirroringALineSplitsRunsThatLeaveItAndFlipsTheRest)
{
    struct Case
    {
        int32_t start, end;
        std::vector<std::pair<int32_t, int32_t>> after;
    };
    // The line is [2, 6).
    const Case cases[] = {
        {2, 2, {{5, 5}}}, {3, 4, {{3, 4}}}, {4, 8, {{2, 3}, {6, 8}}},
        {0, 3, {{4, 5}}}, {0, 9, {{0, 9}}},  // around the whole line: untouched
        {7, 8, {{7, 8}}},
    };
    // Ends are inclusive, and position p of the line moves to 7 - p. The run 4..8 is cut after 5:
    // 4..5 becomes 2..3 and 6..8 stays. Of 0..3 only the part inside the line, 2..3, is expected
    // back, as 4..5.
    for (const Case& c : cases)
    {
        std::vector<TextAttr> attrs(1);
        attrs[0].start = c.start;
        attrs[0].end = c.end;
        zyr_freetype::mirrorAttrs(attrs, 2, 6);
        ASSERT_EQ(attrs.size(), c.after.size()) << c.start << ".." << c.end;
        for (size_t k = 0; k < attrs.size(); ++k)
        {
            EXPECT_EQ(attrs[k].start, c.after[k].first) << c.start << ".." << c.end;
            EXPECT_EQ(attrs[k].end, c.after[k].second) << c.start << ".." << c.end;
        }
    }
    EXPECT_TRUE(zyr_freetype::isRtlChar(0x05D0));
    EXPECT_TRUE(zyr_freetype::isRtlChar(0x1EEBB));
    EXPECT_FALSE(zyr_freetype::isRtlChar(0x0710 + 1));
    EXPECT_FALSE(zyr_freetype::isRtlChar('a'));
}
}  // namespace
