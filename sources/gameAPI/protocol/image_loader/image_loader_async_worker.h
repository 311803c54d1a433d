#pragma once

#include "core/Event.h"
#include "core/Vary.h"
#include "gameAPI/protocol/image_loader/image_loader_image_infos.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

struct CriticalSection;

namespace task
{
struct Task;
}

namespace image_loader
{
// One file job of the image loader: write downloaded bytes (and unpack a
// zip), or, without bytes, just confirm an existing file.
struct Task
{
    ImageInfos::ImageInfo info;
    uint8_t* data = nullptr;  // downloaded bytes (zyr_malloc), owned by the job; null: confirm only
    uint32_t size = 0;
    const ImageInfos::ImageInfo* result = nullptr;  // &info when the job succeeded

    Task() = default;
    explicit Task(const ImageInfos::ImageInfo& image) : info(image) {}
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
};

// Does the loader's file work on one background thread ("zyr_il_worker"),
// started when a job arrives and ended when none is left, and hands every
// finished job back to the main thread in the update of queue 9. Jobs are
// taken and returned in order. Delete it with stop(), never directly: a
// running thread destroys the worker itself once it sees the stop.
class AsyncWorker : public Vary, public event::Listener
{
public:
    static constexpr uint32_t kUpdateQueue = 9;
    // Largest unpacked zip entry accepted by default: 64 MiB.
    static constexpr uint32_t kDefaultMaxUnzippedSize = 64u << 20;

    AsyncWorker();

    // The main-thread receiver of every finished job; the job is deleted
    // right after it returns.
    void setCallback(std::function<void(Task*)> callback);
    // Takes ownership of the job. Main thread.
    void add(Task* job);
    // Ends the worker: at once when no thread runs, else by the thread.
    void stop();

    bool update(float dt) override;
    void onVaryRemoved() override {}
    void onEvent(unsigned char id, void* data) override;

    bool isThreadRunning() const { return mThread != nullptr; }

    // Jobs of every worker that the thread has still to finish: queued, or
    // in its hands. Those it finished wait for the next update of queue 9.
    // A scripted run waits on this before each frame, so that a job (a
    // picture already on disk too) comes back in the same frame every run.
    // Any thread.
    static uint32_t countUnfinished();
    // Those of them that the thread is working on (it takes no new job while
    // the application is in the background).
    static uint32_t countInHand();

    // Unpacked zip entries larger than this fail their job.
    static void setMaxUnzippedSize(uint32_t bytes);
    static uint32_t getMaxUnzippedSize();
    // How long the thread looks for new jobs after its last one before it
    // ends (500 ms by default); a new job or a stop ends the wait early.
    // While the frame gate is on (core/FrameGate.h) only those end it.
    static void setIdleWaitMs(uint32_t milliseconds);

private:
    ~AsyncWorker() override;

    void startThread();
    static intptr_t threadMain(void* self);
    void run();
    enum class JobStep
    {
        kDone,    // a job was done and handed to the update
        kPaused,  // the application is in the background: no job taken
        kNone,    // no job left, or the worker stops
    };
    // Takes the next job, does it and hands it to the update.
    JobStep runJob();
    // The file work of one job; false when it failed or the worker stops.
    bool process(Task& job);
    bool unpack(Task& job);

    // Guards mTasks, mFinishedTasks and mIsBusy. Recursive. Never held while
    // a job is processed, a result callback runs or event 147 is fired.
    CriticalSection* mLock = nullptr;
    task::Task* mThread = nullptr;  // main thread only
    std::deque<Task*> mTasks;
    std::deque<Task*> mFinishedTasks;
    bool mIsBusy = false;      // the thread holds a job between the two lists
    bool mThreadLeft = false;  // the thread has left its loop and touches nothing more
    std::atomic<bool> mStop{false};
    std::function<void(Task*)> mCallback;
};
}  // namespace image_loader
