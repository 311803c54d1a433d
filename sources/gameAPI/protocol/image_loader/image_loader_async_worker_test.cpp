/*
 * Runs real worker threads through whole jobs and checks what comes back, in which order, on which
 * thread and with which files left on disk. Each test builds jobs with the fixture's helper and
 * adds them to the worker, whose thread does the file work; the callback copies each outcome into
 * a list when a frame updates the worker. Platform hooks for the graphics context serve as gates,
 * so a test can hold the thread before its first job or while it leaves. A gate has to be closed
 * before the job that starts the thread is added.
 */
#include "gameAPI/protocol/image_loader/image_loader_async_worker.h"

#include "core/Memory.h"
#include "gameAPI/protocol/image_loader/image_loader_test_files.h"
#include "gameAPI/protocol/image_loader/image_loader_test_fixture.h"
#include "testing/LogCapture.h"
#include "testing/OtherThread.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using image_loader::AsyncWorker;
using image_loader::ImageInfos;
using image_loader::Task;

// The same storage the worker writes to, so the paths of a job can be looked up here unchanged.
constexpr file::StorageType kWorkerDocuments = file::StorageType(1);

// Touched on the main thread only, since the worker fires the event from its update; SetUp resets
// it for each test.
int gImagesDone = 0;

void countImagesDone(unsigned char, void*)
{
    ++gImagesDone;
}

// Holds the worker thread inside its graphics-context hook until opened.
struct Gate
{
    // Guards every field below; the hooks change them on the worker thread while the test reads
    // them on the main thread.
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    bool entered = false;
    int released = 0;
    bool releaseOpen = true;  // the same for the release hook, when it is gatedReleaseContext
    bool releaseEntered = false;
};
// The platform hooks take no argument, so they reach the fixture's gate through this pointer. It
// must stay set until the last worker thread has ended.
Gate* gGate = nullptr;

// The worker calls this once per thread, before its loop takes a job. While it blocks here, added
// jobs stay queued and none is in hand, and the worker's own lock is free, so add() and stop()
// still work.
int32_t gatedCreateContext()
{
    std::unique_lock<std::mutex> guard(gGate->lock);
    gGate->entered = true;
    gGate->changed.notify_all();
    gGate->changed.wait(guard, [] { return gGate->open; });
    return 0;
}

int32_t countReleaseContext()
{
    std::lock_guard<std::mutex> guard(gGate->lock);
    ++gGate->released;
    return 0;
}

// The worker calls this while holding its own lock, so a stop() on the main thread blocks until
// the hook returns. The wait gives up the gate's lock, which lets another thread open it.
int32_t gatedReleaseContext()
{
    std::unique_lock<std::mutex> guard(gGate->lock);
    gGate->releaseEntered = true;
    gGate->changed.notify_all();
    gGate->changed.wait(guard, [] { return gGate->releaseOpen; });
    ++gGate->released;
    return 0;
}

// Copies of what a test needs, because the worker deletes the job as soon as the callback returns.
struct Result
{
    std::string url;
    bool succeeded = false;
    std::thread::id thread;
};

