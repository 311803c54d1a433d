#include "Workers.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "metal/Threads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Sleeps while *word holds seen (or until woken); a private futex, as the
// pool's words are never shared with another process.
void futexWait(std::atomic<uint32_t>& word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// The steady clock's time in nanoseconds, never 0 once the process runs.
int64_t steadyNanoseconds()
{
    return std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count());
}

// A pause in a spin, which leaves the core to its other thread.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long the caller of a run spins for its last jobs before it sleeps:
// as long as a job of the run has taken on average, within these bounds. The
// jobs still running when the caller runs out started at most a job ago, so
// their tail is usually shorter than that; a sleep costs the caller a wake-up
// after the last job ends (tens of microseconds, hundreds on a busy virtual
// machine, where the sleeping CPU's time is given to others), and the worker
// that ends it a call to wake it.
constexpr auto kCallerSpinLeast = std::chrono::microseconds(20);
constexpr auto kCallerSpinMost = std::chrono::microseconds(250);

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

    uint64_t wakeups() const { return mWakeups.load(std::memory_order_relaxed); }
    RasterWakeups wokenUp() const
    {
        return {mWoken.load(std::memory_order_relaxed), mWakeNs.load(std::memory_order_relaxed)};
    }
    uint64_t runs() const { return mRuns.load(std::memory_order_relaxed); }

    void run(uint32_t jobs, JobFn fn, void* context, uint64_t expectedNs)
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
        mRuns.fetch_add(1, std::memory_order_relaxed);
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mLock);
            generation = ++mGeneration;
            mFn = fn;
            mContext = context;
            mJobs = jobs;
            mThreadsInRun = threads;
            mAwake.store(1);  // the caller
            mFinished.store(0);
            mWorkNs.store(0);
            mNext.store(uint64_t(generation) << 32);
        }
        mPosted.store(generation);
        // The caller wakes at once as many workers as the jobs are worth at
        // the time they took last time, or at the last run's pace; else it
        // runs a first job and weighs the jobs left at that job's pace. Each
        // worker that joins weighs the jobs left in the same way (see join).
        // A run that the caller finishes before a worker is up costs no more
        // wake-ups than those.
        const uint64_t expected = expectedNs ? expectedNs : jobs * mLastPaceNs.load(std::memory_order_relaxed);
        if (jobs > 2 && expected)
        {
            const uint64_t fit = std::min<uint64_t>({threads, jobs, expected / kShareNs});
            if (fit > 1)
                wake(fit - 1);
        }
        if (takeOne(generation, fn, context, jobs))
        {
            wake(wanted(generation, jobs, threads));
            take(generation, fn, context, jobs);
        }
        // Waits for the jobs, not for the workers: a worker that wakes late
        // finds them all taken and claims none.
        waitForJobs(jobs);
        mLastPaceNs.store(mWorkNs.load(std::memory_order_relaxed) / jobs, std::memory_order_relaxed);
    }

