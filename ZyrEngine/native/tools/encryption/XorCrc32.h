#pragma once

#include <cstdint>

// A light scrambler for buffers kept on the device or sent through the chat;
// it hides data from sight and detects damage or a wrong key, nothing more.
//
// Layout before scrambling (data length + 9 bytes): the CRC-32 of the data as
// 8 lower-case hexadecimal digits, a zero byte, the data. Byte i of the whole
// buffer is then XOR-ed with byte (i & mask) of the key in little-endian order,
// where the mask is 0 for a key below 256, 1 below 65,536 and 3 otherwise.
namespace encryption
{
// A new buffer of the scrambled layout (freed with zyr_free), one zero byte
// past the reported length of length + 9. Null when the data is missing.
uint8_t* xorEncryptCRC32(const void* data, uint32_t length, uint32_t key, uint32_t* outLength);

// The data of a scrambled buffer, in a new buffer of `length` bytes (freed
// with zyr_free) whose 9 bytes after the data are zero, so a text comes back
// terminated; `outLength` receives length - 9. Null for a buffer of 9 bytes or
// less, and, with the log line, for a wrong key or damaged data.
uint8_t* xorDecryptCRC32(const void* buffer, uint32_t length, uint32_t key, uint32_t* outLength);
}  // namespace encryption
