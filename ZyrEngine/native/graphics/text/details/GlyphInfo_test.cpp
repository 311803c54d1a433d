/*
 * Checks glyph look-up from the character to the cached bitmap, then blitting and UTF-8 encoding
 * on their own. The glyph tests load real fonts, let set() choose the font and glyph index, and
 * let getBitmap() rasterise or find the shared bitmap. Cache hits are recognised by comparing
 * bitmap pointers, so two equal-looking bitmaps still count as different entries.
 */
#include "graphics/text/details/GlyphInfo.h"

#include "graphics/text/details/FontInfo.h"
#include "graphics/text/details/TextTestFixture.h"
#include "testing/NumberedName.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace
{
using GlyphTest = zyr_test::TextTest;

TEST_F(GlyphTest, ASpaceHasAnAdvanceAndNoPixelsAndGlyphsAreCachedOnce)
{
    loadFonts();
    GlyphInfo space;
    space.reset();
    space.set(' ', FontInfo::findByName("sans"), 20);
    const BitmapInfo* blank = space.getBitmap();
    // A blank glyph still gets a record, and it is cached because its glyph index is not 0; it
    // just has no rows to copy.
    ASSERT_NE(blank, nullptr);
    EXPECT_GT(blank->advance, 0);
    EXPECT_EQ(blank->rows, 0);
    EXPECT_EQ(blank->pixels, nullptr);

    // Two separate records, so the second cannot answer from its own remembered pointer and has to
    // go through the cache.
    GlyphInfo a, again;
    a.set('A', FontInfo::findByName("sans"), 20);
    again.set('A', FontInfo::findByName("sans"), 20);
    // Read after the space was cached; set() adds nothing, so the one new entry is the 'A'.
    const uint32_t before = GlyphInfo::getCacheSize();
    const BitmapInfo* first = a.getBitmap();
    EXPECT_EQ(again.getBitmap(), first);
    EXPECT_EQ(GlyphInfo::getCacheSize(), before + 1);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->rows, 0);
    // rasterizeGlyph() raises the advance to the bitmap's right edge when the font's own advance
    // falls short of it.
    EXPECT_GE(first->advance, first->bitmapWidth + first->bearingX);
}

TEST_F(GlyphTest, MetricsAskedAgainAreTheFirstAnswersOfTheirGlyphAndSizeAndLeaveThatSizeSet)
{
    loadFonts();
    FontInfo* sans = FontInfo::findByName("sans");
    ASSERT_NE(sans, nullptr);
    const uint32_t wide = sans->getCharIndex('W');
    const uint32_t narrow = sans->getCharIndex('i');
    ASSERT_NE(wide, 0u);
    ASSERT_NE(narrow, 0u);
    // Each glyph and size twice, out of order: an answer kept for one size
    // or glyph must never be given for another.
    const struct
    {
        uint32_t glyph;
        int32_t size;
    } asks[] = {{wide, 12}, {narrow, 40}, {wide, 40}, {wide, 12}, {narrow, 12}, {narrow, 40}, {wide, 40}, {narrow, 12}};
    std::map<std::pair<uint32_t, int32_t>, std::pair<int32_t, int32_t>> first;
    for (const auto& ask : asks)
    {
        SCOPED_TRACE("glyph " + std::to_string(ask.glyph) + " at " + std::to_string(ask.size));
        int32_t advance = -1;
        int32_t bearingX = -1;
        ASSERT_TRUE(sans->glyphMetrics(ask.glyph, ask.size, advance, bearingX));
        // On a repeated ask emplace() inserts nothing and returns the entry of the first answer,
        // which the new one must equal.
        const auto known = first.emplace(std::make_pair(ask.glyph, ask.size), std::make_pair(advance, bearingX));
        EXPECT_EQ(known.first->second, std::make_pair(advance, bearingX));
        // The face is at the asked size afterwards, also for a known answer.
        const int32_t ascender = sans->ascender();
        // Setting the size again must change nothing. The fourth ask shows why: 'W' at 12 is
        // already known, but the ask before it left the face at 40.
        ASSERT_TRUE(sans->setCharSize(ask.size));
        EXPECT_EQ(ascender, sans->ascender());
    }
    const auto advanceOf = [&](uint32_t glyph, int32_t size) { return first[std::make_pair(glyph, size)].first; };
    EXPECT_GT(advanceOf(wide, 40), advanceOf(wide, 12));
    EXPECT_GT(advanceOf(wide, 12), advanceOf(narrow, 12));
    EXPECT_GT(advanceOf(wide, 40), advanceOf(narrow, 40));
}