private:
    // The least work, in nanoseconds, that a woken worker should find: a
    // wake-up costs the waker and the woken some tens of microseconds of CPU
    // (more on a virtual machine, where it sends an interrupt to an idle
    // CPU), and the woken thread's caches start cold.
    static constexpr uint64_t kShareNs = 200000;

    // Claims and runs one job of the run of that generation; false when
    // none is left. The claim carries the generation, so a worker still
    // holding an old run's function never takes a job of the next run.
    bool takeOne(uint32_t generation, JobFn fn, void* context, uint32_t jobs)
    {
        uint64_t next = mNext.load();
        do
        {
            if (uint32_t(next >> 32) != generation || uint32_t(next) >= jobs)
                return false;
        } while (!mNext.compare_exchange_weak(next, next + 1));
        const auto begin = std::chrono::steady_clock::now();
        fn(context, uint32_t(next));
        mWorkNs.fetch_add(
            uint64_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count()),
            std::memory_order_relaxed);
        if (mFinished.fetch_add(1) + 1 == jobs && mCallerAsleep.load())
            futexWake(mFinished, 1);
        return true;
    }

    // Runs jobs of that generation until none is left.
    void take(uint32_t generation, JobFn fn, void* context, uint32_t jobs)
    {
        while (takeOne(generation, fn, context, jobs))
        {
        }
    }

    // How many more threads than those awake for the run of that generation
    // would each get enough of its unclaimed jobs, at the pace of the jobs
    // done so far, to pay for a wake-up. With none done yet, the jobs in
    // hand have outlasted a wake-up already, which is reason enough for one.
    uint32_t wanted(uint32_t generation, uint32_t jobs, uint32_t threads)
    {
        const uint64_t next = mNext.load();
        if (uint32_t(next >> 32) != generation || uint32_t(next) >= jobs)
            return 0;
        const uint64_t unclaimed = jobs - uint32_t(next);
        const uint32_t awake = mAwake.load();
        if (unclaimed <= awake || awake >= threads)
            return 0;
        const uint32_t done = mFinished.load();
        if (done == 0)
            return 1;
        const uint64_t ahead = unclaimed * (mWorkNs.load(std::memory_order_relaxed) / done);
        // Threads that would each get kShareNs, at most one a job left.
        const uint64_t fit = std::min<uint64_t>({ahead / kShareNs, unclaimed, threads});
        return fit > awake ? uint32_t(fit - awake) : 0;
    }

    // A worker has joined the run of that generation; it wakes more when
    // that is worth it.
    void join(uint32_t generation, uint32_t jobs, uint32_t threads) { wake(wanted(generation, jobs, threads)); }

    // Wakes up to n sleeping workers, each on its own word. Waking several
    // threads that sleep on one word with one call takes longer, for the
    // waker and above all for the last one woken, than a call for each
    // (about twice as long on a virtual machine, where each wake-up sends
    // an interrupt to an idle CPU).
    void wake(uint64_t n)
    {
        uint32_t woken = 0;
        for (std::atomic<uint64_t>& word : mAsleep)
        {
            if (woken == n)
                break;
            uint64_t asleep = word.load();
            uint64_t claimed = 0;
            // The lowest of the sleepers of this word, as many as are wanted,
            // taken off it at once: a worker taken off is this call's to wake.
            do
            {
                claimed = 0;
                uint64_t left = asleep;
                for (uint32_t k = woken; k < n && left; ++k)
                {
                    claimed |= left & -left;
                    left &= left - 1;
                }
            } while (claimed && !word.compare_exchange_weak(asleep, asleep & ~claimed));
            if (!claimed)
                continue;
            const uint32_t count = uint32_t(__builtin_popcountll(claimed));
            woken += count;
            mAwake.fetch_add(count);
            mWakeups.fetch_add(count, std::memory_order_relaxed);
            const size_t first = size_t(&word - mAsleep) * 64;
            for (uint64_t left = claimed; left; left &= left - 1)
            {
                Seat& seat = mSeats[first + size_t(__builtin_ctzll(left))];
                seat.rungAt.store(steadyNanoseconds(), std::memory_order_relaxed);
                seat.bell.fetch_add(1);
                futexWake(seat.bell, 1);
            }
        }
    }

    // The caller spins for jobs still running on workers (see
    // kCallerSpinLeast), then sleeps until the last one ends.
    void waitForJobs(uint32_t jobs)
    {
        const uint32_t done = std::max<uint32_t>(1, mFinished.load());
        const auto meanJob = std::chrono::nanoseconds(mWorkNs.load(std::memory_order_relaxed) / done);
        const auto until = std::chrono::steady_clock::now() +
                           std::clamp<std::chrono::nanoseconds>(meanJob, kCallerSpinLeast, kCallerSpinMost);
        for (uint32_t spins = 0; mFinished.load() < jobs; ++spins)
        {
            relax();
            if ((spins & 63) == 63 && std::chrono::steady_clock::now() > until)
                break;
        }
        mCallerAsleep.store(true);
        for (uint32_t f = mFinished.load(); f < jobs; f = mFinished.load())
            futexWait(mFinished, f);
        mCallerAsleep.store(false);
    }

    // Makes exactly n workers (stopping the old ones when the count changed).
    void start(uint32_t n)
    {
        if (mThreads.size() == n)
            return;
        stop();
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStopping = false;
            generation = mGeneration;
        }
        mSeats = std::make_unique<Seat[]>(n);
        // Each worker waits for the first run after this generation.
        for (uint32_t i = 0; i < n; ++i)
            mThreads.emplace_back([this, i, generation] { work(i, generation); });
    }

    void stop()
    {
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStopping = true;
            generation = ++mGeneration;
        }
        mPosted.store(generation);
        for (size_t i = 0; i < mThreads.size(); ++i)
        {
            mSeats[i].bell.fetch_add(1);
            futexWake(mSeats[i].bell, 1);
        }
        for (std::thread& t : mThreads)
            t.join();
        mThreads.clear();
        mSeats.reset();
        for (std::atomic<uint64_t>& word : mAsleep)
            word.store(0);
    }

    // Worker `index`'s loop: it sleeps on its seat's bell until a run after
    // the one it saw last is posted.
    void work(uint32_t index, uint32_t seen)
    {
        Seat& seat = mSeats[index];
        std::atomic<uint64_t>& asleep = mAsleep[index / 64];
        const uint64_t bit = uint64_t(1) << (index % 64);
        for (;;)
        {
            if (mPosted.load() == seen)
            {
                // The worker is marked asleep before it looks at the run
                // posted last, and a run is posted before the marks are read:
                // a run posted meanwhile is either seen here or finds the
                // mark, and then rings the bell after the value read here,
                // so that the futex's check sees it.
                const uint32_t bell = seat.bell.load();
                asleep.fetch_or(bit);
                int64_t slept = 0;
                if (mPosted.load() == seen)
                {
                    slept = steadyNanoseconds();
                    futexWait(seat.bell, bell);
                }
                // Taken off by a waker, or by itself when it woke for
                // another reason or never slept.
                asleep.fetch_and(~bit);
                // A ring that came before the worker began to wait (it
                // was already leaving the run before) took it no time.
                if (const int64_t rung = seat.rungAt.exchange(0, std::memory_order_relaxed))
                {
                    const int64_t from = std::max(rung, slept);
                    mWakeNs.fetch_add(uint64_t(std::max<int64_t>(0, steadyNanoseconds() - from)),
                                      std::memory_order_relaxed);
                    mWoken.fetch_add(1, std::memory_order_relaxed);
                }
                continue;
            }
            JobFn fn;
            void* context;
            uint32_t jobs, threads;
            {
                std::lock_guard<std::mutex> lock(mLock);
                if (mStopping)
                    return;
                seen = mGeneration;
                fn = mFn, context = mContext, jobs = mJobs, threads = mThreadsInRun;
            }
            join(seen, jobs, threads);
            take(seen, fn, context, jobs);
        }
    }

    std::atomic<uint32_t> mCount{0};  // threads to use, the caller's included; 0 until first asked
    std::mutex mRunLock;              // one run at a time; guards the workers
    std::vector<std::thread> mThreads;

    std::mutex mLock;  // guards the run's fields below
    uint32_t mGeneration = 0;
    bool mStopping = false;
    JobFn mFn = nullptr;
    void* mContext = nullptr;
    uint32_t mJobs = 0;
    uint32_t mThreadsInRun = 0;

    // A worker's word to sleep on, on a cache line of its own.
    struct Seat
    {
        alignas(64) std::atomic<uint32_t> bell{0};  // rung (counted up) by whoever wakes it
        std::atomic<int64_t> rungAt{0};             // when a run's wake-up rang it, 0 once it is up
    };
    std::unique_ptr<Seat[]> mSeats;  // one for each of mThreads

    // The workers asleep on their bells, or about to be: bit i % 64 of word
    // i / 64 for worker i (at most 255 workers: a count is capped at 256).
    std::atomic<uint64_t> mAsleep[4] = {};

    // The words the threads count with, each on a cache line of its own:
    // every job claims from mNext and ends on mFinished, while a worker
    // looks at mPosted only as it joins a run or goes to sleep.
    alignas(64) std::atomic<uint32_t> mPosted{0};    // the generation of the last run posted (or of the stop)
    std::atomic<uint32_t> mAwake{0};                 // threads woken for the current run, the caller's included
    std::atomic<uint64_t> mWakeups{0};               // workers woken, for the tests and the benchmarks
    std::atomic<uint64_t> mWoken{0};                 // of those, the ones that have got up (see RasterWakeups)
    std::atomic<uint64_t> mWakeNs{0};                // and the time they took to get up
    std::atomic<uint64_t> mRuns{0};                  // runs shared with the workers, likewise
    alignas(64) std::atomic<uint64_t> mNext{0};      // the run's generation (high half) and its next job
    alignas(64) std::atomic<uint32_t> mFinished{0};  // jobs of the current run done; the caller sleeps on it
    std::atomic<uint64_t> mWorkNs{0};                // the time those jobs took, in nanoseconds
    std::atomic<uint64_t> mLastPaceNs{0};            // the mean time of a job of the last run
    std::atomic<bool> mCallerAsleep{false};
};

