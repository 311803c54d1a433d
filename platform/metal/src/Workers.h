#pragma once
// The raster threads: a small pool that runs numbered jobs and returns when
// all are done. The calling thread takes jobs too.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace mtl::detail
{

using JobFn = void (*)(void* context, uint32_t job);

// Runs fn(context, i) for every i below count, spread over the raster threads.
// A second caller while a run is going on runs its jobs itself. Workers
// join a run only while its jobs left, at the pace of those done, promise
// each thread in it a good share of work, so a short run stays on the
// calling thread. expectedNs, when known, is what the jobs took together
// last time: as many workers as it is worth are woken at the run's start,
// else as many as the last run's pace was worth.
void runJobs(uint32_t count, JobFn fn, void* context, uint64_t expectedNs = 0);

// How many times a run has woken a sleeping worker since the start.
uint64_t workerWakeups();

// How many runs have been offered to the workers since the start (those not
// run on the calling thread alone because of their size or the thread count).
uint64_t sharedRuns();

// The time that each row of a few targets took in the last run over it,
// by which the next run over one cuts its bands so that they cost about the
// same: a frame's draws gather where its sprites are, so that bands of equal
// rows may differ tenfold and leave threads idle at the run's end while one
// finishes; frames change little from one to the next. Only where bands
// fall depends on it, never what they draw. A target is known by its
// address and height, compared and never followed: a texture made where a
// freed one was only starts from the other's times.
class BandCosts
{
public:
    // Targets whose times are kept (a view's drawables, an offscreen target
    // and a few more); the one used least lately makes way for a new one.
    static constexpr size_t kEntries = 8;

    // The first row of each band of rows y0..y1 of the target, then y1: at
    // most `bands` bands of at least minRows rows each (but for a run of
    // fewer rows). With times noted, each band holds a share of the rows'
    // times, the shares falling evenly from band to band down to
    // kLastShare of the first's; else the bands hold even rows. With a
    // second target (whose rows the same jobs draw, as in a run of the
    // screen's pass over the scene's), a row's time is the sum of both
    // targets' times at that row.
    std::vector<int> cut(const void* target, uint32_t height, int y0, int y1, int bands, int minRows,
                         const void* with = nullptr, uint32_t withHeight = 0);
    static constexpr double kLastShare = 1.0 / 8;

    // What rows y0..y1 of the target took in the last runs over them, 0
    // when it has no times noted.
    uint64_t lastTime(const void* target, uint32_t height, int y0, int y1);

    // Band k (rows edges[k]..edges[k + 1]) of the target took ns[k]
    // nanoseconds; each row's time becomes the mean of that share and its
    // time before.
    void note(const void* target, uint32_t height, const std::vector<int>& edges, const std::vector<uint64_t>& ns);

private:
    struct Entry
    {
        const void* target = nullptr;
        uint32_t height = 0;
        std::vector<uint64_t> ns;  // each row's share of its band's time
        uint64_t used = 0;         // when last cut or noted
    };
    // The target's entry, marked as the last used; null when it has none.
    Entry* find(const void* target, uint32_t height);
    std::mutex mLock;
    Entry mEntries[kEntries];
    uint64_t mUses = 0;  // a clock of the entries' uses
};

// The rasteriser's band costs.
BandCosts& bandCosts();

template <class F>
void forEachJob(uint32_t count, F& f, uint64_t expectedNs = 0)
{
    runJobs(
        count, [](void* c, uint32_t i) { (*static_cast<F*>(c))(i); }, &f, expectedNs);
}

}  // namespace mtl::detail
