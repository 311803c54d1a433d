#include "coretext/TextRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class TextRasterizerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(coretext::registerFont(ZYR_TEST_FONT_NARROW)); }
    void TearDown() override { coretext::unregisterFonts(); }

    struct Drawn
    {
        bool ok = false;
        coretext::TextImage image;
        int32_t size = 0;
        std::vector<uint8_t> pixels;
        uint8_t alpha(uint32_t x, uint32_t y) const { return pixels[(size_t(y) * image.bitmapWidth + x) * 4 + 3]; }
        // In rows [0, rows).
        int firstInkColumn(uint32_t rows) const
        {
            for (uint32_t x = 0; x < image.bitmapWidth; ++x)
                for (uint32_t y = 0; y < std::min(rows, image.bitmapHeight); ++y)
                    if (alpha(x, y))
                        return int(x);
            return -1;
        }
    };

    static Drawn draw(const std::u32string& text, const coretext::TextStyle& style)
    {
        Drawn d;
        d.ok = coretext::measure(text, style, d.image, d.size);
        if (d.ok)
        {
            d.pixels.assign(size_t(d.image.bitmapWidth) * d.image.bitmapHeight * 4, 0);
            coretext::draw(text, style, d.size, d.image, d.pixels.data());
        }
        return d;
    }

    static coretext::TextStyle style(int32_t size = 20, const char* font = "DejaVuSerif")
    {
        coretext::TextStyle s;
        s.fontName = font;
        s.size = size;
        s.rgb = 0xFF0000;
        return s;
    }
};

TEST_F(TextRasterizerTest, FontsAreFoundByFamilyOrFileNameAndUnknownOnesRefused)
{
    EXPECT_TRUE(coretext::hasFont("DejaVuSerif"));
    EXPECT_TRUE(coretext::hasFont("DejaVu Serif"));
    EXPECT_TRUE(coretext::hasFont("DejaVu Sans"));  // the system font
    EXPECT_FALSE(coretext::hasFont("Helvetica"));
    EXPECT_FALSE(draw(U"x", style(20, "Helvetica")).ok);
    EXPECT_FALSE(draw(U"", style()).ok);
}

TEST_F(TextRasterizerTest, PixelsArePremultipliedAndCharactersTheFontLacksComeFromTheSystemFont)
{
    const Drawn d = draw(U"\u05D0", style(30));  // Hebrew, not in DejaVu Serif
    ASSERT_TRUE(d.ok);
    int inked = 0;
    for (size_t k = 0; k < d.pixels.size(); k += 4)
    {
        ASSERT_EQ(d.pixels[k], d.pixels[k + 3]);  // red premultiplied: R == A
        ASSERT_EQ(d.pixels[k + 1], 0);
        ASSERT_EQ(d.pixels[k + 2], 0);
        inked += d.pixels[k + 3] != 0;
    }
    EXPECT_GT(inked, 30);
}

TEST_F(TextRasterizerTest, SidesRoundUpToPowersOfTwoAndAlignmentMovesTheInk)
{
    coretext::TextStyle s = style();
    s.powerOfTwo = true;
    const Drawn d = draw(U"Hello world", s);
    ASSERT_TRUE(d.ok);
    for (uint32_t side : {d.image.bitmapWidth, d.image.bitmapHeight})
        EXPECT_EQ(side & (side - 1), 0u);
    EXPECT_GE(d.image.bitmapWidth, d.image.width);
    EXPECT_LT(d.image.bitmapWidth, 2 * d.image.width);

    const uint32_t line = draw(U"i", style()).image.height;
    int first[3];
    for (int32_t alignment = 0; alignment < 3; ++alignment)
    {
        coretext::TextStyle a = style();
        a.alignment = alignment;
        first[alignment] = draw(U"i\nWWWWWW", a).firstInkColumn(line);
    }
    EXPECT_LT(first[1], 4);
    EXPECT_LT(first[1], first[0]);
    EXPECT_LT(first[0], first[2]);
}

TEST_F(TextRasterizerTest, ATooTallTextShrinksButNeverBelowSizeOne)
{
    coretext::TextStyle s = style(40);
    s.maxHeight = 30;
    const Drawn fits = draw(U"Hi", s);
    ASSERT_TRUE(fits.ok);
    EXPECT_LT(fits.size, 40);
    EXPECT_LE(fits.image.height, 30u);

    s.maxHeight = 1;
    const Drawn smallest = draw(U"Hi", s);
    ASSERT_TRUE(smallest.ok);
    EXPECT_EQ(smallest.size, 1);
    EXPECT_GT(smallest.image.height, 1u);
}

TEST_F(TextRasterizerTest, WrappingBreaksAtSpacesAndTruncationKeepsOneLine)
{
    coretext::TextStyle s = style();
    const Drawn one = draw(U"aaa", s);
    s.maxWidth = int32_t(one.image.width) + 2;
    const Drawn wrapped = draw(U"aaa aaa", s);
    ASSERT_TRUE(wrapped.ok);
    EXPECT_EQ(wrapped.image.height, 2 * one.image.height);
    s.truncate = true;
    const Drawn cut = draw(U"aaa aaa", s);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.image.height, one.image.height);
    EXPECT_LE(cut.image.width, uint32_t(s.maxWidth));
}
}  // namespace
