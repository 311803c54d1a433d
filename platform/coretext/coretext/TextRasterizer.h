#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The system's text services, on FreeType: strings made from UTF-8 or UTF-32
// (refused when the input is not valid), fonts by name and size, measuring a
// text within a box with a line-break mode, and drawing it into a bitmap
// context of premultiplied RGBA pixels (bytes R, G, B, A, rows top to bottom).
// Fonts are the system font and the files an application registers (its
// bundled fonts), found by family name or by file name without extension.
// Characters a font lacks come from the system font, as the system's font
// cascade does. One thread at a time.
namespace coretext
{
bool registerFont(const std::string& path);
void unregisterFonts();

// A string of code points, or nothing when the bytes are not valid UTF-8
// (overlong forms, surrogates, values above U+10FFFF, cut sequences).
std::optional<std::u32string> stringFromUtf8(const char* text);
// Nothing when a value is a surrogate or above U+10FFFF.
std::optional<std::u32string> stringFromUtf32(const uint32_t* text);

class Font;
using FontRef = std::shared_ptr<const Font>;

// The named font at `size` pixels; null for an unknown name or a size below 1.
FontRef createFont(const std::string& name, float size);
float fontSize(const Font& font);
// Distance of the font's lowest point below the baseline; negative.
float fontDescender(const Font& font);

enum class LineBreak
{
    wordWrap,      // lines break at spaces, a word wider than a line inside
    truncateTail,  // one line, ended with an ellipsis where it is cut
};

enum class Alignment
{
    left,
    centre,
    right,
};

struct Size
{
    float width = 0;
    float height = 0;
};

// The size of the frame that holds the text within `constraint`: whole lines
// only, as many as fit the constraint's height (a height of 0 or less is no
// limit).
Size suggestFrameSize(const std::u32string& text, const Font& font, Size constraint, LineBreak lineBreak);

// A bitmap context over caller-owned pixels.
struct Bitmap
{
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

void clear(const Bitmap& bitmap);
// Draws the lines that fit the frame from its top; each line aligned in the
// frame's width. Colour 0xRRGGBB, opaque.
void drawText(const std::u32string& text, const Font& font, Size frame, LineBreak lineBreak, Alignment alignment,
              uint32_t rgb, const Bitmap& bitmap);
// Fills rows [y, y + height) and columns [x, x + width), clipped to the bitmap.
void fillRect(const Bitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb);
}  // namespace coretext
