// The raster threads' pool: who runs a run's jobs, and when workers wake.
#include "Workers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "metal/Threads.h"

namespace mtl_workers_test
{
namespace
{

uint32_t allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? uint32_t(CPU_COUNT(&set)) : 0;
}

// The threads that ran each job of a run, and how often each job ran. Each
// job writes only its own slots, and the run's end orders those writes
// before the caller reads them.
struct Record
{
    std::vector<std::thread::id> ranOn;
    std::vector<int> runs;

    explicit Record(uint32_t jobs) : ranOn(jobs), runs(jobs, 0) {}

    void note(uint32_t job)
    {
        ranOn[job] = std::this_thread::get_id();
        ++runs[job];
    }
    std::set<std::thread::id> threads() const { return {ranOn.begin(), ranOn.end()}; }
};

class WorkersTest : public testing::Test
{
protected:
    void TearDown() override { mtl::setRasterThreadCount(0); }

    // Starts the workers with one run and gives them time to fall asleep.
    static void settle(uint32_t threads)
    {
        mtl::setRasterThreadCount(threads);
        auto nothing = [](uint32_t) {};
        mtl::detail::forEachJob(threads * 8, nothing);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
};

// Runs too short to share (one or two jobs) wake no worker and run on the
// caller alone, however long their jobs take: waking a thread for a job or
// two costs more CPU than it saves.
TEST_F(WorkersTest, AShortRunStaysOnTheCallingThread)
{
    const uint32_t threads = std::min(4u, allowedCpus());
    settle(threads);
    for (uint32_t jobs : {1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << jobs << " jobs on " << threads << " threads");
        Record record(jobs);
        const uint64_t wakeupsBefore = mtl::detail::workerWakeups();
        auto job = [&](uint32_t i) {
            record.note(i);
            if (i == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        mtl::detail::forEachJob(jobs, job);
        EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, record.threads());
        EXPECT_EQ(std::vector<int>(jobs, 1), record.runs);
        EXPECT_EQ(wakeupsBefore, mtl::detail::workerWakeups());
    }
}

// Many jobs that end at once are no reason to wake anyone either: what
// counts is the work left, at the pace of the jobs done.
TEST_F(WorkersTest, ManyTinyJobsStayOnTheCallingThread)
{
    const uint32_t threads = std::min(4u, allowedCpus());
    settle(threads);
    constexpr uint32_t kJobs = 12;
    Record record(kJobs);
    const uint64_t wakeupsBefore = mtl::detail::workerWakeups();
    auto job = [&](uint32_t i) { record.note(i); };
    mtl::detail::forEachJob(kJobs, job);
    EXPECT_EQ(std::vector<int>(kJobs, 1), record.runs);
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, record.threads());
    EXPECT_EQ(wakeupsBefore, mtl::detail::workerWakeups());
}

// A long run is shared by every raster thread: each worker that joins wakes
// the next while many jobs are left, and the caller, which sleeps while the
// workers' jobs outlast its own, is woken when the last one ends.
TEST_F(WorkersTest, ALongRunWakesEveryWorkerAndWaitsForAllItsJobs)
{
    const uint32_t threads = std::min(4u, allowedCpus());
    settle(threads);
    constexpr uint32_t kJobs = 40;
    Record record(kJobs);
    const uint64_t wakeupsBefore = mtl::detail::workerWakeups();
    auto job = [&](uint32_t i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        record.note(i);
    };
    mtl::detail::forEachJob(kJobs, job);
    EXPECT_EQ(std::vector<int>(kJobs, 1), record.runs);
    EXPECT_EQ(threads, record.threads().size());
    EXPECT_TRUE(record.threads().count(std::this_thread::get_id()));
    // One wake-up for each worker that was asleep, none for the others.
    EXPECT_EQ(wakeupsBefore + (threads - 1), mtl::detail::workerWakeups());
}

}  // namespace
}  // namespace mtl_workers_test
