#include "core/Task.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>

namespace
{
std::string currentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

class Tasks : public testing::Test
{
protected:
    void SetUp() override { task::init(); }
    void TearDown() override { task::shutdown(); }
};

// Runs until told to stop, and records its thread's name.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> started{false};
    std::atomic<bool> left{false};  // the function no longer touches the gate
    std::string threadName;
};

intptr_t waitAtGate(void* userData)
{
    auto* gate = static_cast<Gate*>(userData);
    gate->threadName = currentThreadName();
    gate->started = true;
    while (!gate->open)
        task::sleep(1);
    gate->left = true;
    return 42;
}

void waitForState(task::Task* t, uint32_t state)
{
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
    EXPECT_EQ(std::string(t->name.c_str()), longName.substr(0, 63));
    EXPECT_EQ(asserts.countExpression("!*p"), 1);
    waitForState(t, task::tsFinished);
    EXPECT_EQ(gate.threadName, longName.substr(0, 15));
}

TEST_F(Tasks, UnknownTasksHaveStateZero)
{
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
    EXPECT_EQ(task::getState(t), task::tsNone);
    gate.open = true;
    while (!gate.left)
        task::sleep(1);
}

TEST_F(Tasks, ShutdownFreesTheRecordsOfFinishedTasks)
{
    Gate gate;
    gate.open = true;
    task::Task* t = task::create(waitAtGate, &gate, "quick");
    waitForState(t, task::tsFinished);
    task::shutdown();
    task::init();
    EXPECT_EQ(task::getState(t), task::tsNone);
}

}  // namespace
