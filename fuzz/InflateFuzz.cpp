// Inflation of zlib and gzip streams; the first byte picks the form and the
// first output capacity.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "tools/compression/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size < 1)
        return 0;
    const bool gzip = data[0] & 1;
    uint32_t capacity = data[0] >> 1;
    zyr_free(zip_decompress(data + 1, uint32_t(size - 1), &capacity, gzip));
    return 0;
}
