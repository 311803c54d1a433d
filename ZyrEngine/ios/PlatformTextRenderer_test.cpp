#include "ios/PlatformTextRenderer.h"

#include "app/App.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "graphics/text/TextRenderer.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include "coretext/TextRasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A data folder whose only font, "serif", lacks Hebrew.
class PlatformTextRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() / ("zyr_ptext_" + std::to_string(getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "fonts");
        fs::copy_file(ZYR_TEST_FONT_NARROW, mRoot / "fonts/serif.ttf");
        zyr_ios::installTextRenderer(mRoot.string());
        app::InitParams params = zyr_test::engineTestParams();
        app::setParamText(params.dataPath, app::kPathSize, mRoot.c_str());
        app::init(params);
        platform::setRenderText(zyr_ios::renderText);  // as the launch installs it
        ASSERT_TRUE(zyr_freetype::loadFont("serif", "fonts/serif.ttf"));
    }
    void TearDown() override
    {
        app::shutdown();
        coretext::unregisterFonts();
        fs::remove_all(mRoot);
    }

    static TextRenderRequest request(const char* text, const char* font = "serif")
    {
        TextRenderRequest r;
        r.text = text;
        r.fontName = font;
        r.fontSize = 20;
        r.colour = 0xFF00FF00;
        return r;
    }

    fs::path mRoot;
    zyr_test::LogCapture mLog;
};

TEST_F(PlatformTextRendererTest, TheEngineDrawsACharacterNoLoadedFontHasThroughTheSystemRasteriser)
{
    TextRenderRequest r = request("\xD7\x90");  // alef
    TextRenderResult result;
    ASSERT_TRUE(zyr_freetype::renderText(&r, nullptr, 0, &result));
    const uint32_t* pixels = static_cast<const uint32_t*>(result.pixels);
    int green = 0;
    for (uint32_t k = 0; k < result.bufferWidth * result.bufferHeight; ++k)
        green += (pixels[k] & 0xFF00FF) == 0 && (pixels[k] >> 8 & 0xFF) > 0x80;
    EXPECT_GT(green, 10);
    EXPECT_FALSE(mLog.contains("TryPlafromGlyphRenderer"));
    zyr_free(result.pixels);
}

TEST_F(PlatformTextRendererTest, TheCallersBufferIsUsedWhenLargeEnoughAndUnknownFontsRefused)
{
    std::vector<uint32_t> big(256 * 64, 0xFFFFFFFF);
    TextRenderRequest r = request("Hi");
    TextRenderResult result;
    ASSERT_TRUE(zyr_ios::renderText(&r, big.data(), uint32_t(big.size() * 4), &result));
    EXPECT_EQ(result.pixels, big.data());
    EXPECT_EQ(result.bufferSize, big.size() * 4);
    EXPECT_EQ(big[result.bufferWidth * result.bufferHeight - 1] >> 24, 0u);  // cleared

    ASSERT_TRUE(zyr_ios::renderText(&r, big.data(), 4, &result));
    EXPECT_NE(result.pixels, big.data());
    EXPECT_EQ(result.bufferSize, result.bufferWidth * result.bufferHeight * 4);
    zyr_free(result.pixels);

    TextRenderRequest unknown = request("Hi", "Helvetica");
    EXPECT_FALSE(zyr_ios::renderText(&unknown, nullptr, 0, &result));
    EXPECT_TRUE(mLog.contains("Couldn't create font for rendering text (Helvetica, 20)"));
    EXPECT_FALSE(zyr_ios::renderText(nullptr, nullptr, 0, &result));
}

// The pixels of one rendering, freed with it.
struct Rendered
{
    bool ok = false;
    TextRenderResult result;
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(result.pixels); }
    uint8_t alpha(uint32_t x, uint32_t y) const { return bytes()[(size_t(y) * result.bufferWidth + x) * 4 + 3]; }
    int firstInkColumn(uint32_t rows) const
    {
        for (uint32_t x = 0; x < result.bufferWidth; ++x)
            for (uint32_t y = 0; y < rows && y < result.bufferHeight; ++y)
                if (alpha(x, y))
                    return int(x);
        return -1;
    }
    ~Rendered() { zyr_free(result.pixels); }
};

std::unique_ptr<Rendered> render(const TextRenderRequest& request)
{
    auto r = std::make_unique<Rendered>();
    r->ok = zyr_ios::renderText(&request, nullptr, 0, &r->result);
    return r;
}

