#pragma once

#include <cstdint>

struct evp_md_ctx_st;

// The MD5 message digest, on OpenSSL's EVP digests. A context lives from init
// to final; final releases what init took.
namespace md5
{
struct Context
{
    evp_md_ctx_st* digest = nullptr;  // OpenSSL's running digest; null after final
};

void init(Context& ctx);
// A length of 0 or less does nothing.
void update(Context& ctx, const void* data, int32_t length);
// Writes the 16 digest bytes and releases the context.
void final(Context& ctx, uint8_t digest[16]);
}  // namespace md5
