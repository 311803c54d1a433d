/*
 * Takes the consent service through its whole chain against recording kits: the agreement comes
 * first, its answer leads to the tracking request, and that answer leads to the consent platform
 * or, offline, to a short delay. A test chooses the kits' answers, calls start(), then lets the
 * answers arrive with pump() or advance(). It then reads the kits' records, the captured log and
 * mCompletions, which shows that the chain ended once and not too early. Two tests destroy the
 * service halfway, to check that late answers find nothing to act on.
 */
#include "ConsentServiceTrov.h"

#include "ServiceSettings.h"
#include "ServiceTestFixture.h"

#include <memory>

namespace
{
using services::consent::Platform;
using TrovKit = services::trov::Kit;

class ConsentChainTest : public qor_test::ServiceTest
{
protected:
    // ServiceTest's constructor has already emptied bundle.info and reset the kits, so the
    // settings are filled in here, before the service is created.
    ConsentChainTest()
    {
        foundation::Bundle& bundle = foundation::mainBundle();
        bundle.info[qor::kTrovAppIdKey] = "81234";
        bundle.info[qor::kTrovAppSecretKey] = "s3jr2p0141578419pbgyoz2934910662";
        bundle.info[qor::kConsentApiKeyKey] = "0f1e2d3c-aaaa-bbbb-cccc-1234567890ab";
        bundle.info[qor::kConsentNoticeIdKey] = "notice-7";
        mService = qor::ConsentServiceTrov::create("trov_gdpr.html", true);
    }
    ~ConsentChainTest() override
    {
        // Answers still under way are delivered while the service exists, so whatever they log is
        // captured before the two checks below. ServiceTest's members, mLog among them, are still
        // alive at this point.
        pump();
        mService.reset();
        EXPECT_FALSE(mLog.contains("s3jr2p0141578419pbgyoz2934910662"));
        EXPECT_FALSE(mLog.contains("0f1e2d3c-aaaa-bbbb-cccc-1234567890ab"));
    }

    void start()
    {
        // The callback writes to the fixture through this; the destructor resets mService before
        // the counter goes away.
        mService->init([this] { ++mCompletions; });
    }

