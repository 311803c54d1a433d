#pragma once

#include "common/SimpleString.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

// One FreeType face opened from a font file of the data folder. The loaded
// fonts form one process-wide list in load order; a font's index is its
// position there for its whole life (fonts are only removed all together).
class FontInfo
{
public:
    int32_t index = 0;
    SimpleString<64> name;
    FT_Face face = nullptr;
    uint8_t* data = nullptr;  // the whole file; FreeType reads the face from it
    SimpleString<256> path;

    // Reads the file from the data storage and appends the font to the list.
    static bool load(const char* name, const char* path);
    static FontInfo* findByName(const char* name);
    // First font in load order that has the character, with its glyph index.
    static FontInfo* findFontForChar(uint32_t code, uint32_t* glyphIndex);
    static void unloadAll();
    static void setLibrary(FT_Library library);
    static FT_Library getLibrary();
    static const std::vector<FontInfo*>& fonts();

    uint32_t getCharIndex(uint32_t code) const;
    // Sets the face's size in pixels; nothing remembers the current size.
    // False, with an error logged, when FreeType refuses the size: the face
    // then still has its previous size, which must not be taken for this one.
    bool setCharSize(int32_t size);
    // The same without the report, for sizes only being looked at.
    bool trySetCharSize(int32_t size);
    // An outline font takes any size up to FreeType's limit; a font of
    // bitmaps only the sizes it has, the largest of which this answers.
    bool isScalable() const;
    int32_t largestFixedSize() const;
    // A glyph's pen advance and left bearing at a size, in whole pixels, as
    // its rendering has them, without rendering it; false when the size is
    // refused. A glyph that does not load measures 0.
    bool glyphMetrics(uint32_t glyphIndex, int32_t size, int32_t& advance, int32_t& bearingX);
    // Size metrics of the face's current size, in whole pixels.
    int32_t ascender() const;
    int32_t descender() const;

private:
    // glyphMetrics' answers by size (high half) and glyph index: a text's
    // fit measures the same glyphs at each size it tries, and each load
    // runs the glyph's hinting program.
    std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> mMetrics;
};
