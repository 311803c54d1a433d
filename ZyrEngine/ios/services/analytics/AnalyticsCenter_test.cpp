/*
 * Tests the analytics hub with fakes that write each call they receive into one shared list, so
 * that both the routing and the order across services can be compared as plain strings. The
 * fixture clears the recorders, builds a centre with three analytics fakes and a crash fake, and
 * can add a consent fake whose completion the test fires by hand. Calls are made through the
 * static slots, through the engine's `platform` forwarders and on the centre directly. Since only
 * one centre may exist at a time, each test must let go of its centre before building another.
 */
#include "ios/services/analytics/AnalyticsCenter.h"

#include "core/PlatformCallbacks.h"
#include "ios/app/ZyrViewController.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using zyr_ios::AnalyticsCenter;

// What every fake was asked, in order, as "who:what".
std::vector<std::string> gAnalyticsCalls;

// The tag tells apart two fakes of the same kind in the call list, and `answer` is what the
// logging and link methods return, which lets a test check how the centre passes on or combines
// the results.
class FakeAnalytics : public zyr_ios::AnalyticsService
{
public:
    FakeAnalytics(uint32_t kind, std::string tag, bool answer = true)
        : mKind(kind), mTag(std::move(tag)), mAnswer(answer)
    {
    }
    uint32_t getType() const override { return mKind; }
    void setup(uikit::Application*, const zyr_ios::LaunchOptions& options) override
    {
        // Recording the home folder shows that the launch options given to the constructor arrive
        // at each service, even when the set-up is delayed by consent.
        gAnalyticsCalls.push_back(mTag + ":setup " + options.homeFolder);
    }
    void onActivate() override { gAnalyticsCalls.push_back(mTag + ":activate"); }
    bool logEvent(const char* name, const char* params) override
    {
        gAnalyticsCalls.push_back(mTag + ":event " + name + " " + params);
        return mAnswer;
    }
    bool logPurchase(const char* name, const char* productId, double usd, const char* transactionId,
                     const char* additional) override
    {
        gAnalyticsCalls.push_back(mTag + ":purchase " + name + " " + productId + " " + std::to_string(usd) + " " +
                                  transactionId + " " + additional);
        return mAnswer;
    }
    bool setCustomParam(const char* name, const char* value) override
    {
        gAnalyticsCalls.push_back(mTag + ":param " + name + "=" + value);
        return mAnswer;
    }
    bool generateInviteLink(const std::map<std::string, std::string>&, zyr_ios::InviteLinkHandler) override
    {
        return false;
    }
    bool onContinueUserActivity(uikit::Application*, const zyr_ios::UserActivity& activity,
                                std::function<void()>) override
    {
        gAnalyticsCalls.push_back(mTag + ":activity " + activity.activityType);
        return mAnswer;
    }
    bool onOpenURL(uikit::Application*, const std::string& url, const zyr_ios::URLOptions&) override
    {
        gAnalyticsCalls.push_back(mTag + ":url " + url);
        return mAnswer;
    }
    void onReceiveRemoteNotification(const zyr_ios::NotificationPayload& payload) override
    {
        gAnalyticsCalls.push_back(mTag + ":remote " + payload.dump());
    }

private:
    uint32_t mKind;
    std::string mTag;
    bool mAnswer;
};

class FakeCrash : public zyr_ios::CrashlyticsService
{
public:
    void setup() override { gAnalyticsCalls.push_back("crash:setup"); }
    bool setParams(const char* text) override
    {
        gAnalyticsCalls.push_back(std::string("crash:params ") + text);
        return true;
    }
    bool logMessage(const char* text) override
    {
        gAnalyticsCalls.push_back(std::string("crash:log ") + text);
        return true;
    }
};

