#include "graphics/render/Internal/LargeBlocks.h"

#include <cstdint>
#include <sys/mman.h>

namespace render_memory
{
namespace
{
size_t wholePages(size_t bytes)
{
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}
}  // namespace

void* allocateLarge(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage)
        return nullptr;
    const size_t size = wholePages(bytes);
    // One large page more than needed, so that a start on a large page lies
    // inside; the ends around it go back at once.
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (from + kLargePage - 1) & ~(uintptr_t(kLargePage) - 1);
    if (start > from)
        munmap(mapped, start - from);
    if (const size_t after = from + kLargePage - start; after > 0)
        munmap(reinterpret_cast<void*>(start + size), after);
    void* block = reinterpret_cast<void*>(start);
#if defined(MADV_HUGEPAGE)
    // Only a wish: where the system says no, the block stays on small pages.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void releaseLarge(void* block, size_t bytes)
{
    if (block)
        munmap(block, wholePages(bytes));
}
}  // namespace render_memory
