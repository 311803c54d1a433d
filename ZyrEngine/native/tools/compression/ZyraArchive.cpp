/*
 * Turns a packed script archive back into its plain bytes. zyra_decompress checks the header
 * fields in order, undoes the scrambling inside the caller's buffer and leaves the gzip stream to
 * zip_decompress.
 */
#include "tools/compression/ZyraArchive.h"

#include "core/Log.h"
#include "tools/compression/Inflate.h"

#include <cstring>

namespace compression
{
namespace
{
uint32_t readU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Undoes the chained XOR, last byte first so each byte still sees its
// scrambled predecessor.
void unscramble(uint8_t* payload, uint32_t size)
{
    // Without this, size - 1 would wrap around to 4294967295.
    if (size == 0)
        return;
    // The scrambled bytes 45 CE show the order: CE ^ 45 gives 8B first, then 45 ^ 5A gives 1F, the
    // start of a gzip stream.
    for (uint32_t i = size - 1; i > 0; --i)
        payload[i] ^= payload[i - 1];
    payload[0] ^= kZyraPayloadKey;
}
}  // namespace

bool isZyraArchive(const void* data, uint32_t size)
{
    return data && size >= 4 && memcmp(data, "zyra", 4) == 0;
}

uint8_t* zyra_decompress(uint8_t* data, uint32_t size, uint32_t* outSize)
{
    if (!data || size < kZyraHeaderSize)
    {
        ZYR_LOG_ERROR("Fail to decompress ZYRA archive, data is too small!\n");
        return nullptr;
    }
    if (!isZyraArchive(data, size))
    {
        ZYR_LOG_ERROR("Fail to decompress ZYRA archive, header is invalid!\n");
        return nullptr;
    }
    const uint32_t version = readU32(data + 4);
    if (version != kZyraVersion)
    {
        ZYR_LOG_ERROR("Fail to decompress ZYRA archive, version is unknown: '%u'!\n", version);
        return nullptr;
    }
    const uint32_t type = readU32(data + 8);
    if (type != kZyraTypeGzip)
    {
        ZYR_LOG_ERROR("Fail to decompress ZYRA archive, compression type is unknown: '%u'!\n", type);
        return nullptr;
    }
    // The claimed size only sets the first output capacity; zip_decompress replaces it with the
    // real length.
    uint32_t produced = readU32(data + 12);
    if (produced < 1 || produced > kZyraMaxSize)
    {
        ZYR_LOG_ERROR("Fail to decompress ZYRA archive, uncompressed size is invalid (%u)!\n", produced);
        return nullptr;
    }

    uint8_t* payload = data + kZyraHeaderSize;
    const uint32_t payloadSize = size - kZyraHeaderSize;
    // Runs after all header checks, so an archive refused for its header keeps its bytes
    // unchanged.
    unscramble(payload, payloadSize);
    uint8_t* block = zip_decompress(payload, payloadSize, &produced, true);
    if (block && outSize)
        *outSize = produced;
    return block;
}
}  // namespace compression
