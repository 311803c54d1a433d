/*
 * Packs data with its checksum and scrambles both in one pass, and reverses that, accepting the
 * result when the stored digits match a checksum computed afresh. Both directions share scramble,
 * since a second XOR with the same key bytes undoes the first. The caller owns the returned
 * buffer, and the length is written on success alone.
 */
#include "tools/encryption/XorCrc32.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "tools/Tools.h"

#include <cstring>

namespace
{
constexpr uint32_t kHeaderLength = 9;  // 8 hexadecimal digits and a zero byte

uint32_t keyMask(uint32_t key)
{
    // A key below 256 has three zero high bytes; cycling through them would leave three data bytes
    // in four unchanged.
    if (key < 256)
        return 0;
    if (key < 65536)
        return 1;
    return 3;
}

void scramble(uint8_t* bytes, uint32_t length, uint32_t key)
{
    const uint32_t mask = keyMask(key);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] ^= uint8_t(key >> (8 * (i & mask)));
}
}  // namespace

namespace encryption
{
uint8_t* xorEncryptCRC32(const void* data, uint32_t length, uint32_t key, uint32_t* outLength)
{
    if (!ZYR_CHECK(data || length == 0))
        return nullptr;
    // Keeps the sums below from wrapping: the largest accepted length, UINT32_MAX - 10, allocates
    // exactly UINT32_MAX bytes.
    if (!ZYR_CHECK(length <= UINT32_MAX - kHeaderLength - 1))
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(zyr_calloc(length + kHeaderLength + 1));
    if (!out)
        return nullptr;
    SimpleString<9> crc;
    tools::crc32Hex(data, length, crc);
    memcpy(out, crc.c_str(), kHeaderLength);  // the digits and their zero
    if (length)
        memcpy(out + kHeaderLength, data, length);
    scramble(out, length + kHeaderLength, key);
    if (outLength)
        *outLength = length + kHeaderLength;
    return out;
}

uint8_t* xorDecryptCRC32(const void* buffer, uint32_t length, uint32_t key, uint32_t* outLength)
{
    if (!buffer || length <= kHeaderLength)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(zyr_malloc(length));
    if (!out)
        return nullptr;
    memcpy(out, buffer, length);
    scramble(out, length, key);

    const uint32_t dataLength = length - kHeaderLength;
    SimpleString<9> crc;
    tools::crc32Hex(out + kHeaderLength, dataLength, crc);
    // Nine bytes are compared, so the zero after the digits is checked too.
    if (memcmp(out, crc.c_str(), kHeaderLength) != 0)
    {
        ZYR_LOG_ERROR("Fail to decrypt buffer! Data is not valid!\n");
        zyr_free(out);
        return nullptr;
    }
    // Source and target overlap once the data is longer than the header, which memmove permits and
    // memcpy does not.
    memmove(out, out + kHeaderLength, dataLength);
    memset(out + dataLength, 0, kHeaderLength);
    if (outLength)
        *outLength = dataLength;
    return out;
}
}  // namespace encryption
