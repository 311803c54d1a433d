#pragma once

#include <cstdint>

// Reduction of 24- and 32-bit texels to 16 bits with ordered dithering: each
// channel gets a threshold from an 8 x 8 table picked by (row mod 8, column
// mod 8), saturates at 255 and drops its low bits. Both work in place, front
// to back (the output never overtakes the input).
namespace color_reduction
{
// "888" (R, G, B bytes) to "565" (red in bits 15-11), little-endian 16-bit words.
void rgb888To565(uint8_t* texels, uint32_t width, uint32_t height);
// "8888" (R, G, B, A bytes) to "4444" (red in bits 15-12, alpha in 3-0).
void rgba8888To4444(uint8_t* texels, uint32_t width, uint32_t height);
}  // namespace color_reduction
