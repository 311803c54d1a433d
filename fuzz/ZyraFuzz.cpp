// The packed script archive.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "tools/compression/ZyraArchive.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    std::vector<uint8_t> copy(data, data + size);  // unscrambled in place
    if (!compression::isZyraArchive(copy.data(), uint32_t(size)))
        return 0;
    uint32_t outSize = 0;
    zyr_free(compression::zyra_decompress(copy.data(), uint32_t(size), &outSize));
    return 0;
}
