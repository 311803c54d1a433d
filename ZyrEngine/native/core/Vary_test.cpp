#include "core/Vary.h"

#include "core/Event.h"
#include "testing/InChildProcess.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Records each step it is given; answers `keep` unless its hook says otherwise.
struct Probe : Vary
{
    std::vector<float> steps;
    bool keep = true;
    std::function<bool()> onUpdate;   // runs in update; its answer replaces `keep`
    std::function<void()> onRemoved;  // runs in the removal notice
    int removals = 0;

    bool update(float dt) override
    {
        steps.push_back(dt);
        return onUpdate ? onUpdate() : keep;
    }
    void onVaryRemoved() override
    {
        ++removals;
        if (onRemoved)
            onRemoved();
    }
};

vary::QueueParams params(uint32_t capacity, float minStep, float maxStep)
{
    vary::QueueParams p;
    p.capacity = capacity;
    p.minStep = minStep;
    p.maxStep = maxStep;
    p.name = "test";
    return p;
}

std::vector<Vary*> objectsOf(VaryManager& manager, uint32_t queue)
{
    int32_t count = -7;
    Vary** objects = manager.getQueueObjects(queue, count);
    return objects ? std::vector<Vary*>(objects, objects + count) : std::vector<Vary*>();
}

struct StepCase
{
    const char* name;
    float speed;
    std::vector<float> frames;                      // dt of each update
    std::vector<std::vector<float>> stepsPerFrame;  // steps the object gets in each
};

TEST(UpdateQueue, StepsFollowMinimumMaximumAndSpeed)
{
    const StepCase cases[] = {
        {"waits for the minimum step", 1.0f, {0.004f, 0.004f, 0.004f}, {{}, {}, {0.012f}}},
        {"clamps and drops the rest", 1.0f, {0.2f, 0.02f}, {{0.05f}, {0.02f}}},
        {"fractional speed adds a partial pass", 2.5f, {0.02f}, {{0.02f, 0.02f, 0.01f}}},
        {"whole speed repeats the clamped step", 2.0f, {0.2f}, {{0.05f, 0.05f}}},
        {"speed 0 never updates", 0.0f, {0.02f, 0.2f}, {{}, {}}},
    };
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VaryManager manager;
        ASSERT_TRUE(manager.createQueue(0, vary::appQueueParams()));
        manager.setQueueSpeed(0, c.speed);
        Probe probe;
        ASSERT_TRUE(manager.add(&probe, 0));
        for (size_t frame = 0; frame < c.frames.size(); ++frame)
        {
            probe.steps.clear();
            manager.update(c.frames[frame]);
            ASSERT_EQ(probe.steps.size(), c.stepsPerFrame[frame].size()) << "frame " << frame;
            for (size_t i = 0; i < probe.steps.size(); ++i)
                EXPECT_NEAR(probe.steps[i], c.stepsPerFrame[frame][i], 1e-6) << "frame " << frame;
        }
        manager.remove(&probe);
    }
}

TEST(UpdateQueue, QueuesAccumulateIndependently)
{
    VaryManager manager;
    ASSERT_TRUE(manager.createQueue(0, params(4, 0.01f, 0.05f)));
    ASSERT_TRUE(manager.createQueue(7, params(4, 0.1f, 0.5f)));
    Probe fast, slow;
    manager.add(&fast, 0);
    manager.add(&slow, 7);
    for (int i = 0; i < 5; ++i)
        manager.update(0.03f);
    EXPECT_EQ(fast.steps.size(), 5u);
    ASSERT_EQ(slow.steps.size(), 1u);
    EXPECT_NEAR(slow.steps[0], 0.12f, 1e-6);
    manager.remove(&fast);
    manager.remove(&slow);
}

