#include "QorViewController.h"

#include "AnalyticsServiceTrov.h"
#include "ConsentServiceTrov.h"
#include "CrashlyticsServiceFirebase.h"

#include "ads/video_ads.h"
#include "foundation/Device.h"
#include "gameAPI/protocol/news/news.h"
#include "gameAPI/logic/Achievements/Achievements.h"
#include "ios/services/AdServiceAppLovin_qor.h"
#include "ios/services/FacebookServiceDefault.h"
#include "root/Root.h"
#include "services/ConversionTracking.h"
#include "tools/dev_center/dev_center.h"
#include "tools/offline_mode/offline_mode.h"

namespace qor
{
QorViewController::~QorViewController()
{
    // The game's stop must run while this is still a QorViewController.
    invalidate();
}

std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> QorViewController::getAnalyticsServices()
{
    std::vector<std::unique_ptr<zyr_ios::AnalyticsService>> services;
    services.push_back(AnalyticsServiceTrov::create());
    return services;
}

std::unique_ptr<zyr_ios::CrashlyticsService> QorViewController::getCrashlyticsService()
{
    return CrashlyticsServiceFirebase::create();
}

std::unique_ptr<zyr_ios::ConsentService> QorViewController::getConsentService()
{
    return ConsentServiceTrov::create("trov_gdpr.html", true);
}

std::unique_ptr<zyr_ios::FacebookService> QorViewController::getFacebookService()
{
    return FacebookServiceDefault::create();
}

std::vector<std::unique_ptr<zyr_ios::AdService>> QorViewController::getAdServices()
{
    std::vector<std::unique_ptr<zyr_ios::AdService>> services;
    services.push_back(AdServiceAppLovin_qor::create());
    return services;
}

void QorViewController::onEngineInit()
{
    // The advertiser's conversion id and label are settings of the bundle's
    // info property list; they are not logged.
    const foundation::Bundle& bundle = foundation::mainBundle();
    const std::string id = bundle.infoString(kConversionIdKey, "");
    const std::string label = bundle.infoString(kConversionLabelKey, "");
    services::ConversionTracking& tracking = services::ConversionTracking::shared();
    tracking.enableAutomatedUsageReporting(id);
    tracking.reportWithConversionId(id, label, "0.00", false);
    // The game-services identifiers of the reported achievements are settings
    // of the game-services account, one key per achievement name.
    for (int32_t i = 0; i < gameAPI::Achievements::kNumGameServicesIds; ++i)
    {
        const char* name = gameAPI::Achievements::getGameServicesName(i);
        gameAPI::Achievements::setGameServicesId(
            name, bundle.infoString(std::string("GameServicesAchievement_") + name, "").c_str());
    }
    // The rewarded videos' shuffle seed (for a repeatable run) and the news
    // module's fallback forum addresses are settings too.
    const std::string seed = bundle.infoString("VideoAdsShuffleSeed", "");
    if (!seed.empty() && seed.find_first_not_of("0123456789") == std::string::npos && seed.size() <= 9)
        video_ads::setShuffleSeed(uint32_t(std::stoul(seed)));
    const std::string forumRu = bundle.infoString("NewsForumAddressLanguage1", "");
    const std::string forum = bundle.infoString("NewsForumAddress", "");
    if (!forumRu.empty() || !forum.empty())
        news::setFallbackForumAddresses(forumRu.c_str(), forum.c_str());
    // The developer centre's dev, QA and game-design server addresses are
    // build settings; an address that is no web address is refused there.
    dev_center::setServerAddresses(bundle.infoString("DevCenterServerDev", "").c_str(),
                                   bundle.infoString("DevCenterServerQA", "").c_str(),
                                   bundle.infoString("DevCenterServerGD", "").c_str());
    root::init();
    // Offline mode is entered from outside the game's own start, once that
    // start has reset it: by a launch setting, under the developer setting.
    offline_mode::startFromLaunchSetting();
    if (mOnEngineStarted)
        mOnEngineStarted();
}

void QorViewController::onEngineShutdown()
{
    root::shutdown();
}
}  // namespace qor
