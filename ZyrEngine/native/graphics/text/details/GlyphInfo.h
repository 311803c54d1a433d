#pragma once

#include <cstdint>

class FontInfo;

// One rasterised glyph: 8-bit coverage from FreeType, or 32-bit colour
// pixels from the platform's text renderer. Owned by the glyph cache or by
// the list of platform-rendered glyphs.
struct BitmapInfo
{
    uint32_t glyphIndex = 0;
    int32_t advance = 0;   // pen advance, pixels
    int32_t bearingX = 0;  // pen position to the bitmap's left edge
    int32_t bearingY = 0;  // bitmap's top edge above the baseline
    int32_t rows = 0;
    int32_t bitmapWidth = 0;
    int32_t pitch = 0;          // bytes per row for coverage, pixels per row for colour
    uint8_t* pixels = nullptr;  // zyr_malloc'd, freed with the record
    uint32_t length = 0;
    uint8_t isColour = 0;

    BitmapInfo() = default;
    BitmapInfo(const BitmapInfo&) = delete;
    BitmapInfo& operator=(const BitmapInfo&) = delete;
    ~BitmapInfo();

    // ORs the bitmap into 32-bit pixels whose first pixel is the bitmap's top
    // left corner; coverage goes to the top byte over the colour's low 24 bits.
    void blit(uint32_t* destination, int32_t stride, uint32_t colour) const;
};

// One laid-out character of a text and the font and size it is drawn with.
struct GlyphInfo
{
    static constexpr uint32_t kPlaceholder = 0xFFFFFFFF;

    uint32_t code = 0;
    uint32_t glyphIndex = 0xFFFFFFFF;
    FontInfo* font = nullptr;
    uint32_t colour = 0xFFFFFFFF;  // 0xAABBGGRR
    int32_t size = 0;
    BitmapInfo* bitmap = nullptr;  // remembered after the first look-up; not owned
    // FreeType refused the size: no bitmap, and no size that can be drawn.
    bool sizeRefused = false;

    void reset();
    void setPlaceholder();
    uint32_t getColor() const { return colour; }
    // Takes the first loaded font that has the character when `font` lacks it.
    void set(uint32_t code, FontInfo* font, int32_t size);
    BitmapInfo* getBitmap();
    BitmapInfo* rasterizeGlyph();
    bool tryPlafromGlyphRenderer(BitmapInfo* bitmap);

    static void clearCache();
    static void clearPlatformGlyphs();
    // How many glyphs the cache holds (for diagnostics and tests).
    static uint32_t getCacheSize();
};

// Writes the code point as UTF-8 and answers the position after the last
// byte; the caller writes the terminating zero. `out` needs four bytes.
char* encodeUtf8(uint32_t code, char* out);