// Keeps the chain's completion until the test ends the chain.
class FakeConsent : public zyr_ios::ConsentService
{
public:
    explicit FakeConsent(std::function<void()>* completion) : mCompletion(completion) {}
    // Hands the completion to the test instead of running it, which holds the centre in its state
    // before set-up. The stored callback refers to the centre, so a test may call it only while
    // that centre lives.
    void init(std::function<void()> completion) override
    {
        gAnalyticsCalls.push_back("consent:init");
        *mCompletion = std::move(completion);
    }
    void showPreferences() override { gAnalyticsCalls.push_back("consent:preferences"); }
    // True for flag 2 alone, so a test can tell a forwarded flag number from a constant answer.
    bool getFlagValue(int32_t flag) override { return flag == 2; }
    std::set<std::string> getEnabledVendorsIds() override { return {"google", "c:qor"}; }

private:
    std::function<void()>* mCompletion;
};

std::vector<std::pair<int32_t, std::string>> gConversions;
// Copies the text into the record, because the pointer it receives belongs to a string that may be
// gone after the call.
bool recordConversion(int32_t kind, const char* text)
{
    gConversions.emplace_back(kind, text);
    return true;
}

class AnalyticsCenterTest : public testing::Test
{
protected:
    // The recorders are file-level variables and would otherwise carry entries over from an
    // earlier test in the same process.
    AnalyticsCenterTest()
    {
        gAnalyticsCalls.clear();
        gConversions.clear();
        mOptions.homeFolder = "/home/q";
    }
    // The centre is a local of the test body and is already destroyed here, so this reset comes
    // after the centre has emptied its own slots.
    ~AnalyticsCenterTest() override { platform::resetCallbacks(); }

    // Kind 4 appears twice, as "trov" and "second", to show that a lookup stops at the first
    // match, and kind 0 answers false, to show that a service's refusal is passed on. Without
    // consent the list already holds the set-up lines when this returns, which is why several
    // tests clear it afterwards.
    std::unique_ptr<AnalyticsCenter> makeCenter(bool withConsent = false)
    {
        std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> services;
        services.push_back(std::make_unique<FakeAnalytics>(4, "trov"));
        services.push_back(std::make_unique<FakeAnalytics>(0, "fire", false));
        services.push_back(std::make_unique<FakeAnalytics>(4, "second"));
        return std::make_unique<AnalyticsCenter>(std::move(services), std::make_unique<FakeCrash>(),
                                                 withConsent ? std::make_unique<FakeConsent>(&mConsentDone) : nullptr,
                                                 mOptions, [] { gAnalyticsCalls.push_back("completion"); });
    }

    zyr_ios::LaunchOptions mOptions;
    std::function<void()> mConsentDone;
    zyr_test::LogCapture mLog;
};

// The slots the centre must own during its life; the test below checks each of them before, during
// and after.
constexpr platform::CallbackSlot kCentreSlots[] = {
    platform::slAnalyticsLogEvent,       platform::slAnalyticsLogPurchase,
    platform::slAnalyticsSetCustomParam, platform::slAnalyticsSetConversionDataCallback,
    platform::slConsentGetFlag,          platform::slConsentShowPreferences,
    platform::slCrashSetParams,          platform::slCrashLogMessage};

