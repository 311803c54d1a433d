/*
 * Writes a repeating 8-byte pattern over a flat range or over strided rows. Totals under 1 MiB are
 * filled on the calling thread, while larger ones are split into jobs for forEachJob, with
 * fillSerial doing the writing in both cases.
 */
#include "Fill.h"

#include <cstring>

#include "Workers.h"

namespace mtl::detail
{
namespace
{

constexpr size_t kParallelFillBytes = size_t(1) << 20;
constexpr size_t kFillChunk = size_t(1) << 18;

void fillSerial(uint8_t* p, size_t n, uint64_t pattern)
{
    uint8_t bytes[8];
    std::memcpy(bytes, &pattern, 8);
    // Bytes 0..6 equal bytes 1..7 only when each byte matches its neighbour, so all eight are the
    // same.
    if (std::memcmp(bytes, bytes + 1, 7) == 0)
    {
        std::memset(p, bytes[0], n);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(p + i, &pattern, 8);
    // The tail is 0 to 7 bytes: n = 13 writes 8, then the pattern's first 5.
    std::memcpy(p + i, &pattern, n - i);
}

}  // namespace

void fillBytes(uint8_t* p, size_t n, uint64_t pattern)
{
    if (n < kParallelFillBytes)
    {
        fillSerial(p, n, pattern);
        return;
    }
    // Chunks are multiples of 8 bytes, so each starts at the pattern's phase 0.
    auto job = [&](uint32_t i) {
        size_t begin = size_t(i) * kFillChunk;
        size_t end = begin + kFillChunk < n ? begin + kFillChunk : n;
        fillSerial(p + begin, end - begin, pattern);
    };
    // Rounds up so a partial last chunk gets a job: 1 MiB + 1 byte makes five, the last filling
    // one byte.
    forEachJob(uint32_t((n + kFillChunk - 1) / kFillChunk), job);
}

void fillRows(uint8_t* p, size_t stride, size_t bytes, uint32_t rows, uint64_t pattern)
{
    if (bytes * rows < kParallelFillBytes)
    {
        for (uint32_t y = 0; y < rows; ++y)
            fillSerial(p + y * stride, bytes, pattern);
        return;
    }
    // Zero bytes never gets here to divide, as its total is below the threshold. The + 1 gives
    // rows wider than a chunk one row per job.
    const uint32_t rowsPerJob = uint32_t(kFillChunk / bytes) + 1;
    auto job = [&](uint32_t i) {
        uint32_t end = rows - i * rowsPerJob > rowsPerJob ? (i + 1) * rowsPerJob : rows;
        for (uint32_t y = i * rowsPerJob; y < end; ++y)
            fillSerial(p + y * stride, bytes, pattern);
    };
    forEachJob((rows + rowsPerJob - 1) / rowsPerJob, job);
}

uint64_t repeatTexel(const uint8_t* texel, size_t bytes)
{
    uint8_t out[8];
    for (size_t i = 0; i < 8; ++i)
        out[i] = texel[i % bytes];
    uint64_t v;
    std::memcpy(&v, out, 8);
    return v;
}

std::optional<uint32_t> singleWord(const uint8_t* p, uint64_t count)
{
    uint32_t first;
    std::memcpy(&first, p, 4);
    for (uint64_t i = 1; i < count; ++i)
    {
        uint32_t word;
        std::memcpy(&word, p + i * 4, 4);
        if (word != first)
            return std::nullopt;
    }
    return first;
}

}  // namespace mtl::detail
