#include "foundation/Digest.h"

#include <openssl/evp.h>

namespace foundation
{
Sha1Digest sha1(const void* data, size_t size)
{
    Sha1Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}
}  // namespace foundation
