#include "AdServiceAppLovin_qor.h"

#include "core/PlatformCallbacks.h"

#include <cstdio>
#include <string>

std::unique_ptr<AdServiceAppLovin_qor> AdServiceAppLovin_qor::create()
{
    return std::make_unique<AdServiceAppLovin_qor>();
}

void AdServiceAppLovin_qor::didPayRevenueForAd(const services::mediation::Ad& ad)
{
    // Parameters travel as "name|value" pairs joined by "|".
    char value[64];
    snprintf(value, sizeof value, "%.10g", ad.revenue);
    const std::string params = std::string("ad_platform|AppLovin|ad_source|") + ad.networkName + "|ad_format|" +
                               ad.format + "|ad_unit_name|" + ad.adUnitIdentifier + "|currency|USD|value|" + value;
    ::platform::analyticsLogEvent(kAnalyticsKind, "ad_impression", params.c_str());
    AdServiceAppLovin::didPayRevenueForAd(ad);
}
