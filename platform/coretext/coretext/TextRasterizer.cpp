#include "coretext/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <memory>

namespace coretext
{
namespace
{
struct Font
{
    std::vector<std::string> names;
    FT_Face face = nullptr;
};

struct Registry
{
    FT_Library library = nullptr;
    std::unique_ptr<Font> system;
    std::vector<std::unique_ptr<Font>> fonts;
};
Registry gRegistry;

std::unique_ptr<Font> openFont(const std::string& path)
{
    if (!gRegistry.library && FT_Init_FreeType(&gRegistry.library))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(gRegistry.library, path.c_str(), 0, &face))
        return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto font = std::make_unique<Font>();
    font->face = face;
    font->names.push_back(std::filesystem::path(path).stem().string());
    if (face->family_name)
        font->names.push_back(face->family_name);
    return font;
}

Font* systemFont()
{
    if (!gRegistry.system)
        gRegistry.system = openFont(ZYR_SYSTEM_FONT);
    return gRegistry.system.get();
}

Font* findFont(const std::string& name)
{
    for (auto& font : gRegistry.fonts)
        if (std::find(font->names.begin(), font->names.end(), name) != font->names.end())
            return font.get();
    Font* system = systemFont();
    if (system && std::find(system->names.begin(), system->names.end(), name) != system->names.end())
        return system;
    return nullptr;
}

// The face that draws a character: the font, else the system font.
FT_Face faceFor(Font* font, char32_t c, FT_UInt& index)
{
    index = FT_Get_Char_Index(font->face, c);
    if (index != 0)
        return font->face;
    Font* system = systemFont();
    if (system && (index = FT_Get_Char_Index(system->face, c)) != 0)
        return system->face;
    return font->face;
}

int32_t advanceOf(Font* font, char32_t c, int32_t size)
{
    FT_UInt index = 0;
    FT_Face face = faceFor(font, c, index);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT))
        return 0;
    return int32_t(face->glyph->advance.x >> 6);
}

struct Line
{
    std::u32string text;
    int32_t width = 0;
};

struct Metrics
{
    int32_t ascender = 0;
    int32_t descender = 0;  // negative below the baseline
    int32_t lineHeight() const { return ascender - descender; }
};

Metrics metricsOf(Font* font, int32_t size)
{
    FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(size));
    const FT_Size_Metrics& m = font->face->size->metrics;
    return {int32_t((m.ascender + 63) >> 6), int32_t(m.descender >> 6)};
}

int32_t widthOf(Font* font, const std::u32string& text, int32_t size)
{
    int32_t width = 0;
    for (char32_t c : text)
        width += advanceOf(font, c, size);
    return width;
}

// Word wrapping within the width; a word wider than a line breaks inside.
std::vector<Line> wrap(Font* font, const std::u32string& text, int32_t size, int32_t maxWidth)
{
    std::vector<Line> lines(1);
    size_t lastSpace = std::u32string::npos;
    for (char32_t c : text)
    {
        Line& line = lines.back();
        if (c == U'\n')
        {
            lines.emplace_back();
            lastSpace = std::u32string::npos;
            continue;
        }
        const int32_t advance = advanceOf(font, c, size);
        if (line.width + advance > maxWidth && !line.text.empty() && c != U' ')
        {
            Line next;
            if (lastSpace != std::u32string::npos)
            {
                next.text = line.text.substr(lastSpace + 1);
                line.text.resize(lastSpace);
            }
            line.width = widthOf(font, line.text, size);
            next.text += c;
            next.width = widthOf(font, next.text, size);
            lines.push_back(next);
            lastSpace = std::u32string::npos;
            continue;
        }
        if (c == U' ')
            lastSpace = line.text.size();
        line.text += c;
        line.width += advance;
    }
    return lines;
}

std::vector<Line> truncateLine(Font* font, const std::u32string& text, int32_t size, int32_t maxWidth)
{
    Line line;
    line.text = text.substr(0, text.find(U'\n'));
    line.width = widthOf(font, line.text, size);
    if (line.width > maxWidth)
    {
        while (!line.text.empty() && widthOf(font, line.text + U'\u2026', size) > maxWidth)
            line.text.pop_back();
        line.text += U'\u2026';
        line.width = widthOf(font, line.text, size);
    }
    return {line};
}

