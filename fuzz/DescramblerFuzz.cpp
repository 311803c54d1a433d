// The scrambled-buffer reader; the first four bytes are the key.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "tools/encryption/XorCrc32.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size < 4)
        return 0;
    uint32_t key = 0;
    memcpy(&key, data, 4);
    uint32_t length = 0;
    zyr_free(encryption::xorDecryptCRC32(data + 4, uint32_t(size - 4), key, &length));
    return 0;
}
