#include "coretext/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace coretext
{
namespace
{
// One opened font file and the names it answers to.
struct Face
{
    std::vector<std::string> names;
    FT_Face face = nullptr;
};

struct Registry
{
    FT_Library library = nullptr;
    std::unique_ptr<Face> system;
    std::vector<std::unique_ptr<Face>> faces;
};
Registry gRegistry;

std::unique_ptr<Face> openFace(const std::string& path)
{
    if (!gRegistry.library && FT_Init_FreeType(&gRegistry.library))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(gRegistry.library, path.c_str(), 0, &face))
        return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto entry = std::make_unique<Face>();
    entry->face = face;
    entry->names.push_back(std::filesystem::path(path).stem().string());
    if (face->family_name)
        entry->names.push_back(face->family_name);
    return entry;
}

Face* systemFace()
{
    if (!gRegistry.system)
        gRegistry.system = openFace(ZYR_SYSTEM_FONT);
    return gRegistry.system.get();
}

// Sizing a face runs its hinting set-up, so it is done only on a change.
void sizeFace(FT_Face face, float size)
{
    const FT_UInt pixels = FT_UInt(std::lround(size));
    if (face->size->metrics.y_ppem != pixels)
        FT_Set_Pixel_Sizes(face, 0, pixels);
}

bool answersTo(const Face& face, const std::string& name)
{
    return std::find(face.names.begin(), face.names.end(), name) != face.names.end();
}

Face* findFace(const std::string& name)
{
    for (auto& face : gRegistry.faces)
        if (answersTo(*face, name))
            return face.get();
    Face* system = systemFace();
    return system && answersTo(*system, name) ? system : nullptr;
}

bool validCodePoint(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The widths of a line and of its characters, in pixels.
struct Line
{
    std::u32string text;
    float width = 0;
};
}  // namespace

class Font
{
public:
    Font(Face* face, float size) : mFace(face), mSize(size) {}

    float size() const { return mSize; }

    // The face that draws a character, sized: the font's, else the system font's.
    FT_Face faceFor(char32_t c, FT_UInt& index) const
    {
        FT_Face face = mFace->face;
        index = FT_Get_Char_Index(face, c);
        if (index == 0)
            if (Face* system = systemFace(); system && (index = FT_Get_Char_Index(system->face, c)) != 0)
                face = system->face;
        sizeFace(face, mSize);
        return face;
    }

    float advance(char32_t c) const
    {
        FT_UInt index = 0;
        FT_Face face = faceFor(c, index);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT))
            return 0;
        return float(face->glyph->advance.x) / 64.0f;
    }

    float width(const std::u32string& text) const
    {
        float width = 0;
        for (char32_t c : text)
            width += advance(c);
        return width;
    }

    float ascender() const { return metrics().ascender / 64.0f; }
    float descender() const { return metrics().descender / 64.0f; }
    float lineHeight() const { return ascender() - descender(); }

private:
    const FT_Size_Metrics& metrics() const
    {
        sizeFace(mFace->face, mSize);
        return mFace->face->size->metrics;
    }

    Face* mFace;
    float mSize;
};

