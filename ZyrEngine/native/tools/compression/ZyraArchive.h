#pragma once

#include <cstdint>

// The packed script archive: a 16-byte header of little-endian 32-bit
// values (the magic "zyra", version 1, compression type 1 = gzip, the
// uncompressed size), then a gzip stream whose bytes are scrambled: each byte
// from the second on is XOR-ed with the scrambled byte before it, and the
// first with kZyraPayloadKey.
namespace compression
{
constexpr uint32_t kZyraHeaderSize = 16;
constexpr uint32_t kZyraVersion = 1;
constexpr uint32_t kZyraTypeGzip = 1;
constexpr uint32_t kZyraMaxSize = 100 * 1024 * 1024;
constexpr uint8_t kZyraPayloadKey = 0x5A;

// Whether the data starts with the packed script archive's magic "zyra".
bool isZyraArchive(const void* data, uint32_t size);

// Checks the header, unscrambles the payload in place (the caller's data
// cannot be read as an archive again) and inflates it. `outSize` (optional)
// receives the produced length. Null after a log line on any failure; the
// caller frees the block with zyr_free.
uint8_t* zyra_decompress(uint8_t* data, uint32_t size, uint32_t* outSize);
}  // namespace compression