TEST(UpdateQueue, AnObjectAnsweringFalseIsOutBeforeItsNotice)
{
    VaryManager manager;
    manager.createQueue(2, params(8, 0.0f, 1.0f));
    Probe first, leaving, last;
    leaving.keep = false;
    leaving.onRemoved = [&] {
        EXPECT_EQ(leaving._getQueue(), -1);
        EXPECT_EQ(leaving.getVaryManager(), &manager);
        EXPECT_EQ(objectsOf(manager, 2), (std::vector<Vary*>{&first, &last}));
    };
    for (Probe* p : {&first, &leaving, &last})
        manager.add(p, 2);

    manager.update(0.1f);
    EXPECT_EQ(leaving.removals, 1);
    EXPECT_EQ(last.steps.size(), 1u);
    manager.update(0.1f);
    EXPECT_EQ(leaving.steps.size(), 1u);
    EXPECT_EQ(last.steps.size(), 2u);
    manager.clearQueue(2);
}

TEST(UpdateQueue, RemovalsAndAdditionsDuringAPassNeitherSkipNorRepeat)
{
    VaryManager manager;
    manager.createQueue(0, params(8, 0.0f, 1.0f));
    Probe a, b, c, d, added;
    // b takes out a (before it) and itself; c adds a newcomer, which runs in the same pass.
    b.onUpdate = [&] {
        manager.remove(&a);
        manager.remove(&b);
        return true;
    };
    c.onUpdate = [&] {
        manager.add(&added, 0);
        return true;
    };
    // d leaves by removing itself and then answering false: only d goes.
    d.onUpdate = [&] {
        manager.remove(&d);
        return false;
    };
    for (Probe* p : {&a, &b, &c, &d})
        manager.add(p, 0);

    manager.update(0.1f);
    EXPECT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(c.steps.size(), 1u);
    EXPECT_EQ(d.steps.size(), 1u);
    EXPECT_EQ(added.steps.size(), 1u);
    EXPECT_EQ(d.removals, 0);  // it left through remove, which gives no notice
    EXPECT_EQ(objectsOf(manager, 0), (std::vector<Vary*>{&c, &added}));
    manager.clearQueue(0);
}

TEST(UpdateQueue, RefusalsOfCreateAndAdd)
{
    zyr_test::AssertCapture asserts;
    VaryManager manager;
    EXPECT_FALSE(manager.createQueue(32, params(4, 0, 1)));
    EXPECT_TRUE(manager.createQueue(3, params(1, 0, 1)));
    EXPECT_FALSE(manager.createQueue(3, params(4, 0, 1)));
    EXPECT_EQ(asserts.countExpression("!hasQueue(queue)"), 1);
    EXPECT_TRUE(manager.createQueue(5, params(4, 0, 1)));

    Probe inThree, other;
    EXPECT_FALSE(manager.add(nullptr, 3));
    EXPECT_FALSE(manager.add(&inThree, 4));  // no such queue
    EXPECT_FALSE(manager.add(&inThree, 40));
    EXPECT_TRUE(manager.add(&inThree, 3));
    EXPECT_TRUE(manager.add(&inThree, 5));  // already queued: stays where it is
    EXPECT_EQ(inThree._getQueue(), 3);
    EXPECT_TRUE(objectsOf(manager, 5).empty());
    EXPECT_FALSE(manager.add(&other, 3));  // full
    EXPECT_EQ(other._getQueue(), -1);

    int32_t count = -7;
    EXPECT_EQ(manager.getQueueObjects(9, count), nullptr);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(manager.getQueueSpeed(9), 0.0f);
    EXPECT_EQ(manager.getQueueSpeed(3), 1.0f);
}

TEST(UpdateQueue, ClearingGivesEveryObjectItsNoticeInOrder)
{
    VaryManager manager;
    manager.createQueue(1, params(4, 0, 1));
    std::vector<Probe*> noticed;
    Probe a, b, c;
    for (Probe* p : {&a, &b, &c})
    {
        p->onRemoved = [&noticed, p] { noticed.push_back(p); };
        manager.add(p, 1);
    }
    manager.clearQueue(1);
    EXPECT_EQ(noticed, (std::vector<Probe*>{&a, &b, &c}));
    EXPECT_TRUE(objectsOf(manager, 1).empty());
    EXPECT_TRUE(manager.hasQueue(1));
    EXPECT_EQ(a._getQueue(), -1);
}

