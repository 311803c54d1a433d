#include "affectors/AffectorRandom.h"

namespace affector_random
{
namespace
{
uint64_t gState = 1;
}  // namespace

void seed(uint32_t value)
{
    gState = value;
}

// A 64-bit linear congruential step (Knuth's MMIX constants); the top 31
// bits are the best-mixed ones.
int32_t draw31()
{
    gState = gState * 6364136223846793005ull + 1442695040888963407ull;
    return int32_t(gState >> 33);
}

float unit()
{
    // 2^-31 as a float keeps the result below 1 only with double arithmetic.
    return float(double(draw31()) / 2147483648.0);
}
}  // namespace affector_random
