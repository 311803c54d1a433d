#include "ios/services/AdServiceAppLovin_qor.h"

#include "core/PlatformCallbacks.h"
#include "ios/services/ads/AdCenter.h"
#include "services/AdMediation.h"
#include "uikit/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gAnalytics;
int32_t recordEvent(int32_t kind, const char* name, const char* params)
{
    gAnalytics.push_back(std::to_string(kind) + " " + name + " " + params);
    return 1;
}
std::vector<int32_t> gShows;
void recordShow(int32_t, int32_t result)
{
    gShows.push_back(result);
}

TEST(AdServiceAppLovinQor, EachPaidImpressionIsReportedToTheAppAnalyticsService)
{
    gAnalytics.clear();
    gShows.clear();
    services::mediation::Client::reset();
    platform::setAnalyticsLogEvent(recordEvent);
    {
        uikit::ViewController root;
        std::vector<std::unique_ptr<zyr_ios::AdService>> services;
        services.push_back(AdServiceAppLovin_qor::create());
        zyr_ios::AdCenter center(std::move(services), &root);
        center.start();
        services::mediation::Client& client = services::mediation::Client::shared();
        client.completeInitialization({});
        client.setRevenue("AdColony", 0.0125);
        platform::prepareAd(4, "unit-7", nullptr, 0);
        platform::showAd(4, "unit-7", recordShow, 0);
    }
    platform::resetCallbacks();
    platform::setAdAction(nullptr);
    services::mediation::Client::reset();
    EXPECT_EQ(gAnalytics, (std::vector<std::string>{"4 ad_impression ad_platform|AppLovin|ad_source|AdColony|"
                                                    "ad_format|REWARDED|ad_unit_name|unit-7|currency|USD|value|0.0125"}));
    EXPECT_EQ(gShows, std::vector<int32_t>{1});
}
}  // namespace
