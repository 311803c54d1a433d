#include "testing/NumberedName.h"
#include "AnalyticsServiceFacebook.h"
#include "AnalyticsServiceFirebase.h"
#include "AnalyticsServiceTrov.h"
#include "CrashlyticsServiceFirebase.h"
#include "ios/app/QorViewController.h"
#include "ServiceSettings.h"
#include "ServiceTestFixture.h"

#include "ios/app/ZyrViewController.h"
#include "ios/services/analytics/AnalyticsCenter.h"

#include <thread>

namespace
{
using services::firebase::Kit;
using Json = nlohmann::json;

// A consent service whose answers tests set.
class ScriptedConsent : public zyr_ios::ConsentService
{
public:
    ScriptedConsent(bool required, std::set<std::string> vendors) : mRequired(required), mVendors(std::move(vendors)) {}
    void init(std::function<void()> completion) override { completion(); }
    void showPreferences() override {}
    bool getFlagValue(int32_t flag) override { return flag == zyr_ios::IsConsentRequired && mRequired; }
    std::set<std::string> getEnabledVendorsIds() override { return mVendors; }

private:
    bool mRequired;
    std::set<std::string> mVendors;
};

class AdapterTest : public qor_test::ServiceTest
{
protected:
    // A centre with the one service and, when given, a consent service.
    template <typename Service>
    Service* makeCentre(std::unique_ptr<Service> service, std::unique_ptr<zyr_ios::ConsentService> consent = nullptr)
    {
        Service* raw = service.get();
        std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> services;
        services.push_back(std::move(service));
        mCentre = std::make_unique<zyr_ios::AnalyticsCenter>(std::move(services), nullptr, std::move(consent), mOptions,
                                                             nullptr);
        return raw;
    }

    zyr_ios::LaunchOptions mOptions;
    std::unique_ptr<zyr_ios::AnalyticsCenter> mCentre;
};

// --- Firebase -----------------------------------------------------------

TEST_F(AdapterTest, FirebaseEventsCarryTheirPairsAndAnItemsArray)
{
    writeFirebaseConfiguration();
    qor::AnalyticsServiceFirebase* service = makeCentre(qor::AnalyticsServiceFirebase::create());
    ASSERT_TRUE(service->isFireBaseInited());
    EXPECT_EQ(Kit::shared().record().userProperties.at("uuid").size(), 36u);
    EXPECT_TRUE(Kit::shared().record().consent.empty());  // consent not required: nothing set

    EXPECT_TRUE(platform::analyticsLogEvent(0, "shop_open", "a|1|item_id_for_items_array|x|item_id_for_items_array|y"));
    EXPECT_TRUE(service->logEvent("plain", ""));
    EXPECT_FALSE(service->logEvent(nullptr, "a|1"));
    const auto& events = Kit::shared().record().events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "shop_open");
    EXPECT_EQ(events[0].params, Json::parse(R"({"a": "1", "items": [{"item_id": "x"}, {"item_id": "y"}]})"));
    EXPECT_EQ(events[1].params, Json::object());

    EXPECT_TRUE(service->logPurchase("buy", "gems_1", 4.99, "tx-9", ""));
    EXPECT_TRUE(service->logPurchase("buy", "gems_2", 10, "tx-10", "from|shop"));
    EXPECT_EQ(events[2].params,
              Json::parse(R"({"product_id": "gems_1", "usd_amount": "4.99", "transaction_id": "tx-9"})"));
    EXPECT_EQ(events[3].params, Json::parse(R"({"product_id": "gems_2", "usd_amount": "10",
                                                "transaction_id": "tx-10", "from": "shop"})"));
}

TEST_F(AdapterTest, FirebaseCustomParamsSetTheUserIdTheSessionTimeOutOrAProperty)
{
    writeFirebaseConfiguration();
    qor::AnalyticsServiceFirebase* service = makeCentre(qor::AnalyticsServiceFirebase::create());
    EXPECT_TRUE(platform::analyticsSetCustomParam(0, "zyr_session_timeout_ms", "1800000"));
    EXPECT_TRUE(platform::analyticsSetCustomParam(0, "zyr_account_id", "77"));
    EXPECT_TRUE(platform::analyticsSetCustomParam(0, "tier", "gold"));
    EXPECT_FALSE(service->setCustomParam("tier", nullptr));
    const Kit::Record& record = Kit::shared().record();
    EXPECT_DOUBLE_EQ(record.sessionTimeout, 1800.0);
    EXPECT_EQ(record.userId, "77");
    EXPECT_EQ(record.userProperties.at("zyr_account_id"), "77");
    EXPECT_EQ(record.userProperties.at("tier"), "gold");
    EXPECT_EQ(record.userProperties.count("zyr_session_timeout_ms"), 0u);
    EXPECT_FALSE(service->generateInviteLink({}, nullptr));
    EXPECT_FALSE(service->onOpenURL(nullptr, "qor://x", {}));
}

