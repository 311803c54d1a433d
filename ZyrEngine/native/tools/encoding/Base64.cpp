/*
 * Converts bytes to Base64 text and back in buffers the caller provides. The encoder packs three
 * bytes into a 24-bit number and looks up its four 6-bit parts in the alphabet. The decoder
 * collects four such parts and emits three bytes, until a character has no value. The length
 * functions give the buffer sizes that both directions insist on.
 */
#include "tools/encoding/Base64.h"

#include "core/Assert.h"

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int32_t sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
}  // namespace

namespace base64
{
uint32_t base64_encoded_len(uint32_t size)
{
    // Computed in 64 bits so that adding 2 cannot wrap. For 4 bytes, 6 / 3 * 4 = 8.
    return uint32_t((uint64_t(size) + 2) / 3 * 4);
}

uint32_t base64_decoded_len(uint32_t base64len)
{
    ZYR_CHECK(!(base64len % 4));
    return base64len / 4 * 3;
}

uint32_t base64_encode(const void* data, uint32_t dataSize, char* resBuffer, uint32_t resBufferSize)
{
    ZYR_FATAL_CHECK(data && dataSize && resBuffer && resBufferSize >= base64_encoded_len(dataSize));
    const uint8_t* in = static_cast<const uint8_t*>(data);
    char* out = resBuffer;
    uint32_t i = 0;
    for (; i + 3 <= dataSize; i += 3)
    {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[v >> 18 & 63];
        *out++ = kAlphabet[v >> 12 & 63];
        *out++ = kAlphabet[v >> 6 & 63];
        *out++ = kAlphabet[v & 63];
    }
    const uint32_t rest = dataSize - i;
    if (rest)
    {
        // Missing bytes count as zero: "ab" becomes 0x616200, which gives "YWI" and one "=".
        const uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0u);
        *out++ = kAlphabet[v >> 18 & 63];
        *out++ = kAlphabet[v >> 12 & 63];
        *out++ = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        *out++ = '=';
    }
    return uint32_t(out - resBuffer);
}

uint32_t base64_decode(const char* data, uint32_t dataSize, uint8_t* resBuffer, uint32_t resBufferSize)
{
    if (dataSize == 0)
        return 0;  // an empty text is empty data
    ZYR_FATAL_CHECK(data && resBuffer && resBufferSize >= base64_decoded_len(dataSize));
    uint32_t written = 0;
    uint32_t group = 0;    // sextets collected, most recent lowest
    uint32_t inGroup = 0;  // 0..3
    // Emits the top `count` bytes of a group of `sextets` characters; false
    // once the output is full, which ends decoding.
    auto emit = [&](uint32_t count, uint32_t sextets) {
        // Moves a partial group to the top of the 24 bits. "Zg" is 25 and 32, so 1632, and shifted
        // by 12 it is 0x660000, whose top byte is "f".
        const uint32_t v = group << (6 * (4 - sextets));
        for (uint32_t b = 0; b < count; ++b)
        {
            // Still needed after the size check, because the length is rounded down: 7 characters
            // ask for 3 bytes but can give 5.
            if (written == resBufferSize)
                return false;
            resBuffer[written++] = uint8_t(v >> (16 - 8 * b));
        }
        return true;
    };
    for (uint32_t i = 0; i < dataSize; ++i)
    {
        const int32_t s = sextet(data[i]);
        // Padding ends here too, since "=" has no value.
        if (s < 0)
            break;
        group = group << 6 | uint32_t(s);
        if (++inGroup == 4)
        {
            if (!emit(3, 4))
                return written;
            group = 0;
            inGroup = 0;
        }
    }
    // A single sextet holds 6 bits, too few for a byte.
    if (inGroup >= 2)
        emit(inGroup - 1, inGroup);
    return written;
}
}  // namespace base64
