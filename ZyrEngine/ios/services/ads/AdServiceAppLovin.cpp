/*
 * Loads and shows rewarded and interstitial ads through the mediation client and reports the
 * results to its delegate. setup starts the client; a prepare made before the client is ready only
 * stores its unit id, which the completion handler then loads. After that, prepare works on one ad
 * object per type, and the ad callbacks are matched to it by unit id. Failed loads are repeated
 * after growing delays before a failure is reported. During a show mAdResult carries the reward to
 * the hide callback.
 */
#include "ios/services/ads/AdServiceAppLovin.h"

#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "uikit/Application.h"

#include <algorithm>

namespace zyr_ios
{
namespace
{
constexpr int32_t kIsConsentRequired = 0;
constexpr int32_t kHasAcceptedPersonalizedAdvertising = 2;
// Limits the retry delay to 1 << 6, which is 64 seconds.
constexpr int64_t kMaxRetryExponent = 6;

bool consentFlag(int32_t flag)
{
    // Starts at 0, so a flag that the callback does not write counts as not set.
    uint8_t value = 0;
    ::platform::consentGetFlag(flag, &value);
    return value != 0;
}
}  // namespace

std::unique_ptr<AdServiceAppLovin> AdServiceAppLovin::create()
{
    return std::make_unique<AdServiceAppLovin>();
}

AdServiceAppLovin::~AdServiceAppLovin()
{
    // Waiting retries capture this and must not run after the destructor.
    if (uikit::Application* application = uikit::Application::shared())
        for (uint64_t call : mPendingRetries)
            application->cancelPerform(call);
    for (const auto& ad : {mRewardedAd, mInterstitialAd})
        if (ad)
        {
            // An ad object can be held elsewhere too, so it must stop pointing at this service.
            ad->setDelegate(nullptr);
            ad->setRevenueDelegate(nullptr);
        }
}

void AdServiceAppLovin::setup(uikit::ViewController*, AdServiceDelegate* delegate)
{
    mDelegate = delegate;
    // The consent answer is set before the client is obtained and initialised. If consent is not
    // required, the setting is left untouched.
    if (consentFlag(kIsConsentRequired))
        services::mediation::Client::setHasUserConsent(consentFlag(kHasAcceptedPersonalizedAdvertising));
    services::mediation::Settings settings;
    settings.verboseLogging = false;
    mSDK = &services::mediation::Client::shared(settings);
    mSDK->setMediationProvider("max");
    // Prepares made from here until the completion wait for it.
    mIsInitializing = true;
    mSDK->initialize([this](const services::mediation::Configuration& configuration) {
        mIsInitializing = false;
        services::AudienceNetwork::setAdvertiserTrackingEnabled(configuration.appTrackingTransparencyStatus ==
                                                                services::mediation::TrackingStatus::authorized);
        if (!mVideoIdToLoadAfterInit.empty())
        {
            const std::string unitId = std::move(mVideoIdToLoadAfterInit);
            // A moved-from string has no guaranteed content. Clearing it makes the empty check
            // reliable again.
            mVideoIdToLoadAfterInit.clear();
            makeRewarded(unitId);
            mRewardedAd->loadAd();
        }
        if (!mVideoInterstitialIdToLoadAfterInit.empty())
        {
            const std::string unitId = std::move(mVideoInterstitialIdToLoadAfterInit);
            mVideoInterstitialIdToLoadAfterInit.clear();
            makeInterstitial(unitId);
            mInterstitialAd->loadAd();
        }
    });
}

void AdServiceAppLovin::makeRewarded(const std::string& unitId)
{
    mRewardedAd = mSDK->rewardedAd(unitId);
    mRewardedAd->setDelegate(this);
    mRewardedAd->setRevenueDelegate(this);
}

void AdServiceAppLovin::makeInterstitial(const std::string& unitId)
{
    mInterstitialAd = mSDK->interstitialAd(unitId);
    mInterstitialAd->setDelegate(this);
    mInterstitialAd->setRevenueDelegate(this);
}

bool AdServiceAppLovin::prepare(const std::string& unitId, int32_t videoType)
{
    // One unit id waits per type, so a later prepare of the same type replaces the earlier one.
    // Before setup nothing would ever load it, so the prepare is refused.
    if (!mSDK || !mSDK->isInitialized())
    {
        if (!mIsInitializing)
            return false;
        (videoType == 1 ? mVideoInterstitialIdToLoadAfterInit : mVideoIdToLoadAfterInit) = unitId;
        return true;
    }
    if (videoType == 1)
    {
        // An object is reused while the unit id stays the same; another id replaces it.
        if (!mInterstitialAd || mInterstitialAd->adUnitIdentifier() != unitId)
            makeInterstitial(unitId);
        mInterstitialAd->loadAd();
    }
    else if (videoType == 0)
    {
        if (!mRewardedAd || mRewardedAd->adUnitIdentifier() != unitId)
            makeRewarded(unitId);
        mRewardedAd->loadAd();
    }
    return true;
}

// Only one ad is held per type, so the type alone selects it.
bool AdServiceAppLovin::isReadyToShow(const std::string&, int32_t videoType)
{
    if (videoType == 0)
        return mRewardedAd && mRewardedAd->isReady();
    if (videoType == 1)
        return mInterstitialAd && mInterstitialAd->isReady();
    return false;
}

bool AdServiceAppLovin::show(const std::string& unitId, int32_t videoType)
{
    if (!isReadyToShow(unitId, videoType))
        return false;
    // Cleared before each show, so a reward from the previous show cannot count for this one.
    mAdResult = false;
    (videoType == 0 ? mRewardedAd : mInterstitialAd)->showAd();
    return true;
}

bool AdServiceAppLovin::doAction(const std::string& action)
{
    if (action != "show_mediation_debugger" || !mSDK)
        return false;
    mSDK->showMediationDebugger();
    return true;
}

bool AdServiceAppLovin::isRewarded(const std::string& unitId) const
{
    return mRewardedAd && mRewardedAd->adUnitIdentifier() == unitId;
}

bool AdServiceAppLovin::isInterstitial(const std::string& unitId) const
{
    return mInterstitialAd && mInterstitialAd->adUnitIdentifier() == unitId;
}

// A success resets the retry count of its own type only. A load for a unit id no longer held is
// ignored.
void AdServiceAppLovin::didLoadAd(const services::mediation::Ad& ad)
{
    if (isInterstitial(ad.adUnitIdentifier))
        mLoadRetryAttemptInterstitial = 0;
    else if (isRewarded(ad.adUnitIdentifier))
        mLoadRetryAttempt = 0;
    else
        return;
    ZYR_LOG_INFO("Applovin video ad is loaded and ready to be displayed");
    if (mDelegate)
        mDelegate->onServiceLoaded(this, true, ad.adUnitIdentifier);
}

void AdServiceAppLovin::scheduleReload(bool interstitial, int64_t attempt)
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;
    // The delay doubles with each attempt: attempt 1 waits 2 seconds, attempt 2 waits 4.
    const double delay = double(int64_t(1) << std::min(attempt, kMaxRetryExponent));
    // The call's id is known only after scheduling, but the closure needs it to remove its own
    // entry. Both share this holder, which is filled when performAfterDelay returns.
    auto id = std::make_shared<uint64_t>(0);
    *id = application->performAfterDelay(delay, [this, interstitial, id] {
        mPendingRetries.erase(std::remove(mPendingRetries.begin(), mPendingRetries.end(), *id), mPendingRetries.end());
        // The ad is looked up when the delay ends, so the reload goes to the object held then.
        const std::shared_ptr<services::mediation::FullscreenAd> ad = interstitial ? mInterstitialAd : mRewardedAd;
        if (ad)
            ad->loadAd();
    });
    mPendingRetries.push_back(*id);
}

