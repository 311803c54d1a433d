#pragma once

#include <cstdint>

// Random numbers from the operating system's generator, which needs no
// seeding, or, once seeded, from a generator of our own so that a run can be
// repeated. (The C library's own generator, seeded at start-up, is a
// separate thing and not used here.)
namespace math
{
// In [0, 1] in steps of 0.0001; 1.0 itself is possible.
float randomFloat();
// min + a step of 0.0001 of (max - min), both ends possible.
float randomFloatRange(float min, float max);
// In [min, max], both ends included. max below min is a fatal check.
int32_t randomInt(int32_t min, int32_t max);
bool randomBool();

// The 32-bit source underneath; null restores the operating system's
// generator. Lets tests pin the values that the functions above map.
using RandomSource = uint32_t (*)();
void setRandomSource(RandomSource source);

// Replaces the operating system's generator with a sequence of our own that
// starts from `seed`: the same seed gives the same values. A source set
// above still comes first.
void seedRandom(uint64_t seed);
// Back to the operating system's generator.
void unseedRandom();
}  // namespace math
