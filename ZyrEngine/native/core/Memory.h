#pragma once

#include <cstddef>
#include <cstdint>

// The engine's allocation wrappers. Blocks come from the C allocator, so a
// block may be handed to a library that releases it with free().
void* zyr_malloc(uint32_t size);
// zyr_malloc, then the block zeroed when the allocation succeeded.
void* zyr_calloc(uint32_t size);
void zyr_free(void* ptr);

namespace zyr_memory
{
// Called after a failed allocation with the size asked for. The application
// object installs one that fires its allocation-failure event.
using AllocationFailureNotice = void (*)(uint32_t size);
void setAllocationFailureNotice(AllocationFailureNotice notice);

// The allocator underneath zyr_malloc; null restores malloc. Lets tests make
// an allocation fail without asking the system for a huge block.
using Allocator = void* (*)(size_t size);
void setAllocator(Allocator allocator);
}  // namespace zyr_memory
