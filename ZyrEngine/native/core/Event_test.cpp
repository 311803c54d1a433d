#include "core/Event.h"

#include "core/Task.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace
{
class EventBus : public testing::Test
{
protected:
    void SetUp() override { event::enable(); }
    void TearDown() override { event::disableAndClear(); }
};

std::string gOrder;

// Appends its tag to gOrder when called; may run a hook.
struct Tagged : event::Listener
{
    explicit Tagged(char t) : tag(t) {}
    char tag;
    void* lastData = nullptr;
    std::function<void()> hook;
    bool acceptRegistration = true;
    int unregistrations = 0;

    void onEvent(unsigned char, void* data) override
    {
        gOrder += tag;
        lastData = data;
        if (hook)
            hook();
    }
    bool onRegister(unsigned char id) override { return acceptRegistration && Listener::onRegister(id); }
    void onUnregister(unsigned char id) override
    {
        ++unregistrations;
        Listener::onUnregister(id);
    }
};

void callbackX(unsigned char, void*)
{
    gOrder += 'x';
}

TEST_F(EventBus, RegistrationOrderFollowsTheAppendFlag)
{
    struct Case
    {
        const char* name;
        bool appendB;
        bool appendC;
        const char* order;  // A registered first, then B, then C
    } cases[] = {
        {"all at the head: newest first", false, false, "CBA"},
        {"all appended: oldest first", true, true, "ABC"},
        {"B appended, C at the head", true, false, "CAB"},
        {"B at the head, C appended", false, true, "BAC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tagged a('A'), b('B'), cc('C');
        event::regListener(9, &a);
        event::regListener(9, &b, c.appendB);
        event::regListener(9, &cc, c.appendC);
        gOrder.clear();
        int payload = 0;
        event::fireEvent(9, &payload);
        EXPECT_EQ(gOrder, c.order);
        EXPECT_EQ(a.lastData, &payload);
        for (Tagged* t : {&a, &b, &cc})
            EXPECT_TRUE(event::unregListener(9, t));
    }
}

TEST_F(EventBus, DuplicatesAreReportedAndCalledOnce)
{
    zyr_test::AssertCapture asserts;
    Tagged a('A');
    event::regListener(3, &a);
    event::regListener(3, &a, true);
    event::regCallback(3, callbackX);
    event::regCallback(3, callbackX);
    EXPECT_EQ(asserts.countExpression("this event already registered!"), 2);
    EXPECT_EQ(a._numRegs, 1);
    gOrder.clear();
    event::fireEvent(3, nullptr);
    EXPECT_EQ(gOrder, "xA");
    // The same listener may listen to another id.
    event::regListener(4, &a);
    EXPECT_EQ(a._numRegs, 2);
    EXPECT_TRUE(event::unregListener(3, &a));
    EXPECT_TRUE(event::unregListener(4, &a));
    EXPECT_TRUE(event::unregCallback(3, callbackX));
    EXPECT_FALSE(event::unregCallback(3, callbackX));
    EXPECT_FALSE(event::unregListener(3, &a));
    EXPECT_EQ(a._numRegs, 0);
}

TEST_F(EventBus, UnregisteringDuringADelivery)
{
    // Order of calls: A, B, C (registered C, B, A at the head).
    Tagged a('A'), b('B'), c('C');
    event::regListener(1, &c);
    event::regListener(1, &b);
    event::regListener(1, &a);
    a.hook = [&] {
        event::unregListener(1, &a);  // itself: the delivery goes on
        event::unregListener(1, &b);  // the next one: not called any more
    };
    gOrder.clear();
    event::fireEvent(1, nullptr);
    EXPECT_EQ(gOrder, "AC");
    gOrder.clear();
    event::fireEvent(1, nullptr);
    EXPECT_EQ(gOrder, "C");
    EXPECT_EQ(a.unregistrations, 1);
    EXPECT_EQ(b.unregistrations, 1);
    event::unregListener(1, &c);
}

TEST_F(EventBus, AHandlerMayRegisterAndFireFromInsideADelivery)
{
    Tagged a('A'), late('L'), inner('I');
    event::regListener(5, &a);
    event::regListener(6, &inner);
    a.hook = [&] {
        a.hook = nullptr;
        event::regListener(5, &late);  // at the head: from the next fire on
        event::fireEvent(6, nullptr);  // nested delivery on the same thread
    };
    gOrder.clear();
    event::fireEvent(5, nullptr);
    EXPECT_EQ(gOrder, "AI");
    gOrder.clear();
    event::fireEvent(5, nullptr);
    EXPECT_EQ(gOrder, "LA");
    for (Tagged* t : {&a, &late})
        event::unregListener(5, t);
    event::unregListener(6, &inner);
}

TEST_F(EventBus, ARefusedRegistrationIsDroppedSilently)
{
    zyr_test::AssertCapture asserts;
    Tagged shy('S');
    shy.acceptRegistration = false;
    event::regListener(7, &shy);
    gOrder.clear();
    event::fireEvent(7, nullptr);
    EXPECT_EQ(gOrder, "");
    EXPECT_FALSE(event::unregListener(7, &shy));
    EXPECT_EQ(shy.unregistrations, 0);
    EXPECT_EQ(shy._numRegs, 0);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(EventBus, ACallableTakesTheListenersPlace)
{
    Tagged owner('O');
    void* seen = nullptr;
    event::regEvent(
        8, &owner, nullptr, [&seen](void* data) { seen = data; }, false);
    int payload = 0;
    gOrder.clear();
    event::fireEvent(8, &payload);
    EXPECT_EQ(seen, &payload);
    EXPECT_EQ(gOrder, "");
    EXPECT_TRUE(event::unregListener(8, &owner));
}

TEST_F(EventBus, NothingIsDeliveredWhileDisabled)
{
    event::regCallback(2, callbackX);
    event::fireEvent(255, nullptr);  // no handlers at all
    event::disableAndClear();
    EXPECT_FALSE(event::isEnabled());
    gOrder.clear();
    event::fireEvent(2, nullptr);
    EXPECT_EQ(gOrder, "");
    // Enabled again: the lists start empty.
    event::enable();
    event::fireEvent(2, nullptr);
    EXPECT_EQ(gOrder, "");
}

TEST_F(EventBus, AListenerDroppedByTheClearMayBeDestroyed)
{
    auto* kept = new Tagged('K');
    event::regListener(12, kept);
    event::disableAndClear();
    EXPECT_EQ(kept->_numRegs, 1);  // not told
    delete kept;                   // the bus no longer holds it: no fatal check
    event::enable();
}

TEST_F(EventBus, OtherThreadsWaitForTheWholeDelivery)
{
    std::atomic<bool> aboutToRegister{false};
    std::atomic<bool> registered{false};
    std::thread other;
    bool registeredDuringDelivery = true;
    Tagged a('A');
    a.hook = [&] {
        other = std::thread([&] {
            aboutToRegister = true;
            event::regCallback(10, callbackX);
            registered = true;
        });
        while (!aboutToRegister)
            task::sleep(1);
        task::sleep(20);  // gives the other thread every chance to get in
        registeredDuringDelivery = registered;
    };
    event::regListener(10, &a);
    event::fireEvent(10, nullptr);
    other.join();
    EXPECT_FALSE(registeredDuringDelivery);
    EXPECT_TRUE(registered);
    event::unregListener(10, &a);
    EXPECT_TRUE(event::unregCallback(10, callbackX));
}

TEST(EventBusDeathTest, DestroyingARegisteredListenerIsFatal)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            event::enable();
            auto* listener = new Tagged('D');
            event::regListener(20, listener);
            delete listener;
        },
        "_numRegs == 0");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            event::enable();
            event::regEvent(21, nullptr, nullptr, event::Callable(), false);
        },
        "l \\|\\| h \\|\\| cb");
}
}  // namespace