// Pins down the answers an engine call gets before the centre is created or after it is gone. The
// arguments are valid, so the missing centre is the only cause for the defaults.
TEST_F(AnalyticsCenterTest, WithoutACentreTheSlotsAnswerTheirDefaults)
{
    ASSERT_EQ(AnalyticsCenter::get(), nullptr);
    EXPECT_EQ(AnalyticsCenter::slotLogEvent(4, "a", ""), 0);
    EXPECT_FALSE(AnalyticsCenter::slotLogPurchase(4, "a", "p", 1.0, "t", ""));
    EXPECT_EQ(AnalyticsCenter::slotSetCustomParam(4, "a", "b"), 0);
    EXPECT_EQ(AnalyticsCenter::slotSetConversionDataCallback(recordConversion), 0);
    EXPECT_EQ(AnalyticsCenter::slotCrashSetParams("a|b"), 0);
    EXPECT_EQ(AnalyticsCenter::slotCrashLogMessage("line"), 0);
    // Starts at 7 so that the expected 0 proves the slot wrote to the variable rather than left it
    // alone.
    uint8_t flag = 7;
    EXPECT_EQ(AnalyticsCenter::slotConsentGetFlag(2, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(AnalyticsCenter::slotConsentShowPreferences(), 1);
    EXPECT_TRUE(gAnalyticsCalls.empty());
}

TEST_F(AnalyticsCenterTest, TheCentreFillsItsSlotsWhileItLives)
{
    for (platform::CallbackSlot slot : kCentreSlots)
        EXPECT_FALSE(platform::isInstalled(slot)) << slot;
    {
        std::unique_ptr<AnalyticsCenter> centre = makeCenter();
        EXPECT_EQ(AnalyticsCenter::get(), centre.get());
        for (platform::CallbackSlot slot : kCentreSlots)
            EXPECT_TRUE(platform::isInstalled(slot)) << slot;
        // Through the engine's forwarders.
        EXPECT_EQ(platform::analyticsLogEvent(4, "start", "a|1"), 1);
        EXPECT_EQ(platform::crashLogMessage("boom"), 1);
        uint8_t flag = 0;
        EXPECT_EQ(platform::consentGetFlag(2, &flag), 1);
        EXPECT_EQ(flag, 0);  // no consent service: false
    }
    EXPECT_EQ(AnalyticsCenter::get(), nullptr);
    for (platform::CallbackSlot slot : kCentreSlots)
        EXPECT_FALSE(platform::isInstalled(slot)) << slot;
    // The forwarder gives the same 0 for an empty slot as the centre's own function gives without
    // a centre.
    EXPECT_EQ(platform::analyticsLogEvent(4, "start", ""), 0);
}

TEST_F(AnalyticsCenterTest, EngineCallsReachTheFirstServiceOfTheirKindAndBadNamesNoService)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    gAnalyticsCalls.clear();
    struct Case
    {
        int32_t answer;
        int32_t got;
    };
    // The slots are called while this array is being initialised, and a braced list is evaluated
    // from left to right, so the recorded calls follow the order of the rows. The table mixes
    // calls that arrive with ones refused for a null or empty argument or an unknown kind.
    const Case cases[] = {
        {1, AnalyticsCenter::slotLogEvent(4, "level_up", "level|3")},
        {0, AnalyticsCenter::slotLogEvent(4, nullptr, "")},
        {0, AnalyticsCenter::slotLogEvent(4, "", "")},
        {0, AnalyticsCenter::slotLogEvent(4, "level_up", nullptr)},
        {0, AnalyticsCenter::slotLogEvent(7, "level_up", "")},  // no service of kind 7
        {0, AnalyticsCenter::slotLogEvent(0, "level_up", "")},  // its service answers false
        {1, AnalyticsCenter::slotLogPurchase(4, "buy", "gems", 4.99, "t1", "x|y")},
        {0, AnalyticsCenter::slotLogPurchase(4, "", "gems", 4.99, "t1", "")},
        {0, AnalyticsCenter::slotLogPurchase(4, "buy", nullptr, 4.99, "t1", "")},
        {0, AnalyticsCenter::slotLogPurchase(4, "buy", "gems", 4.99, nullptr, "")},
        {0, AnalyticsCenter::slotLogPurchase(4, "buy", "gems", 4.99, "t1", nullptr)},
        {1, AnalyticsCenter::slotSetCustomParam(4, "zyr_account_id", "42")},
        {0, AnalyticsCenter::slotSetCustomParam(4, "", "42")},
        {0, AnalyticsCenter::slotSetCustomParam(4, "zyr_account_id", nullptr)},
        {1, AnalyticsCenter::slotCrashSetParams("k|v")},
        {0, AnalyticsCenter::slotCrashSetParams("")},
        {0, AnalyticsCenter::slotCrashLogMessage(nullptr)},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].answer) << "case " << i;
    // Only five of the rows reach a fake. The kind 0 event is among them although its answer was
    // 0, because there the service itself refused. The price reads 4.990000 since `std::to_string`
    // prints six decimals.
    EXPECT_EQ(gAnalyticsCalls, (std::vector<std::string>{"trov:event level_up level|3", "fire:event level_up ",
                                                         "trov:purchase buy gems 4.990000 t1 x|y",
                                                         "trov:param zyr_account_id=42", "crash:params k|v"}));
}

