#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FontInfo;

// One run of inline markup: a colour, font or size over a range of
// characters, or a box reserved for an image at one placeholder character.
struct TextAttr
{
    enum Kind : int32_t
    {
        akColor = 0,
        akFont = 1,
        akSize = 2,
        akRect = 3,
        akNone = 4
    };
    // Parsed sizes and box sides are clamped to this, so that markup from
    // players or the server cannot make the fitting loop run for long.
    static constexpr int32_t kMaxMarkupValue = 2048;

    int32_t kind = akNone;
    uint32_t colour = 0;  // 0x00BBGGRR
    FontInfo* font = nullptr;
    int32_t size = 0;
    int32_t rectWidth = 0;
    int32_t rectHeight = 0;
    int32_t rectDepth = 0;  // how far the box reaches below the baseline
    // The values as parsed; the shrink loop scales from these.
    uint32_t writtenColour = 0;
    FontInfo* writtenFont = nullptr;
    int32_t writtenSize = 0;
    int32_t writtenRectWidth = 0;
    int32_t writtenRectHeight = 0;
    int32_t writtenRectDepth = 0;
    int32_t start = -1;
    int32_t end = -1;  // inclusive; -1 while open

    // Appends the attributes of the markup in `chars` and removes the tags.
    static void parse(std::vector<uint64_t>& chars, std::vector<TextAttr>& attrs);
    static const TextAttr* findRect(const std::vector<TextAttr>& attrs, int32_t index);
};

namespace zyr_freetype
{
// Font, size and colour in force at a character; inner runs win.
void getAttrsAt(const std::vector<TextAttr>& attrs, FontInfo*& font, int32_t& size, uint32_t& colour, int32_t index);
// Makes untrusted text (names, chat) show as written: a "<" that would open
// a tag, or a "[" that would open one of the UI text prop's tags, is followed
// by a word joiner (U+2060, zero width), which the parsers do not take for a
// tag.
std::string escapeMarkup(const char* text);
}  // namespace zyr_freetype