namespace
{
// Word wrapping within the width; a word wider than a line breaks inside it.
std::vector<Line> wrap(const Font& font, const std::u32string& text, float maxWidth)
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
        const float advance = font.advance(c);
        if (line.width + advance > maxWidth && !line.text.empty() && c != U' ')
        {
            Line next;
            if (lastSpace != std::u32string::npos)
            {
                next.text = line.text.substr(lastSpace + 1);
                line.text.resize(lastSpace);
            }
            line.width = font.width(line.text);
            next.text += c;
            next.width = font.width(next.text);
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

std::vector<Line> truncateTail(const Font& font, const std::u32string& text, float maxWidth)
{
    Line line;
    line.text = text.substr(0, text.find(U'\n'));
    line.width = font.width(line.text);
    if (line.width > maxWidth)
    {
        while (!line.text.empty() && font.width(line.text + U'\u2026') > maxWidth)
            line.text.pop_back();
        line.text += U'\u2026';
        line.width = font.width(line.text);
    }
    return {line};
}

// The lines of the text that fit the frame, whole lines only.
std::vector<Line> layout(const std::u32string& text, const Font& font, Size frame, LineBreak lineBreak)
{
    std::vector<Line> lines =
        lineBreak == LineBreak::truncateTail ? truncateTail(font, text, frame.width) : wrap(font, text, frame.width);
    if (frame.height > 0)
    {
        const size_t fitting = size_t(std::max(1.0f, std::floor(frame.height / font.lineHeight())));
        if (lines.size() > fitting)
            lines.resize(fitting);
    }
    return lines;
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
    auto face = openFace(path);
    if (!face)
        return false;
    gRegistry.faces.push_back(std::move(face));
    return true;
}

void unregisterFonts()
{
    for (auto& face : gRegistry.faces)
        FT_Done_Face(face->face);
    gRegistry.faces.clear();
}

std::optional<std::u32string> stringFromUtf8(const char* text)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p)
    {
        const uint8_t lead = *p++;
        if (lead < 0x80)
        {
            out.push_back(lead);
            continue;
        }
        int count = 0;
        uint32_t c = 0, least = 0;
        if ((lead & 0xE0) == 0xC0)
            count = 1, c = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            count = 2, c = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            count = 3, c = lead & 0x07, least = 0x10000;
        else
            return std::nullopt;
        for (int k = 0; k < count; ++k, ++p)
        {
            if ((*p & 0xC0) != 0x80)  // also stops at the terminating zero
                return std::nullopt;
            c = c << 6 | (*p & 0x3F);
        }
        if (c < least || !validCodePoint(c))
            return std::nullopt;
        out.push_back(char32_t(c));
    }
    return out;
}

std::optional<std::u32string> stringFromUtf32(const uint32_t* text)
{
    std::u32string out;
    for (; *text; ++text)
    {
        if (!validCodePoint(*text))
            return std::nullopt;
        out.push_back(char32_t(*text));
    }
    return out;
}

FontRef createFont(const std::string& name, float size)
{
    Face* face = findFace(name);
    if (!face || !(size >= 1))
        return nullptr;
    return std::make_shared<const Font>(face, size);
}

float fontSize(const Font& font)
{
    return font.size();
}

float fontDescender(const Font& font)
{
    return font.descender();
}

Size suggestFrameSize(const std::u32string& text, const Font& font, Size constraint, LineBreak lineBreak)
{
    const std::vector<Line> lines = layout(text, font, constraint, lineBreak);
    Size size;
    for (const Line& line : lines)
        size.width = std::max(size.width, line.width);
    if (size.width > 0)
        size.height = float(lines.size()) * font.lineHeight();
    return size;
}

void clear(const Bitmap& bitmap)
{
    std::memset(bitmap.pixels, 0, size_t(bitmap.width) * bitmap.height * 4);
}

void drawText(const std::u32string& text, const Font& font, Size frame, LineBreak lineBreak, Alignment alignment,
              uint32_t rgb, const Bitmap& bitmap)
{
    const size_t stride = size_t(bitmap.width) * 4;
    const float ascender = font.ascender();
    float top = 0;
    for (const Line& line : layout(text, font, frame, lineBreak))
    {
        const float room = frame.width - line.width;
        float pen = alignment == Alignment::right ? room : alignment == Alignment::centre ? room / 2 : 0;
        const int32_t baseline = int32_t(std::lround(top + ascender));
        for (char32_t c : line.text)
        {
            FT_UInt index = 0;
            FT_Face face = font.faceFor(c, index);
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER))
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const int32_t left = int32_t(std::lround(pen)) + slot->bitmap_left;
            for (int32_t y = 0; y < int32_t(slot->bitmap.rows); ++y)
            {
                const int32_t py = baseline - slot->bitmap_top + y;
                if (py < 0 || py >= int32_t(bitmap.height))
                    continue;
                for (int32_t x = 0; x < int32_t(slot->bitmap.width); ++x)
                {
                    const int32_t px = left + x;
                    if (px >= 0 && px < int32_t(bitmap.width))
                        blend(bitmap.pixels + size_t(py) * stride + size_t(px) * 4, rgb,
                              slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
                }
            }
            pen += float(slot->advance.x) / 64.0f;
        }
        top += font.lineHeight();
    }
}

void fillRect(const Bitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb)
{
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + width, int32_t(bitmap.width));
    const int32_t y0 = std::max(y, 0), y1 = std::min(y + height, int32_t(bitmap.height));
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t col = x0; col < x1; ++col)
            blend(bitmap.pixels + (size_t(row) * bitmap.width + size_t(col)) * 4, rgb, 255);
}
}  // namespace coretext
