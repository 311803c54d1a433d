#pragma once

#include "common/SimpleString.h"

#include <atomic>
#include <cstdint>
#include <thread>

struct CriticalSection;

// Background work: one operating-system thread per task. A finished task
// waits in the task list until the main thread collects it.
namespace task
{
enum TaskState : uint32_t
{
    tsNone = 0,  // not in the task list
    tsRunning = 1,
    tsFinished = 2,
    tsCancelled = 3,
};

using TaskFunction = intptr_t (*)(void* userData);

struct Task
{
    // TaskState. Changed under the task lock, except by a task's own thread,
    // which never takes that lock: once shutdown has marked the task
    // cancelled, the lock is gone and its slot may be another module's.
    std::atomic<uint32_t> state{tsRunning};
    std::thread thread;
    SimpleString<64> name;  // the full thread name; the OS gets its first 15 bytes
    TaskFunction function = nullptr;
    void* userData = nullptr;
    intptr_t result = 0;  // the function's return value once finished
};

// What event 50 carries, valid during its delivery only. Handlers recognise
// their own tasks by the pointer and must not keep it: the record is freed
// right after the delivery.
struct TaskFinished
{
    Task* task;
    intptr_t result;
    uint8_t cancelled;  // 1 when the task was cancelled rather than finished
};

// Takes the task lock, puts the task poll on update queue 0 (which must
// exist), empties the list and names the calling (main) thread "zyr_main".
// The poll announces each finished task by event 50, on the main thread.
void init();
// Runs the poll once and takes it off queue 0; tasks still running are marked
// cancelled and free their own records when their function returns.
void shutdown();
bool isInitialized();

// Starts `function(userData)` on a new thread named `name`. Main thread only.
// Null when the thread could not be started.
Task* create(TaskFunction function, void* userData, const char* name);

// The task's state, or tsNone (0) when the task is not in the list.
uint32_t getState(const Task* task);
// Tasks still running whose name starts with `namePrefix` (null or "": all);
// headless runs wait on it for background work to end.
uint32_t countRunning(const char* namePrefix);

// Sleeps the calling thread; 0 returns at once.
void sleep(uint32_t milliseconds);

// Names the calling thread. Linux keeps 15 bytes of a thread's name.
void setCurrentThreadName(const char* name);
}  // namespace task