TEST_F(AdapterTest, FirebaseConsentFollowsTheEnabledVendorsWhenConsentIsRequired)
{
    writeFirebaseConfiguration();
    foundation::mainBundle().info[qor::kConsentAnalyticsVendorIdKey] = "c:qor-analytics";
    struct Case
    {
        std::set<std::string> vendors;
        const char* analytics;
        const char* ads;
    };
    const Case cases[] = {
        {{"google", "c:qor-analytics"}, "granted", "granted"},
        {{"google"}, "denied", "granted"},
        {{"c:qor-analytics"}, "granted", "denied"},
        {{}, "denied", "denied"},
    };
    for (const Case& c : cases)
    {
        Kit::shared().reset();
        mCentre.reset();
        makeCentre(qor::AnalyticsServiceFirebase::create(), std::make_unique<ScriptedConsent>(true, c.vendors));
        pump();
        const std::map<std::string, std::string> expected = {{"analytics_storage", c.analytics},
                                                             {"ad_storage", c.ads},
                                                             {"ad_user_data", c.ads},
                                                             {"ad_personalization", c.ads}};
        EXPECT_EQ(Kit::shared().record().consent, expected) << c.analytics << " " << c.ads;
    }
}

TEST_F(AdapterTest, WithoutTheConfigurationEveryFirebaseOperationAnswersFalseAndSendsNothing)
{
    qor::AnalyticsServiceFirebase analytics;
    qor::CrashlyticsServiceFirebase crash;
    analytics.setup(nullptr, mOptions);
    crash.setup();
    crash.setup();
    EXPECT_EQ(mLog.count("Firebase analytics is disabled"), 3);
    EXPECT_FALSE(analytics.logEvent("e", ""));
    EXPECT_FALSE(analytics.logPurchase("buy", "p", 1, "t", ""));
    EXPECT_FALSE(analytics.setCustomParam("zyr_account_id", "1"));
    EXPECT_FALSE(crash.setParams("zyr_account_id|1"));
    EXPECT_FALSE(crash.logMessage("line"));
    const Kit::Record& record = Kit::shared().record();
    EXPECT_EQ(record.configurations, 0);
    EXPECT_TRUE(record.events.empty());
    EXPECT_TRUE(record.userId.empty());
    EXPECT_TRUE(record.crashValues.empty());
    EXPECT_TRUE(record.crashLog.empty());

    // Configured once, a later set-up finds the default app.
    writeFirebaseConfiguration();
    crash.setup();
    analytics.setup(nullptr, mOptions);
    EXPECT_EQ(Kit::shared().record().configurations, 1);
    EXPECT_TRUE(analytics.isFireBaseInited());
}

TEST_F(AdapterTest, TheCrashReporterSetsAValuePerPairAndItsUserIdAndLogsWhenConfigured)
{
    writeFirebaseConfiguration();
    qor::CrashlyticsServiceFirebase crash;
    crash.setup();
    EXPECT_TRUE(crash.setParams("zyr_account_id|42|build|7|odd"));
    EXPECT_TRUE(crash.logMessage("launch_step_start"));
    const Kit::Record& record = Kit::shared().record();
    EXPECT_EQ(record.crashUserId, "42");
    EXPECT_EQ(record.crashValues, (std::map<std::string, std::string>{{"zyr_account_id", "42"}, {"build", "7"}}));
    EXPECT_EQ(std::vector<std::string>(record.crashLog.begin(), record.crashLog.end()),
              std::vector<std::string>{"launch_step_start"});
}

TEST_F(AdapterTest, TheKitsKeepTheNewestEventsAndCountTheOlderOnes)
{
    constexpr size_t kWindow = services::RecordWindow<std::string>::kCapacity;
    Kit& firebase = Kit::shared();
    services::trov::Kit& trov = services::trov::Kit::shared();
    firebase.reset();
    trov.reset();
    for (size_t i = 0; i < kWindow + 5; ++i)
    {
        firebase.logEvent(zyr_test::numberedName("e", static_cast<long long>(i)), Json::object());
        firebase.crashLog(zyr_test::numberedName("line ", static_cast<long long>(i)));
        trov.trackCustomEvent(zyr_test::numberedName("t", static_cast<long long>(i)));
    }
    const Kit::Record& record = firebase.record();
    ASSERT_EQ(record.events.size(), kWindow);
    EXPECT_EQ(record.events.dropped(), 5u);
    EXPECT_EQ(record.events.total(), kWindow + 5);
    EXPECT_EQ(record.events[0].name, "e5");
    EXPECT_EQ(record.events.back().name, zyr_test::numberedName("e", static_cast<long long>(kWindow + 4)));
    ASSERT_EQ(record.crashLog.size(), kWindow);
    EXPECT_EQ(record.crashLog.dropped(), 5u);
    EXPECT_EQ(record.crashLog[0], "line 5");
    ASSERT_EQ(trov.record().customEvents.size(), kWindow);
    EXPECT_EQ(trov.record().customEvents.dropped(), 5u);
    EXPECT_EQ(trov.record().customEvents.back(), zyr_test::numberedName("t", static_cast<long long>(kWindow + 4)));
    // A reset forgets the count too.
    firebase.reset();
    trov.reset();
    EXPECT_EQ(firebase.record().events.total(), 0u);
    EXPECT_EQ(trov.record().customEvents.total(), 0u);
}