void AdServiceAppLovin::didFailToLoadAdForAdUnitIdentifier(const std::string& unitId,
                                                           const services::mediation::Error& error)
{
    const bool interstitial = isInterstitial(unitId);
    if (!interstitial && !isRewarded(unitId))
        return;
    // A reference, so that the increment below changes the counter of the matching type.
    int64_t& attempt = interstitial ? mLoadRetryAttemptInterstitial : mLoadRetryAttempt;
    if (attempt < kMaxLoadRetries)
    {
        ++attempt;
        scheduleReload(interstitial, attempt);
        return;
    }
    // Reached once the retries are used up. The counter stays at its limit, so further failures
    // are reported directly until a load succeeds.
    ZYR_LOG_ERROR("Applovin video ad fail to load: '%s'", error.message.c_str());
    if (mDelegate)
        mDelegate->onServiceLoaded(this, false, unitId);
}

// Reports the end of a show: true only if the reward callback came before the ad was hidden.
void AdServiceAppLovin::didHideAd(const services::mediation::Ad& ad)
{
    if ((isRewarded(ad.adUnitIdentifier) || isInterstitial(ad.adUnitIdentifier)) && mDelegate)
        mDelegate->onServiceShowed(this, mAdResult);
}

void AdServiceAppLovin::didFailToDisplayAd(const services::mediation::Ad& ad, const services::mediation::Error& error)
{
    ZYR_LOG_ERROR("Fail to display AppLovin ad: '%s'", error.message.c_str());
    if ((isRewarded(ad.adUnitIdentifier) || isInterstitial(ad.adUnitIdentifier)) && mDelegate)
        mDelegate->onServiceShowed(this, false);
}

void AdServiceAppLovin::didRewardUserForAd(const services::mediation::Ad&, const services::mediation::Reward&)
{
    mAdResult = true;
}
}  // namespace zyr_ios
