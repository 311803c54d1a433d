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

}  // namespace mtl
