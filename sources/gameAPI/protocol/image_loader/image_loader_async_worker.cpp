#include "gameAPI/protocol/image_loader/image_loader_async_worker.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/EventIds.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/file/File.h"
#include "core/file/FileZip.h"

#include <zip.h>

#include <utility>

namespace image_loader
{
namespace
{
constexpr file::StorageType kStorage = file::StorageType(1);
constexpr uint32_t kBackgroundPauseMs = 50;
constexpr uint32_t kDefaultIdleWaitMs = 500;
std::atomic<uint32_t> gIdleWaitMs{kDefaultIdleWaitMs};

std::atomic<uint32_t> gMaxUnzippedSize{AsyncWorker::kDefaultMaxUnzippedSize};
// Jobs added and not yet finished or dropped by a thread, of every worker;
// and those a thread holds.
std::atomic<uint32_t> gUnfinished{0};
std::atomic<uint32_t> gInHand{0};

// The whole file or nothing: a reader never meets half a file.
bool writeWhole(const char* path, const void* data, uint32_t size)
{
    // An image that failed to arrive must not stay as its older copy either.
    const bool ok = file::writeDataWhole(kStorage, path, data, size);
    if (!ok)
        file::remove(kStorage, path);
    return ok;
}

// Every file entry's announced size is within the limit. The downloaded
// bytes are read where they are, in memory: no file is opened for it.
bool entriesWithinLimit(const char* path, const void* data, uint32_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = data ? zip_source_buffer_create(data, size, 0, &error) : nullptr;
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive)
    {
        if (source)
            zip_source_free(source);
        ZYR_LOG_WARNING("Image zip '%s' is no zip archive\n", path);
        return false;
    }
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && ok; ++i)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &info) != 0)
            continue;
        if ((info.valid & ZIP_STAT_SIZE) && info.size > gMaxUnzippedSize.load())
        {
            ZYR_LOG_WARNING("Image zip '%s': entry '%s' unpacks to %llu bytes, more than %u\n", path,
                            (info.valid & ZIP_STAT_NAME) && info.name ? info.name : "", (unsigned long long)info.size,
                            gMaxUnzippedSize.load());
            ok = false;
        }
    }
    zip_discard(archive);
    return ok;
}
}  // namespace

Task::~Task()
{
    zyr_free(data);
}

AsyncWorker::AsyncWorker() : mLock(task::createCriticalSection()) {}

AsyncWorker::~AsyncWorker()
{
    {
        CriticalSectionLock lock(mLock);
        gUnfinished -= uint32_t(mTasks.size());
        for (Task* job : mTasks)
            delete job;
        for (Task* job : mFinishedTasks)
            delete job;
        mTasks.clear();
        mFinishedTasks.clear();
    }
    task::destroyCriticalSection(mLock);
}

void AsyncWorker::setMaxUnzippedSize(uint32_t bytes)
{
    gMaxUnzippedSize = bytes;
}

uint32_t AsyncWorker::getMaxUnzippedSize()
{
    return gMaxUnzippedSize.load();
}

void AsyncWorker::setIdleWaitMs(uint32_t milliseconds)
{
    gIdleWaitMs = milliseconds;
}

uint32_t AsyncWorker::countUnfinished()
{
    return gUnfinished.load();
}

uint32_t AsyncWorker::countInHand()
{
    return gInHand.load();
}

void AsyncWorker::setCallback(std::function<void(Task*)> callback)
{
    mCallback = std::move(callback);
}

void AsyncWorker::add(Task* job)
{
    if (!ZYR_CHECK(job))
        return;
    bool wasEmpty = false;
    {
        CriticalSectionLock lock(mLock);
        wasEmpty = mTasks.empty();
        mTasks.push_back(job);
        ++gUnfinished;
    }
    if (wasEmpty)
        startThread();
}

void AsyncWorker::startThread()
{
    if (mThread)
        return;
    const bool res = vary::add(this, kUpdateQueue);
    ZYR_CHECK(res);
    {
        CriticalSectionLock lock(mLock);
        mThreadLeft = false;
    }
    mThread = task::create(threadMain, this, "zyr_il_worker");
    if (ZYR_CHECK(mThread))
        event::regListener(EVENT_TASK_FINISHED, this);
}

void AsyncWorker::stop()
{
    if (!mThread)
    {
        vary::remove(this);
        delete this;
        return;
    }
    mThread = nullptr;
    event::unregListener(EVENT_TASK_FINISHED, this);
    vary::remove(this);
    bool threadLeft = false;
    {
        CriticalSectionLock lock(mLock);
        threadLeft = mThreadLeft;
        // Set under the lock: the thread decides who deletes the worker under it too.
        mStop = true;
    }
    if (threadLeft)
        delete this;
}

intptr_t AsyncWorker::threadMain(void* self)
{
    static_cast<AsyncWorker*>(self)->run();
    return 0;
}

