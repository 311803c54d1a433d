#pragma once

#include <cstdint>

namespace compression
{
// Whether the data starts with the packed script archive's magic "zyra".
bool isZyraArchive(const void* data, uint32_t size);
}  // namespace compression
