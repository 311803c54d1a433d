#pragma once

#include <cstddef>

// Arrays of a few megabytes that a frame writes and reads whole: the sprite
// run's commands and vertices. The walk of the sprites in layer order jumps
// between pages already; arrays on 4 KiB pages walked alongside it would
// take most of the address translation cache from it. So these arrays are
// taken on 2 MiB pages where the system gives them (transparent huge pages,
// asked for per block), one translation for what took 512.
namespace render_memory
{
constexpr size_t kLargePage = size_t(2) << 20;
// Blocks from this size on are taken whole large pages at a time; smaller
// ones would waste most of their page.
constexpr size_t kLargeBlockMin = kLargePage / 2;

// At least `bytes` zeroed bytes, starting on a large page; null when the
// system has no room.
void* allocateLarge(size_t bytes);
// A block of allocateLarge, given the size it was asked for.
void releaseLarge(void* block, size_t bytes);
}  // namespace render_memory
