// The raster threads' pool: who runs a run's jobs, and when workers wake.
#include "Workers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <cstdint>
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
        const mtl::RasterWakeups upBefore = mtl::rasterWakeups();
        auto job = [&](uint32_t i) {
            record.note(i);
            if (i == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        mtl::detail::forEachJob(jobs, job);
        EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, record.threads());
        EXPECT_EQ(std::vector<int>(jobs, 1), record.runs);
        EXPECT_EQ(wakeupsBefore, mtl::detail::workerWakeups());
        // Nobody got up, and no time was counted.
        EXPECT_EQ(upBefore.count, mtl::rasterWakeups().count);
        EXPECT_EQ(upBefore.nanoseconds, mtl::rasterWakeups().nanoseconds);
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
    const mtl::RasterWakeups upBefore = mtl::rasterWakeups();
    auto job = [&](uint32_t i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        record.note(i);
    };
    const auto begun = std::chrono::steady_clock::now();
    mtl::detail::forEachJob(kJobs, job);
    const uint64_t tookNs = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begun).count());
    EXPECT_EQ(std::vector<int>(kJobs, 1), record.runs);
    EXPECT_EQ(threads, record.threads().size());
    EXPECT_TRUE(record.threads().count(std::this_thread::get_id()));
    // One wake-up for each worker that was asleep, none for the others.
    EXPECT_EQ(wakeupsBefore + (threads - 1), mtl::detail::workerWakeups());
    // Each of them got up before it took a job, so within the run: the
    // time counted is some, and no more than the run's for each.
    const mtl::RasterWakeups up = mtl::rasterWakeups();
    EXPECT_EQ(upBefore.count + (threads - 1), up.count);
    EXPECT_EQ(threads > 1, up.nanoseconds > upBefore.nanoseconds);
    EXPECT_LE(up.nanoseconds - upBefore.nanoseconds, (threads - 1) * tookNs);
}

// Every worker is woken for every run that wants it, whatever it was doing
// when the run was posted: asleep a long time, just going to sleep, or still
// leaving the run before. Each job holds its thread until every thread of
// the pool holds one, so a run ends only when each worker took a job; a
// worker that slept through its wake-up leaves the jobs waiting (here for a
// few seconds, then the test fails). A run has at least three jobs: one or
// two stay on the caller.
TEST_F(WorkersTest, EveryWorkerWakesForEveryRunWhateverItWasDoing)
{
    settle(std::min(4u, allowedCpus()));
    // On one CPU the pool is the caller alone, and each run one job.
    const uint32_t threads = mtl::rasterThreadCount();
    const uint64_t wakeupsBefore = mtl::detail::workerWakeups();
    const mtl::RasterWakeups upBefore = mtl::rasterWakeups();
    const auto begun = std::chrono::steady_clock::now();
    constexpr int kRuns = 3000;
    for (int run = 0; run < kRuns; ++run)
    {
        std::atomic<uint32_t> holding{0};
        std::atomic<bool> gaveUp{false};
        auto job = [&](uint32_t) {
            holding.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (holding.load() < threads)
            {
                if (std::chrono::steady_clock::now() > until)
                {
                    gaveUp.store(true);
                    return;
                }
                std::this_thread::yield();
            }
        };
        // Told the run is long, the caller wakes every worker at once.
        mtl::detail::forEachJob(std::max(threads, 3u), job, uint64_t(1) << 40);
        ASSERT_FALSE(gaveUp.load()) << "run " << run << " of " << threads << " threads: a worker slept through it";
        // Gaps from none (workers still leaving the last run) through a
        // few microseconds (workers on their way to sleep) to long enough
        // for them to fall asleep.
        if (run % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(run * 7919 % 30000);
            while (std::chrono::steady_clock::now() < until)
            {
            }
        }
    }
    // A worker rung while it was still leaving the run before, or on its
    // way to sleep, counts the time from the ring or from its going to
    // sleep, whichever came later: never more than the whole test's, for
    // each worker that got up, and never one that was not rung.
    const uint64_t elapsedNs = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begun).count());
    const mtl::RasterWakeups up = mtl::rasterWakeups();
    EXPECT_LE(up.count - upBefore.count, mtl::detail::workerWakeups() - wakeupsBefore);
    EXPECT_LE(up.nanoseconds - upBefore.nanoseconds, (up.count - upBefore.count) * elapsedNs);
}

