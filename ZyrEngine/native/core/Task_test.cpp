/*
 * Follows tasks from creation through finishing, announcement and cancellation, with the test's
 * own thread in the role of the main thread. Gates hold a task's function in place so that a test
 * can look at it while it runs. A finished task stays listed, and its record readable, until
 * vary::update or task::shutdown runs the poll that announces and frees it; after that a test may
 * compare the task's pointer but not follow it.
 */
#include "core/Task.h"

#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Vary.h"

#include "testing/LogCapture.h"
#include "testing/OtherThread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string currentThreadName()
{
    // Room for the 15 bytes Linux keeps and the terminating zero.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

class Tasks : public testing::Test
{
protected:
    // The order the application object starts them in: queue 0, the bus, tasks.
    void SetUp() override
    {
        vary::init();
        vary::createQueue(vary::kAppQueue, vary::appQueueParams());
        event::enable();
        task::init();
    }
    void TearDown() override
    {
        // Shutdown runs the poll once more and takes it off queue 0, so the event bus and the
        // queue must both still exist here.
        task::shutdown();
        event::disableAndClear();
        vary::shutdown();
    }
};

// Runs until told to stop, and records its thread's name.
struct Gate
{
    // May be set before the task is created; the function then passes straight through.
    std::atomic<bool> open{false};
    std::atomic<bool> started{false};
    std::atomic<bool> left{false};  // the function no longer touches the gate
    // A plain string, written before `started` is set: read it only after seeing `started` or the
    // finished state.
    std::string threadName;
};

intptr_t waitAtGate(void* userData)
{
    auto* gate = static_cast<Gate*>(userData);
    gate->threadName = currentThreadName();
    gate->started = true;
    while (!gate->open)
        task::sleep(1);
    // The last access to the gate. A cancelled task never shows as finished, so its test waits for
    // this flag before the gate goes out of scope.
    gate->left = true;
    return 42;
}

void waitForState(task::Task* t, uint32_t state)
{
    // There is no time limit, so wait only for a state the task is bound to reach. Finished is
    // lasting enough to wait for, because only a poll on this thread or shutdown takes the task
    // out of the list.
    while (task::getState(t) != state)
        task::sleep(1);
}

TEST_F(Tasks, TheMainThreadIsNamedZyrMain)
{
    EXPECT_EQ(currentThreadName(), "zyr_main");
}

TEST_F(Tasks, ATaskRunsOnItsOwnNamedThreadAndFinishes)
{
    Gate gate;
    task::Task* t = task::create(waitAtGate, &gate, "net_transfer");
    ASSERT_NE(t, nullptr);
    while (!gate.started)
        task::sleep(1);
    EXPECT_EQ(task::getState(t), task::tsRunning);

    gate.open = true;
    waitForState(t, task::tsFinished);
    EXPECT_EQ(gate.threadName, "net_transfer");
    // Reading the record directly is fine here: the result is stored before the state turns
    // finished, and no poll has run to free the task.
    EXPECT_EQ(t->result, 42);
}

TEST_F(Tasks, ALongNameIsKeptInTheRecordAndCutForTheSystem)
{
    zyr_test::AssertCapture asserts;
    const std::string longName(70, 'n');
    Gate gate;
    gate.open = true;
    task::Task* t = task::create(waitAtGate, &gate, longName.c_str());
    ASSERT_NE(t, nullptr);
    // The 70 characters are cut twice: to 63 in the record, whose 64 bytes include the zero, and
    // to 15 for the thread. The first cut raises the one assert counted below.
    EXPECT_EQ(std::string(t->name.c_str()), longName.substr(0, 63));
    EXPECT_EQ(asserts.countExpression("!*p"), 1);
    waitForState(t, task::tsFinished);
    EXPECT_EQ(gate.threadName, longName.substr(0, 15));
}

TEST_F(Tasks, RunningTasksAreCountedByTheirNamesPrefixUntilTheyFinish)
{
    Gate transfer, stream, loader;
    task::Task* tasks[] = {task::create(waitAtGate, &transfer, "zyr_curl"),
                           task::create(waitAtGate, &stream, "zyr_curl_stream"),
                           task::create(waitAtGate, &loader, "zyr_resource_loader")};
    for (task::Task* t : tasks)
        ASSERT_NE(t, nullptr);
    // "zyr_curl" matches two names because it also begins "zyr_curl_stream". A prefix longer than
    // a name cannot match it, as the comparison ends at the name's zero.
    const struct
    {
        const char* prefix;
        uint32_t running;
    } cases[] = {{"zyr_curl", 2}, {"zyr_curl_stream", 1},         {"zyr_res", 1}, {"", 3}, {nullptr, 3},
                 {"zyr_xmpp", 0}, {"zyr_curl_stream_and_more", 0}};
    // No wait for `started` is needed: a task counts as running from its creation, before its
    // thread has done anything.
    for (const auto& c : cases)
        EXPECT_EQ(task::countRunning(c.prefix), c.running) << (c.prefix ? c.prefix : "null");

    transfer.open = true;
    waitForState(tasks[0], task::tsFinished);
    EXPECT_EQ(task::countRunning("zyr_curl"), 1u);  // finished, though not yet announced
    stream.open = loader.open = true;
    waitForState(tasks[1], task::tsFinished);
    waitForState(tasks[2], task::tsFinished);
    EXPECT_EQ(task::countRunning(nullptr), 0u);
}

TEST_F(Tasks, UnknownTasksHaveStateZero)
{
    // Its own state field says running, but getState answers from the list. It compares pointers
    // without following them, so null is a valid question too.
    task::Task stranger;
    EXPECT_EQ(task::getState(&stranger), task::tsNone);
    EXPECT_EQ(task::getState(nullptr), task::tsNone);
}

TEST_F(Tasks, ShutdownCancelsRunningTasksWhichFreeThemselves)
{
    Gate gate;
    task::Task* t = task::create(waitAtGate, &gate, "slow");
    ASSERT_NE(t, nullptr);
    while (!gate.started)
        task::sleep(1);

    task::shutdown();
    EXPECT_FALSE(task::isInitialized());
    // The record left the list; the thread frees it when its function returns
    // (the leak checker would flag a record that nobody frees).
    task::init();
    // The new list starts empty. The cancelled record still exists, held by the thread waiting at
    // the gate, but the module no longer knows it.
    EXPECT_EQ(task::getState(t), task::tsNone);
    gate.open = true;
    while (!gate.left)
        task::sleep(1);
}

// The process's threads of that name, from the kernel's list.
size_t countThreadsNamed(const std::string& name)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        // The kernel ends the name with a newline, which getline drops. A thread that exits
        // between the listing and this open yields no line and is not counted. Names here must fit
        // in 15 bytes to match.
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

// True once no thread has that name, false after a few seconds.
bool waitForNoThreadNamed(const std::string& name)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (countThreadsNamed(name) > 0 && std::chrono::steady_clock::now() < giveUp)
        task::sleep(1);
    // Counted afresh, because the loop ends either when the threads are gone or when the time is
    // up.
    return countThreadsNamed(name) == 0;
}

