/*
 * Tests the headless UI through its public calls: text lengths and focus of a text field, the
 * application's queue, timers and background tasks, and the list of open alerts. The loop tests
 * run on a clock that moves only when told, so one turn is a jump of the clock followed by a
 * drain, and callbacks append to a trace that shows their order. The alert list is shared by the
 * process, so each alert test leaves it empty for the next.
 */
#include "uikit/Alert.h"
#include "uikit/Application.h"
#include "uikit/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Time starts at 10 and a wait jumps straight to the asked moment without sleeping. It never runs
// backwards: waiting for a past moment leaves it unchanged.
class StepClock : public uikit::RunLoopClock
{
public:
    double now() override { return mNow; }
    void waitUntil(double seconds) override
    {
        if (seconds > mNow)
            mNow = seconds;
    }

private:
    double mNow = 10.0;
};

TEST(TextFieldUnits, LengthsAndPrefixesCountUtf16UnitsAndKeepCharactersWhole)
{
    // The prefix is checked in bytes to show where the cut falls. A text shorter than two units
    // comes back whole: the euro sign is one unit, so all 3 of its bytes are expected.
    const struct
    {
        std::string text;
        size_t units;
        size_t prefixOf2;  // bytes of the two-unit prefix
    } cases[] = {
        {"abc", 3, 2},
        {"\xc3\xa9\xc3\xa9", 2, 4},   // two-byte characters, one unit each
        {"\xf0\x9f\x98\x80z", 3, 4},  // an emoji is two units
        {"a\xf0\x9f\x98\x80", 3, 1},  // the emoji does not fit after "a"
        {"\xe2\x82\xac", 1, 3},       // three-byte euro sign
        {"\xff"
         "a",
         2, 2},  // a stray byte counts one
        {"", 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(uikit::utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(uikit::utf16Prefix(c.text, 2).size(), c.prefixOf2) << c.text;
    }
}

// A refusal must leave the focus untouched, and didEndEditing belongs to a real loss of focus. Of
// the three resign calls, the first is refused, the second ends editing and the third finds
// nothing to end, so the count stays at 1.
TEST(TextFieldResponder, ResigningTellsTheDelegateOnceAndARefusalKeepsTheField)
{
    struct Delegate : uikit::TextFieldDelegate
    {
        bool shouldEndEditing(uikit::TextField&) override { return allowEnd; }
        void didEndEditing(uikit::TextField&) override { ++ended; }
        bool allowEnd = true;
        int ended = 0;
    } delegate;
    uikit::TextField field;
    field.setDelegate(&delegate);
    EXPECT_TRUE(field.becomeFirstResponder());
    delegate.allowEnd = false;
    EXPECT_FALSE(field.resignFirstResponder());
    EXPECT_TRUE(field.isFirstResponder());
    delegate.allowEnd = true;
    EXPECT_TRUE(field.resignFirstResponder());
    EXPECT_TRUE(field.resignFirstResponder());  // not first responder any more: no second notice
    EXPECT_EQ(delegate.ended, 1);
    EXPECT_EQ(uikit::TextField::firstResponder(), nullptr);
}

// The clock and the delegate are declared before app because members are built in declaration
// order and app is given both.
struct LoopTest : testing::Test
{
    StepClock clock;
    uikit::ApplicationDelegate delegate;
    uikit::Application app{delegate, clock};
    std::vector<std::string> trace;

    void at(double seconds)
    {
        // Seconds count from the clock's start, so at(0.6) means 10.6. Calls in one test have to
        // go forward, as an earlier moment would not move the clock.
        clock.waitUntil(10.0 + seconds);
        app.drainMainQueue();
    }
};

TEST_F(LoopTest, MainQueuePostsRunInOrderAtTheNextDrain)
{
    app.postToMainQueue([this] {
        trace.push_back("a");
        app.postToMainQueue([this] { trace.push_back("c"); });  // posted while draining: same drain
    });
    app.postToMainQueue([this] { trace.push_back("b"); });
    EXPECT_TRUE(trace.empty());
    app.drainMainQueue();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LoopTest, DelayedCallsAndTimersFollowTheClockAndStopWhenInvalidated)
{
    // The one-shot falls due at 11.0, the cancelled call at 10.5 and the ticks at 10.25 and every
    // quarter second after that.
    const uint64_t once = app.performAfterDelay(1.0, [this] { trace.push_back("once"); });
    const uint64_t cancelled = app.performAfterDelay(0.5, [this] { trace.push_back("cancelled"); });
    const uint64_t tick = app.scheduleTimer(0.25, true, [this] { trace.push_back("tick"); });
    app.cancelPerform(cancelled);
    at(0.2);
    EXPECT_TRUE(trace.empty());
    at(0.6);  // a late turn fires the missed ticks
    // The ticks of 10.25 and 10.5 are both past at 10.6, so a single drain yields two.
    EXPECT_EQ(trace, (std::vector<std::string>{"tick", "tick"}));
    at(1.0);
    // The tick of 10.75 comes first. At 11.0 the one-shot and the fourth tick are due together,
    // and the one-shot, scheduled earlier, is expected ahead.
    EXPECT_EQ(trace, (std::vector<std::string>{"tick", "tick", "tick", "once", "tick"}));
    EXPECT_FALSE(app.isTimerValid(once));
    EXPECT_TRUE(app.isTimerValid(tick));
    app.invalidateTimer(tick);
    // A second invalidation of the same id has to be harmless.
    app.invalidateTimer(tick);
    at(3.0);
    // Ticks would have been due up to 13.0, so an unchanged count of five shows that the timer is
    // dead.
    EXPECT_EQ(trace.size(), 5u);
}

TEST_F(LoopTest, BackgroundTasksEndOnceAndExpireThroughTheirHandler)
{
    uint64_t task = 0;
    // The handler takes task by reference because the id is assigned only after
    // beginBackgroundTask returns; a copy would still hold 0.
    task = app.beginBackgroundTask([this, &task] {
        trace.push_back("expired");
        app.endBackgroundTask(task);
    });
    EXPECT_NE(task, uikit::Application::kBackgroundTaskInvalid);
    EXPECT_EQ(app.runningBackgroundTasks(), 1u);
    EXPECT_TRUE(app.expireBackgroundTask(task));
    EXPECT_EQ(app.runningBackgroundTasks(), 0u);
    // The task has already ended, so this answers false and must not run the handler again; the
    // single trace entry confirms it.
    EXPECT_FALSE(app.expireBackgroundTask(task));
    app.endBackgroundTask(uikit::Application::kBackgroundTaskInvalid);  // nothing happens
    EXPECT_EQ(trace, std::vector<std::string>{"expired"});
}

TEST(AlertList, OpenAlertsAreKeptOldestFirstUntilPressed)
{
    struct Delegate : uikit::AlertViewDelegate
    {
        void didDismissWithButtonIndex(uikit::AlertView& alert, int32_t index) override
        {
            // Title and index are joined, so "two1" stands for button 1 of the alert titled "two".
            seen.push_back(alert.title() + std::to_string(index));
        }
        std::vector<std::string> seen;
    } delegate;
    uikit::AlertView first("one", "m", "OK");
    uikit::AlertView second("two", "m", "No", "Yes");
    first.setDelegate(&delegate);
    second.setDelegate(&delegate);
    first.show();
    second.show();
    first.show();  // already open
    // Showing the first alert again must neither list it twice nor move it behind the second.
    ASSERT_EQ(uikit::openAlerts().size(), 2u);
    EXPECT_EQ(uikit::openAlerts()[0], &first);
    EXPECT_EQ(second.buttons(), (std::vector<std::string>{"No", "Yes"}));
    second.press(1);
    first.press(0);
    EXPECT_TRUE(uikit::openAlerts().empty());
    EXPECT_EQ(delegate.seen, (std::vector<std::string>{"two1", "one0"}));
}

// Whatever order the alerts are pressed or destroyed in, the open list loses
// that one alert and keeps the others oldest first; one shown again after
// its press is the newest.
TEST(AlertList, PressingOrDestroyingAnyAlertLeavesTheOthersInOrder)
{
    const struct
    {
        const char* name;
        std::vector<int> order;  // indexes of the alerts, pressed in turn
    } cases[] = {
        {"newest first", {3, 2, 1, 0}},
        {"oldest first", {0, 1, 2, 3}},
        {"middle out", {1, 2, 0, 3}},
    };
    for (const auto& c : cases)
    {
        // Each alert lives on the heap, so its address stays the same while the vector grows and
        // the pointers in expected remain usable.
        std::vector<std::unique_ptr<uikit::AlertView>> alerts;
        for (int i = 0; i < 4; ++i)
        {
            alerts.push_back(std::make_unique<uikit::AlertView>(std::to_string(i), "m", "OK"));
            alerts.back()->show();
        }
        std::vector<uikit::AlertView*> expected;
        for (const auto& alert : alerts)
            expected.push_back(alert.get());
        for (int index : c.order)
        {
            uikit::AlertView* pressed = alerts[size_t(index)].get();
            pressed->press(0);
            // The pressed alert is still in expected here because each order names an index once,
            // so find never yields end(), which erase could not take.
            expected.erase(std::find(expected.begin(), expected.end(), pressed));
            EXPECT_EQ(uikit::openAlerts(), expected) << c.name << ", pressed " << index;
            EXPECT_FALSE(pressed->isVisible()) << c.name;
            pressed->press(0);  // pressed again: nothing else leaves
            EXPECT_EQ(uikit::openAlerts(), expected) << c.name;
        }
        // All four are closed by now, so this rebuilds the list as 0, 1, 2, 3.
        for (const auto& alert : alerts)
            alert->show();
        // Pressing and showing alert 0 again gives 1, 2, 3, 0; destroying alert 2 then leaves 1,
        // 3, 0.
        alerts[0]->press(0);
        alerts[0]->show();
        alerts[2].reset();  // destroyed while open
        EXPECT_EQ(uikit::openAlerts(),
                  (std::vector<uikit::AlertView*>{alerts[1].get(), alerts[3].get(), alerts[0].get()}))
            << c.name;
        EXPECT_TRUE(alerts[1]->isVisible());
        alerts.clear();
        EXPECT_TRUE(uikit::openAlerts().empty()) << c.name;
    }
}
}  // namespace