// --- The publisher's kit ------------------------------------------------

TEST_F(AdapterTest, TheKitStartsWithTheSettingsAndTakesEventsByNameAndTheAccountAsUserId)
{
    foundation::Bundle& bundle = foundation::mainBundle();
    bundle.info[qor::kTrovAppIdKey] = "81234";
    bundle.info[qor::kTrovAppSecretKey] = "s3cr3t";
    bundle.info[qor::kAttributionDevKeyKey] = "devkey22";
    bundle.info[qor::kAppStoreIdKey] = "987654321";
    qor::AnalyticsServiceTrov* service = makeCentre(qor::AnalyticsServiceTrov::create());
    const services::trov::Kit::Record& kit = services::trov::Kit::shared().record();
    EXPECT_EQ(kit.launches, 1);
    ASSERT_EQ(kit.starts.size(), 1u);
    EXPECT_EQ(kit.starts[0].appId, "81234");
    EXPECT_EQ(kit.starts[0].appSecret, "s3cr3t");
    EXPECT_FALSE(kit.starts[0].paymentValidation);
    EXPECT_TRUE(kit.starts[0].autoPaymentTracking);
    EXPECT_TRUE(kit.starts[0].debugLogging);
    ASSERT_EQ(kit.startModules[0].size(), 1u);
    EXPECT_EQ(kit.startModules[0][0].devKey, "devkey22");
    EXPECT_EQ(kit.startModules[0][0].appStoreId, "987654321");
    EXPECT_EQ(services::trov::Kit::shared().attributionDelegate(), service);

    EXPECT_TRUE(platform::analyticsLogEvent(4, "tutorial_done", "step|3"));
    EXPECT_TRUE(platform::analyticsSetCustomParam(4, "zyr_account_id", "5150"));
    EXPECT_TRUE(platform::analyticsSetCustomParam(4, "other", "x"));
    EXPECT_TRUE(zyr_ios::AnalyticsCenter::slotLogPurchase(4, "buy", "gems", 1.99, "t", ""));
    EXPECT_FALSE(platform::analyticsLogEvent(0, "tutorial_done", ""));  // no service of kind 0
    EXPECT_EQ(std::vector<std::string>(kit.customEvents.begin(), kit.customEvents.end()),
              std::vector<std::string>{"tutorial_done"});
    EXPECT_EQ(kit.userId, "5150");

    services::trov::Kit::shared().openURLAnswer = true;
    EXPECT_TRUE(mCentre->onOpenURL(nullptr, "qor://deep", {}));
    EXPECT_FALSE(mCentre->onContinueUserActivity(nullptr, {"browsing", "https://q.example/x"}, nullptr));
    EXPECT_EQ(kit.openedURLs, std::vector<std::string>{"qor://deep"});
    EXPECT_EQ(kit.activities, std::vector<std::string>{"browsing https://q.example/x"});
    mCentre.reset();
    EXPECT_EQ(services::trov::Kit::shared().attributionDelegate(), nullptr);
}

std::vector<std::pair<int32_t, std::string>> gConversions;
bool recordConversion(int32_t kind, const char* text)
{
    gConversions.emplace_back(kind, text);
    return true;
}

TEST_F(AdapterTest, ConversionDataReachesTheEngineAsTheIdentifierThenItsKindOfJson)
{
    gConversions.clear();
    makeCentre(qor::AnalyticsServiceTrov::create());
    services::trov::Kit& kit = services::trov::Kit::shared();
    const Json organic = {{"af_status", "Organic"}, {"install_time", "2026-12-01"}};
    const Json paid = {{"af_status", "Non-organic"}, {"media_source", "ads"}};
    const Json opened = {{"link", "qor://x"}};
    // Before the engine's callback: stored, the latest of each kind.
    kit.sendConversionData(paid);
    pump();
    EXPECT_TRUE(gConversions.empty());
    platform::analyticsSetConversionDataCallback(recordConversion);
    ASSERT_EQ(gConversions.size(), 2u);
    EXPECT_EQ(gConversions[0].first, 0);
    EXPECT_EQ(Json::parse(gConversions[0].second), paid);
    EXPECT_EQ(gConversions[1], (std::pair<int32_t, std::string>{3, "1700000000000-1234567"}));

    gConversions.clear();
    kit.sendConversionData(organic);
    kit.sendAppOpenAttribution(opened);
    kit.sendConversionData(Json{{"af_status", "Organic"}, {"bad", std::string("\xff\xfe")}});
    pump();
    ASSERT_EQ(gConversions.size(), 6u);
    EXPECT_EQ(gConversions[0].first, 3);
    EXPECT_EQ(gConversions[1].first, 2);
    EXPECT_EQ(Json::parse(gConversions[1].second), organic);
    EXPECT_NE(gConversions[1].second.find('\n'), std::string::npos);  // pretty-printed
    EXPECT_EQ(gConversions[2].first, 3);
    EXPECT_EQ(gConversions[3].first, 1);
    EXPECT_EQ(Json::parse(gConversions[3].second), opened);
    EXPECT_EQ(gConversions[5], (std::pair<int32_t, std::string>{2, ""}));
}