std::vector<Line> layout(Font* font, const std::u32string& text, const TextStyle& style, int32_t size)
{
    return style.truncate ? truncateLine(font, text, size, style.maxWidth)
                          : wrap(font, text, size, style.maxWidth);
}

uint32_t sideOf(int32_t value, bool powerOfTwo)
{
    uint32_t side = uint32_t(std::max(value, 0));
    if (!powerOfTwo)
        return side;
    uint32_t p = 1;
    while (p < side)
        p <<= 1;
    return p;
}

void blend(uint8_t* pixel, uint32_t rgb, uint8_t coverage)
{
    const uint32_t src[4] = {(rgb >> 16 & 0xFF) * coverage / 255, (rgb >> 8 & 0xFF) * coverage / 255,
                             (rgb & 0xFF) * coverage / 255, coverage};
    for (int k = 0; k < 4; ++k)
        pixel[k] = uint8_t(src[k] + pixel[k] * (255 - coverage) / 255);
}
}  // namespace

bool registerFont(const std::string& path)
{
    auto font = openFont(path);
    if (!font)
        return false;
    gRegistry.fonts.push_back(std::move(font));
    return true;
}

bool hasFont(const std::string& name)
{
    return findFont(name) != nullptr;
}

void unregisterFonts()
{
    for (auto& font : gRegistry.fonts)
        FT_Done_Face(font->face);
    gRegistry.fonts.clear();
}

bool measure(const std::u32string& text, const TextStyle& style, TextImage& image, int32_t& usedSize)
{
    Font* font = findFont(style.fontName);
    if (!font || style.size < 1)
        return false;
    int32_t size = style.size;
    auto sizeAt = [&](int32_t s, int32_t& width, int32_t& height) {
        const std::vector<Line> lines = layout(font, text, style, s);
        width = 0;
        for (const Line& line : lines)
            width = std::max(width, line.width);
        height = int32_t(lines.size()) * metricsOf(font, s).lineHeight();
    };
    int32_t width = 0, height = 0;
    sizeAt(size, width, height);
    // The shrinking stops at size 1: a text still too tall is drawn at it.
    while (!style.truncate && style.maxHeight >= 1 && height > style.maxHeight && size > 1)
        sizeAt(--size, width, height);
    if (width <= 0 || height <= 0)
        return false;
    usedSize = size;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.bitmapWidth = sideOf(width, style.powerOfTwo);
    image.bitmapHeight = sideOf(height, style.powerOfTwo);
    return true;
}

void draw(const std::u32string& text, const TextStyle& style, int32_t usedSize, const TextImage& image,
          uint8_t* pixels)
{
    Font* font = findFont(style.fontName);
    if (!font)
        return;
    const Metrics metrics = metricsOf(font, usedSize);
    const std::vector<Line> lines = layout(font, text, style, usedSize);
    const int32_t stride = int32_t(image.bitmapWidth) * 4;
    int32_t top = 0;
    for (const Line& line : lines)
    {
        int32_t pen = style.alignment == 2   ? int32_t(image.width) - line.width
                      : style.alignment == 0 ? (int32_t(image.width) - line.width) / 2
                                             : 0;
        const int32_t baseline = top + metrics.ascender;
        for (char32_t c : line.text)
        {
            FT_UInt index = 0;
            FT_Face face = faceFor(font, c, index);
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(usedSize));
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER))
                continue;
            const FT_GlyphSlot slot = face->glyph;
            for (int32_t y = 0; y < int32_t(slot->bitmap.rows); ++y)
                for (int32_t x = 0; x < int32_t(slot->bitmap.width); ++x)
                {
                    const int32_t px = pen + slot->bitmap_left + x;
                    const int32_t py = baseline - slot->bitmap_top + y;
                    if (px < 0 || py < 0 || px >= int32_t(image.bitmapWidth) || py >= int32_t(image.bitmapHeight))
                        continue;
                    blend(pixels + py * stride + px * 4, style.rgb, slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
                }
            pen += int32_t(slot->advance.x >> 6);
        }
        top += metrics.lineHeight();
    }
    if (style.underline >= 1)
    {
        const int32_t bottom = std::max(0, int32_t(image.height) + metrics.descender);
        for (int32_t y = std::max(0, bottom - style.underline); y < bottom; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                blend(pixels + y * stride + x * 4, style.rgb, 255);
    }
}
}  // namespace coretext
