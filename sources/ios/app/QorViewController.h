#pragma once

#include "ios/app/ZyrViewController.h"
#include "ios/services/ads/AdService.h"
#include "ios/services/social/FacebookService.h"

#include <functional>

namespace qor
{
// The game's view controller: the game starts its ads itself, and its own
// start and stop (the game root) follow the engine's.
class QorViewController : public zyr_ios::ZyrViewController
{
public:
    // The info property list's keys of the conversion-tracking settings.
    static constexpr const char* kConversionIdKey = "QorConversionId";
    static constexpr const char* kConversionLabelKey = "QorConversionLabel";

    ~QorViewController() override;

    bool isManualInitAds() override { return true; }
    // The publisher's kit for analytics and attribution, the crash reporter
    // and the consent chain with the kit's agreement page, shown in the EU only.
    std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> getAnalyticsServices() override;
    std::unique_ptr<zyr_ios::CrashlyticsService> getCrashlyticsService() override;
    std::unique_ptr<zyr_ios::ConsentService> getConsentService() override;
    // A new FacebookServiceDefault.
    std::unique_ptr<zyr_ios::FacebookService> getFacebookService() override;
    // One new AdServiceAppLovin_qor.
    std::vector<std::unique_ptr<zyr_ios::AdService>> getAdServices() override;
    void onEngineInit() override;
    void onEngineShutdown() override;

    // Runs once the engine and the game's own start have run.
    void setOnEngineStarted(std::function<void()> hook) { mOnEngineStarted = std::move(hook); }

private:
    std::function<void()> mOnEngineStarted;
};
}  // namespace qor
