#include "graphics/text/TextRenderer.h"

#include "core/Memory.h"
#include "graphics/text/details/TextTestFixture.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
using zyr_test::TextTest;

// A bitmap font of one bit a pixel: the 16 x 10 glyph "A" (rows of two bytes
// for sixteen pixels), and "B" of the same size whose bitmap is missing.
const char* const kBitmapFont =
    "STARTFONT 2.1\nFONT -test-box-medium-r-normal--10-100-72-72-c-160-iso10646-1\nSIZE 10 72 72\n"
    "FONTBOUNDINGBOX 16 10 0 0\nSTARTPROPERTIES 4\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
    "FONT_ASCENT 10\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 2\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 18 0\nBBX 16 10 0 0\nBITMAP\n"
    "FFFF\n8001\n8001\n9FF9\n9009\n9009\n9FF9\n8001\n8001\nFFFF\nENDCHAR\n"
    "STARTCHAR B\nENCODING 66\nSWIDTH 1000 0\nDWIDTH 18 0\nBBX 16 10 0 0\nENDCHAR\nENDFONT\n";

TEST_F(TextTest, TheLibraryStartsOnceAndFontsLoadOnceUnderANameFromTheDataFolder)
{
    EXPECT_FALSE(zyr_freetype::init());  // the application object started it
    EXPECT_TRUE(mLog.contains("Freetype library is already initialized!"));
    loadFonts({"sans"});

    struct Case
    {
        const char* name;
        const char* path;
        const char* log;
    };
    const Case cases[] = {
        {"sans", "fonts/serif.ttf", "loadFont: font 'sans' already loaded"},
        {nullptr, "fonts/serif.ttf", "loadFont: font name is empty"},
        {"other", nullptr, "loadFont: font name is empty"},
        {"missing", "fonts/none.ttf", "loadFont: couldn't load data for font 'missing'"},
        {"broken", "fonts/.", "loadFont: couldn't load data for font 'broken'"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_FALSE(zyr_freetype::loadFont(c.name, c.path)) << c.log;
        EXPECT_TRUE(mLog.contains(c.log)) << mLog.text();
    }
    std::filesystem::create_directories(mRoot / "data/fonts");
    {
        std::ofstream junk(mRoot / "data/fonts/junk.ttf");
        junk << "not a font";
    }
    EXPECT_FALSE(zyr_freetype::loadFont("junk", "fonts/junk.ttf"));
    EXPECT_TRUE(mLog.contains("loadFont: couldn't load font 'junk' with error"));
    // Two names for one file are two fonts.
    EXPECT_TRUE(zyr_freetype::loadFont("sans2", "fonts/sans.ttf"));

    zyr_freetype::shutdown();
    mLog.clear();
    EXPECT_FALSE(zyr_freetype::loadFont("sans", "fonts/sans.ttf"));
    EXPECT_TRUE(mLog.contains("loadFont: FreeType not inited"));
    EXPECT_TRUE(zyr_freetype::init());
}

TEST_F(TextTest, LineBreaksAndTheLineLimitShapeTheLines)
{
    loadFonts();
    const auto one = draw("ab");
    const auto two = draw("ab\ncd");
    const auto trailing = draw("ab\n");
    TextRenderRequest limited = request("ab\ncd");
    limited.maxLines = 1;
    const auto cut = draw(limited);
    ASSERT_TRUE(one.ok && two.ok && trailing.ok && cut.ok);
    EXPECT_EQ(two.result.textHeight, 2 * one.result.textHeight);
    EXPECT_EQ(trailing.result.textHeight, one.result.textHeight);
    EXPECT_EQ(cut.result.textHeight, one.result.textHeight);
    EXPECT_EQ(cut.pixels, one.pixels);
}

TEST_F(TextTest, ALongWordBreaksBeforeTheOverflowingCharacterAndAWideCharacterShrinksTheSize)
{
    loadFonts();
    const auto five = draw("nnnnn");
    const auto line = draw("n");
    ASSERT_TRUE(five.ok && line.ok);
    TextRenderRequest word = request("nnnnnnnnnn");
    word.maxWidth = int32_t(five.result.textWidth) + 2;
    const auto broken = draw(word);
    ASSERT_TRUE(broken.ok);
    EXPECT_EQ(broken.result.textHeight, 2 * line.result.textHeight);
    EXPECT_EQ(broken.result.textWidth, five.result.textWidth);

    // Broken at the space, which belongs to neither line's ink.
    TextRenderRequest words = request("nnnnn nnnnn");
    words.maxWidth = word.maxWidth;
    const auto atSpace = draw(words);
    ASSERT_TRUE(atSpace.ok);
    EXPECT_EQ(atSpace.pixels, broken.pixels);

    const auto wide = draw("W", 40);
    ASSERT_TRUE(wide.ok);
    TextRenderRequest narrow = request("W", 40);
    narrow.maxWidth = int32_t(wide.result.textWidth) / 2;
    const auto shrunk = draw(narrow);
    ASSERT_TRUE(shrunk.ok);
    EXPECT_LE(shrunk.result.textWidth, uint32_t(narrow.maxWidth));
    EXPECT_LT(shrunk.result.textHeight, wide.result.textHeight);

    TextRenderRequest impossible = request("W", 40);
    impossible.maxHeight = 1;
    EXPECT_FALSE(draw(impossible).ok);
    EXPECT_TRUE(mLog.contains("textRenderer: Couldn't fit text in specified rect (2048,1), font size is '40'"));
}

TEST_F(TextTest, TheEllipsisCutsThreeCharactersBeforeTheFirstOverflowOrWrapsWhenItComesEarly)
{
    loadFonts();
    const std::string text = "abcdefghijklmnop";
    const int32_t limit = int32_t(draw("abcdefghi").result.textWidth) + 1;
    // The first character whose prefix no longer fits.
    size_t overflow = 0;
    while (draw(text.substr(0, overflow + 1).c_str()).result.textWidth <= uint32_t(limit))
        ++overflow;
    ASSERT_GT(overflow, 3u);

    TextRenderRequest cut = request(text.c_str());
    cut.maxWidth = limit;
    cut.ellipsis = 1;
    const auto drawn = draw(cut);
    const std::string expected = text.substr(0, overflow - 3) + "...";
    const auto reference = draw(expected.c_str());
    ASSERT_TRUE(drawn.ok && reference.ok);
    EXPECT_EQ(drawn.pixels, reference.pixels);

    TextRenderRequest early = request("WWWWWW");
    early.maxWidth = int32_t(draw("WWW").result.textWidth) + 1;
    early.ellipsis = 1;
    const auto wrapped = draw(early);
    ASSERT_TRUE(wrapped.ok);
    EXPECT_EQ(wrapped.result.textHeight, 2 * draw("W").result.textHeight);
}

TEST_F(TextTest, ThePixelsArePowerOfTwoSizedZeroOutsideTheTextAndBytesRgbCoverage)
{
    loadFonts();
    TextRenderRequest r = request("Hello", 20);
    r.colour = 0xFF102030;
    r.powerOfTwo = 1;
    const auto drawn = draw(r);
    ASSERT_TRUE(drawn.ok);
    const TextRenderResult& res = drawn.result;
    EXPECT_EQ(res.bufferWidth & (res.bufferWidth - 1), 0u);
    EXPECT_EQ(res.bufferHeight & (res.bufferHeight - 1), 0u);
    EXPECT_GE(res.bufferWidth, res.textWidth);
    EXPECT_LT(res.bufferWidth, 2 * res.textWidth);
    EXPECT_EQ(res.bufferSize, res.bufferWidth * res.bufferHeight * 4);
    int inked = 0;
    for (uint32_t y = 0; y < res.bufferHeight; ++y)
        for (uint32_t x = 0; x < res.bufferWidth; ++x)
        {
            const uint32_t pixel = drawn.at(x, y);
            if (x >= res.textWidth || y >= res.textHeight)
            {
                ASSERT_EQ(pixel, 0u) << x << "," << y;
                continue;
            }
            if (pixel == 0)
                continue;
            uint8_t bytes[4];
            std::memcpy(bytes, &pixel, 4);
            ASSERT_EQ(bytes[0], 0x10);
            ASSERT_EQ(bytes[1], 0x20);
            ASSERT_EQ(bytes[2], 0x30);
            inked += bytes[3] != 0;
        }
    EXPECT_GT(inked, 20);
}

TEST_F(TextTest, LineSpacingAddsItsShareOfTheLineHeightAboveEveryLineButTheFirst)
{
    loadFonts();
    const uint32_t line = draw("a").result.textHeight;
    TextRenderRequest spaced = request("a\na\na");
    spaced.lineSpacing = 50;
    const auto drawn = draw(spaced);
    ASSERT_TRUE(drawn.ok);
    EXPECT_EQ(drawn.result.textHeight, 3 * line + 2 * (line * 50 / 100));
}

TEST_F(TextTest, AlignmentPlacesShortLinesLeftCentredOrRight)
{
    loadFonts();
    const uint32_t lineHeight = draw("i").result.textHeight;
    zyr_test::TextTest::Drawn::Columns top[3];
    uint32_t width = 0;
    for (int32_t alignment = 0; alignment < 3; ++alignment)
    {
        TextRenderRequest r = request("i\nWWWWWW");
        r.alignment = alignment;
        const auto drawn = draw(r);
        ASSERT_TRUE(drawn.ok);
        width = drawn.result.textWidth;
        top[alignment] = drawn.inkColumns(0, lineHeight);
    }
    EXPECT_LT(top[1].first, 4);                                         // left
    EXPECT_GT(top[2].last, int(width) - 5);                             // right
    EXPECT_NEAR((top[0].first + top[0].last) / 2.0, width / 2.0, 3.0);  // centre
}

TEST_F(TextTest, ALargeEnoughCallerBufferIsZeroedAndKeptASmallOneIsReplaced)
{
    loadFonts();
    std::vector<uint32_t> big(64 * 64, 0xABABABAB);
    TextRenderRequest r = request(".", 10);
    TextRenderResult result;
    ASSERT_TRUE(zyr_freetype::renderText(&r, big.data(), uint32_t(big.size() * 4), &result));
    EXPECT_EQ(result.pixels, big.data());
    EXPECT_EQ(result.bufferSize, big.size() * 4);
    for (size_t k = result.textWidth * result.textHeight; k < big.size(); ++k)
        ASSERT_EQ(big[k], 0u);

    uint32_t small = 0;
    ASSERT_TRUE(zyr_freetype::renderText(&r, &small, 4, &result));
    EXPECT_NE(result.pixels, &small);
    EXPECT_EQ(result.bufferSize, result.bufferWidth * result.bufferHeight * 4);
    zyr_free(result.pixels);
}

TEST_F(TextTest, MarkupColoursRunsAndPlacesImageBoxes)
{
    loadFonts();
    const auto drawn = draw("<clr:(255,0,0)>HH</clr><clr:#00FF00>HH</clr>HH");
    const auto plain = draw("HHHHHH");
    ASSERT_TRUE(drawn.ok && plain.ok);
    ASSERT_EQ(drawn.result.textWidth, plain.result.textWidth);
    const uint32_t third = drawn.result.textWidth / 3;
    const uint32_t expected[3] = {0x0000FF, 0x00FF00, 0xFFFFFF};
    for (uint32_t y = 0; y < drawn.result.textHeight; ++y)
        for (uint32_t x = 0; x < drawn.result.textWidth; ++x)
        {
            const uint32_t p = drawn.at(x, y);
            if (p >> 24 && x % third > 2 && x % third < third - 2)
            {
                ASSERT_EQ(p & 0xFFFFFF, expected[x / third]) << x << "," << y;
            }
        }

    const auto withBox = draw("H<rct:(10,30,4)>H");
    ASSERT_TRUE(withBox.ok);
    const auto& placements = zyr_freetype::getRectPlacements();
    ASSERT_EQ(placements.size(), 1u);
    const int32_t h = int32_t(draw("H").result.textWidth);
    EXPECT_NEAR(placements[0].x, h, 2);
    EXPECT_EQ(placements[0].width, 10);
    EXPECT_EQ(placements[0].height, 30);
    // The box reaches 4 pixels below the baseline: it sets the line's ascent.
    EXPECT_EQ(placements[0].y, 0);
    EXPECT_EQ(withBox.result.textWidth, draw("HH").result.textWidth + 10);

    mLog.clear();
    EXPECT_FALSE(draw("<sz:30></sz>").ok);
    EXPECT_EQ(mLog.text(), "");
    EXPECT_FALSE(draw("").ok);
    EXPECT_TRUE(mLog.contains("textRenderer: no utf32 characters in string: ''"));
    EXPECT_FALSE(draw(request("x", 20, "nofont")).ok);
    EXPECT_TRUE(mLog.contains("textRenderer: Couldn't find font 'nofont', must be loaded at first!"));
}

TEST_F(TextTest, SizeAndFontRunsChangeTheGlyphs)
{
    loadFonts();
    const uint32_t small = draw("x", 20).result.textHeight;
    const uint32_t large = draw("x", 40).result.textHeight;
    EXPECT_EQ(draw("<sz:40>x</sz>").result.textHeight, large);
    EXPECT_EQ(draw("<sz:40>x</sz>").result.textHeight, large);
    EXPECT_GT(large, small);
    const auto serif = draw(request("x", 20, "serif"));
    EXPECT_EQ(draw("<fnt:serif>x</fnt>").pixels, serif.pixels);
    // Markup sizes are capped at 2048 and shrink with the base size.
    TextRenderRequest huge = request("<sz:999999999>x");
    huge.maxHeight = 40;
    EXPECT_FALSE(draw(huge).ok);
    EXPECT_TRUE(mLog.contains("textRenderer: Couldn't fit text in specified rect (2048,40), font size is '20'"));
}

TEST_F(TextTest, AHebrewParagraphRunsRightToLeftAndIsRightAligned)
{
    loadFonts();
    const char* hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";  // two words
    TextRenderRequest r = request(hebrew);
    r.alignment = 1;
    const auto one = draw(r);
    ASSERT_TRUE(one.ok);
    EXPECT_TRUE(zyr_freetype::isLastTextRtl());

    const auto first = draw("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    r.maxWidth = int32_t(one.result.textWidth) - 4;
    const auto wrapped = draw(r);
    ASSERT_TRUE(wrapped.ok);
    const uint32_t lineHeight = first.result.textHeight;
    EXPECT_EQ(wrapped.result.textHeight, 2 * lineHeight);
    // The first word in reading order is on the first line, at the right.
    const auto top = wrapped.inkColumns(0, lineHeight);
    const auto firstInk = first.inkColumns(0, lineHeight);
    EXPECT_EQ(top.last - top.first, firstInk.last - firstInk.first);
    EXPECT_GT(top.last, int(wrapped.result.textWidth) - 4);

    EXPECT_TRUE(draw("Latin").ok);
    EXPECT_FALSE(zyr_freetype::isLastTextRtl());
}

// --- fitting: where the tries start ---

#define ZYR_TEN_WORDS "lorem ipsum dolor sit amet consectetur adipiscing elit sed do "
const char* const kLongText =
    ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS ZYR_TEN_WORDS
    "eiusmod";
#undef ZYR_TEN_WORDS

struct FitCase
{
    const char* name;
    const char* text;
    int32_t width;
    int32_t height;
    int32_t lines;
    uint8_t ellipsis;
    int32_t spacing;
    const char* font;
};

// Texts whose fit ends in every way: whole, wrapped, cut by the ellipsis,
// limited by lines, by markup sizes and boxes, or not at all.
const FitCase kFitCases[] = {
    {"a label", "Hello", 120, 30, 0, 0, 0, "sans"},
    {"words that wrap", "the quick brown fox jumps over the lazy dog", 150, 80, 0, 0, 0, "sans"},
    {"two lines at most", "the quick brown fox jumps over the lazy dog", 150, 0, 2, 0, 0, "sans"},
    {"paragraphs", "ab\ncd ef\n\ngh", 60, 90, 0, 0, 0, "sans"},
    {"leading line breaks and spacing", "\n\nabc def", 80, 100, 0, 0, 30, "sans"},
    {"negative spacing", "aa bb cc dd", 40, 60, 0, 0, -60, "sans"},
    {"more leading breaks than lines", "\n\n\nabc", 80, 40, 2, 0, 0, "sans"},
    {"an ellipsis label", "abcdef", 100, 20, 1, 1, 0, "sans"},
    {"an ellipsis that wraps", "WWWWWW WW", 90, 60, 0, 1, 0, "sans"},
    {"an ellipsis after line breaks", "\n\n\n\nabcdefgh", 60, 30, 0, 1, 0, "sans"},
    {"markup sizes", "a<sz:30>big</sz> small <sz:8>tiny</sz>", 140, 50, 0, 0, 0, "sans"},
    {"a font run", "ab <fnt:serif>cd</fnt> ef", 70, 60, 0, 0, 0, "sans"},
    {"an image box", "x<rct:(20,24,4)>y z", 50, 40, 0, 0, 0, "sans"},
    {"an image box first", "<rct:(30,10,2)>ab", 60, 40, 0, 0, 0, "sans"},
    {"one long word", "nnnnnnnnnnnnnnnnnnnn", 70, 70, 0, 0, 0, "sans"},
    {"a long text", kLongText, 200, 150, 0, 0, 0, "sans"},
    {"tabs", "a\tb\tc", 30, 60, 0, 0, 0, "sans"},
    {"letters from another font", "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 60, 60, 0, 0, 0, "serif"},
    {"a width below zero", "W", -1, 0, 0, 0, 0, "sans"},
};

TextRenderRequest fitRequest(const FitCase& c, int32_t size)
{
    TextRenderRequest r;
    r.text = c.text;
    r.fontName = c.font;
    r.fontSize = size;
    r.colour = 0xFFFFFFFF;
    r.maxWidth = c.width;
    r.maxHeight = c.height;
    r.maxLines = c.lines;
    r.ellipsis = c.ellipsis;
    r.lineSpacing = c.spacing;
    return r;
}

struct Fitted
{
    TextTest::Drawn drawn;
    int32_t size;
    uint32_t passes;
};

Fitted fitted(const TextRenderRequest& r, bool search)
{
    zyr_freetype::setSizeSearch(search);
    Fitted out{TextTest::draw(r), zyr_freetype::getLastFitSize(), zyr_freetype::getLastFitPasses()};
    zyr_freetype::setSizeSearch(true);
    return out;
}

void expectSame(const Fitted& searched, const Fitted& walked)
{
    ASSERT_EQ(searched.drawn.ok, walked.drawn.ok);
    EXPECT_EQ(searched.size, walked.size);
    if (!walked.drawn.ok)
        return;
    EXPECT_EQ(searched.drawn.result.textWidth, walked.drawn.result.textWidth);
    EXPECT_EQ(searched.drawn.result.textHeight, walked.drawn.result.textHeight);
    EXPECT_TRUE(searched.drawn.pixels == walked.drawn.pixels);
}

// The tries start at the largest size that may fit; what they end at is
// what walking down from the asked size one pixel at a time ends at.
TEST_F(TextTest, FittingFromTheBoundEndsWhereTheWalkFromTheAskedSizeEnds)
{
    loadFonts();
    const int32_t sizes[] = {1, 2, 3, 4, 6, 8, 11, 14, 17, 20, 23, 27, 31, 36, 42, 50, 64, 80, 100, 130, 170, 220};
    for (const FitCase& c : kFitCases)
        for (int32_t size : sizes)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << size);
            const TextRenderRequest r = fitRequest(c, size);
            const Fitted walked = fitted(r, false);
            const Fitted searched = fitted(r, true);
            expectSame(searched, walked);
            EXPECT_LE(searched.passes, walked.passes);
        }
}

// Fitting is not in order of size: the ellipsis label's whole text fits
// below 18 pixels, not from there to where it fits the width (too tall),
// and again above, where the ellipsis cuts it before its height is looked
// at. Asked 30, the walk ends in a cut text that asked 25 does not give.
TEST_F(TextTest, FittingThatIsNotInOrderOfSizeEndsWhereTheWalkEnds)
{
    loadFonts();
    const FitCase& label = kFitCases[7];  // "an ellipsis label"
    ASSERT_STREQ(label.name, "an ellipsis label");
    const Fitted below = fitted(fitRequest(label, 25), false);
    const Fitted above = fitted(fitRequest(label, 30), false);
    ASSERT_TRUE(below.drawn.ok && above.drawn.ok);
    EXPECT_EQ(below.size, above.size);
    EXPECT_FALSE(below.drawn.pixels == above.drawn.pixels);
    TextRenderRequest whole = request(label.text, below.size);
    EXPECT_TRUE(draw(whole).pixels == below.drawn.pixels);

    for (int32_t size = 1; size <= 60; ++size)
    {
        SCOPED_TRACE(size);
        expectSame(fitted(fitRequest(label, size), true), fitted(fitRequest(label, size), false));
    }
}

// Any size a script passes takes a few tries, and ends where a size at the
// bound ends (above the bound no size can work, so the asked size does not
// matter there). A text that fits at any size (line breaks only) fits at the
// asked one. Left out: markup, which scales with the asked size, and the
// ellipsis after four line breaks, which cuts at any size whose character
// is wider than the box (the box gives no bound there).
TEST_F(TextTest, AnySizeAScriptPassesFitsInAFewTries)
{
    loadFonts();
    const int32_t huge[] = {1000, 5000, 65535, 65536, 70000, 1000000, INT_MAX};
    for (const FitCase& c : kFitCases)
    {
        if (std::strchr(c.text, '<') || (c.ellipsis && c.text[0] == '\n'))
            continue;
        const Fitted atBound = fitted(fitRequest(c, 220), true);
        const bool anySize = atBound.size == 220;
        for (int32_t size : huge)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << size);
            const Fitted searched = fitted(fitRequest(c, size), true);
            expectSame(searched, anySize ? fitted(fitRequest(c, size), false) : atBound);
            EXPECT_LE(searched.passes, 40u);
        }
    }
    // In the default box the bound comes from the box itself.
    const Fitted big = fitted(request("Hi", INT_MAX), true);
    ASSERT_TRUE(big.drawn.ok);
    EXPECT_LE(big.passes, 40u);
    EXPECT_LE(big.drawn.result.textHeight, 2048u);
    EXPECT_GT(big.drawn.result.textHeight, 1000u);
    expectSame(big, fitted(request("Hi", 65535), true));
}

