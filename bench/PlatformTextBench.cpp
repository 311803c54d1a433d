// The platform's text rasteriser (slot 0) against the same glyphs drawn with
// FreeType directly into an RGBA buffer: the cost of the system-like layer
// (strings, fonts by name, measuring, the bitmap context) over plain FreeType.
#include "core/Memory.h"
#include "ios/PlatformTextRenderer.h"

#include "coretext/TextRasterizer.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

namespace
{
// Both renderers take their size from here, so the two timings compare the same glyphs at the same
// scale.
constexpr int kPixels = 24;

// The font is registered once, before the loop, and unregistered after it, so an iteration times
// only the request and the release of its pixels.
void renderThroughSlot(benchmark::State& state, const char* text)
{
    coretext::registerFont(ZYR_BENCH_FONT);
    TextRenderRequest request;
    request.text = text;
    request.fontName = "DejaVuSans";
    request.fontSize = kPixels;
    request.colour = 0xFFFFFF;
    for (auto _ : state)
    {
        TextRenderResult result;
        if (!zyr_ios::renderText(&request, nullptr, 0, &result))
            state.SkipWithError("renderText failed");
        benchmark::DoNotOptimize(result.pixels);
        // Each result's pixels belong to the caller, so they are freed every round and that cost
        // is part of the timing.
        zyr_free(result.pixels);
    }
    coretext::unregisterFonts();
}

// Loads, renders and copies every glyph into an RGBA buffer of the line's size.
void renderWithFreeType(benchmark::State& state, const char* text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, ZYR_BENCH_FONT, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    // FreeType gives these metrics in 1/64 pixel, so the shift divides by 64: a height of 1825
    // becomes 28, and the added row makes 29.
    const int height = int(face->size->metrics.height >> 6) + 1;
    const int ascender = int(face->size->metrics.ascender >> 6);
    for (auto _ : state)
    {
        // A first pass sums the advances, because the buffer's width must be known before any
        // glyph is drawn. FT_Load_Char returns 0 on success, and a glyph that fails adds no width
        // here and is skipped below.
        int width = 0;
        for (const char* p = text; *p; ++p)
            if (!FT_Load_Char(face, FT_ULong(*p), FT_LOAD_DEFAULT))
                width += int(face->glyph->advance.x >> 6);
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        int pen = 0;
        for (const char* p = text; *p; ++p)
        {
            if (FT_Load_Char(face, FT_ULong(*p), FT_LOAD_RENDER))
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (int y = 0; y < int(bitmap.rows); ++y)
            {
                // The ascender is the baseline's row and bitmap_top the glyph's rise above it:
                // with 22 and 18, the bitmap's first row lands on row 4.
                const int row = ascender - face->glyph->bitmap_top + y;
                for (int x = 0; x < int(bitmap.width); ++x)
                {
                    const int column = pen + face->glyph->bitmap_left + x;
                    // A glyph's ink may reach past its advance or left of the pen, so pixels
                    // outside the buffer are dropped.
                    if (row < 0 || row >= height || column < 0 || column >= width)
                        continue;
                    const uint8_t a = bitmap.buffer[y * bitmap.pitch + x];
                    // Coverage goes into all four bytes, which is white premultiplied by its
                    // alpha: 0x80 gives 80 80 80 80.
                    std::memset(&pixels[(size_t(row) * width + column) * 4], a, 4);
                }
            }
            pen += int(face->glyph->advance.x >> 6);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // The face goes first, since closing the library destroys the faces it still holds.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_SlotOneGlyph(benchmark::State& state)
{
    renderThroughSlot(state, "A");
}
void BM_SlotShortWord(benchmark::State& state)
{
    renderThroughSlot(state, "Hello");
}
void BM_FreeTypeOneGlyph(benchmark::State& state)
{
    renderWithFreeType(state, "A");
}
void BM_FreeTypeShortWord(benchmark::State& state)
{
    renderWithFreeType(state, "Hello");
}
}  // namespace

BENCHMARK(BM_SlotOneGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeOneGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotShortWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeShortWord)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
