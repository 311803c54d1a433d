/*
 * Keeps the process-wide list of FreeType faces and answers size and glyph questions about them.
 * The library has to be set before the first load, and each entry owns its face and the file bytes
 * behind it until unloadAll(). A face has one current size shared by all its users, so a caller
 * sets the size right before it reads metrics or loads a glyph.
 */
#include "graphics/text/details/FontInfo.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace
{
FT_Library gLibrary = nullptr;
std::vector<FontInfo*> gFonts;
}  // namespace

void FontInfo::setLibrary(FT_Library library)
{
    ZYR_CHECK(library);
    gLibrary = library;
}

FT_Library FontInfo::getLibrary()
{
    return gLibrary;
}

const std::vector<FontInfo*>& FontInfo::fonts()
{
    return gFonts;
}

bool FontInfo::load(const char* name, const char* path)
{
    uint32_t size = 0;
    uint8_t* data = file::readData(file::stData, path, &size);
    if (!data)
    {
        ZYR_LOG(elError, "loadFont: couldn't load data for font '%s'\n", name);
        return false;
    }
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so the bytes have to live as long as the
    // face; on failure they are freed here.
    const FT_Error error = FT_New_Memory_Face(gLibrary, data, FT_Long(size), 0, &face);
    if (error)
    {
        ZYR_LOG(elError, "loadFont: couldn't load font '%s' with error '%i'\n", name, int(error));
        zyr_free(data);
        return false;
    }
    // A font without a Unicode charmap is still added; only the log tells.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE))
        ZYR_LOG(elInfo, "loadFont: font '%s' doesn't support unicode\n", name);
    FT_Set_Pixel_Sizes(face, 0, 36);

    FontInfo* font = new FontInfo;
    // Taken before the push, so it equals the position the font is about to get: 0 for the first
    // one.
    font->index = int32_t(gFonts.size());
    font->name = name;
    font->face = face;
    font->data = data;
    font->path = path;
    gFonts.push_back(font);
    return true;
}

FontInfo* FontInfo::findByName(const char* name)
{
    if (!name)
        return nullptr;
    // Names are not checked for duplicates on loading; the font loaded first wins.
    for (FontInfo* font : gFonts)
        if (font->face && std::strcmp(font->name.c_str(), name) == 0)
            return font;
    return nullptr;
}

FontInfo* FontInfo::findFontForChar(uint32_t code, uint32_t* glyphIndex)
{
    for (FontInfo* font : gFonts)
    {
        const uint32_t index = font->getCharIndex(code);
        // Glyph index 0 is FreeType's answer for a missing character. When no font has it, the
        // caller's glyphIndex is left unwritten.
        if (index != 0)
        {
            if (glyphIndex)
                *glyphIndex = index;
            return font;
        }
    }
    return nullptr;
}

// Indices start at 0 again after this, and the glyph cache is keyed on them:
// GlyphInfo::clearCache() has to go with it, or a new font would be given an old font's bitmaps.
void FontInfo::unloadAll()
{
    for (FontInfo* font : gFonts)
    {
        // The face goes before its bytes, which it may still read while closing.
        if (font->face)
            FT_Done_Face(font->face);
        zyr_free(font->data);
        delete font;
    }
    gFonts.clear();
}

uint32_t FontInfo::getCharIndex(uint32_t code) const
{
    return face ? FT_Get_Char_Index(face, code) : 0;
}

bool FontInfo::setCharSize(int32_t size)
{
    // Sizes are in 1/64 units, and a resolution of 0 means 72 dpi, where a point is a pixel: 20
    // becomes 1280, that is 20 pixels per em. Needs an open face, unlike trySetCharSize().
    const FT_Error error = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0);
    if (error)
    {
        ZYR_LOG(elError, "FT_Set_Char_Size error: '%d' font size is '%d', fontName is '%s'\n", int(error), size,
                name.c_str());
        return false;
    }
    return true;
}

bool FontInfo::trySetCharSize(int32_t size)
{
    return face && FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0) == 0;
}

bool FontInfo::isScalable() const
{
    return face && FT_IS_SCALABLE(face);
}

int32_t FontInfo::largestFixedSize() const
{
    int32_t largest = 0;
    // Rounds 1/64 pixels up: 800 (12.5 pixels) gives 13, 768 gives 12. Without bitmap sizes the
    // answer stays 0.
    if (face)
        for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
            largest = std::max(largest, int32_t((face->available_sizes[i].y_ppem + 63) >> 6));
    return largest;
}

bool FontInfo::glyphMetrics(uint32_t glyphIndex, int32_t size, int32_t& advance, int32_t& bearingX)
{
    advance = 0;
    bearingX = 0;
    // Done before the look-up on purpose: callers may read ascender() next, so a remembered answer
    // must leave the face at this size too.
    if (!trySetCharSize(size))
        return false;
    // Size 20 and glyph 5 make 0x1400000005, so no two pairs share a key.
    const uint64_t key = (uint64_t(uint32_t(size)) << 32) | glyphIndex;
    if (const auto known = mMetrics.find(key); known != mMetrics.end())
    {
        advance = known->second.first;
        bearingX = known->second.second;
        return true;
    }
    // The flags of the rendering, less the rendering itself: the same hinting
    // gives the same advance and bearing.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_PEDANTIC) == 0)
    {
        advance = int32_t(face->glyph->advance.x >> 6);
        bearingX = int32_t(face->glyph->metrics.horiBearingX >> 6);
    }
    // A glyph that failed to load is remembered as 0, 0 as well and is not tried again.
    mMetrics.emplace(key, std::make_pair(advance, bearingX));
    return true;
}

int32_t FontInfo::ascender() const
{
    return int32_t(face->size->metrics.ascender >> 6);
}

int32_t FontInfo::descender() const
{
    // Usually negative, and the shift rounds down, away from zero: -300 gives -5.
    return int32_t(face->size->metrics.descender >> 6);
}
