#pragma once
// Filling bytes with a repeated 8-byte pattern: a memset when its bytes are
// all equal, 64-bit stores otherwise; large fills are spread over the raster
// threads.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mtl::detail
{

// Fills n bytes at p with the pattern, its first byte first.
void fillBytes(uint8_t* p, size_t n, uint64_t pattern);

// Fills `bytes` bytes at the start of each of `rows` rows, `stride` bytes
// apart, the first at p.
void fillRows(uint8_t* p, size_t stride, size_t bytes, uint32_t rows, uint64_t pattern);

// The texel of size bytes (1, 2 or 4) repeated over 8 bytes: any run of
// whole texels starts at the pattern's first byte.
uint64_t repeatTexel(const uint8_t* texel, size_t bytes);

// The 4-byte word that each of the count texels at p holds, when they all
// hold the same one (count at least 1); none otherwise.
std::optional<uint32_t> singleWord(const uint8_t* p, uint64_t count);

}  // namespace mtl::detail
