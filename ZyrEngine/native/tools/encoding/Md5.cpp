#include "tools/encoding/Md5.h"

#include <cstring>

namespace
{
// Shift amounts per round, four per round repeated.
const uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32).
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

uint32_t rotateLeft(uint32_t x, uint32_t n)
{
    return (x << n) | (x >> (32 - n));
}

void transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i)
    {
        const uint32_t round = i / 16;
        uint32_t f, g;
        switch (round)
        {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t next = b + rotateLeft(a + f + kSine[i] + m[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
}  // namespace

namespace md5
{
void init(Context& ctx)
{
    ctx.count[0] = ctx.count[1] = 0;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    memset(ctx.buffer, 0, sizeof(ctx.buffer));
}

void update(Context& ctx, const void* data, int32_t length)
{
    if (length <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const uint32_t len = uint32_t(length);
    uint32_t used = (ctx.count[0] >> 3) & 63;

    const uint32_t bitsLow = len << 3;
    ctx.count[0] += bitsLow;
    if (ctx.count[0] < bitsLow)
        ++ctx.count[1];
    ctx.count[1] += len >> 29;

    uint32_t i = 0;
    const uint32_t room = 64 - used;
    if (len >= room)
    {
        memcpy(ctx.buffer + used, in, room);
        transform(ctx.state, ctx.buffer);
        for (i = room; i + 64 <= len; i += 64)
            transform(ctx.state, in + i);
        used = 0;
    }
    memcpy(ctx.buffer + used, in + i, len - i);
}

void final(Context& ctx, uint8_t digest[16])
{
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i)
    {
        bits[i] = uint8_t(ctx.count[0] >> (8 * i));
        bits[i + 4] = uint8_t(ctx.count[1] >> (8 * i));
    }
    // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the bit count.
    static const uint8_t kPadding[64] = {0x80};
    const uint32_t used = (ctx.count[0] >> 3) & 63;
    const uint32_t padLen = used < 56 ? 56 - used : 120 - used;
    update(ctx, kPadding, int32_t(padLen));
    update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            digest[i * 4 + b] = uint8_t(ctx.state[i] >> (8 * b));
}
}  // namespace md5
