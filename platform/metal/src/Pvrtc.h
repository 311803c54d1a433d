#pragma once
// PVRTC (the first generation, 2 and 4 bits per texel) decoded to RGBA8, as
// the GPU reconstructs it when it samples such a texture: two low-resolution
// colour images, one sample of each per 64-bit word, bilinearly upscaled
// with wrapping at the edges, then blended texel by texel by the words'
// modulation data.
//
// A level is a grid of words in reflected Morton order, each covering 4 x 4
// texels (4 bpp) or 8 x 4 (2 bpp); the grid has at least 2 x 2 words and
// both sides of the image are powers of two.
#include <cstddef>
#include <cstdint>

namespace mtl::detail
{

enum class PvrtcRate
{
    TwoBits,
    FourBits
};

// Words across and down a level of width x height texels (0 when a side is
// not a power of two).
uint32_t pvrtcWordsAcross(PvrtcRate rate, uint32_t width);
uint32_t pvrtcWordsDown(uint32_t height);
// Bytes of one level; 0 when a side is not a power of two.
size_t pvrtcLevelBytes(PvrtcRate rate, uint32_t width, uint32_t height);

// Where word (x, y) of a grid of wordsAcross x wordsDown (powers of two)
// sits in the level, counted in words.
uint32_t pvrtcWordIndex(uint32_t x, uint32_t y, uint32_t wordsAcross, uint32_t wordsDown);

// Decodes a level into width x height RGBA8 texels, rows top to bottom.
// `opaque` is for the formats without alpha: every texel's alpha is 255.
// The data is outside input: false, with nothing written, when a side is 0,
// above 16384 or not a power of two, or `size` holds less than the level.
bool decodePvrtc(const uint8_t* data, size_t size, uint32_t width, uint32_t height, PvrtcRate rate, bool opaque,
                 uint8_t* out);

}  // namespace mtl::detail