// A run told what its jobs took last time wakes as many workers as that is
// worth before any job starts; told nothing (after a run of
// empty jobs) or told of a short time, it wakes none before its first job
// has shown its pace.
TEST_F(WorkersTest, ARunKnownToBeLongWakesItsWorkersBeforeItsFirstJob)
{
    const uint32_t threads = std::min(4u, allowedCpus());
    struct Case
    {
        uint64_t expectedNs;
        uint32_t wokenFirst;  // workers woken when the first job starts
    };
    const Case cases[] = {{0, 0}, {100000, 0}, {160000000, threads - 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.expectedNs << " ns expected on " << threads << " threads");
        settle(threads);
        constexpr uint32_t kJobs = 8;
        const uint64_t before = mtl::detail::workerWakeups();
        std::atomic<bool> started{false};
        std::atomic<uint64_t> atFirst{0};
        auto job = [&](uint32_t) {
            if (!started.exchange(true))
                atFirst.store(mtl::detail::workerWakeups());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        mtl::detail::forEachJob(kJobs, job, c.expectedNs);
        EXPECT_EQ(before + c.wokenFirst, atFirst.load());
        // However they were woken, never more than one wake-up a worker.
        EXPECT_LE(mtl::detail::workerWakeups(), before + (threads - 1));
    }
}

// Bands cut by the rows' last times: without times, even rows; with them,
// shares of the time falling from the first band to the last (to an eighth
// of the first's: halves from band to band with four), so that where the
// work gathers the bands are thin and the last ones small; always whole
// rows y0..y1 in order, none under the least rows but for a run of fewer,
// never more bands than asked for; another target (or the same address at
// another height) starts from even rows again.
TEST(BandCostsTest, BandsTakeFallingSharesOfTheLastTimes)
{
    struct Case
    {
        const char* what;
        std::vector<int> notedEdges;  // empty: nothing noted
        std::vector<uint64_t> notedNs;
        uint32_t askHeight;
        int y0, y1, bands, minRows;
        std::vector<int> edges;
    };
    // Rows 0..10 took 90 ns each and the others 1, each weighing one more
    // (an eighth of the mean a row, the least a row weighs): 1090 in all.
    // Four bands take 8/15, 4/15, 2/15 and 1/15 of it; two take 8/9 and 1/9.
    const std::vector<Case> cases = {
        {"nothing noted: even rows", {}, {}, 100, 0, 100, 4, 4, {0, 25, 50, 75, 100}},
        {"nothing noted, the least rows win", {}, {}, 100, 0, 10, 4, 4, {0, 4, 8, 10}},
        {"nothing noted, fewer rows than the least", {}, {}, 100, 0, 3, 4, 4, {0, 3}},
        {"work in the top rows", {0, 10, 100}, {900, 90}, 100, 0, 100, 4, 1, {0, 7, 10, 64, 100}},
        {"the least rows hold", {0, 10, 100}, {900, 90}, 100, 0, 100, 4, 4, {0, 7, 11, 64, 100}},
        {"a part of the rows", {0, 10, 100}, {900, 90}, 100, 5, 15, 2, 1, {5, 10, 15}},
        {"work at the bottom", {0, 90, 100}, {90, 900}, 100, 0, 100, 2, 1, {0, 99, 100}},
        {"another height is another target", {0, 10, 100}, {900, 90}, 50, 0, 50, 2, 4, {0, 25, 50}},
    };
    int target = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mtl::detail::BandCosts costs;
        if (!c.notedEdges.empty())
            costs.note(&target, 100, c.notedEdges, c.notedNs);
        EXPECT_EQ(c.edges, costs.cut(&target, c.askHeight, c.y0, c.y1, c.bands, c.minRows));
    }
}

