#include "notifications/UserNotificationCenter.h"

#include "notifications/NotificationCenter.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using notifications::Request;
using notifications::UserNotificationCenter;

// Run-loop time in tenths of a second from 50 s, each reading exact.
class StepClock : public uikit::RunLoopClock
{
public:
    double now() override { return 50.0 + double(mTenths) / 10.0; }
    void waitUntil(double) override {}
    void tick() { ++mTenths; }

private:
    int64_t mTenths = 0;
};

// Hears what the user (or a trigger) opened, at the run loop's time.
class Listener : public notifications::CenterDelegate
{
public:
    explicit Listener(StepClock& clock) : mClock(clock) {}
    void didReceiveResponse(const Request& request, std::function<void()> completion) override
    {
        heard.push_back({request.identifier, request.content.tag, mClock.now()});
        if (onHeard)
            onHeard(request);
        completion();
    }
    struct Heard
    {
        std::string identifier;
        int32_t tag;
        double at;
        bool operator==(const Heard& o) const { return identifier == o.identifier && tag == o.tag && at == o.at; }
    };
    std::vector<Heard> heard;
    std::function<void(const Request&)> onHeard;

private:
    StepClock& mClock;
};

Request request(const std::string& identifier, double seconds, bool repeats = false)
{
    Request r;
    r.identifier = identifier;
    r.content.tag = std::stoi(identifier);
    r.content.body = "body " + identifier;
    r.triggerSeconds = seconds;
    r.repeats = repeats;
    return r;
}

class DeliveryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        centre().reset();
        centre().setDelegate(&mListener);
    }
    void TearDown() override
    {
        centre().reset();
        notifications::setSettings({});
    }
    static UserNotificationCenter& centre() { return UserNotificationCenter::current(); }
    std::string add(const Request& r)
    {
        std::string error = "not answered";
        centre().addNotificationRequest(r, [&error](const std::string& e) { error = e; });
        return error;
    }
    // Moves the run loop on in steps of a tenth, as frames do.
    void run(double seconds)
    {
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
        {
            mClock.tick();
            mApplication.drainMainQueue();
        }
    }

    uikit::ApplicationDelegate mDelegate;
    StepClock mClock;
    uikit::Application mApplication{mDelegate, mClock};
    Listener mListener{mClock};
};

TEST_F(DeliveryTest, EachRequestReachesTheDelegateWhenItsSecondsHavePassedAndLeavesThePendingList)
{
    ASSERT_EQ(add(request("3", 3)), "");
    ASSERT_EQ(add(request("1", 1)), "");
    run(0.9);
    EXPECT_TRUE(mListener.heard.empty());
    run(0.1);
    ASSERT_EQ(mListener.heard.size(), 1u);
    EXPECT_EQ(mListener.heard[0].identifier, "1");
    EXPECT_DOUBLE_EQ(mListener.heard[0].at, 51.0);
    ASSERT_EQ(centre().pending().size(), 1u);
    EXPECT_EQ(centre().pending()[0].identifier, "3");
    run(3);
    ASSERT_EQ(mListener.heard.size(), 2u);
    EXPECT_EQ(mListener.heard[1].identifier, "3");
    EXPECT_EQ(mListener.heard[1].tag, 3);
    EXPECT_NEAR(mListener.heard[1].at, 53.0, 1e-9);
    EXPECT_TRUE(centre().pending().empty());
    EXPECT_EQ(centre().deliveredCount(), 2u);
}

TEST_F(DeliveryTest, ARemovedReplacedOrOpenedRequestIsNotDeliveredByItsOldTrigger)
{
    add(request("1", 2));
    add(request("2", 2));
    add(request("3", 2));
    add(request("4", 2));
    run(1);
    centre().removePendingRequests({"1"});
    add(request("2", 3));  // replaced: its time counts from now
    EXPECT_TRUE(centre().open("3"));
    run(1.5);
    // Only the untouched one came on its old time (the open came at once).
    std::vector<std::string> heard;
    for (const auto& h : mListener.heard)
        heard.push_back(h.identifier);
    EXPECT_EQ(heard, (std::vector<std::string>{"3", "4"}));
    run(1.5);
    ASSERT_EQ(mListener.heard.size(), 3u);
    EXPECT_EQ(mListener.heard[2].identifier, "2");
    EXPECT_NEAR(mListener.heard[2].at, 54.0, 1e-9);

    // Cleared, or the centre reset: nothing comes.
    add(request("5", 1));
    centre().removeAllPendingRequests();
    add(request("6", 1));
    centre().reset();
    centre().setDelegate(&mListener);
    run(2);
    EXPECT_EQ(mListener.heard.size(), 3u);
    EXPECT_EQ(centre().deliveredCount(), 0u);
}

TEST_F(DeliveryTest, ARepeatingRequestComesAgainUntilItIsRemoved)
{
    add(request("7", 2, true));
    mListener.onHeard = [this](const Request&) {
        if (mListener.heard.size() == 3)
            centre().removePendingRequests({"7"});
    };
    run(10);
    ASSERT_EQ(mListener.heard.size(), 3u);
    EXPECT_NEAR(mListener.heard[0].at, 52.0, 1e-9);
    EXPECT_NEAR(mListener.heard[1].at, 54.0, 1e-9);
    EXPECT_NEAR(mListener.heard[2].at, 56.0, 1e-9);
    EXPECT_TRUE(centre().pending().empty());
}

TEST_F(DeliveryTest, WithoutADelegateADueRequestIsDroppedAndATriggerOfNoSecondsIsRefused)
{
    centre().setDelegate(nullptr);
    add(request("1", 1));
    run(1);
    EXPECT_TRUE(centre().pending().empty());
    EXPECT_EQ(centre().deliveredCount(), 1u);
    centre().setDelegate(&mListener);
    for (double seconds : {0.0, -1.0})
    {
        EXPECT_EQ(add(request("2", seconds)), "The time interval must be greater than 0.") << seconds;
        EXPECT_TRUE(centre().pending().empty());
    }
    centre().setAddError("Too many requests");
    EXPECT_EQ(add(request("3", 1)), "Too many requests");
    run(2);
    EXPECT_TRUE(mListener.heard.empty());
}

TEST(PermissionTest, TheUsersAnswerBecomesTheSettingsAnswer)
{
    UserNotificationCenter& centre = UserNotificationCenter::current();
    centre.reset();
    notifications::setSettings({});
    for (bool granted : {true, false, true})
    {
        centre.setAuthorizationAnswer(granted);
        bool answered = false;
        centre.requestAuthorization(notifications::optionAlert,
                                    [&answered](bool, const std::string&) { answered = true; });
        ASSERT_TRUE(centre.waitForAnswers());
        EXPECT_TRUE(answered);
        notifications::Settings seen{-1, -1};
        notifications::getNotificationSettings([&seen](const notifications::Settings& s) { seen = s; });
        ASSERT_TRUE(notifications::waitForAnswers());
        EXPECT_EQ(seen.authorizationStatus, granted ? 2 : 1) << granted;
        EXPECT_EQ(seen.alertSetting, granted ? 2 : 1) << granted;
    }
    centre.reset();
    notifications::setSettings({});
}
}  // namespace
