#pragma once

#include "graphics/text/details/GlyphInfo.h"
#include "graphics/text/details/TextAttr.h"

#include <cstdint>
#include <vector>

// Right-to-left scripts for the left-to-right line layout: the paragraph is
// shaped and reordered by FriBidi before layout, and each line is put back
// into visual order when it is drawn.
namespace zyr_freetype
{
// Rewrites the characters in place; true when the paragraph runs right to left.
bool applyBidi(std::vector<uint64_t>& chars, const std::vector<TextAttr>& attrs);
bool isRtlChar(uint32_t code);
// Reverses the records in [first, end).
void reverseGlyphs(std::vector<GlyphInfo>& glyphs, int32_t first, int32_t end);
// Mirrors the attribute ranges of the line [first, end) after it was reversed.
void mirrorAttrs(std::vector<TextAttr>& attrs, int32_t first, int32_t end);
}  // namespace zyr_freetype
