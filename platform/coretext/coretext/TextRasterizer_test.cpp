#include "coretext/TextRasterizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class TextRasterizerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(coretext::registerFont(ZYR_TEST_FONT_NARROW)); }
    void TearDown() override { coretext::unregisterFonts(); }

    static coretext::FontRef font(float size = 20, const char* name = "DejaVuSerif")
    {
        return coretext::createFont(name, size);
    }

    static coretext::Size measure(const std::u32string& text, coretext::Size box,
                                  coretext::LineBreak mode = coretext::LineBreak::wordWrap)
    {
        return coretext::suggestFrameSize(text, *font(), box, mode);
    }
};

TEST_F(TextRasterizerTest, FontsAreFoundByFamilyOrFileNameAndUnknownNamesOrSizesRefused)
{
    EXPECT_TRUE(font(20, "DejaVuSerif"));
    EXPECT_TRUE(font(20, "DejaVu Serif"));
    EXPECT_TRUE(font(20, "DejaVu Sans"));  // the system font
    EXPECT_FALSE(font(20, "Helvetica"));
    EXPECT_FALSE(font(0.5f));
    EXPECT_LT(coretext::fontDescender(*font()), 0.0f);
}

TEST_F(TextRasterizerTest, StringsAreRefusedWhenTheirInputIsNotValid)
{
    struct Case
    {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"abc", true},
        {"\xD7\x90", true},           // alef
        {"\xF0\x9F\x98\x80", true},   // an emoji, four bytes
        {"\xC0\xBC", false},          // overlong '<'
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"a\xD7", false},             // cut by the end
        {"\x80", false},              // a stray continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(coretext::stringFromUtf8(c.bytes).has_value(), c.valid) << c.bytes;

    const uint32_t good[] = {0x41, 0x1F600, 0};
    const uint32_t surrogate[] = {0x41, 0xDC00, 0};
    EXPECT_EQ(*coretext::stringFromUtf32(good), U"A\U0001F600");
    EXPECT_FALSE(coretext::stringFromUtf32(surrogate));
}

TEST_F(TextRasterizerTest, FramesHoldWholeLinesWithinTheirBox)
{
    const coretext::Size one = measure(U"aaa", {2048, 1024});
    ASSERT_GT(one.width, 0);
    const coretext::Size wrapped = measure(U"aaa aaa", {one.width + 2, 1024});
    EXPECT_FLOAT_EQ(wrapped.height, 2 * one.height);
    // A box one and a half lines high holds one line.
    EXPECT_FLOAT_EQ(measure(U"aaa aaa", {one.width + 2, one.height * 1.5f}).height, one.height);
    const coretext::Size cut = measure(U"aaa aaa", {one.width + 2, 0}, coretext::LineBreak::truncateTail);
    EXPECT_FLOAT_EQ(cut.height, one.height);
    EXPECT_LE(cut.width, one.width + 2);
    EXPECT_EQ(measure(U"", {2048, 1024}).height, 0);
}

TEST_F(TextRasterizerTest, PixelsArePremultipliedAndCharactersTheFontLacksComeFromTheSystemFont)
{
    const std::u32string text = U"\u05D0";  // Hebrew, not in DejaVu Serif
    const coretext::FontRef f = font(30);
    const coretext::Size size = coretext::suggestFrameSize(text, *f, {2048, 1024}, coretext::LineBreak::wordWrap);
    std::vector<uint8_t> pixels(size_t(size.width + 1) * size_t(size.height + 1) * 4, 0xAA);
    const coretext::Bitmap bitmap{pixels.data(), uint32_t(size.width + 1), uint32_t(size.height + 1)};
    coretext::clear(bitmap);
    coretext::drawText(text, *f, size, coretext::LineBreak::wordWrap, coretext::Alignment::left, 0xFF0000, bitmap);
    int inked = 0;
    for (size_t k = 0; k < pixels.size(); k += 4)
    {
        ASSERT_EQ(pixels[k], pixels[k + 3]);  // red premultiplied: R == A
        ASSERT_EQ(pixels[k + 1], 0);
        ASSERT_EQ(pixels[k + 2], 0);
        inked += pixels[k + 3] != 0;
    }
    EXPECT_GT(inked, 30);
}

TEST_F(TextRasterizerTest, FilledRectanglesAreClippedToTheBitmap)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    const coretext::Bitmap bitmap{pixels.data(), 4, 4};
    coretext::fillRect(bitmap, -1, 2, 3, 5, 0x00FF00);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[(y * 4 + x) * 4 + 3], (y >= 2 && x < 2) ? 255 : 0) << x << "," << y;
}
}  // namespace
