/*
 * Packs texels into 16-bit words over their own buffer, adding a position-dependent threshold to a
 * channel before its low bits are cut. Both loops find the table cell from row and column, reduce
 * the channels into locals and then store the word. That order matters, as the first texel's
 * output lies on its own input.
 */
#include "graphics/TextureLoaders/ColorReduction.h"

#include <algorithm>

namespace color_reduction
{
namespace
{
// Thresholds by (row mod 8) * 8 + (column mod 8).
constexpr uint8_t kTableA[64] = {
    1, 7, 3, 5, 0, 8, 2, 6, 7, 1, 5, 3, 8, 0, 6, 2, 3, 5, 0, 8, 2, 6, 1, 7, 5, 3, 8, 0, 6, 2, 7, 1,
    0, 8, 2, 6, 1, 7, 3, 5, 8, 0, 6, 2, 7, 1, 5, 3, 2, 6, 1, 7, 3, 5, 0, 8, 6, 2, 7, 1, 5, 3, 8, 0,
};
// Thresholds stop at 4 because green keeps six bits in 565, a step of 4; the other two tables
// reach 8, the step of a five-bit channel.
constexpr uint8_t kTableB[64] = {
    1, 3, 2, 2, 3, 1, 2, 2, 2, 2, 0, 4, 2, 2, 4, 0, 3, 1, 2, 2, 1, 3, 2, 2, 2, 2, 4, 0, 2, 2, 0, 4,
    1, 3, 2, 2, 3, 1, 2, 2, 2, 2, 0, 4, 2, 2, 4, 0, 3, 1, 2, 2, 1, 3, 2, 2, 2, 2, 4, 0, 2, 2, 0, 4,
};
constexpr uint8_t kTableC[64] = {
    5, 3, 8, 0, 6, 2, 7, 1, 3, 5, 0, 8, 2, 6, 1, 7, 8, 0, 6, 2, 7, 1, 5, 3, 0, 8, 2, 6, 1, 7, 3, 5,
    6, 2, 7, 1, 5, 3, 8, 0, 2, 6, 1, 7, 3, 5, 0, 8, 7, 1, 5, 3, 8, 0, 6, 2, 1, 7, 3, 5, 0, 8, 2, 6,
};

// The channel plus its threshold, saturated, with `dropBits` low bits dropped.
inline uint32_t reduce(uint8_t channel, uint8_t threshold, uint32_t dropBits)
{
    // The sum is taken in 32 bits, so 255 + 8 is capped at 255 and does not wrap to 7.
    return uint32_t(std::min(uint32_t(channel) + threshold, 255u)) >> dropBits;
}

inline void store16(uint8_t* out, uint32_t value)
{
    // Low byte first, whatever the byte order of the machine.
    out[0] = uint8_t(value & 0xFF);
    out[1] = uint8_t(value >> 8);
}
}  // namespace

void rgb888To565(uint8_t* texels, uint32_t width, uint32_t height)
{
    const uint8_t* in = texels;
    uint8_t* out = texels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 2)
        {
            const uint32_t cell = (y % 8) * 8 + (x % 8);
            // At cell 0 the texel (200, 100, 50) gives 201 >> 3 = 25, 101 >> 2 = 25 and 55 >> 3 =
            // 6, packed as 0xCB26.
            const uint32_t r = reduce(in[0], kTableA[cell], 3);
            const uint32_t g = reduce(in[1], kTableB[cell], 2);
            const uint32_t b = reduce(in[2], kTableC[cell], 3);
            store16(out, (r << 11) | (g << 5) | b);
        }
}

void rgba8888To4444(uint8_t* texels, uint32_t width, uint32_t height)
{
    const uint8_t* in = texels;
    uint8_t* out = texels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 2)
        {
            const uint32_t cell = (y % 8) * 8 + (x % 8);
            const uint32_t r = reduce(in[0], kTableA[cell], 4);
            const uint32_t g = reduce(in[1], kTableB[cell], 4);
            const uint32_t b = reduce(in[2], kTableC[cell], 4);
            // Alpha 0 stays 0, as a threshold of at most 8 cannot reach the step of 16, and 255
            // stays 15.
            const uint32_t a = reduce(in[3], kTableA[cell], 4);
            store16(out, (r << 12) | (g << 8) | (b << 4) | a);
        }
}
}  // namespace color_reduction