TEST_F(AdapterTest, InviteLinksArriveOnTheModulesThreadAndTheHandlerRunsOnTheMainThread)
{
    qor::AnalyticsServiceTrov* service = makeCentre(qor::AnalyticsServiceTrov::create());
    const std::thread::id mainThread = std::this_thread::get_id();
    struct Answer
    {
        bool success;
        std::string link;
        std::thread::id thread;
    };
    std::vector<Answer> answers;
    auto handler = [&](bool success, const std::string& link) {
        answers.push_back({success, link, std::this_thread::get_id()});
    };
    EXPECT_TRUE(service->generateInviteLink({{"channel", "chat"}}, handler));
    services::trov::Kit::shared().inviteLink = "";
    EXPECT_TRUE(service->generateInviteLink({}, handler));
    ASSERT_TRUE(services::waitForOwnQueues());
    EXPECT_TRUE(answers.empty());  // not before the main queue runs
    mApplication.drainMainQueue();
    ASSERT_EQ(answers.size(), 2u);
    // The two answers may come in either order.
    const Answer& withLink = answers[0].success ? answers[0] : answers[1];
    const Answer& withError = answers[0].success ? answers[1] : answers[0];
    EXPECT_TRUE(withLink.success);
    EXPECT_EQ(withLink.link, "https://invite.example/qor");
    EXPECT_FALSE(withError.success);
    EXPECT_EQ(withError.link, "");
    EXPECT_EQ(withLink.thread, mainThread);
    EXPECT_EQ(withError.thread, mainThread);
    EXPECT_EQ(mLog.count("Received AppsFlyer invite link - https://invite.example/qor,  error - (null)"), 1);
    EXPECT_EQ(mLog.count("Received AppsFlyer invite link - (null),  error - no link"), 1);
    EXPECT_EQ(services::trov::Kit::shared().record().inviteLinkRequests[0].at("channel"), "chat");
}

// --- The social network's app events --------------------------------------

TEST_F(AdapterTest, AppEventsTakeEventsByNameAndPurchasesInDollars)
{
    makeCentre(qor::AnalyticsServiceFacebook::create());
    EXPECT_TRUE(platform::analyticsLogEvent(3, "level_up", "level|4"));
    EXPECT_TRUE(zyr_ios::AnalyticsCenter::slotLogPurchase(3, "buy", "gems_5", 4.99, "t-1", ""));
    EXPECT_FALSE(platform::analyticsSetCustomParam(3, "zyr_account_id", "1"));
    EXPECT_EQ(services::appevents::events(), std::vector<std::string>{"level_up"});
    ASSERT_EQ(services::appevents::purchases().size(), 1u);
    EXPECT_DOUBLE_EQ(services::appevents::purchases()[0].amount, 4.99);
    EXPECT_EQ(services::appevents::purchases()[0].currency, "USD");
    EXPECT_EQ(services::appevents::purchases()[0].params.at("fb_content_id"), "gems_5");
}

TEST_F(AdapterTest, TheGamesControllerSuppliesTheKitTheCrashReporterAndTheConsentChain)
{
    qor::QorViewController controller;
    std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> services = controller.getAnalyticsServices();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_NE(dynamic_cast<qor::AnalyticsServiceTrov*>(services[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<qor::CrashlyticsServiceFirebase*>(controller.getCrashlyticsService().get()), nullptr);
    std::unique_ptr<zyr_ios::ConsentService> consent = controller.getConsentService();
    ASSERT_NE(consent, nullptr);
    consent->init([] {});
    EXPECT_TRUE(services::trov::Kit::shared().record().agreementOnlyEU);
    EXPECT_EQ(services::trov::Kit::shared().record().agreementsShown.at(0).initialAgreementURL,
              "file://" + mRoot + "/trov_gdpr.html");
    pump();
    consent.reset();
}
}  // namespace