Pool& pool()
{
    static Pool p;
    return p;
}

}  // namespace

std::vector<int> BandCosts::cut(const void* target, uint32_t height, int y0, int y1, int bands, int minRows,
                                const void* with, uint32_t withHeight)
{
    std::vector<int> edges{y0};
    {
        std::lock_guard<std::mutex> lock(mLock);
        const Entry* e = find(target, height);
        const Entry* w = with ? find(with, withHeight) : nullptr;
        if ((e || w) && bands > 1 && y0 >= 0 && y1 <= int(height))
        {
            auto rowNs = [&](int y) {
                return (e ? e->ns[size_t(y)] : 0) + (w && y < int(w->height) ? w->ns[size_t(y)] : 0);
            };
            // Rows without a time (nothing drawn there last time) still
            // weigh a little, so that new work there is split too.
            uint64_t total = 0;
            for (int y = y0; y < y1; ++y)
                total += rowNs(y);
            const uint64_t floor = std::max<uint64_t>(1, total / (uint64_t(y1 - y0) * 8));
            total += floor * uint64_t(y1 - y0);
            // Band k takes a share of the time that falls from the first
            // band to the last, which is kLastShare of the first: threads
            // take the large bands first, and the small ones at the end
            // even out where the times differ from the last run's.
            const double ratio = std::pow(kLastShare, 1.0 / double(bands - 1));
            const double whole = double(total) / (1.0 - std::pow(ratio, bands));
            double share = 1.0;
            double until = whole * (1.0 - ratio);
            uint64_t sum = 0;
            for (int y = y0; y < y1 && int(edges.size()) < bands; ++y)
            {
                sum += rowNs(y) + floor;
                const int next = y + 1;
                if (double(sum) >= until && next - edges.back() >= minRows && y1 - next >= minRows)
                {
                    edges.push_back(next);
                    share *= ratio;
                    until += whole * (1.0 - ratio) * share;
                }
            }
            edges.push_back(y1);
            return edges;
        }
    }
    const int rows = std::max(minRows, (y1 - y0 + bands - 1) / std::max(1, bands));
    for (int top = y0 + rows; top < y1; top += rows)
        edges.push_back(top);
    edges.push_back(y1);
    return edges;
}

