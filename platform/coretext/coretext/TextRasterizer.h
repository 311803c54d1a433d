#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The system's text rasteriser: draws a text with a named font into
// premultiplied RGBA pixels (bytes R, G, B, A, rows top to bottom). Fonts are
// the system font and the files an application registers (its bundled fonts),
// found by family name or by file name without extension. Characters the
// font lacks come from the system font, as the system's font cascade does.
// One thread at a time.
namespace coretext
{
struct TextStyle
{
    std::string fontName;
    int32_t size = 0;        // pixels
    uint32_t rgb = 0;        // 0xRRGGBB
    int32_t underline = 0;   // bar thickness; below 1 none
    int32_t maxWidth = 2048;
    int32_t maxHeight = 0;   // 0 or less: no limit
    int32_t alignment = 1;   // 0 centre, 2 right, others left
    bool truncate = false;   // one line, cut at the tail
    bool powerOfTwo = false;
};

struct TextImage
{
    uint32_t width = 0;  // of the text
    uint32_t height = 0;
    uint32_t bitmapWidth = 0;
    uint32_t bitmapHeight = 0;
};

bool registerFont(const std::string& path);
bool hasFont(const std::string& name);
void unregisterFonts();

// Measures the text (shrinking the size while it is taller than maxHeight,
// never below 1) and gives the image's sizes; false for an unknown font or
// an empty result.
bool measure(const std::u32string& text, const TextStyle& style, TextImage& image, int32_t& usedSize);
// Draws into pixels of image.bitmapWidth * image.bitmapHeight * 4 bytes.
void draw(const std::u32string& text, const TextStyle& style, int32_t usedSize, const TextImage& image,
          uint8_t* pixels);
}  // namespace coretext
