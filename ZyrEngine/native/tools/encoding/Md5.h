#pragma once

#include <cstdint>

// The MD5 message digest. Works on the caller's context; allocates nothing.
namespace md5
{
struct Context
{
    uint32_t count[2];   // bits hashed so far, low half first
    uint32_t state[4];   // the running digest words A, B, C, D
    uint8_t buffer[64];  // bytes of the block not yet complete
};

void init(Context& ctx);
// A length of 0 or less does nothing.
void update(Context& ctx, const void* data, int32_t length);
// Pads, appends the length and writes the 16 digest bytes.
void final(Context& ctx, uint8_t digest[16]);
}  // namespace md5
