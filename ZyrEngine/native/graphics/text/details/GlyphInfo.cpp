#include "graphics/text/details/GlyphInfo.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "graphics/text/TextRenderRequest.h"
#include "graphics/text/details/FontInfo.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cstring>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace
{
// Keyed on the whole (code, size, font) triple, so that no size, font count
// or code point makes two glyphs share an entry.
using GlyphKey = std::tuple<uint32_t, int32_t, int32_t>;
// A text asks for each of its glyphs at each size its fit tries: hashed, as
// an ordered map's compares of whole triples took a third of a rendering.
struct GlyphKeyHash
{
    size_t operator()(const GlyphKey& key) const
    {
        const uint64_t mixed = (uint64_t(std::get<0>(key)) << 32) ^ (uint64_t(uint32_t(std::get<1>(key))) << 8) ^
                               uint64_t(uint32_t(std::get<2>(key)));
        return std::hash<uint64_t>()(mixed);
    }
};
std::unordered_map<GlyphKey, BitmapInfo*, GlyphKeyHash> gCache;

// Glyphs drawn by the platform live until the next rendering starts. Within
// one rendering a character is asked of the platform once.
struct PlatformGlyph
{
    GlyphKey key;
    BitmapInfo* bitmap;
};
std::vector<PlatformGlyph> gPlatformGlyphs;

// A placeholder takes room but draws nothing.
BitmapInfo gPlaceholderBitmap;

GlyphKey keyOf(uint32_t code, int32_t size, const FontInfo* font)
{
    return {code, size, font ? font->index : -1};
}

BitmapInfo* findPlatformGlyph(const GlyphKey& key)
{
    for (const PlatformGlyph& glyph : gPlatformGlyphs)
        if (glyph.key == key)
            return glyph.bitmap;
    return nullptr;
}

// A bitmap of any other pixel mode as 8-bit coverage, 0 to 255, rows top
// down; false when `bitmap` already is one or cannot be converted (left
// as it is).
bool coverageBitmap(const FT_Bitmap& bitmap, FT_Bitmap& out)
{
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256 && bitmap.pitch > 0)
        return false;
    // A glyph without pixels (a font may give a size but no buffer).
    if (!bitmap.buffer || bitmap.rows == 0 || bitmap.width == 0)
        return false;
    if (FT_Bitmap_Convert(FontInfo::getLibrary(), &bitmap, &out, 1) != 0 || out.pixel_mode != FT_PIXEL_MODE_GRAY)
        return false;
    // The conversion keeps the source's levels (0..1 for one bit a pixel).
    const uint32_t levels = out.num_grays;
    if (levels > 1 && levels < 256)
        for (uint32_t i = 0; i < out.rows * uint32_t(out.pitch); ++i)
            out.buffer[i] = uint8_t(uint32_t(out.buffer[i]) * 255u / (levels - 1));
    return true;
}

uint32_t swapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}
}  // namespace

BitmapInfo::~BitmapInfo()
{
    zyr_free(pixels);
}

void BitmapInfo::blit(uint32_t* destination, int32_t stride, uint32_t colour) const
{
    const uint32_t low = colour & 0x00FFFFFFu;
    for (int32_t y = 0; y < rows; ++y)
    {
        uint32_t* row = destination + ptrdiff_t(y) * stride;
        if (isColour)
        {
            const uint32_t* source = reinterpret_cast<const uint32_t*>(pixels) + ptrdiff_t(y) * pitch;
            for (int32_t x = 0; x < bitmapWidth; ++x)
                row[x] |= source[x];
        }
        else
        {
            const uint8_t* source = pixels + ptrdiff_t(y) * pitch;
            for (int32_t x = 0; x < bitmapWidth; ++x)
                row[x] |= uint32_t(source[x]) << 24 | low;
        }
    }
}

void GlyphInfo::reset()
{
    code = 0;
    glyphIndex = 0xFFFFFFFF;
    font = nullptr;
    colour = 0xFFFFFFFF;
    size = 0;
    bitmap = nullptr;
    sizeRefused = false;
}

void GlyphInfo::setPlaceholder()
{
    reset();
    code = kPlaceholder;
    glyphIndex = kPlaceholder;
}

void GlyphInfo::set(uint32_t newCode, FontInfo* newFont, int32_t newSize)
{
    code = newCode;
    font = newFont;
    size = newSize;
    glyphIndex = newFont ? newFont->getCharIndex(newCode) : 0;
    if (glyphIndex == 0)
    {
        uint32_t index = 0;
        if (FontInfo* other = FontInfo::findFontForChar(newCode, &index))
        {
            font = other;
            glyphIndex = index;
        }
    }
}

BitmapInfo* GlyphInfo::getBitmap()
{
    if (bitmap)
        return bitmap;
    if (code == kPlaceholder && glyphIndex == kPlaceholder)
        return bitmap = &gPlaceholderBitmap;
    auto found = gCache.find(keyOf(code, size, font));
    if (found != gCache.end())
        return bitmap = found->second;
    return bitmap = rasterizeGlyph();
}