TEST_F(Tasks, ACancelledTaskEndsWhileAnotherModuleHoldsTheEndedTaskLocksSlot)
{
    Gate gate;
    ASSERT_NE(task::create(waitAtGate, &gate, "cancelled_task"), nullptr);
    // A thread takes its name before it calls the task's function, so from here on the search by
    // name can find it. Without this wait, a count of zero could mean that the thread was not yet
    // named.
    while (!gate.started)
        task::sleep(1);

    // With every other slot of the pool taken, the slot shutdown frees is
    // the task lock's, and the next section made is that slot.
    std::vector<CriticalSection*> filler;
    while (task::getNumCriticalSectionsInUse() < task::kMaxCriticalSections)
        filler.push_back(task::createCriticalSection());
    task::shutdown();
    CriticalSection* successor = task::createCriticalSection();
    for (CriticalSection* section : filler)
        task::destroyCriticalSection(section);
    // Held by this thread while the task ends: a task that still reached for its old lock would
    // block on this one and stay in the thread list.
    task::lockCriticalSection(successor);

    gate.open = true;
    while (!gate.left)
        task::sleep(1);
    const bool endedWhileHeld = waitForNoThreadNamed("cancelled_task");
    // Released before the checks, so that a thread stuck on it can still end and the second search
    // tells a late end from none.
    task::unlockCriticalSection(successor);
    EXPECT_TRUE(endedWhileHeld) << "the cancelled task waited for a lock that is no longer the task module's";
    EXPECT_TRUE(waitForNoThreadNamed("cancelled_task"));
    task::destroyCriticalSection(successor);
    task::init();
}

TEST_F(Tasks, ShutdownFreesTheRecordsOfFinishedTasks)
{
    Gate gate;
    gate.open = true;
    task::Task* t = task::create(waitAtGate, &gate, "quick");
    waitForState(t, task::tsFinished);
    // Shutdown's own poll collects the finished record before the remaining tasks are cancelled.
    task::shutdown();
    task::init();
    EXPECT_EQ(task::getState(t), task::tsNone);
}

intptr_t returnAtOnce(void* userData)
{
    // The pointer's value is the result, so a test can pass 7 in and expect 7 back without any
    // shared data.
    return reinterpret_cast<intptr_t>(userData);
}

// Records every announcement of event 50.
struct Announcements
{
    struct Seen
    {
        task::Task* task;
        intptr_t result;
        uint8_t cancelled;
        std::thread::id thread;
        uint32_t stateDuringDelivery;
    };
    // Static, because the bus calls a plain function that is given no object; the constructor
    // therefore clears what an earlier test left.
    static inline std::vector<Seen> seen;

    static void record(unsigned char, void* data)
    {
        const auto* finished = static_cast<const task::TaskFinished*>(data);
        // Copies everything during the delivery, since the record is freed right after it. The
        // getState call also takes the task lock from inside a handler.
        seen.push_back({finished->task, finished->result, finished->cancelled, std::this_thread::get_id(),
                        task::getState(finished->task)});
    }

