#include "math/Random.h"

#include "core/Assert.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <sys/random.h>

namespace
{
std::atomic<math::RandomSource> gSource{nullptr};

uint32_t systemRandom()
{
    uint32_t value = 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(&value);
    size_t got = 0;
    // Four bytes never block once the generator is initialised; a signal can
    // still cut the call short.
    while (got < sizeof(value))
    {
        const ssize_t n = getrandom(out + got, sizeof(value) - got, 0);
        if (n > 0)
            got += size_t(n);
        else
            ZYR_FATAL_CHECK(n < 0 && errno == EINTR);
    }
    return value;
}

// The seeded sequence: SplitMix64 over one atomic counter, so that draws
// from several threads stay safe; a single thread sees a fixed sequence.
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
std::atomic<bool> gSeeded{false};
std::atomic<uint64_t> gSeedState{0};

uint32_t seededRandom()
{
    uint64_t z = gSeedState.fetch_add(kGoldenGamma) + kGoldenGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

uint32_t nextRandom()
{
    const math::RandomSource source = gSource.load();
    if (source)
        return source();
    return gSeeded.load() ? seededRandom() : systemRandom();
}
}  // namespace

namespace math
{
float randomFloat()
{
    return float(nextRandom() % 10001) * 0.0001f;
}

float randomFloatRange(float min, float max)
{
    return std::fma(float(nextRandom() % 10001) * 0.0001f, max - min, min);
}

int32_t randomInt(int32_t min, int32_t max)
{
    ZYR_FATAL_CHECK(max >= min);
    const uint32_t span = uint32_t(max) - uint32_t(min) + 1u;
    const uint32_t value = nextRandom();
    // A span of 0 is the whole 32-bit range: every value is in it.
    const uint32_t offset = span ? value % span : value;
    return int32_t(uint32_t(min) + offset);
}

bool randomBool()
{
    return (nextRandom() & 1u) != 0;
}

void setRandomSource(RandomSource source)
{
    gSource.store(source);
}

void seedRandom(uint64_t seed)
{
    gSeedState.store(seed);
    gSeeded.store(true);
}

void unseedRandom()
{
    gSeeded.store(false);
}
}  // namespace math
