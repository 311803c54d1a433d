#pragma once
// The raster threads: a small pool that runs numbered jobs and returns when
// all are done. The calling thread takes jobs too.
#include <cstdint>

namespace mtl::detail
{

using JobFn = void (*)(void* context, uint32_t job);

// Runs fn(context, i) for every i below count, spread over the raster threads.
// A second caller while a run is going on runs its jobs itself. Workers
// join a run only while its jobs left, at the pace of those done, promise
// each thread in it a good share of work, so a short run stays on the
// calling thread.
void runJobs(uint32_t count, JobFn fn, void* context);

// How many times a run has woken a sleeping worker since the start.
uint64_t workerWakeups();

template <class F>
void forEachJob(uint32_t count, F& f)
{
    runJobs(
        count, [](void* c, uint32_t i) { (*static_cast<F*>(c))(i); }, &f);
}

}  // namespace mtl::detail