// The completion stands last in the list, after the crash reporter and all three services, and no
// step is left over for later.
TEST_F(AnalyticsCenterTest, WithoutConsentTheSetUpAndCompletionRunInsideTheCreation)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    EXPECT_TRUE(centre->isSetUp());
    EXPECT_EQ(gAnalyticsCalls, (std::vector<std::string>{"crash:setup", "trov:setup /home/q", "fire:setup /home/q",
                                                         "second:setup /home/q", "completion"}));
}

// Shows that consent queries work while the set-up is still pending, through the centre and
// through the engine's forwarders, because the slots are filled before the consent chain starts.
TEST_F(AnalyticsCenterTest, WithConsentTheSetUpWaitsForTheChainAndRunsOnce)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter(true);
    EXPECT_FALSE(centre->isSetUp());
    EXPECT_EQ(gAnalyticsCalls, (std::vector<std::string>{"consent:init"}));
    // The flags and vendors are the consent service's from the start.
    EXPECT_TRUE(centre->getConsentFlagValue(2));
    EXPECT_FALSE(centre->getConsentFlagValue(0));
    EXPECT_EQ(centre->getConsentEnabledVendorsIds(), (std::set<std::string>{"google", "c:qor"}));
    uint8_t flag = 0;
    EXPECT_EQ(platform::consentGetFlag(2, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(platform::consentShowPreferences(), 1);

    ASSERT_TRUE(mConsentDone);
    // Fired twice to prove the guard in the set-up: the list below holds every set-up line and the
    // completion only once.
    mConsentDone();
    mConsentDone();
    EXPECT_TRUE(centre->isSetUp());
    EXPECT_EQ(gAnalyticsCalls,
              (std::vector<std::string>{"consent:init", "consent:preferences", "crash:setup", "trov:setup /home/q",
                                        "fire:setup /home/q", "second:setup /home/q", "completion"}));
}

// The first fake answers true and the second false, yet all three are recorded: a true answer does
// not end the round, and a later false does not cancel it.
TEST_F(AnalyticsCenterTest, ApplicationNewsReachEveryServiceAndTheAnswerIsTheirOr)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    gAnalyticsCalls.clear();
    EXPECT_TRUE(centre->onOpenURL(nullptr, "qor://open", {}));
    EXPECT_TRUE(centre->onContinueUserActivity(nullptr, {"browsing", "https://q.example/a"}, nullptr));
    centre->onReceiveRemoteNotification({{"push_id", "p1"}});
    centre->onActivate();
    EXPECT_EQ(gAnalyticsCalls,
              (std::vector<std::string>{"trov:url qor://open", "fire:url qor://open", "second:url qor://open",
                                        "trov:activity browsing", "fire:activity browsing", "second:activity browsing",
                                        R"(trov:remote {"push_id":"p1"})", R"(fire:remote {"push_id":"p1"})",
                                        R"(second:remote {"push_id":"p1"})", "trov:activate", "fire:activate",
                                        "second:activate"}));

    // Only a service that answers false: false; no services: false.
    std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> one;
    one.push_back(std::make_unique<FakeAnalytics>(0, "fire", false));
    // The old centre must go first. `make_unique` would build the new one before the assignment
    // destroyed the old, and the constructor stops the program when a centre already exists.
    centre.reset();
    centre = std::make_unique<AnalyticsCenter>(std::move(one), nullptr, nullptr, mOptions, nullptr);
    EXPECT_FALSE(centre->onOpenURL(nullptr, "qor://open", {}));
    centre.reset();
    centre = std::make_unique<AnalyticsCenter>(std::vector<std::unique_ptr<zyr_ios::AnalyticsService>>(), nullptr,
                                               nullptr, mOptions, nullptr);
    EXPECT_FALSE(centre->onContinueUserActivity(nullptr, {"browsing", ""}, nullptr));
    // Both the crash and the consent service are null here, so these calls must fall back to false
    // or an empty set.
    EXPECT_FALSE(centre->crashlyticsLogMessage("x"));
    EXPECT_FALSE(centre->consentGetFlag(0));
    EXPECT_TRUE(centre->getConsentEnabledVendorsIds().empty());
}