// Bands whose jobs draw a second target's rows too are cut by the sum of
// both targets' times at each row: rows of even times on the first with
// the work at the bottom of the second, or in the middle of a shorter
// second (whose rows past its end weigh nothing), or on the second alone
// when the first has nothing noted.
TEST(BandCostsTest, ASecondTargetsTimesAddToTheRows)
{
    struct Case
    {
        const char* what;
        bool firstNoted;
        uint32_t secondHeight;
        std::vector<int> secondEdges;
        std::vector<uint64_t> secondNs;
        std::vector<int> edges;
    } cases[] = {
        {"work at the bottom of the second", true, 100, {0, 90, 100}, {90, 900}, {0, 99, 100}},
        {"a shorter second", true, 50, {0, 40, 50}, {40, 900}, {0, 50, 100}},
        {"the second alone", false, 100, {0, 90, 100}, {90, 900}, {0, 99, 100}},
    };
    int first = 0, second = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mtl::detail::BandCosts costs;
        if (c.firstNoted)
        {
            costs.note(&first, 100, {0, 100}, {100});  // a nanosecond a row
            EXPECT_EQ((std::vector<int>{0, 89, 100}), costs.cut(&first, 100, 0, 100, 2, 1));
        }
        costs.note(&second, c.secondHeight, c.secondEdges, c.secondNs);
        EXPECT_EQ(c.edges, costs.cut(&first, 100, 0, 100, 2, 1, &second, c.secondHeight));
    }
}

// A band's new time is averaged into its rows' old ones, other rows keep
// theirs, the targets used last are kept and the one used least lately
// makes way for a new one; a run's expected time is the sum of its rows'.
TEST(BandCostsTest, LaterTimesAverageIntoEarlierOnesAndOldTargetsMakeWay)
{
    using mtl::detail::BandCosts;
    BandCosts costs;
    int targets[BandCosts::kEntries + 2] = {};
    const std::vector<int> even{0, 50, 100};
    for (size_t i = 0; i < BandCosts::kEntries; ++i)
        costs.note(&targets[i], 100, {0, 50, 100}, {5000, 50});  // rows 0..50 take 100 ns each, the others 1
    // Target 0 is cut again, so target 1 is the least used lately and
    // makes way for one more target, then target 2 for another.
    EXPECT_NE(even, costs.cut(&targets[0], 100, 0, 100, 2, 1));
    costs.note(&targets[BandCosts::kEntries], 100, {0, 100}, {100});
    costs.note(&targets[BandCosts::kEntries + 1], 100, {0, 100}, {100});
    EXPECT_EQ(even, costs.cut(&targets[1], 100, 0, 100, 2, 1));
    EXPECT_EQ(even, costs.cut(&targets[2], 100, 0, 100, 2, 1));
    EXPECT_EQ(0u, costs.lastTime(&targets[1], 100, 0, 100));
    EXPECT_EQ(5050u, costs.lastTime(&targets[0], 100, 0, 100));
    const int last = int(BandCosts::kEntries) - 1;
    EXPECT_EQ((std::vector<int>{0, 48, 100}), costs.cut(&targets[last], 100, 0, 100, 2, 1));
    EXPECT_EQ(5050u, costs.lastTime(&targets[last], 100, 0, 100));
    EXPECT_EQ(1010u, costs.lastTime(&targets[last], 100, 40, 60));
    // Rows 50..100 took 1000 ns each this time: 500 from now on, rows 0..50
    // keep their 100.
    costs.note(&targets[last], 100, {50, 100}, {50000});
    EXPECT_EQ(30000u, costs.lastTime(&targets[last], 100, 0, 100));
    EXPECT_EQ((std::vector<int>{0, 94, 100}), costs.cut(&targets[last], 100, 0, 100, 2, 1));
}

}  // namespace
}  // namespace mtl_workers_test