// FreeType takes pixel sizes below 65536 only. A refused size does not fit:
// the layout does not go on with the face's previous size as if it were the
// asked one. A font of bitmaps has its own sizes only.
TEST_F(TextTest, ASizeFreeTypeRefusesDoesNotFit)
{
    loadFonts();
    const auto refused = draw("ab", 70000);
    const auto largest = draw("ab", 65535);
    ASSERT_TRUE(refused.ok && largest.ok);
    EXPECT_GT(refused.result.textHeight, 1000u);
    EXPECT_TRUE(refused.pixels == largest.pixels);
    EXPECT_FALSE(mLog.contains("FT_Set_Char_Size error"));

    std::ofstream(mRoot / "data/fonts/box.bdf", std::ios::binary) << kBitmapFont;
    ASSERT_TRUE(zyr_freetype::loadFont("box", "fonts/box.bdf"));
    const auto ten = draw(request("A", 10, "box"));
    ASSERT_TRUE(ten.ok);
    for (int32_t size : {11, 12, 40, 500})
    {
        SCOPED_TRACE(size);
        const Fitted asked = fitted(request("A", size, "box"), true);
        ASSERT_TRUE(asked.drawn.ok);
        EXPECT_EQ(asked.size, 10);
        EXPECT_TRUE(asked.drawn.pixels == ten.pixels);
        expectSame(asked, fitted(request("A", size, "box"), false));
    }
    mLog.clear();
    EXPECT_FALSE(draw(request("A", 9, "box")).ok);
    EXPECT_TRUE(mLog.contains("FT_Set_Char_Size error"));
    EXPECT_TRUE(mLog.contains("textRenderer: Couldn't fit text in specified rect (2048,2048), font size is '9'"));
}

