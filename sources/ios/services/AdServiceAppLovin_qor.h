#pragma once

#include "ios/services/ads/AdServiceAppLovin.h"

#include <memory>

// The game's ad service: the mediation service's ads, with each paid
// impression reported to the app-analytics service as "ad_impression".
class AdServiceAppLovin_qor : public zyr_ios::AdServiceAppLovin
{
public:
    // The analytics kind of the app-analytics service.
    static constexpr int32_t kAnalyticsKind = 4;

    static std::unique_ptr<AdServiceAppLovin_qor> create();

    void didPayRevenueForAd(const services::mediation::Ad& ad) override;
};
