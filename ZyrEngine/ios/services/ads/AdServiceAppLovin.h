#pragma once

#include "ios/services/ads/AdService.h"
#include "services/AdMediation.h"

#include <memory>
#include <string>

namespace zyr_ios
{
// The ad service of network 4 on the ad-mediation client: one rewarded and
// one interstitial ad object, consent for the client's privacy setting, load
// retries after 2 and 4 seconds before a failure is reported, and the reward
// flag that decides a show's result. Prepares made while the client
// initialises wait and load when it is ready. Main thread only.
class AdServiceAppLovin : public AdService,
                          public services::mediation::AdDelegate,
                          public services::mediation::RevenueDelegate
{
public:
    static constexpr int32_t kNetwork = 4;
    // The retries before a failed load is reported.
    static constexpr int64_t kMaxLoadRetries = 2;

    static std::unique_ptr<AdServiceAppLovin> create();
    ~AdServiceAppLovin() override;

    int32_t getType() const override { return kNetwork; }
    void setup(uikit::ViewController* rootVC, AdServiceDelegate* delegate) override;
    bool prepare(const std::string& unitId, int32_t videoType) override;
    bool isReadyToShow(const std::string& unitId, int32_t videoType) override;
    bool show(const std::string& unitId, int32_t videoType) override;
    bool doAction(const std::string& action) override;

    void didLoadAd(const services::mediation::Ad& ad) override;
    void didFailToLoadAdForAdUnitIdentifier(const std::string& unitId,
                                            const services::mediation::Error& error) override;
    void didDisplayAd(const services::mediation::Ad&) override {}
    void didClickAd(const services::mediation::Ad&) override {}
    void didHideAd(const services::mediation::Ad& ad) override;
    void didFailToDisplayAd(const services::mediation::Ad& ad, const services::mediation::Error& error) override;
    void didRewardUserForAd(const services::mediation::Ad& ad, const services::mediation::Reward& reward) override;
    void didPayRevenueForAd(const services::mediation::Ad&) override {}

    bool isInitializing() const { return mIsInitializing; }
    int64_t loadRetryAttempt() const { return mLoadRetryAttempt; }
    int64_t loadRetryAttemptInterstitial() const { return mLoadRetryAttemptInterstitial; }
    services::mediation::FullscreenAd* rewardedAd() const { return mRewardedAd.get(); }
    services::mediation::FullscreenAd* interstitialAd() const { return mInterstitialAd.get(); }

private:
    bool isRewarded(const std::string& unitId) const;
    bool isInterstitial(const std::string& unitId) const;
    void makeRewarded(const std::string& unitId);
    void makeInterstitial(const std::string& unitId);
    // A retry after 2^attempt seconds on the main queue.
    void scheduleReload(bool interstitial, int64_t attempt);

    bool mIsInitializing = false;
    bool mAdResult = false;
    AdServiceDelegate* mDelegate = nullptr;
    services::mediation::Client* mSDK = nullptr;
    std::string mVideoIdToLoadAfterInit;
    std::string mVideoInterstitialIdToLoadAfterInit;
    std::shared_ptr<services::mediation::FullscreenAd> mRewardedAd;
    std::shared_ptr<services::mediation::FullscreenAd> mInterstitialAd;
    int64_t mLoadRetryAttempt = 0;
    int64_t mLoadRetryAttemptInterstitial = 0;
    std::vector<uint64_t> mPendingRetries;  // run-loop calls to cancel when the service goes
};
}  // namespace zyr_ios
