#pragma once
// How many threads rasterise. Large draws and clears are cut into
// horizontal bands of their target, spread over the threads and joined
// before the call returns; the pixels are the same for any count.
#include <cstdint>

namespace mtl
{

// 0 means one thread per CPU the process may run on (its affinity mask),
// unless the environment variable ZYR_GPU_THREADS gives a count; 1
// rasterises on the calling thread only. No count goes above the CPUs of
// the mask, read at each call. Takes effect at the next draw.
void setRasterThreadCount(uint32_t count);
// The count in force (at least 1, at most the CPUs of the mask).
uint32_t rasterThreadCount();

// The raster threads' wake-ups since the start: how many sleeping threads
// a draw has woken that have got up since, and the time they took, from the
// call that woke each to its first step awake. On a busy machine, or one
// that gives an idle virtual CPU's time to others, that time is a large
// part of a shared draw's.
struct RasterWakeups
{
    uint64_t count = 0;
    uint64_t nanoseconds = 0;
};
RasterWakeups rasterWakeups();

}  // namespace mtl
