#include "Workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "metal/Threads.h"

namespace mtl
{
namespace detail
{
namespace
{

// The count of ZYR_GPU_THREADS, or 0 when unset; a value that is not a
// count is reported once and ignored.
uint32_t environmentCount()
{
    const char* text = std::getenv("ZYR_GPU_THREADS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (*end != '\0' || v == 0 || v > 256 || text[0] == '-')
    {
        std::fprintf(
            stderr,
            "ZYR_GPU_THREADS: '%s' is not a thread count from 1 to 256; using one per CPU the process may run on\n",
            text);
        return 0;
    }
    return uint32_t(v);
}

// The CPUs this process may run on (its affinity mask, as taskset or a
// container's CPU set leave it), else the machine's count when the mask
// cannot be read (more CPUs than a cpu_set_t holds).
uint32_t machineCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return uint32_t(std::clamp(n, 1, 256));
}

class Pool
{
public:
    ~Pool() { stop(); }

    // More threads than CPUs only take turns on them, so any count asked
    // for is capped by the CPUs the process may run on, read anew here.
    void setCount(uint32_t count)
    {
        static const uint32_t fromEnvironment = environmentCount();  // read, and any warning given, once
        uint32_t n = count ? count : fromEnvironment;
        uint32_t cpus = machineCount();
        mCount.store(n ? std::min(n, cpus) : cpus);
    }

    uint32_t count()
    {
        uint32_t n = mCount.load();
        if (n == 0)
        {
            setCount(0);
            n = mCount.load();
        }
        return n;
    }

    void run(uint32_t jobs, JobFn fn, void* context)
    {
        std::unique_lock<std::mutex> run(mRunLock, std::try_to_lock);
        uint32_t threads = count();
        if (!run.owns_lock() || jobs <= 1 || threads == 1)
        {
            for (uint32_t i = 0; i < jobs; ++i)
                fn(context, i);
            return;
        }
        start(threads - 1);
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(mLock);
            generation = ++mGeneration;
            mFn = fn;
            mContext = context;
            mJobs = jobs;
            mFinished.store(0);
            mNext.store(uint64_t(uint32_t(generation)) << 32);
        }
        // As many workers as there are jobs beside the caller's first: a run
        // of two jobs wakes one. A wake-up that finds its worker busy is
        // lost, which only leaves more jobs to the others and the caller.
        const uint32_t helpers = std::min(threads - 1, jobs - 1);
        if (helpers == threads - 1)
            mWake.notify_all();
        else
            for (uint32_t i = 0; i < helpers; ++i)
                mWake.notify_one();
        take(generation, fn, context, jobs);
        // Waits for the jobs, not for the workers: a worker that wakes late
        // finds them all taken and claims none.
        for (uint32_t f = mFinished.load(); f < jobs; f = mFinished.load())
            mFinished.wait(f);
    }

private:
    // Claims and runs jobs of the run of that generation until none is left.
    // The claim carries the generation, so a worker still holding an old
    // run's function never takes a job of the next run.
    void take(uint64_t generation, JobFn fn, void* context, uint32_t jobs)
    {
        uint64_t next = mNext.load();
        for (;;)
        {
            if (uint32_t(next >> 32) != uint32_t(generation) || uint32_t(next) >= jobs)
                return;
            if (!mNext.compare_exchange_weak(next, next + 1))
                continue;
            fn(context, uint32_t(next));
            if (mFinished.fetch_add(1) + 1 == jobs)
                mFinished.notify_all();
            next = mNext.load();
        }
    }

    // Makes exactly n workers (stopping the old ones when the count changed).
    void start(uint32_t n)
    {
        if (mThreads.size() == n)
            return;
        stop();
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStopping = false;
            generation = mGeneration;
        }
        // Each worker waits for the first run after this generation.
        for (uint32_t i = 0; i < n; ++i)
            mThreads.emplace_back([this, generation] { work(generation); });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        for (std::thread& t : mThreads)
            t.join();
        mThreads.clear();
    }

    void work(uint64_t seen)
    {
        for (;;)
        {
            JobFn fn;
            void* context;
            uint32_t jobs;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mWake.wait(lock, [&] { return mStopping || mGeneration != seen; });
                if (mStopping)
                    return;
                seen = mGeneration;
                fn = mFn, context = mContext, jobs = mJobs;
            }
            take(seen, fn, context, jobs);
        }
    }

    std::atomic<uint32_t> mCount{0};  // threads to use, the caller's included; 0 until first asked
    std::mutex mRunLock;              // one run at a time; guards the workers
    std::vector<std::thread> mThreads;

    std::mutex mLock;  // guards the run's fields below and the wake-ups
    std::condition_variable mWake;
    uint64_t mGeneration = 0;
    bool mStopping = false;
    JobFn mFn = nullptr;
    void* mContext = nullptr;
    uint32_t mJobs = 0;
    std::atomic<uint64_t> mNext{0};      // the run's generation (low 32 bits of it, high half) and its next job
    std::atomic<uint32_t> mFinished{0};  // jobs of the current run done
};

Pool& pool()
{
    static Pool p;
    return p;
}

}  // namespace

void runJobs(uint32_t count, JobFn fn, void* context)
{
    pool().run(count, fn, context);
}

}  // namespace detail

void setRasterThreadCount(uint32_t count)
{
    detail::pool().setCount(count);
}

uint32_t rasterThreadCount()
{
    return detail::pool().count();
}

}  // namespace mtl