class AsyncWorkerTest : public image_loader_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        gGate = &mGate;
        platform::setCreateGraphicsContextForLoading(gatedCreateContext);
        platform::setReleaseGraphicsContextForLoading(countReleaseContext);
        ASSERT_TRUE(file::createDirectory(kWorkerDocuments, "ild"));
        gImagesDone = 0;
        event::regCallback(EVENT_IMAGE_DOWNLOADED, countImagesDone);
        mWorker = new AsyncWorker();
        mWorker->setCallback([this](Task* job) {
            // A successful job points result at its own info and a failed one leaves it null, so
            // this comparison also rejects a pointer to anything else.
            mResults.push_back({job->info.url.c_str(), job->result == &job->info, std::this_thread::get_id()});
        });
    }

    void TearDown() override
    {
        // Stopped before the gate opens, so a thread still held there sees the stop and leaves
        // without taking a job. Tests that stop the worker themselves set the pointer to null, as
        // it may already be deleted.
        if (mWorker)
            mWorker->stop();
        openGate();
        // The threads must be gone before the hooks are unset and the gate pointer is cleared,
        // because a running hook still uses both.
        EXPECT_TRUE(waitForWorkerThreads());
        event::unregCallback(EVENT_IMAGE_DOWNLOADED, countImagesDone);
        platform::setCreateGraphicsContextForLoading(nullptr);
        platform::setReleaseGraphicsContextForLoading(nullptr);
        // Both limits are static and shared by every worker, so a changed value would carry over
        // into the next test.
        AsyncWorker::setIdleWaitMs(500);
        AsyncWorker::setMaxUnzippedSize(AsyncWorker::kDefaultMaxUnzippedSize);
        gGate = nullptr;
        EngineTest::TearDown();
    }

    // Empty bytes leave data null, which makes a job that only confirms. Otherwise the bytes are
    // copied into zyr_malloc memory, because the job's destructor releases them with zyr_free.
    static Task* job(const char* url, const std::string& bytes, int32_t width = 8, int32_t height = 8,
                     const char* ext = "")
    {
        auto* task = new Task(ImageInfos::ImageInfo(url, 0, width, height, ext));
        if (!bytes.empty())
        {
            task->data = static_cast<uint8_t*>(zyr_malloc(uint32_t(bytes.size())));
            std::memcpy(task->data, bytes.data(), bytes.size());
            task->size = uint32_t(bytes.size());
        }
        return task;
    }

    // Results arrive only in the worker's update, so frames have to run during the wait.
    bool waitResults(size_t count)
    {
        return pumpUntil([&] { return mResults.size() >= count; });
    }

    // Also forgets an earlier entry, so that waitGateEntered() waits for the next thread rather
    // than returning at once.
    void closeGate()
    {
        std::lock_guard<std::mutex> guard(mGate.lock);
        mGate.open = false;
        mGate.entered = false;
    }

    void openGate()
    {
        std::lock_guard<std::mutex> guard(mGate.lock);
        mGate.open = true;
        mGate.changed.notify_all();
    }

    // False after 20 seconds, so a thread that never starts fails the test instead of hanging it.
    bool waitGateEntered()
    {
        std::unique_lock<std::mutex> guard(mGate.lock);
        return mGate.changed.wait_for(guard, std::chrono::seconds(20), [this] { return mGate.entered; });
    }

    Gate mGate;
    AsyncWorker* mWorker = nullptr;
    std::vector<Result> mResults;
};

