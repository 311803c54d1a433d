// The layout editor's free-cell search on an 84 by 84 map that is full but
// for one far square, against a plain scan of the grid for the first free
// square of the size. One search an iteration, so the time column is the
// time of a search, in microseconds; it should stay under a millisecond.
#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kSide = 84;
constexpr int32_t kSize = 3;

// Every cell taken but a kSize square in the far corner.
struct Grid
{
    std::vector<uint8_t> taken = std::vector<uint8_t>(kSide * kSide, 1);
    Grid()
    {
        for (int32_t y = kSide - kSize - 2; y < kSide - 2; ++y)
            for (int32_t x = kSide - kSize - 2; x < kSide - 2; ++x)
                taken[size_t(y * kSide + x)] = 0;
    }
    bool fits(int32_t x, int32_t y, int32_t size) const
    {
        if (x + size > kSide || y + size > kSide)
            return false;
        for (int32_t j = 0; j < size; ++j)
            for (int32_t i = 0; i < size; ++i)
                if (taken[size_t((y + j) * kSide + x + i)])
                    return false;
        return true;
    }
    static bool test(void* context, int32_t x, int32_t y, int32_t size)
    {
        return static_cast<const Grid*>(context)->fits(x, y, size);
    }
};

void BM_EditorFreeCellSearch(benchmark::State& state)
{
    Grid grid;
    Vec2 found;
    for (auto _ : state)
    {
        const bool ok =
            gameAPI::StarBaseEditor::findFreeCell(kSize, Vec2(6, 6), kSide, kSide, Grid::test, &grid, found);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_EditorFreeCellSearch)->Unit(benchmark::kMicrosecond);

// The yardstick: every cell in row order until a square fits.
void BM_PlainGridScan(benchmark::State& state)
{
    Grid grid;
    for (auto _ : state)
    {
        int32_t hit = -1;
        for (int32_t y = 0; y < kSide && hit < 0; ++y)
            for (int32_t x = 0; x < kSide && hit < 0; ++x)
                if (grid.fits(x, y, kSize))
                    hit = y * kSide + x;
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PlainGridScan)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