BitmapInfo* GlyphInfo::rasterizeGlyph()
{
    BitmapInfo* result = new BitmapInfo;
    result->glyphIndex = glyphIndex;
    bool copied = false;
    if (code != 0 && glyphIndex != 0 && font)
    {
        // The face keeps its last size when a new one is refused: nothing is
        // drawn (or cached) at a size that was not asked for.
        if (!font->setCharSize(size))
        {
            sizeRefused = true;
            delete result;
            return nullptr;
        }
        // Loaded, then rendered: a glyph that loads but that FreeType cannot
        // render at this size (its bitmap would be too large) makes the size
        // one that cannot be drawn, like a refused one. A glyph that does
        // not load takes no room, at any size.
        const bool loaded = FT_Load_Glyph(font->face, glyphIndex, FT_LOAD_PEDANTIC) == 0;
        if (loaded && FT_Render_Glyph(font->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        {
            ZYR_LOG(elError, "rasterizeGlyph: FreeType can't render glyph(charCode = %d) at size %d\n", int32_t(code),
                    size);
            sizeRefused = true;
            delete result;
            return nullptr;
        }
        if (loaded)
        {
            const FT_GlyphSlot slot = font->face->glyph;
            result->advance = int32_t(slot->advance.x >> 6);
            result->bearingX = int32_t(slot->metrics.horiBearingX >> 6);
            result->bearingY = int32_t(slot->metrics.horiBearingY >> 6);
            // Coverage is one byte a pixel: a font's own bitmaps may come
            // with 1, 2 or 4 bits a pixel (or colour), whose rows hold fewer
            // bytes than pixels.
            FT_Bitmap gray;
            FT_Bitmap_Init(&gray);
            const bool converted = coverageBitmap(slot->bitmap, gray);
            const FT_Bitmap& source = converted ? gray : slot->bitmap;
            result->rows = int32_t(source.rows);
            result->bitmapWidth = int32_t(source.width);
            result->pitch = source.pitch;
            if (source.pixel_mode == FT_PIXEL_MODE_GRAY && result->rows != 0 && result->pitch > 0 &&
                result->pitch >= result->bitmapWidth)
            {
                result->length = uint32_t(result->rows) * uint32_t(result->pitch);
                result->pixels = static_cast<uint8_t*>(zyr_malloc(result->length));
                std::memcpy(result->pixels, source.buffer, result->length);
                copied = true;
                if (result->advance < result->bitmapWidth + result->bearingX)
                    result->advance = result->bitmapWidth + result->bearingX;
            }
            else
            {
                result->rows = result->bitmapWidth = result->pitch = 0;
            }
            FT_Bitmap_Done(FontInfo::getLibrary(), &gray);
        }
    }
    const GlyphKey key = keyOf(code, size, font);
    if (copied || glyphIndex != 0)
    {
        gCache[key] = result;
        return result;
    }
    if (BitmapInfo* drawn = findPlatformGlyph(key))
    {
        delete result;
        return drawn;
    }
    if (tryPlafromGlyphRenderer(result))
    {
        gPlatformGlyphs.push_back({key, result});
        return result;
    }
    delete result;
    ZYR_LOG(elError, "rasterizeGlyph: can't draw glyph(charCode = %d), insert undefined symbol!\n", int32_t(code));
    auto question = gCache.find(keyOf('?', size, font));
    return question != gCache.end() ? question->second : nullptr;
}

bool GlyphInfo::tryPlafromGlyphRenderer(BitmapInfo* out)
{
    char text[8];
    *encodeUtf8(code, text) = 0;
    if (!font)
        return false;
    TextRenderRequest request;
    request.text = text;
    request.isUtf32 = 0;
    request.maxWidth = 512;
    request.fontName = font->name.c_str();
    request.fontSize = size;
    request.colour = swapRedBlue(colour);
    request.underline = 0;
    request.maxHeight = 512;
    request.maxLines = 0;
    request.alignment = 1;
    request.ellipsis = 0;
    request.lineSpacing = 0;
    request.powerOfTwo = 0;
    TextRenderResult result;
    if (platform::renderText(&request, nullptr, 0, &result) && result.bufferWidth != 0 && result.bufferHeight != 0)
    {
        out->pixels = static_cast<uint8_t*>(result.pixels);
        out->length = result.bufferSize;
        out->isColour = 1;
        out->bitmapWidth = out->pitch = out->advance = int32_t(result.bufferWidth);
        out->bearingX = 0;
        out->bearingY = out->rows = int32_t(result.bufferHeight);
        return true;
    }
    zyr_free(result.pixels);
    ZYR_LOG(elError, "TryPlafromGlyphRenderer: fail to draw glyph(%s)!\n", text);
    return false;
}

void GlyphInfo::clearCache()
{
    for (auto& entry : gCache)
        delete entry.second;
    gCache.clear();
    clearPlatformGlyphs();
}

void GlyphInfo::clearPlatformGlyphs()
{
    for (PlatformGlyph& glyph : gPlatformGlyphs)
        delete glyph.bitmap;
    gPlatformGlyphs.clear();
}

uint32_t GlyphInfo::getCacheSize()
{
    return uint32_t(gCache.size());
}

char* encodeUtf8(uint32_t code, char* out)
{
    if (code < 0x80)
    {
        *out++ = char(code);
    }
    else if (code < 0x800)
    {
        *out++ = char(0xC0 | code >> 6);
        *out++ = char(0x80 | (code & 0x3F));
    }
    else if (code > 0xFFFF)
    {
        *out++ = char(0xF0 | (code >> 18 & 0x07));
        *out++ = char(0x80 | (code >> 12 & 0x3F));
        *out++ = char(0x80 | (code >> 6 & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    else
    {
        *out++ = char(0xE0 | code >> 12);
        *out++ = char(0x80 | (code >> 6 & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}