TEST_F(GlyphTest, ACharacterMissingFromTheRequestedFontTakesTheFirstFontThatHasIt)
{
    // The order matters: serif is searched first and lacks the letter, so sans is the first font
    // that has it.
    loadFonts({"serif", "sans"});
    GlyphInfo alef;
    alef.set(0x05D0, FontInfo::findByName("serif"), 20);
    ASSERT_NE(alef.font, nullptr);
    EXPECT_STREQ(alef.font->name.c_str(), "sans");
    EXPECT_NE(alef.glyphIndex, 0u);
    GlyphInfo none;
    none.set(0x4E00, FontInfo::findByName("serif"), 20);
    // With no font to fall back on, set() keeps the requested one and leaves index 0, which sends
    // getBitmap() to the platform's renderer.
    EXPECT_STREQ(none.font->name.c_str(), "serif");
    EXPECT_EQ(none.glyphIndex, 0u);
}

TEST_F(GlyphTest, LargeSizesManyFontsAndLargeCodesNeverShareACacheEntry)
{
    // Seventeen fonts: index 16 and beyond no longer fit four bits.
    for (int k = 0; k < 18; ++k)
        ASSERT_TRUE(zyr_freetype::loadFont(zyr_test::numberedName("f", k).c_str(),
                                           k % 2 ? "fonts/serif.ttf" : "fonts/sans.ttf"));
    struct Case
    {
        uint32_t code;
        int32_t size;
        const char* font;
    };
    // Pairs that a key packed as code | size << 21 | font << 28 would merge.
    const Case pairs[][2] = {
        {{'A', 138, "f0"}, {'A', 10, "f1"}},
        {{'A', 20, "f16"}, {'A', 20, "f0"}},
        {{'A', 20, "f17"}, {'A', 20, "f1"}},
    };
    // In 32 bits, 138 << 21 equals (1 << 28) + (10 << 21), so size 138 of font 0 would look like
    // size 10 of font 1. 16 << 28 overflows to 0, which would turn f16 into f0 and f17 into f1.
    for (const auto& pair : pairs)
    {
        GlyphInfo one, other;
        one.set(pair[0].code, FontInfo::findByName(pair[0].font), pair[0].size);
        other.set(pair[1].code, FontInfo::findByName(pair[1].font), pair[1].size);
        EXPECT_NE(one.getBitmap(), other.getBitmap()) << pair[0].font << " " << pair[1].font;
    }
    // 127 is the largest size that fits seven bits; 128 is the first that would spill into the
    // font's bits.
    GlyphInfo sized127, sized128;
    sized127.set('B', FontInfo::findByName("f0"), 127);
    sized128.set('B', FontInfo::findByName("f0"), 128);
    EXPECT_NE(sized127.getBitmap(), sized128.getBitmap());
}

TEST(BitmapBlit, CoverageGoesToTheTopByteOverTheColourAndOrsIntoThePixels)
{
    BitmapInfo bitmap;
    bitmap.rows = 2;
    bitmap.bitmapWidth = 2;
    bitmap.pitch = 3;  // one byte of padding per row
    bitmap.length = 6;
    // The record's destructor releases this with zyr_free(), so it has to come from zyr_malloc().
    bitmap.pixels = static_cast<uint8_t*>(zyr_malloc(6));
    const uint8_t coverage[6] = {0x10, 0x00, 0xEE, 0x80, 0xFF, 0xEE};
    std::memcpy(bitmap.pixels, coverage, 6);
    uint32_t pixels[2 * 4] = {0, 0, 0, 0x0000000F, 0, 0x01000000, 0, 0};
    // The bitmap lands on columns 1 and 2 of a four-pixel row, and 0x0F in column 3 must survive.
    // The colour's own 0xAA is dropped. The second row starts at source byte 3: 0x80 over
    // 0x332211, ORed with the 0x01000000 already there, gives 0x81332211. An 0xEE in the result
    // would be padding read as coverage.
    bitmap.blit(pixels + 1, 4, 0xAA332211);
    const uint32_t expected[8] = {0, 0x10332211, 0x00332211, 0x0000000F, 0, 0x81332211, 0xFF332211, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(pixels[k], expected[k]) << k;
}

TEST(Utf8Encoding, EachRangeTakesItsByteCount)
{
    struct Case
    {
        uint32_t code;
        const char* bytes;
    };
    // Both sides of the steps from two to three bytes and from three to four. 0x800 splits into 0,
    // 0x20 and 0, hence E0 A0 80.
    const Case cases[] = {
        {'A', "A"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
    {
        // Four bytes at most plus the zero written here, at the position encodeUtf8() returns.
        char out[8];
        *encodeUtf8(c.code, out) = 0;
        EXPECT_STREQ(out, c.bytes) << std::hex << c.code;
    }
}
}  // namespace
