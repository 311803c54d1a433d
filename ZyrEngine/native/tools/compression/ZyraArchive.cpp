#include "tools/compression/ZyraArchive.h"

#include <cstring>

namespace compression
{
bool isZyraArchive(const void* data, uint32_t size)
{
    return data && size >= 4 && memcmp(data, "zyra", 4) == 0;
}
}  // namespace compression