TEST(UpdateQueue, AQueueDestroyedInItsOwnPassIsEmptiedAtOnceAndFreedAfter)
{
    zyr_test::AssertCapture asserts;
    VaryManager manager;
    manager.createQueue(4, params(4, 0, 1));
    Probe destroyer, next;
    destroyer.onUpdate = [&] {
        manager.destroyQueue(4);
        EXPECT_FALSE(manager.hasQueue(4));
        return true;
    };
    manager.add(&destroyer, 4);
    manager.add(&next, 4);

    manager.update(0.1f);
    EXPECT_EQ(asserts.countExpression("!gQueues[queue]->inUpdate"), 1);
    EXPECT_EQ(destroyer.removals, 1);
    EXPECT_EQ(next.removals, 1);
    EXPECT_TRUE(next.steps.empty());
    // The slot is free again; the sanitizer checks the old block is not touched.
    EXPECT_TRUE(manager.createQueue(4, params(2, 0, 1)));
    manager.update(0.1f);
}

TEST(UpdateQueue, AnObjectLeavesItsQueueWhenDestroyed)
{
    VaryManager manager;
    manager.createQueue(0, params(4, 0, 1));
    Probe stays;
    manager.add(&stays, 0);
    {
        Probe shortLived;
        manager.add(&shortLived, 0);
    }
    EXPECT_EQ(objectsOf(manager, 0), (std::vector<Vary*>{&stays}));
    manager.remove(&stays);
}

TEST(UpdateQueue, ObjectsOfADestroyedManagerGetTheirNotice)
{
    Probe probe;
    {
        VaryManager manager;
        manager.createQueue(6, params(4, 0, 1));
        manager.add(&probe, 6);
    }
    EXPECT_EQ(probe.removals, 1);
    EXPECT_EQ(probe._getQueue(), -1);
}

int gCalls = 0;
void countCall(float)
{
    ++gCalls;
}
void otherCall(float) {}

TEST(UpdateQueue, UpdateCallbacksRunOncePerPassAndRefuseBadInput)
{
    zyr_test::AssertCapture asserts;
    VaryManager manager;
    gCalls = 0;
    EXPECT_FALSE(manager.addUpdateCallback(countCall, 0));  // no queue yet: refused, not kept
    manager.createQueue(0, params(2, 0.0f, 1.0f));
    EXPECT_TRUE(manager.addUpdateCallback(countCall, 0));
    EXPECT_TRUE(manager.addUpdateCallback(countCall, 0));
    EXPECT_EQ(asserts.countExpression("Attempt to add duplicate handler to vary queue!"), 1);
    EXPECT_FALSE(manager.addUpdateCallback(nullptr, 0));
    EXPECT_EQ(asserts.countExpression("Invalid handler!"), 1);

    manager.setQueueSpeed(0, 2.0f);
    manager.update(0.1f);
    EXPECT_EQ(gCalls, 2);
    EXPECT_EQ(objectsOf(manager, 0).size(), 1u);

    manager.removeUpdateCallback(countCall);
    manager.update(0.1f);
    EXPECT_EQ(gCalls, 2);
    EXPECT_TRUE(objectsOf(manager, 0).empty());

    // A full queue refuses the handler and the list forgets it.
    Probe a, b;
    manager.add(&a, 0);
    manager.add(&b, 0);
    EXPECT_FALSE(manager.addUpdateCallback(otherCall, 0));
    manager.remove(&a);
    EXPECT_TRUE(manager.addUpdateCallback(otherCall, 0));
    EXPECT_EQ(asserts.countExpression("Attempt to add duplicate handler to vary queue!"), 1);
    manager.remove(&b);
}

TEST(UpdateQueue, DefaultManager)
{
    zyr_test::AssertCapture asserts;
    vary::init();
    EXPECT_TRUE(VaryManager::hasDefaultManager());
    vary::init();
    EXPECT_EQ(asserts.countExpression("!gDefaultManager"), 1);
    EXPECT_TRUE(vary::createQueue(vary::kAppQueue, vary::appQueueParams()));
    Probe probe;
    EXPECT_TRUE(vary::add(&probe, 0));
    vary::update(0.02f);
    EXPECT_EQ(probe.steps.size(), 1u);
    vary::shutdown();
    EXPECT_EQ(probe.removals, 1);
    EXPECT_FALSE(VaryManager::hasDefaultManager());
}