    Announcements()
    {
        seen.clear();
        event::regCallback(EVENT_TASK_FINISHED, record);
    }
    // Runs at the end of the test body, before TearDown shuts the bus down.
    ~Announcements() { event::unregCallback(EVENT_TASK_FINISHED, record); }
};

TEST_F(Tasks, AFinishedTaskIsAnnouncedByTheNextPassOfQueueZero)
{
    Announcements announcements;
    task::Task* t = task::create(returnAtOnce, reinterpret_cast<void*>(intptr_t(7)), "quick");
    waitForState(t, task::tsFinished);

    vary::update(0.004f);  // below queue 0's minimum step: no pass, no announcement
    EXPECT_TRUE(announcements.seen.empty());
    EXPECT_EQ(task::getState(t), task::tsFinished);

    vary::update(0.006f);
    ASSERT_EQ(announcements.seen.size(), 1u);
    const auto& seen = announcements.seen[0];
    // The record is already freed: only the address in `t` is compared, and the other values come
    // from the copy.
    EXPECT_EQ(seen.task, t);
    EXPECT_EQ(seen.result, 7);
    EXPECT_EQ(seen.cancelled, 0);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.stateDuringDelivery, task::tsFinished);
    EXPECT_EQ(task::getState(t), task::tsNone);

    vary::update(0.02f);
    EXPECT_EQ(announcements.seen.size(), 1u);
}

TEST_F(Tasks, TasksFinishingInOneFrameAreAnnouncedInCreationOrder)
{
    Announcements announcements;
    Gate slow;
    Gate slowToo;  // a gate each: the function writes the thread's name into it
    task::Task* first = task::create(waitAtGate, &slow, "first");
    task::Task* second = task::create(returnAtOnce, nullptr, "second");
    task::Task* running = task::create(waitAtGate, &slowToo, "running");
    // The second finishes first; the first only just before the poll.
    waitForState(second, task::tsFinished);
    while (!slow.started)
        task::sleep(1);
    Gate other;
    other.open = true;
    task::Task* third = task::create(waitAtGate, &other, "third");
    waitForState(third, task::tsFinished);
    (void)running;

    vary::update(0.02f);
    // The two tasks still waiting at their gates neither hold up the finished ones nor appear
    // among them, although `first` was created earliest.
    ASSERT_EQ(announcements.seen.size(), 2u);
    EXPECT_EQ(announcements.seen[0].task, second);
    EXPECT_EQ(announcements.seen[1].task, third);
    EXPECT_EQ(task::getState(first), task::tsRunning);

    slow.open = true;
    slowToo.open = true;
    waitForState(first, task::tsFinished);
    waitForState(running, task::tsFinished);
    vary::update(0.02f);
    ASSERT_EQ(announcements.seen.size(), 4u);
    // Creation order decides, whichever of the two threads ended first.
    EXPECT_EQ(announcements.seen[2].task, first);
    EXPECT_EQ(announcements.seen[3].task, running);
}

// Handlers often start tasks or ask after them; other threads too. The task
// lock is not held while a task's end is announced.
TEST_F(Tasks, ATaskEndIsAnnouncedWithoutTheTaskLock)
{
    // Static, because only a lambda without captures converts to the plain function pointer the
    // bus takes. They are reset below in case the test runs more than once in a process.
    static std::unique_ptr<zyr_test::OtherThread> asking;
    static bool answered;
    static uint32_t stateSeen;
    answered = false;
    stateSeen = task::tsNone;
    auto onFinished = [](unsigned char, void* data) {
        task::Task* t = static_cast<task::TaskFinished*>(data)->task;
        // Asked from a second thread, which would have to wait if the polling thread held the task
        // lock. The wait for it is bounded, so a held lock shows as `answered` being false.
        asking = std::make_unique<zyr_test::OtherThread>([t] { stateSeen = task::getState(t); });
        answered = asking->doneWithin(std::chrono::seconds(3));
    };
    event::regCallback(EVENT_TASK_FINISHED, onFinished);
    task::Task* t = task::create(returnAtOnce, nullptr, "ends");
    waitForState(t, task::tsFinished);
    vary::update(0.02f);
    asking.reset();  // joins: the lock is free by now
    event::unregCallback(EVENT_TASK_FINISHED, onFinished);
    EXPECT_TRUE(answered);
    EXPECT_EQ(stateSeen, task::tsFinished);  // still listed while it is announced
}

TEST_F(Tasks, ShutdownAnnouncesTasksThatHaveFinished)
{
    Announcements announcements;
    task::Task* t = task::create(returnAtOnce, nullptr, "last");
    waitForState(t, task::tsFinished);
    // No update has run since the task finished, so the announcement can only come from shutdown's
    // own poll.
    task::shutdown();
    ASSERT_EQ(announcements.seen.size(), 1u);
    EXPECT_EQ(announcements.seen[0].task, t);
    // The poll left queue 0 with the module.
    int32_t count = 0;
    // The fixture puts nothing else on this queue, so a count of 0 means the poll is gone.
    vary::getQueueObjects(vary::kAppQueue, count);
    EXPECT_EQ(count, 0);
    task::init();
}

}  // namespace