// The platform renderer fake: a 3 x 5 bitmap of one colour.
int gPlatformCalls = 0;
bool fakeRenderText(const TextRenderRequest* request, void*, uint32_t, TextRenderResult* result)
{
    ++gPlatformCalls;
    EXPECT_STREQ(static_cast<const char*>(request->text), "\xE4\xB8\x80");
    result->textWidth = result->bufferWidth = 3;
    result->textHeight = result->bufferHeight = 5;
    result->bufferSize = 3 * 5 * 4;
    uint32_t* pixels = static_cast<uint32_t*>(zyr_malloc(result->bufferSize));
    for (int k = 0; k < 15; ++k)
        pixels[k] = 0xFF00FF00;
    result->pixels = pixels;
    return true;
}

TEST_F(TextTest, ACharacterInNoFontIsAskedOfThePlatformOncePerRendering)
{
    loadFonts();
    gPlatformCalls = 0;
    platform::setRenderText(fakeRenderText);
    const auto drawn = draw("a\xE4\xB8\x80\xE4\xB8\x80");  // "a", then U+4E00 twice
    ASSERT_TRUE(drawn.ok);
    EXPECT_EQ(gPlatformCalls, 1);
    EXPECT_EQ(draw("\xE4\xB8\x80").result.textWidth, 3u);
    EXPECT_EQ(gPlatformCalls, 2);
    int green = 0;
    for (uint32_t pixel : drawn.pixels)
        green += pixel == 0xFF00FF00;
    EXPECT_EQ(green, 2 * 15);
}

