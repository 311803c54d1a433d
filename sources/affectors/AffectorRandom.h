#pragma once

#include <cstdint>

// The affectors' integer draw: a 31-bit value as the C library's rand()
// gives it, from a generator of our own so that tests and the main job can
// seed it without touching anyone else's draws. Main thread only.
namespace affector_random
{
// Starts the sequence again from `seed`; the program starts as with seed 1.
void seed(uint32_t seed);
// In [0, 2^31 - 1].
int32_t draw31();
// draw31() scaled by 2^-31: in [0, 1).
float unit();
}  // namespace affector_random
