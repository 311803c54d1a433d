#pragma once

#include <cstdint>

// Base64 with the standard alphabet and "=" padding. Works on the caller's
// buffers and allocates nothing.
namespace base64
{
// Characters that `base64_encode` writes for `size` bytes.
uint32_t base64_encoded_len(uint32_t size);
// Room a decoder output needs for a text of `base64len` characters; a length
// that is not a multiple of 4 is reported (the division is made all the same).
uint32_t base64_decoded_len(uint32_t base64len);

// Writes exactly base64_encoded_len(dataSize) characters, no terminating
// zero. Returns that count. Missing data or too small a buffer is fatal.
uint32_t base64_encode(const void* data, uint32_t dataSize, char* resBuffer, uint32_t resBufferSize);

// Decodes up to the first "=" or character outside the alphabet (a line break
// for one), or the end of the text. A final partial group of 2 or 3
// characters gives 1 or 2 bytes; a single leftover character nothing. Never
// writes more than resBufferSize bytes. Returns the bytes written: 0 for an
// empty text.
uint32_t base64_decode(const char* data, uint32_t dataSize, uint8_t* resBuffer, uint32_t resBufferSize);
}  // namespace base64
