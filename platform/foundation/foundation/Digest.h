#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Message digests of the platform's crypto library (OpenSSL here).
namespace foundation
{
using Sha1Digest = std::array<uint8_t, 20>;

// The SHA-1 digest of `size` bytes at `data`.
Sha1Digest sha1(const void* data, size_t size);
}  // namespace foundation
