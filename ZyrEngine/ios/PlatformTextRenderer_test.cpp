#include "ios/PlatformTextRenderer.h"

#include "app/App.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "graphics/text/TextRenderer.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include "coretext/TextRasterizer.h"

#include <gtest/gtest.h>

#include <filesystem>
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
}  // namespace
