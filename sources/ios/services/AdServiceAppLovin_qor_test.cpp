#include "ios/services/AdServiceAppLovin_qor.h"

#include "core/PlatformCallbacks.h"
#include "ios/services/analytics/AnalyticsService.h"
#include "ios/services/ads/AdCenter.h"
#include "services/AdMediation.h"
#include "testing/LogCapture.h"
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
    EXPECT_EQ(gAnalytics,
              (std::vector<std::string>{"4 ad_impression ad_platform|AppLovin|ad_source|AdColony|"
                                        "ad_format|REWARDED|ad_unit_name|unit-7|currency|USD|value|0.0125"}));
    EXPECT_EQ(gShows, std::vector<int32_t>{1});
}
std::string gParams;
int32_t recordParams(int32_t, const char*, const char* params)
{
    gParams = params ? params : "";
    return 1;
}

TEST(AdServiceAppLovinQor, AFieldHoldingTheSeparatorIsSentEmptySoNoOtherFieldMoves)
{
    struct Case
    {
        const char* network;
        const char* unit;
        const char* source;  // as sent
        const char* unitSent;
        int warnings;
    };
    const Case cases[] = {
        {"AdColony", "unit-7", "AdColony", "unit-7", 0},
        {"Ad|Colony", "unit-7", "", "unit-7", 1},
        {"|", "u|n|it", "", "", 2},
        {"", "unit-7", "", "unit-7", 0},
    };
    platform::setAnalyticsLogEvent(recordParams);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.network);
        services::mediation::Ad ad;
        ad.networkName = c.network;
        ad.adUnitIdentifier = c.unit;
        ad.format = "INTER";
        ad.revenue = 0.5;
        zyr_test::LogCapture log;
        AdServiceAppLovin_qor::create()->didPayRevenueForAd(ad);
        const auto pairs = zyr_ios::splitParams(gParams.c_str());
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"ad_platform", "AppLovin"},  {"ad_source", c.source}, {"ad_format", "INTER"},
            {"ad_unit_name", c.unitSent}, {"currency", "USD"},     {"value", "0.5"}};
        EXPECT_EQ(pairs, expected);
        EXPECT_EQ(log.count("holds '|': sent empty"), c.warnings);
    }
    platform::resetCallbacks();
}
}  // namespace
