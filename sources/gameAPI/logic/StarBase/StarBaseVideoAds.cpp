/*
 * Turns a watched video into seconds taken off an upgrade, a unit production or a tech production.
 * The three functions share one path: check the ad service, find the building by UID, apply the
 * seconds to it or to its producer, then call the Lua GUI callback. A failure on the way returns
 * false before that call, so the scripts hear only of a speed-up that took effect.
 */
#include "gameAPI/logic/StarBase/StarBaseVideoAds.h"

#include "gameAPI/logic/StarBase/StarBase.h"

#include "ads/video_ads.h"
#include "core/Assert.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameplay/game/GameLuaCalls.h"
#include "network/ads/Ads.h"

namespace gameAPI
{
namespace
{
// The ad networks the speed-ups accept: 0 to 5.
constexpr int32_t kNumAdServices = ads::anUnknown;

bool isAdService(int32_t service)
{
    return ZYR_CHECK_TEXT(service >= 0 && service < kNumAdServices,
                          "service >= 0 && service < platform::numAdServices");
}

// The building a video speed-up of this ad service is for; null for another
// service or an unknown UID.
Building* videoAdBuilding(StarBase& base, int32_t service, uint32_t objUID)
{
    return isAdService(service) ? base.getBuildingByUID(objUID) : nullptr;
}
}  // namespace

bool speedUpUpgradeForVideoAd(StarBase& base, int32_t service, uint32_t objUID)
{
    Building* building = videoAdBuilding(base, service, objUID);
    if (!building)
        return false;
    // The seconds depend on the upgrade time left, unlike the production speed-ups, whose amount
    // takes no account of the building. A result of 0 or less ends here, without a call to
    // forceUpgrade().
    const int32_t seconds = video_ads::getBuildingSpeedUpSeconds(building->getUpgradeRemainedTime());
    if (seconds <= 0 || !building->forceUpgrade(seconds))
        return false;
    game::callLuaProc("GUICallbackCenter", "onSpeedUpUpgradeForVideoAd", seconds);
    return true;
}

bool speedUpUnitProductionForVideoAd(StarBase& base, int32_t service, uint32_t objUID)
{
    Building* building = videoAdBuilding(base, service, objUID);
    if (!building)
        return false;
    const int32_t seconds = video_ads::getVideoAdSpeedUpTimeSeconds();
    bool done = false;
    // The type decides which cast is valid, as static_cast checks nothing at run time. A building
    // that is neither a shuttle nor a star port is refused.
    if (building->getBuildingType() == buildings::btSpaceShuttle)
        done = static_cast<SpaceShuttle*>(building)->getUnitProducer().speedUpProduction(seconds);
    else if (building->getBuildingType() == buildings::btStarPort)
        done = static_cast<StarPort*>(building)->getUnitProducer().speedUpProduction(seconds);
    else
        return false;
    if (!done)
        return false;
    // The production callbacks pass the building's UID after the seconds; the upgrade callback
    // passes the seconds alone.
    game::callLuaProc("GUICallbackCenter", "onSpeedUpUnitProductionForVideoAd", seconds, objUID);
    return true;
}

bool speedUpTechProductionForVideoAd(StarBase& base, int32_t service, uint32_t objUID)
{
    Building* building = videoAdBuilding(base, service, objUID);
    if (!building)
        return false;
    const int32_t seconds = video_ads::getVideoAdSpeedUpTimeSeconds();
    bool done = false;
    if (building->getBuildingType() == buildings::btSpaceShuttle)
        done = static_cast<SpaceShuttle*>(building)->getTechProducer().speedUpProduction(seconds);
    else if (building->getBuildingType() == buildings::btTechCenter)
    {
        // A tech centre hands out its producer as a pointer that may be null, which counts as
        // nothing sped up.
        TechProducer* producer = static_cast<TechCenter*>(building)->getTechProducer();
        done = producer && producer->speedUpProduction(seconds);
    }
    else
        return false;
    if (!done)
        return false;
    game::callLuaProc("GUICallbackCenter", "onSpeedUpTechProductionForVideoAd", seconds, objUID);
    return true;
}
}  // namespace gameAPI
