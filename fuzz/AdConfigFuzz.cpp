// The "ad" config as the server sends it: any bytes loaded as a property
// list and installed, then read by the ad choice, the speed-up amounts and
// every battle ad's rules.
#include "FuzzSupport.h"

#include "ads/video_ads.h"
#include "core/Log.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startEngine();
    if (!zyr_fuzz::setConfigFromBytes("ad", data, size))
        return 0;
    int64_t sum = 0;
    char unit[64];
    for (int32_t kind = 0; kind < video_ads::numVideoAdTypes; ++kind)
        sum += video_ads::findReadyAdNetwork(kind, unit, sizeof(unit));
    sum += video_ads::getBuildingSpeedUpSeconds(1800.0f) + video_ads::getVideoAdSpeedUpTimeSeconds();
    gameAPI::AttackInfoAdsHelper ads;
    sum += ads.canEnablePowerUp() + ads.canUseHeroesRestore() + ads.canEnableResources() +
           ads.canEnableMedalsAndPoints() + ads.canUseFastConstruction();
    sum += gameAPI::AttackInfoAdsHelper::getInfo_PowerUpPercent() +
           int64_t(gameAPI::AttackInfoAdsHelper::getInfo_ResourcesAdsMultiplicator()) +
           int64_t(gameAPI::AttackInfoAdsHelper::getInfo_MedalsAndPointsAdsMultiplicator());
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
