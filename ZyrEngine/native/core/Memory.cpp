#include "core/Memory.h"

#include "core/Log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<zyr_memory::AllocationFailureNotice> gFailureNotice{nullptr};
std::atomic<zyr_memory::Allocator> gAllocator{nullptr};
}  // namespace

void* zyr_malloc(uint32_t size)
{
    zyr_memory::Allocator allocator = gAllocator.load();
    void* ptr = allocator ? allocator(size) : malloc(size);
    if (!ptr)
    {
        ZYR_LOG_ERROR("zyr_malloc fail to allocate data with size %u\n", size);
        if (zyr_memory::AllocationFailureNotice notice = gFailureNotice.load())
            notice(size);
    }
    return ptr;
}

void* zyr_calloc(uint32_t size)
{
    void* ptr = zyr_malloc(size);
    if (ptr)
        memset(ptr, 0, size);
    return ptr;
}

void zyr_free(void* ptr)
{
    free(ptr);
}

namespace zyr_memory
{
void setAllocationFailureNotice(AllocationFailureNotice notice)
{
    gFailureNotice.store(notice);
}

void setAllocator(Allocator allocator)
{
    gAllocator.store(allocator);
}
}  // namespace zyr_memory
