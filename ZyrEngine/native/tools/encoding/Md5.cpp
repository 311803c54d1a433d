/*
 * Computes MD5 through OpenSSL: init allocates the digest, update feeds it piece by piece, and
 * final writes the result and frees it.
 */
#include "tools/encoding/Md5.h"

#include "core/Assert.h"

#include <openssl/evp.h>

#include <cstring>

namespace md5
{
void init(Context& ctx)
{
    ctx.digest = EVP_MD_CTX_new();
    ZYR_FATAL_CHECK(ctx.digest && EVP_DigestInit_ex(ctx.digest, EVP_md5(), nullptr) == 1);
}

void update(Context& ctx, const void* data, int32_t length)
{
    if (length <= 0 || !ZYR_CHECK(ctx.digest))
        return;
    EVP_DigestUpdate(ctx.digest, data, size_t(length));
}

void final(Context& ctx, uint8_t digest[16])
{
    // Cleared first, so a context without a digest still gives defined output.
    memset(digest, 0, 16);
    if (!ZYR_CHECK(ctx.digest))
        return;
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.digest, digest, &length);
    EVP_MD_CTX_free(ctx.digest);
    ctx.digest = nullptr;
}
}  // namespace md5