// Waits until `flag` is set or `limit` has passed; answers the flag.
bool waitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit)
{
    const auto stop = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// A handler that adds an object to a queue, as the game's handlers do.
struct Adder : event::Listener
{
    VaryManager* manager = nullptr;
    Probe added;
    std::atomic<bool> delivering{false};
    const std::atomic<bool>* calling = nullptr;  // set once the other thread is inside the manager's call
    std::atomic<bool> addAnswered{false};
    bool addAnswer = false;

    void onEvent(unsigned char, void*) override
    {
        delivering = true;
        // Gives the other thread every chance to be inside the manager when
        // the add comes; where the manager takes the bus's lock first, it
        // never gets there while this delivery lasts.
        waitFor(*calling, std::chrono::milliseconds(500));
        addAnswer = manager->add(&added, 0);
        addAnswered = true;
    }
};

// One thread delivers an event whose handler adds to the queue while this
// thread runs an operation of the manager that calls an object which fires
// an event. Answers 0 when both ended with the object added.
int callOutWhileADeliveryAdds(bool byClearing)
{
    constexpr unsigned char kAddingEvent = 40;
    constexpr unsigned char kFiredEvent = 41;
    event::enable();
    VaryManager manager;
    manager.createQueue(0, params(4, 0.0f, 1.0f));
    std::atomic<bool> calling{false};
    Probe firing;
    const auto fire = [&] {
        calling = true;
        event::fireEvent(kFiredEvent, nullptr);
    };
    firing.onUpdate = [&] {
        fire();
        return true;
    };
    firing.onRemoved = fire;
    manager.add(&firing, 0);
    Adder adder;
    adder.manager = &manager;
    adder.calling = &calling;
    event::regListener(kAddingEvent, &adder);

    std::thread other([] { event::fireEvent(kAddingEvent, nullptr); });
    waitFor(adder.delivering, std::chrono::seconds(5));
    if (byClearing)
        manager.clearQueue(0);
    else
        manager.update(0.02f);
    other.join();
    event::unregListener(kAddingEvent, &adder);
    manager.remove(&adder.added);
    manager.remove(&firing);
    event::disableAndClear();
    return adder.addAnswered && adder.addAnswer ? 0 : 1;
}

// Handlers add objects inside deliveries (the bus's lock, then the
// manager's); objects fire events from their updates and removal notices,
// which run inside the manager's lock. Unless both paths take the two locks
// in the same order, a delivery on another thread and an update here each
// wait on the other's lock for good: the child running them then hangs.
TEST(UpdateQueue, AnObjectFiringAnEventWhileAnotherThreadsHandlerAddsToItsQueueEndsBoth)
{
    struct Case
    {
        const char* name;
        bool byClearing;
    };
    for (const Case& c : {Case{"an update fires", false}, Case{"a removal notice fires", true}})
    {
        const zyr_test::ChildEnd end =
            zyr_test::inChildProcess([&] { return callOutWhileADeliveryAdds(c.byClearing); }, std::chrono::seconds(30));
        EXPECT_FALSE(end.hung) << c.name;
        EXPECT_EQ(end.status, 0) << c.name;
    }
}

TEST(UpdateQueueDeathTest, FatalMisuse)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            VaryManager::getDefaultManager();
        },
        "gDefaultManager");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            VaryManager a;
            VaryManager b;
            a.createQueue(0, params(2, 0, 1));
            b.createQueue(0, params(2, 0, 1));
            Probe inA;
            Probe inB;
            a.add(&inA, 0);
            b.add(&inB, 0);
            b.remove(&inA);  // its queue record names a queue that does not hold it
        },
        "it != q.objects\\+q.numObjects");
}
}  // namespace
