#include "core/Task.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/EventIds.h"
#include "core/Event.h"
#include "core/Log.h"
#include "core/Vary.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <vector>

namespace task
{
namespace
{
// Linux limits a thread name to 15 bytes and the terminating zero.
constexpr size_t kOsThreadNameMax = 15;

struct TaskModule
{
    CriticalSection* lock = nullptr;  // guards the list; the main thread changes task states under it
    std::vector<Task*> tasks;         // in creation order
    bool initialized = false;
};

TaskModule gTasks;

// Takes the task out of the list (keeping the order of the others), detaches
// its thread and frees the record. Called under the task lock.
void removeTask(Task* task)
{
    for (auto it = gTasks.tasks.begin(); it != gTasks.tasks.end(); ++it)
    {
        if (*it == task)
        {
            gTasks.tasks.erase(it);
            if (task->thread.joinable())
                task->thread.detach();
            delete task;
            return;
        }
    }
    ZYR_LOG_ERROR("Fail to remove task, it is not found!\n");
}

// Update callback of queue 0: announces and frees every finished (or
// cancelled) task, in creation order. Tasks still running stay. The
// announcements go out without the task lock: handlers run under the bus's
// lock and often start tasks, which takes ours. A task stays listed, in its
// finished state, until its announcement is over.
void poll(float)
{
    // A handler that runs the frame loop again does not announce the same tasks twice.
    static bool sPolling = false;
    if (sPolling)
        return;
    sPolling = true;
    std::vector<Task*> ended;
    {
        CriticalSectionLock lock(gTasks.lock);
        for (Task* task : gTasks.tasks)
            if (task->state == tsFinished || task->state == tsCancelled)
                ended.push_back(task);
    }
    for (Task* task : ended)
    {
        TaskFinished finished{};
        {
            CriticalSectionLock lock(gTasks.lock);
            finished = {task, task->result, uint8_t(task->state == tsCancelled ? 1 : 0)};
        }
        event::fireEvent(EVENT_TASK_FINISHED, &finished);
        CriticalSectionLock lock(gTasks.lock);
        removeTask(task);
    }
    sPolling = false;
}

void threadRoutine(Task* arg)
{
    ZYR_FATAL_CHECK(arg);
    Task* task = arg;

    // Written before the thread started, and not changed since.
    if (!task->name.empty())
        setCurrentThreadName(task->name.c_str());

    task->result = task->function(task->userData);

    // The result is read once the state says finished. The task lock is not
    // taken here: shutdown may have ended it already.
    uint32_t expected = tsRunning;
    if (task->state.compare_exchange_strong(expected, tsFinished, std::memory_order_acq_rel))
        return;
    // Cancelled: shutdown already took the record out of the list; it is ours to free.
    task->thread.detach();
    delete task;
}
}  // namespace

void setCurrentThreadName(const char* name)
{
    char osName[kOsThreadNameMax + 1] = {};
    const char* full = name ? name : "";
    memcpy(osName, full, strnlen(full, kOsThreadNameMax));
    pthread_setname_np(pthread_self(), osName);
}

void init()
{
    ZYR_FATAL_CHECK(!gTasks.initialized);
    gTasks.lock = createCriticalSection();
    vary::addUpdateCallback(poll, vary::kAppQueue);
    gTasks.tasks.clear();
    setCurrentThreadName("zyr_main");
    gTasks.initialized = true;
}

void shutdown()
{
    if (!gTasks.initialized)
        return;
    poll(0.0f);
    if (VaryManager::hasDefaultManager())
        vary::removeUpdateCallback(poll);
    {
        CriticalSectionLock lock(gTasks.lock);
        for (Task* task : gTasks.tasks)
        {
            // A task whose function ends meanwhile either sees it cancelled
            // and frees itself, or finished first and is freed here.
            uint32_t expected = tsRunning;
            if (!task->state.compare_exchange_strong(expected, tsCancelled, std::memory_order_acq_rel))
            {
                if (task->thread.joinable())
                    task->thread.join();
                delete task;
            }
        }
        gTasks.tasks.clear();
    }
    destroyCriticalSection(gTasks.lock);
    gTasks.lock = nullptr;
    gTasks.initialized = false;
}

bool isInitialized()
{
    return gTasks.initialized;
}

Task* create(TaskFunction function, void* userData, const char* name)
{
    if (!ZYR_CHECK(function))
        return nullptr;

    Task* task = new Task;
    task->function = function;
    task->userData = userData;
    task->name = name ? name : "";

    CriticalSectionLock lock(gTasks.lock);
    gTasks.tasks.push_back(task);
    try
    {
        task->thread = std::thread(threadRoutine, task);
    }
    catch (const std::exception& e)
    {
        ZYR_LOG_ERROR("std::thread failed with exception '%s'\n", e.what());
        removeTask(task);
        return nullptr;
    }
    return task;
}

uint32_t getState(const Task* task)
{
    CriticalSectionLock lock(gTasks.lock);
    for (const Task* t : gTasks.tasks)
        if (t == task)
            return t->state;
    return tsNone;
}

uint32_t countRunning(const char* namePrefix)
{
    if (!gTasks.initialized)
        return 0;
    const size_t prefixLength = namePrefix ? strlen(namePrefix) : 0;
    uint32_t count = 0;
    CriticalSectionLock lock(gTasks.lock);
    for (const Task* t : gTasks.tasks)
        if (t->state == tsRunning && strncmp(t->name.c_str(), namePrefix ? namePrefix : "", prefixLength) == 0)
            ++count;
    return count;
}

void sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}  // namespace task