// Four items arrive for three kinds: "id-2" replaces "id-1" under kind 3, leaving three entries.
// They are delivered by ascending kind, 0, 1, 3, although kind 3 arrived first.
TEST_F(AnalyticsCenterTest, ConversionDataWaitsForTheCallbackAndKeepsTheLatestOfEachKind)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    centre->onConversionData(3, "id-1");
    centre->onConversionData(0, "{\"a\": 1}");
    centre->onConversionData(3, "id-2");
    centre->onConversionData(1, "{\"open\": true}");
    EXPECT_TRUE(gConversions.empty());
    // A null callback delivers nothing and keeps the store.
    EXPECT_EQ(platform::analyticsSetConversionDataCallback(nullptr), 1);
    EXPECT_EQ(centre->storedConversionData().size(), 3u);

    EXPECT_EQ(platform::analyticsSetConversionDataCallback(recordConversion), 1);
    EXPECT_EQ(gConversions,
              (std::vector<std::pair<int32_t, std::string>>{{0, "{\"a\": 1}"}, {1, "{\"open\": true}"}, {3, "id-2"}}));
    EXPECT_TRUE(centre->storedConversionData().empty());

    // With the callback installed, data skips the store and is delivered at once, and an empty
    // text still counts as news.
    centre->onConversionData(2, "");
    EXPECT_EQ(gConversions.back(), (std::pair<int32_t, std::string>{2, ""}));
    EXPECT_TRUE(centre->storedConversionData().empty());
}

// The fake crash service adds "crash:log " in front; the rest is the exact line the centre builds,
// with three words joined by underscores.
TEST_F(AnalyticsCenterTest, TheLaunchStepGoesToTheCrashLogInLowerCaseWithUnderscores)
{
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    gAnalyticsCalls.clear();
    centre->setLaunchStepInfo("Loading Configs Done");
    EXPECT_EQ(gAnalyticsCalls, (std::vector<std::string>{"crash:log launch_step_loading_configs_done"}));
}

// Null, an empty text and a lone name all give no pairs. In "a||b|2" the parts are a, an empty
// one, b and 2, so the empty part becomes the value of a and the pairing stays in step.
TEST(SplitParams, PairsAreReadFromTheStartAndAnOddLastElementIsDropped)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(zyr_ios::splitParams(nullptr), Pairs());
    EXPECT_EQ(zyr_ios::splitParams(""), Pairs());
    EXPECT_EQ(zyr_ios::splitParams("a"), Pairs());
    EXPECT_EQ(zyr_ios::splitParams("a|1|b"), (Pairs{{"a", "1"}}));
    EXPECT_EQ(zyr_ios::splitParams("a||b|2"), (Pairs{{"a", ""}, {"b", "2"}}));
}

using AnalyticsCenterDeathTest = AnalyticsCenterTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is the reason for
// the fixture's alias.
TEST_F(AnalyticsCenterDeathTest, ASecondCentreStopsTheProgram)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a bare fork, so it builds its own first centre before reaching the statement that has
    // to die.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    std::unique_ptr<AnalyticsCenter> centre = makeCenter();
    // The pattern is matched against the child's standard error, so the log is directed there
    // before the second centre is attempted. The first is still held by `centre`, and that is what
    // trips the constructor's check.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            makeCenter();
        },
        "gInstance == nil");
}
}  // namespace