TEST(PlatformTextBitmapSide, SidesRoundUpOrToPowersOfTwo)
{
    struct Case
    {
        float extent;
        bool powerOfTwo;
        uint32_t side;
    };
    const Case cases[] = {{100, true, 128}, {20.01f, true, 32}, {20.01f, false, 21}, {64, true, 64},
                          {0.3f, true, 1},  {0.3f, false, 1},   {0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(zyr_ios::bitmapSide(c.extent, c.powerOfTwo), c.side) << c.extent << " " << c.powerOfTwo;
}

TEST_F(PlatformTextRendererTest, TheHeightGetsAFractionSoTheBitmapHasARowBelowTheText)
{
    const auto r = render(request("Hi"));
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->result.bufferHeight, r->result.textHeight + 1);
    EXPECT_GE(r->result.bufferWidth, r->result.textWidth);
    EXPECT_EQ(r->result.format, 0);
}

TEST_F(PlatformTextRendererTest, AlignmentZeroCentresTwoGoesRightAndOthersLeft)
{
    const uint32_t line = render(request("i"))->result.textHeight;
    int first[4];
    for (int32_t alignment = 0; alignment < 4; ++alignment)
    {
        TextRenderRequest r = request("i\nWWWWWW");
        r.alignment = alignment;
        first[alignment] = render(r)->firstInkColumn(line);
    }
    EXPECT_LT(first[1], 4);
    EXPECT_EQ(first[3], first[1]);
    EXPECT_LT(first[1], first[0]);
    EXPECT_LT(first[0], first[2]);
}

TEST_F(PlatformTextRendererTest, ATooTallTextShrinksToFitAndAtTheSmallestSizeIsDrawnWhole)
{
    TextRenderRequest r = request("Hi");
    r.fontSize = 40;
    const uint32_t full = render(r)->result.textHeight;
    r.maxHeight = 30;
    const auto fits = render(r);
    ASSERT_TRUE(fits->ok);
    EXPECT_LE(fits->result.textHeight, 30u);
    EXPECT_LT(fits->result.textHeight, full);

    r.maxHeight = 1;
    const auto smallest = render(r);
    ASSERT_TRUE(smallest->ok);
    EXPECT_GT(smallest->result.textHeight, 1u);
}

TEST_F(PlatformTextRendererTest, AnUnderlineIsABarOfItsThicknessOneRowAboveTheDescenderLine)
{
    TextRenderRequest plain = request("ab");
    TextRenderRequest underlined = plain;
    underlined.underline = 2;
    const auto a = render(plain);
    const auto b = render(underlined);
    ASSERT_TRUE(a->ok && b->ok);
    ASSERT_EQ(a->result.bufferHeight, b->result.bufferHeight);
    std::vector<uint32_t> changedRows;
    for (uint32_t y = 0; y < a->result.bufferHeight; ++y)
    {
        bool changed = false;
        for (uint32_t x = 0; x < a->result.bufferWidth; ++x)
            changed |= a->alpha(x, y) != b->alpha(x, y);
        if (changed)
            changedRows.push_back(y);
    }
    ASSERT_EQ(changedRows.size(), 2u);
    EXPECT_EQ(changedRows[1], changedRows[0] + 1);
    // The bar spans the text's width opaquely, and the row above it is the
    // text's own.
    for (uint32_t x = 0; x + 1 < b->result.textWidth; ++x)
        EXPECT_EQ(b->alpha(x, changedRows[0]), 255) << x;
    EXPECT_LT(changedRows[0], b->result.textHeight);
}

TEST_F(PlatformTextRendererTest, CharactersThatAreNoValidCodePointAreDrawnAsBlanks)
{
    const uint32_t broken[] = {'a', 0xD800, 'b', 0};
    const uint32_t blank[] = {'a', ' ', 'b', 0};
    EXPECT_EQ(zyr_ios::makeDisplayableString(broken, true), U"a b");
    TextRenderRequest r = request("");
    r.isUtf32 = 1;
    r.text = broken;
    const auto drawnBroken = render(r);
    r.text = blank;
    const auto drawnBlank = render(r);
    ASSERT_TRUE(drawnBroken->ok && drawnBlank->ok);
    ASSERT_EQ(drawnBroken->result.bufferSize, drawnBlank->result.bufferSize);
    EXPECT_EQ(memcmp(drawnBroken->bytes(), drawnBlank->bytes(), drawnBlank->result.bufferSize), 0);

    // UTF-8 the system refuses is widened leniently: what comes out holds only
    // characters that can be shown, around the good ones.
    const std::u32string widened = zyr_ios::makeDisplayableString("a\xED\xA0\x80"
                                                                  "b",
                                                                  false);
    ASSERT_GE(widened.size(), 3u);
    EXPECT_EQ(widened.front(), U'a');
    EXPECT_EQ(widened.back(), U'b');
    for (char32_t c : widened)
        EXPECT_TRUE(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) << uint32_t(c);
    EXPECT_TRUE(render(request("a\xED\xA0\x80"
                               "b"))
                    ->ok);
}

TEST_F(PlatformTextRendererTest, AnEmptyTextOrATooSmallFontIsRefused)
{
    TextRenderResult result;
    TextRenderRequest empty = request("");
    EXPECT_FALSE(zyr_ios::renderText(&empty, nullptr, 0, &result));
    TextRenderRequest zero = request("Hi");
    zero.fontSize = 0;
    EXPECT_FALSE(zyr_ios::renderText(&zero, nullptr, 0, &result));
    EXPECT_TRUE(mLog.contains("Couldn't create font for rendering text (serif, 0)"));
    TextRenderRequest hi = request("Hi");
    EXPECT_FALSE(zyr_ios::renderText(&hi, nullptr, 1u << 20, &result));  // a size but no buffer
}
}  // namespace