void BandCosts::note(const void* target, uint32_t height, const std::vector<int>& edges,
                     const std::vector<uint64_t>& ns)
{
    std::lock_guard<std::mutex> lock(mLock);
    Entry* e = find(target, height);
    const bool fresh = !e;
    if (!e)
    {
        e = &mEntries[0];
        for (Entry& other : mEntries)
            if (other.used < e->used)
                e = &other;
        e->used = ++mUses;
        e->target = target;
        e->height = height;
        e->ns.assign(height, 0);
    }
    for (size_t k = 0; k + 1 < edges.size() && k < ns.size(); ++k)
    {
        const int top = std::max(edges[k], 0), bottom = std::min(edges[k + 1], int(height));
        if (bottom <= top)
            continue;
        // Half the new time and half the old: a band that a busy machine
        // held up once moves the cuts less.
        const uint64_t perRow = ns[k] / uint64_t(bottom - top);
        for (int y = top; y < bottom; ++y)
            e->ns[size_t(y)] = fresh ? perRow : (e->ns[size_t(y)] + perRow) / 2;
    }
}

uint64_t BandCosts::lastTime(const void* target, uint32_t height, int y0, int y1)
{
    std::lock_guard<std::mutex> lock(mLock);
    const Entry* e = find(target, height);
    uint64_t total = 0;
    if (e)
        for (int y = std::max(y0, 0); y < std::min(y1, int(height)); ++y)
            total += e->ns[size_t(y)];
    return total;
}

BandCosts::Entry* BandCosts::find(const void* target, uint32_t height)
{
    for (Entry& e : mEntries)
        if (e.target == target && e.height == height)
        {
            e.used = ++mUses;
            return &e;
        }
    return nullptr;
}

BandCosts& bandCosts()
{
    static BandCosts costs;
    return costs;
}

void runJobs(uint32_t count, JobFn fn, void* context, uint64_t expectedNs)
{
    pool().run(count, fn, context, expectedNs);
}

uint64_t workerWakeups()
{
    return pool().wakeups();
}

uint64_t sharedRuns()
{
    return pool().runs();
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

RasterWakeups rasterWakeups()
{
    return detail::pool().wokenUp();
}

}  // namespace mtl