void AsyncWorker::run()
{
    if (!mStop)
        platform::createGraphicsContextForLoading();
    while (!mStop)
    {
        const JobStep step = runJob();
        if (step == JobStep::kPaused)
        {
            task::sleep(kBackgroundPauseMs);
            continue;
        }
        if (step == JobStep::kNone)
            break;
        bool more = false;
        {
            CriticalSectionLock lock(mLock);
            more = !mTasks.empty();
        }
        // The idle wait ends early for a new job or a stop. Between frames
        // (frame_gate.h) it does not end otherwise: when the thread leaves
        // would depend on the machine's speed, and with it the frame that
        // starts the next one.
        for (uint32_t waited = 0; !more && (frame_gate::isEnabled() || waited < gIdleWaitMs.load()) && !mStop;
             waited += kBackgroundPauseMs)
        {
            task::sleep(kBackgroundPauseMs);
            CriticalSectionLock lock(mLock);
            more = !mTasks.empty();
        }
    }
    bool stopped = false;
    {
        CriticalSectionLock lock(mLock);
        stopped = mStop;
        // Released before the worker is handed over, under the lock that
        // stop() takes: once stop() returns, this thread calls nothing of
        // the engine's, whose shutdown may follow at once.
        if (!stopped)
            platform::releaseGraphicsContextForLoading();
        mThreadLeft = true;
    }
    // Once stop() has seen mThreadLeft, the main thread owns the worker:
    // nothing of it is touched here any more unless it was stopped before.
    if (stopped)
        delete this;
}

AsyncWorker::JobStep AsyncWorker::runJob()
{
    // A scripted run takes and hands back jobs between its frames only
    // (frame_gate.h): a job comes back on the frame after the one that gave
    // it, in every run. A stop need not wait for a frame.
    frame_gate::Scope betweenFrames(&mStop);
    if (!betweenFrames.inside())
        return JobStep::kNone;
    if (app::isInBackground())
        return JobStep::kPaused;
    Task* job = nullptr;
    {
        CriticalSectionLock lock(mLock);
        if (mTasks.empty())
            return JobStep::kNone;
        mIsBusy = true;
        ++gInHand;
        job = mTasks.front();
        mTasks.pop_front();
    }
    job->result = process(*job) ? &job->info : nullptr;
    if (mStop)
    {
        delete job;
        --gInHand;
        --gUnfinished;
        return JobStep::kNone;
    }
    CriticalSectionLock lock(mLock);
    mIsBusy = false;
    mFinishedTasks.push_back(job);
    // Counted off once the job waits for the update.
    --gInHand;
    --gUnfinished;
    return JobStep::kDone;
}

bool AsyncWorker::process(Task& job)
{
    if (mStop)
        return false;
    if (!job.data)
        return true;
    const char* path = job.info.filePath.c_str();
    if (job.info.filePath.empty() || !writeWhole(path, job.data, job.size))
    {
        ZYR_LOG_WARNING("Could not write the image '%s'\n", path);
        return false;
    }
    if (!job.info.isZip)
        return true;
    const bool ok = !mStop && unpack(job);
    file::remove(kStorage, path);
    return ok;
}

bool AsyncWorker::unpack(Task& job)
{
    const char* path = job.info.filePath.c_str();
    if (!entriesWithinLimit(path, job.data, job.size) || mStop)
        return false;
    if (!file::validateZipAtPath(kStorage, path))
    {
        ZYR_LOG_WARNING("Image zip '%s' from '%s' fails its CRC check\n", path, job.info.url.c_str());
        return false;
    }
    if (mStop)
        return false;
    uint32_t size = 0;
    uint8_t* unzippedData = file::readFirstFileInZip(kStorage, path, &size);
    if (!unzippedData)
    {
        ZYR_CHECK_MSG(unzippedData, "imagePath: '%s'", path);
        return false;
    }
    bool ok = !mStop && !job.info.unzippedPath.empty() && writeWhole(job.info.unzippedPath.c_str(), unzippedData, size);
    zyr_free(unzippedData);
    if (!ok && !mStop)
        ZYR_LOG_WARNING("Could not write the unpacked image '%s'\n", job.info.unzippedPath.c_str());
    return ok;
}

bool AsyncWorker::update(float)
{
    if (!mCallback)
        return true;
    std::deque<Task*> done;
    {
        CriticalSectionLock lock(mLock);
        done.swap(mFinishedTasks);
    }
    if (done.empty())
        return true;
    for (Task* job : done)
    {
        mCallback(job);
        delete job;
    }
    bool idle = false;
    {
        CriticalSectionLock lock(mLock);
        // A job the thread finished during the callbacks is handed out next
        // frame: not idle until then, so the event comes once.
        idle = mTasks.empty() && !mIsBusy && mFinishedTasks.empty();
    }
    if (idle)
        event::fireEvent(EVENT_IMAGE_DOWNLOADED, nullptr);
    // Without a thread nothing more comes back: leave the queue.
    return mThread != nullptr;
}

void AsyncWorker::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_TASK_FINISHED || !data || !mThread)
        return;
    const auto* finished = static_cast<const task::TaskFinished*>(data);
    if (finished->task != mThread)
        return;
    mThread = nullptr;
    event::unregListener(EVENT_TASK_FINISHED, this);
    CriticalSectionLock lock(mLock);
    // Results the thread left behind are still handed out by the next
    // update, which then takes the worker out of its queue.
    if (mFinishedTasks.empty())
        vary::remove(this);
    if (!mTasks.empty())
        startThread();
}
}  // namespace image_loader
