#pragma once

#include <cstdint>

// IMA (DVI) ADPCM as Microsoft WAVE files lay it out (format tag 0x0011):
// blocks of a 4-byte header per channel (initial sample, step index, one
// reserved byte) followed by 4-byte words of eight 4-bit codes, one word per
// channel in turn. Output is interleaved signed 16-bit little-endian PCM.
namespace ima_adpcm
{
constexpr uint32_t kNumSteps = 89;

// Builds the next-index table once; later calls do nothing. decode() builds
// it too when it was not built yet.
void buildTables();

// Samples per channel held by `bytes` of data in blocks of `blockAlign`
// bytes with `samplesPerBlock` samples each; with samplesPerBlock 0 the
// `blockAlign` bytes are taken as one (possibly short) block.
uint32_t samplesIn(uint32_t bytes, uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock);

// Decodes whole blocks of `src` (a last short block as far as its words go)
// into `dst`, never writing past `capacity` bytes: a block whose output does
// not fit stops the run. `consumed` (optional) gets the input bytes used.
// Answers the output bytes written. `channels` must be at least 1 and
// `blockAlign` at least 4 x channels.
uint32_t decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t capacity, uint32_t channels,
                uint32_t blockAlign, uint32_t samplesPerBlock, uint32_t* consumed);
}  // namespace ima_adpcm
