#pragma once

#include <cstddef>
#include <cstdint>

namespace mtl::detail
{

// The size of the system's large pages.
constexpr size_t kLargePage = size_t(2) << 20;

// Zeroed bytes of that length (a whole number of large pages) starting on a
// large page's boundary, which the system is advised to back with large
// pages; null when it maps nothing. munmap(bytes, length) gives them back.
uint8_t* mapLargePages(size_t length);

}  // namespace mtl::detail