TEST_F(TextTest, WithoutAPlatformRendererAMissingCharacterBecomesTheCachedQuestionMark)
{
    loadFonts();
    EXPECT_FALSE(draw("\xE4\xB8\x80").ok);  // no "?" rendered yet at this size
    EXPECT_TRUE(mLog.contains("TryPlafromGlyphRenderer: fail to draw glyph(\xE4\xB8\x80)!"));
    EXPECT_TRUE(mLog.contains("rasterizeGlyph: can't draw glyph(charCode = 19968), insert undefined symbol!"));
    EXPECT_TRUE(mLog.contains("textRenderer: nothing to render"));
    const auto question = draw("?");
    const auto missing = draw("\xE4\xB8\x80");
    ASSERT_TRUE(question.ok && missing.ok);
    EXPECT_EQ(missing.pixels, question.pixels);
}
}  // namespace

TEST_F(TextTest, ABitmapFontOfOneBitAPixelDrawsFullCoverageWhereItsBitsAreSet)
{
    std::ofstream(mRoot / "data/fonts/box.bdf", std::ios::binary) << kBitmapFont;
    ASSERT_TRUE(zyr_freetype::loadFont("box", "fonts/box.bdf"));
    const auto drawn = draw(request("AB", 10, "box"));
    ASSERT_TRUE(drawn.ok);
    ASSERT_GE(drawn.result.textWidth, 16u);
    ASSERT_GE(drawn.result.textHeight, 10u);
    int full = 0, partial = 0;
    for (uint32_t pixel : drawn.pixels)
    {
        const uint32_t alpha = pixel >> 24;
        full += alpha == 0xFF;
        partial += alpha != 0 && alpha != 0xFF;
    }
    EXPECT_EQ(full, 16 + 2 + 2 + 12 + 4 + 4 + 12 + 2 + 2 + 16);  // the set bits
    EXPECT_EQ(partial, 0);
    // Every one of the sixteen columns is inked, and no more.
    const auto columns = drawn.inkColumns(0, drawn.result.textHeight);
    EXPECT_EQ(columns.last - columns.first, 15);
}