    std::unique_ptr<qor::ConsentServiceTrov> mService;
    int mCompletions = 0;
};

TEST_F(ConsentChainTest, TrackingDeniedSetsThePlatformUpAndCompletesWhenItIsReadyWithoutANotice)
{
    start();
    // The agreement first, with the settings and the bundle's page.
    const TrovKit::Record& kit = TrovKit::shared().record();
    // Nothing has been pumped yet, so these checks cover what init() does before it returns.
    EXPECT_EQ(kit.agreementAppId, "81234");
    EXPECT_EQ(kit.agreementSecret, "s3jr2p0141578419pbgyoz2934910662");
    EXPECT_TRUE(kit.agreementOnlyEU);
    ASSERT_EQ(kit.agreementsShown.size(), 1u);
    const std::string page = "file://" + mRoot + "/trov_gdpr.html";
    EXPECT_TRUE(kit.agreementsShown[0].clearBackground);
    EXPECT_EQ(kit.agreementsShown[0].initialAgreementURL, page);
    EXPECT_EQ(kit.agreementsShown[0].agreementUpdateURL, page);
    EXPECT_EQ(kit.agreementsShown[0].publisherUpdateURL, page);
    // The tracking request waits for the agreement's answer, which only pumping delivers.
    EXPECT_EQ(services::tracking::requestCount(), 0);

    pump();
    EXPECT_EQ(services::tracking::requestCount(), 1);
    // No tracking answer was chosen, so the one left by resetKits() applies: denied, logged with
    // status 2.
    EXPECT_EQ(mLog.count("ATT result: Not granged (2)"), 1);
    const Platform::Record platform = Platform::shared().record();
    ASSERT_EQ(platform.initializations.size(), 1u);
    EXPECT_EQ(platform.initializations[0].apiKey, "0f1e2d3c-aaaa-bbbb-cccc-1234567890ab");
    EXPECT_EQ(platform.initializations[0].noticeId, "notice-7");
    EXPECT_EQ(platform.initializations[0].remoteConfigurationURL, "");
    EXPECT_FALSE(platform.initializations[0].disableRemoteConfig);
    EXPECT_FALSE(platform.initializations[0].isUnderage);
    // Tracking was denied, so no notice goes up and the platform being ready is enough to end the
    // chain.
    EXPECT_EQ(platform.noticesShown, 0);
    EXPECT_TRUE(platform.hasDelegate);
    EXPECT_EQ(mCompletions, 1);
    EXPECT_TRUE(mService->isDidomiReady());
    EXPECT_TRUE(mService->getFlagValue(zyr_ios::IsGDPRShown));
}

TEST_F(ConsentChainTest, TrackingGrantedShowsTheNoticeAndCompletesOnlyOnTheStatusOrAnError)
{
    for (const bool byStatus : {true, false})
    {
        SCOPED_TRACE(byStatus ? "status" : "error");
        // The kits lose their records and chosen answers, so each round has to set its answers
        // again before start(). mLog is not cleared.
        resetKits();
        mCompletions = 0;
        // The new service is created while the previous one still exists; the assignment then
        // destroys the old one.
        mService = qor::ConsentServiceTrov::create("trov_gdpr.html", true);
        services::tracking::setAnswer(services::tracking::kAuthorized);
        Platform::shared().setAccepted(true, false);
        start();
        pump();
        // The log spans both rounds, so the second round finds its own line and the first round's,
        // 2 in all.
        EXPECT_EQ(mLog.count("ATT result: Granted"), byStatus ? 1 : 2);
        EXPECT_EQ(Platform::shared().record().noticesShown, 1);
        // Ready alone does not end the chain while the notice is up.
        EXPECT_EQ(mCompletions, 0);
        if (byStatus)
            Platform::shared().reportStatus();
        else
            Platform::shared().reportError("no network");
        pump();
        EXPECT_EQ(mCompletions, 1);
        // An error ends the chain just as a status does, but leaves the service not ready.
        EXPECT_EQ(mService->isDidomiReady(), byStatus);
    }
    // Only the first round reports a status, and setAccepted(true, false) appears in it as 1 and
    // 0.
    EXPECT_EQ(mLog.count("Trov Didomi consent status received: acceptedAds = 1, acceptedPersonalizedAds = 0"), 1);
}

TEST_F(ConsentChainTest, WithoutInternetThePlatformIsSkippedAndTheChainEndsAFifthOfASecondLater)
{
    foundation::Reachability::internet().setStatus(0);
    Platform::shared().setConsentRequired(true);
    services::tracking::setAnswer(services::tracking::kAuthorized);
    start();
    pump();
    EXPECT_EQ(mLog.count("No internet so skip TCF initialization"), 1);
    // The chain is still open after 0.19 s and complete after 0.01 s more, which places the
    // delay's end between 0.19 and 0.20 s.
    advance(0.19);
    EXPECT_EQ(mCompletions, 0);
    advance(0.01);
    EXPECT_EQ(mCompletions, 1);
    EXPECT_TRUE(Platform::shared().record().initializations.empty());
    // Consent is required here, yet the answer is false, because the platform was never
    // initialized.
    EXPECT_FALSE(mService->getFlagValue(zyr_ios::CanShowConsentPreferences));
}

TEST_F(ConsentChainTest, ARefusedAgreementIsLoggedAndTheChainGoesOn)
{
    TrovKit::shared().agreementAnswer = false;
    start();
    pump();
    EXPECT_EQ(mLog.count("agreement was not accepted"), 1);
    EXPECT_EQ(services::tracking::requestCount(), 1);
    EXPECT_EQ(mCompletions, 1);
    // The refusal does not stop the chain, but it does keep this flag false, unlike in the first
    // test.
    EXPECT_FALSE(mService->getFlagValue(zyr_ios::IsGDPRShown));
}

TEST_F(ConsentChainTest, LaterCompletionReportsDoNothing)
{
    start();
    pump();
    ASSERT_EQ(mCompletions, 1);
    // The chain is already complete, so neither a direct call nor any of the platform's three
    // reports may raise the count above 1.
    mService->onInitializationComplete();
    Platform::shared().reportReady();
    Platform::shared().reportError("late");
    Platform::shared().reportStatus();
    pump();
    EXPECT_EQ(mCompletions, 1);
}

TEST_F(ConsentChainTest, TheChainsLateNewsAfterTheServiceIsGoneReachNothing)
{
    // Granted tracking puts the notice up and holds the chain open, so the service is destroyed
    // before its completion has been called.
    services::tracking::setAnswer(services::tracking::kAuthorized);
    start();
    pump();
    mService.reset();
    EXPECT_EQ(qor::ConsentServiceTrov::current(), nullptr);
    // The destroyed service has withdrawn its delegate and its listeners, so the reports below
    // have no way back to it.
    EXPECT_FALSE(Platform::shared().record().hasDelegate);
    EXPECT_EQ(Platform::shared().record().listeners, 0u);
    Platform::shared().reportStatus();
    Platform::shared().reportError("late");
    pump();
    EXPECT_EQ(mCompletions, 0);
    mService = qor::ConsentServiceTrov::create("trov_gdpr.html", true);
}

TEST_F(ConsentChainTest, AServiceGoneWhileTheTrackingAnswerIsOnItsWaySetsNothingUp)
{
    services::tracking::holdAnswers();
    start();
    // The agreement's answer makes the request; its answer waits on its thread.
    mApplication.drainMainQueue();
    ASSERT_EQ(services::tracking::requestCount(), 1);
    // The order matters: the service goes first and the answer is released afterwards, so the
    // answer reaches the main queue with no service left.
    mService.reset();
    services::tracking::releaseAnswers();
    ASSERT_TRUE(services::waitForOwnQueues());
    mApplication.drainMainQueue();
    // The answer itself is still logged; only the steps that need the service are left out.
    EXPECT_EQ(mLog.count("ATT result: Not granged (2)"), 1);
    const Platform::Record platform = Platform::shared().record();
    EXPECT_TRUE(platform.initializations.empty());
    EXPECT_EQ(platform.listeners, 0u);
    EXPECT_FALSE(platform.hasDelegate);
    EXPECT_EQ(mCompletions, 0);
    mService = qor::ConsentServiceTrov::create("trov_gdpr.html", true);
}

TEST_F(ConsentChainTest, FlagsAnswerFromThePlatformsAndUnknownOnesAreLogged)
{
    services::tracking::setAnswer(services::tracking::kAuthorized);
    start();
    Platform::shared().reportStatus();  // before the chain reaches the platform: no delegate yet
    pump();
    Platform& platform = Platform::shared();
    platform.setAccepted(true, false);
    platform.reportStatus();
    pump();
    struct Case
    {
        bool required;
        int32_t flag;
        bool answer;
    };
    // The acceptance answers stay as set above, and only the required state changes from row to
    // row. CanShowConsentPreferences follows that state, while 5 and -1 are no known flags and
    // answer false.
    const Case cases[] = {
        {false, zyr_ios::IsConsentRequired, false},
        {true, zyr_ios::IsConsentRequired, true},
        {true, zyr_ios::HasAcceptedAdvertising, true},
        {true, zyr_ios::HasAcceptedPersonalizedAdvertising, false},
        {true, zyr_ios::IsGDPRShown, true},
        {true, zyr_ios::CanShowConsentPreferences, true},
        {false, zyr_ios::CanShowConsentPreferences, false},
        {true, 5, false},
        {true, -1, false},
    };
    for (const Case& c : cases)
    {
        platform.setConsentRequired(c.required);
        EXPECT_EQ(mService->getFlagValue(c.flag), c.answer) << c.flag << " required " << c.required;
    }
    EXPECT_EQ(mLog.count("Error: Unknown consent flag: 5"), 1);
    EXPECT_EQ(mLog.count("Error: Unknown consent flag: -1"), 1);

    platform.setEnabledVendorIds({"google", "c:qor-analytics"});
    EXPECT_EQ(mService->getEnabledVendorsIds(), (std::set<std::string>{"google", "c:qor-analytics"}));
    mService->showPreferences();
    EXPECT_EQ(platform.record().preferencesShown, 1);
}
}  // namespace