TEST_F(AsyncWorkerTest, JobsAddedTogetherAreHandledInOrderOnOneThreadAndComeBackOnTheMainThread)
{
    const std::string png = zyr_test::pngFile(4, 4);
    Task* first = job("http://h/a.png", png);
    const std::string firstPath = first->info.filePath.c_str();
    mWorker->add(first);
    mWorker->add(job("http://h/b.png", ""));
    mWorker->add(job("http://h/c.png", "not a picture, but bytes to write"));
    ASSERT_TRUE(waitResults(3));

    ASSERT_EQ(mResults.size(), 3u);
    const char* const order[] = {"http://h/a.png", "http://h/b.png", "http://h/c.png"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mResults[i].url, order[i]);
        EXPECT_TRUE(mResults[i].succeeded) << order[i];
        EXPECT_EQ(mResults[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(readDocument(firstPath), png);
    // The job without bytes only confirms: it writes nothing.
    EXPECT_FALSE(documentExists(ImageInfos::ImageInfo("http://h/b.png", 0, 0, 0, "").filePath.c_str()));
    // The files of a and c; the worker writes the bytes of c without checking that they are a
    // picture.
    EXPECT_EQ(imageFiles(), 2);
    // With nothing left to do the thread ends by itself after the idle wait, and on that path it
    // releases its context once.
    ASSERT_TRUE(pumpUntil([] { return image_loader_test::gWorkerThreadsEnded > 0; }));
    EXPECT_EQ(image_loader_test::gWorkerThreadsEnded, 1);
    EXPECT_FALSE(mWorker->isThreadRunning());
    EXPECT_EQ(mGate.released, 1);
}

TEST_F(AsyncWorkerTest, AJobAddedDuringTheIdleWaitIsTakenByTheSameThread)
{
    // A minute is far longer than the test needs, so the thread is still looking for work when the
    // second job arrives. The stop in TearDown cuts the wait short.
    AsyncWorker::setIdleWaitMs(60000);
    mWorker->add(job("http://h/a.png", "one"));
    ASSERT_TRUE(waitResults(1));
    EXPECT_TRUE(mWorker->isThreadRunning());
    mWorker->add(job("http://h/b.png", "two"));
    ASSERT_TRUE(waitResults(2));
    EXPECT_EQ(mResults[1].url, "http://h/b.png");
    EXPECT_EQ(task::countRunning("zyr_il_worker"), 1u);
    EXPECT_EQ(image_loader_test::gWorkerThreadsEnded, 0);
}

TEST_F(AsyncWorkerTest, AJobAddedAfterTheThreadLeftItsLoopStartsANewThreadOnItsEnd)
{
    AsyncWorker::setIdleWaitMs(0);
    mWorker->add(job("http://h/a.png", "one"));
    // No frame runs: the thread does its job and ends, and its end (event
    // 50) waits for the next frame.
    ASSERT_TRUE(waitForWorkerThreads());
    // The worker clears its thread pointer only when the end event arrives, so it still counts as
    // running here. The add below therefore starts no thread; the handler of that event finds the
    // queued job and starts one.
    EXPECT_TRUE(mWorker->isThreadRunning());
    mWorker->add(job("http://h/b.png", "two"));
    EXPECT_EQ(task::countRunning("zyr_il_worker"), 0u);

    ASSERT_TRUE(waitResults(2));
    EXPECT_EQ(mResults[0].url, "http://h/a.png");
    EXPECT_EQ(mResults[1].url, "http://h/b.png");
    EXPECT_TRUE(mResults[1].succeeded);
    ASSERT_TRUE(pumpUntil([] { return image_loader_test::gWorkerThreadsEnded == 2; }));
    EXPECT_FALSE(mWorker->isThreadRunning());
    // Out of its queue once nothing more can come back.
    EXPECT_EQ(mWorker->_getQueue(), -1);
}

TEST_F(AsyncWorkerTest, AStopReturnsOnlyOnceAThreadLeavingItsLoopIsDoneWithItsContext)
{
    AsyncWorker::setIdleWaitMs(0);
    platform::setReleaseGraphicsContextForLoading(gatedReleaseContext);
    {
        // The gate is closed before the add, since with no idle wait the thread may reach the
        // release hook right after its job.
        std::lock_guard<std::mutex> guard(mGate.lock);
        mGate.releaseOpen = false;
    }
    mWorker->add(job("http://h/a.png", "one"));
    {
        std::unique_lock<std::mutex> guard(mGate.lock);
        ASSERT_TRUE(mGate.changed.wait_for(guard, std::chrono::seconds(20), [this] { return mGate.releaseEntered; }));
    }
    // The thread has left its loop and sits in the release hook; the hook
    // lets it go a moment after the stop has begun.
    zyr_test::OtherThread opener([this] {
        // Gives stop() time to block on the worker's lock. Another thread has to open the gate, as
        // the main thread is stuck inside stop() until the hook returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> guard(mGate.lock);
        mGate.releaseOpen = true;
        mGate.changed.notify_all();
    });
    mWorker->stop();
    mWorker = nullptr;
    // Read right after the stop: a count of 0 would mean that stop() had not waited for the hook.
    int releasedAtStop = 0;
    {
        std::lock_guard<std::mutex> guard(mGate.lock);
        releasedAtStop = mGate.released;
    }
    EXPECT_EQ(releasedAtStop, 1) << "the stop returned while the thread was still calling into the engine";
    EXPECT_TRUE(opener.doneWithin(std::chrono::seconds(20)));
}

TEST_F(AsyncWorkerTest, AllImagesDoneFiresOnlyOnceResultsWereHandedOutAndNothingIsLeft)
{
    closeGate();
    mWorker->add(job("http://h/a.png", "one"));
    mWorker->add(job("http://h/b.png", "two"));
    ASSERT_TRUE(waitGateEntered());
    // An update that finds no finished job returns before its idle check, so these frames must not
    // fire the event.
    for (int frame = 0; frame < 20; ++frame)
        app::update(0.05f);
    EXPECT_EQ(gImagesDone, 0);
    EXPECT_TRUE(mResults.empty());

    openGate();
    ASSERT_TRUE(waitResults(2));
    // The two results may come in different frames. After the first alone, the second job is still
    // queued, in hand or finished but not handed out, and each of these holds the event back.
    EXPECT_EQ(gImagesDone, 1);
    for (int frame = 0; frame < 20; ++frame)
        app::update(0.05f);
    EXPECT_EQ(gImagesDone, 1);
}

TEST_F(AsyncWorkerTest, StopWhileTheThreadRunsDropsItsJobsAndTheThreadDestroysTheWorker)
{
    closeGate();
    Task* queued = job("http://h/a.png", "one");
    // Copied before the add, because from then on the worker owns the job and may delete it.
    const std::string path = queued->info.filePath.c_str();
    mWorker->add(queued);
    ASSERT_TRUE(waitGateEntered());
    // The thread has not left its loop yet, so stop() only sets the flag. Once the gate opens the
    // thread skips the loop and deletes the worker, whose destructor drops the queued job.
    mWorker->stop();
    mWorker = nullptr;
    openGate();
    ASSERT_TRUE(waitForWorkerThreads());
    for (int frame = 0; frame < 20; ++frame)
        app::update(0.05f);
    EXPECT_TRUE(mResults.empty());
    EXPECT_FALSE(documentExists(path));
    EXPECT_EQ(gImagesDone, 0);
    // A stopped thread does not release the context: the worker went with it.
    EXPECT_EQ(mGate.released, 0);
}

TEST_F(AsyncWorkerTest, AZipIsCheckedUnpackedToItsTextureFileAndRemoved)
{
    const std::string texture = image_loader_test::pvrTexture();
    struct Case
    {
        const char* name;
        std::string bytes;
        uint32_t limit;
        bool succeeds;
    };
    // The cases fail at different steps: bytes that are no zip and an entry above the limit before
    // the CRC check, the wrong CRC in that check, and a lone folder when no file is found to read.
    // A limit one byte below the texture's size is the tightest that must fail, as an entry of
    // exactly the limit passes.
    const Case cases[] = {
        {"one texture", image_loader_test::zipFile({{"t.pvrtc", texture}}), AsyncWorker::kDefaultMaxUnzippedSize, true},
        {"a folder before the texture", image_loader_test::zipFile({{"dir/", ""}, {"dir/t.pvrtc", texture}}),
         AsyncWorker::kDefaultMaxUnzippedSize, true},
        {"wrong CRC", image_loader_test::zipWithWrongCrc(), AsyncWorker::kDefaultMaxUnzippedSize, false},
        {"not a zip", "just some bytes", AsyncWorker::kDefaultMaxUnzippedSize, false},
        {"only a folder", image_loader_test::zipFile({{"dir/", ""}}), AsyncWorker::kDefaultMaxUnzippedSize, false},
        {"entry above the limit", image_loader_test::zipFile({{"t.pvrtc", texture}}), uint32_t(texture.size() - 1),
         false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AsyncWorker::setMaxUnzippedSize(c.limit);
        // A new address for each case gives a new hashed file name, so no case meets the files of
        // another.
        const std::string url = "http://h/" + std::to_string(index++) + ".zip";
        Task* zipJob = job(url.c_str(), c.bytes, 6, 5, ".pvrtc");
        const std::string zipPath = zipJob->info.filePath.c_str();
        const std::string unzipped = zipJob->info.unzippedPath.c_str();
        EXPECT_EQ(unzipped, zipPath + ".pvrtc");
        mResults.clear();
        zyr_test::LogCapture log;
        mWorker->add(zipJob);
        ASSERT_TRUE(waitResults(1));
        EXPECT_EQ(mResults[0].succeeded, c.succeeds);
        // The worker removes the zip after unpacking, whether that worked or not.
        EXPECT_FALSE(documentExists(zipPath));
        EXPECT_EQ(documentExists(unzipped), c.succeeds);
        if (c.succeeds)
        {
            EXPECT_EQ(readDocument(unzipped), texture);
        }
        EXPECT_EQ(imageFiles(), c.succeeds ? 1 : 0);
        // Leaves the folder empty for the next case's file count; removing a file that does not
        // exist is no error.
        std::filesystem::remove(documents() / unzipped);
    }
}

TEST_F(AsyncWorkerTest, AFailedWriteFailsTheJobAndLeavesNoFile)
{
    // Without its folder the image file cannot be created, which makes the write fail.
    std::filesystem::remove_all(documents() / "ild");
    zyr_test::LogCapture log;
    Task* plain = job("http://h/a.png", "bytes");
    const std::string path = plain->info.filePath.c_str();
    mWorker->add(plain);
    ASSERT_TRUE(waitResults(1));
    EXPECT_FALSE(mResults[0].succeeded);
    EXPECT_FALSE(documentExists(path));
    EXPECT_TRUE(log.contains("Could not write the image"));
}
}  // namespace

namespace
{
// What a scripted run waits on before each frame: a job counts from its add
// until the thread has finished it, and once counted off it comes back in
// the very next update, never later.
TEST_F(AsyncWorkerTest, AJobCountsUntilTheThreadFinishedItAndThenComesBackInTheNextUpdate)
{
    closeGate();  // the thread stops before it takes its first job
    EXPECT_EQ(AsyncWorker::countUnfinished(), 0u);
    mWorker->add(job("http://h/a.png", "one"));
    mWorker->add(job("http://h/b.png", ""));  // a picture already on disk: confirm only
    ASSERT_TRUE(waitGateEntered());
    EXPECT_EQ(AsyncWorker::countUnfinished(), 2u);
    // Both jobs are unfinished but still queued: a job counts as in hand only once the thread has
    // taken it from the list.
    EXPECT_EQ(AsyncWorker::countInHand(), 0u);
    openGate();
    // Sleeps without running a frame, so the jobs can finish but cannot be handed back yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AsyncWorker::countUnfinished() != 0 && std::chrono::steady_clock::now() < deadline)
        task::sleep(1);
    // The thread lowers the count after putting the job on the finished list, so zero means that
    // both results are waiting there.
    EXPECT_EQ(AsyncWorker::countUnfinished(), 0u);
    EXPECT_EQ(AsyncWorker::countInHand(), 0u);
    EXPECT_TRUE(mResults.empty());
    // One frame hands both back.
    app::update(0.05f);
    ASSERT_EQ(mResults.size(), 2u);
    EXPECT_EQ(mResults[0].url, "http://h/a.png");
    EXPECT_EQ(mResults[1].url, "http://h/b.png");
}

TEST_F(AsyncWorkerTest, JobsDroppedByAStopAreCountedOff)
{
    closeGate();
    mWorker->add(job("http://h/a.png", "one"));
    mWorker->add(job("http://h/b.png", "two"));
    ASSERT_TRUE(waitGateEntered());
    EXPECT_EQ(AsyncWorker::countUnfinished(), 2u);
    mWorker->stop();
    mWorker = nullptr;
    openGate();
    ASSERT_TRUE(waitForWorkerThreads());
    // Neither job was taken, so the worker's destructor subtracts the two still queued. Without
    // that the static count would stay at 2 for later workers.
    EXPECT_EQ(AsyncWorker::countUnfinished(), 0u);
    EXPECT_EQ(AsyncWorker::countInHand(), 0u);
}
}  // namespace
