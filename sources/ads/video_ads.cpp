/*
 * Runs a rewarded video from choice to reward. An ad is picked from the config entries of a kind,
 * showVideoAd records the kind and target in file-level state, and the result comes back later as
 * EVENT_AD_SHOW_FINISHED, which reads that state to decide the benefit. Because only one pending
 * kind is stored, a show is refused while another is marked as showing. Call init before use,
 * since it resets the pending state and registers onEvent, and pair it with shutdown. The counter
 * and the flags taken from the profile are not touched by init.
 */
#include "ads/video_ads.h"

#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/StarBase/StarBaseVideoAds.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/ads/Ads.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace video_ads
{
namespace
{
using gameAPI::StarBase;

// Indexed by VideoAdType, so the order must match the enum. The same strings are the list keys in
// the "ad" config and the names hasVideoAd accepts.
constexpr const char* kKindNames[numVideoAdTypes] = {
    "buildings",
    "units",
    "techs",
    "fortune",
    "fortune_force",
    "debriefing_force",
    "free_modules",
    "power_up_army_in_battle",
    "restore_heroes_in_battle",
    "multiplication_of_resources_ads",
    "multiplication_of_medals_and_points_ads",
    "fast_construction_ads",
};
// Covers the first three kinds by position: index 0 is vatBuildings, 1 is vatUnits, 2 is vatTechs.
// init copies them into gLabels.
constexpr const char* kSpeedUpLabels[] = {"building_acceleration", "troop_acceleration", "technology_acceleration"};
// init and shutdown both walk this array, so an event added here is registered and unregistered
// together. It also needs a case in onEvent.
constexpr int32_t kEvents[] = {EVENT_MAIN_PAGE_READY, EVENT_APP_ACTIVE, EVENT_AD_SHOW_FINISHED, EVENT_STAR_BASE_LOADED,
                               EVENT_AD_LOAD_FINISHED};

bool gShowing = false;
// Kind of the video whose result is awaited; numVideoAdTypes means none. It outlives gShowing when
// the app returns to the foreground, so a late result still finds its kind.
int32_t gCurrentKind = numVideoAdTypes;
// Passed to the speed-up calls when the result arrives. It is not cleared after a show; the next
// show overwrites it.
uint32_t gTarget = 0;
int32_t gVideosLeft = -1;  // -1: no limit
bool gEnabled = true;
// Not reset by init, so the ad service is started once even when many bases load.
bool gAdCentreStarted = false;
bool gBannerNeeded = false;  // the loaded base's profile field 62
// Filled by init for the three speed-up kinds; the other labels stay empty.
SimpleString<32> gLabels[numVideoAdTypes];
std::mt19937 gShuffle{std::random_device{}()};

// One usable line of a kind's ad list. Entries marked random are tried only after the plain ones
// have failed.
struct Entry
{
    int32_t network;
    const char* unitId;  // in the config tree: valid while the config is
    bool random;
};

int32_t adConfigIndex()
{
    return config::getIndexByName("ad");
}

plist::Elem adConfig()
{
    return plist::Elem(config::getConfigByName("ad"));
}

// The kinds' ad lists, under "video"."ios".
plist::Elem kindList(const char* name)
{
    SimpleString<64> path;
    path.format("video.%s", "ios");
    return plist::getElem(plist::getElemByPath(adConfig(), path.c_str()), name);
}

// Falls back to `def` both when the "ad" config is not registered (negative index) and, through
// getInt, when the key is not found.
int32_t adInt(const char* key, int32_t def)
{
    const int32_t index = adConfigIndex();
    return index >= 0 ? config::getInt(uint32_t(index), key, def) : def;
}

// The default is a time string parsed the same way as the config value, so "10m" gives 600
// seconds.
uint32_t adDuration(const char* key, const char* def)
{
    const int32_t index = adConfigIndex();
    return game_tools::parseConfigTimeStr(index >= 0 ? config::getString(uint32_t(index), key, def) : def);
}

// The entries of a kind whose network is known, in config order.
void collectEntries(int32_t kind, std::vector<Entry>& out)
{
    // numVideoAdTypes is a legal argument here: it must not index kKindNames, which has no such
    // element. Negative kinds must be filtered out by the caller.
    const plist::Elem list = kindList(kind < numVideoAdTypes ? kKindNames[kind] : "");
    const uint32_t count = plist::getNumElems(list);
    for (uint32_t i = 0; i < count; ++i)
    {
        const plist::Elem entry = plist::getElemByIndex(list, i);
        const int32_t network = ads::getAdNetworkByName(plist::getString(plist::getElem(entry, "type"), ""));
        if (network == kNoNetwork)
            continue;
        out.push_back({network, plist::getString(plist::getElem(entry, "id"), ""),
                       plist::getBool(plist::getElem(entry, "random"), false)});
    }
}

// Rewards are given only on the player's own base or during an attack; a null base counts as
// neither.
bool inGrantingMode(const StarBase* base)
{
    return base && (base->getMode() == StarBase::modeOwn || base->getMode() == StarBase::modeAttack);
}

GameAPIEventHandler* handler()
{
    StarBase* base = gameAPI::profile::getStarBase();
    return base ? base->getEventHandler() : nullptr;
}

// The script callback of kinds 3 to 11 with the result.
void callKindCallback(int32_t kind, int32_t result)
{
    GameAPIEventHandler* h = handler();
    if (!h)
        return;
    // The three speed-up kinds have no callback here, because grant handles them on the star base
    // directly. They would fall to the default and do nothing.
    switch (kind)
    {
    case vatFortune:
    case vatFortuneForce:
        h->onVideoForLuckyWheelCallback(result);
        break;
    case vatDebriefingForce:
        h->onForceDebriefingVideoCallback(result);
        break;
    case vatFreeModules:
        h->onVideoForFreeModulesCallback(result);
        break;
    case vatPowerUpArmyInBattle:
        h->onVideoForPowerUpArmyInBattleCallback(result);
        break;
    case vatRestoreHeroesInBattle:
        h->onVideoForRestoreHeroesInBattleCallback(result);
        break;
    case vatMultiplicationOfResources:
        h->onVideoForMultiplicationOfResourcesCallback(result);
        break;
    case vatMultiplicationOfMedalsAndPoints:
        h->onVideoForMultiplicationOfMedalsAndPointsCallback(result);
        break;
    case vatFastConstruction:
        h->onVideoForFastConstructionCallback(result);
        break;
    default:
        break;
    }
}

// Result 1 or more is a full reward, 0 is a video left early, and a negative value is a failed
// show. For example, vatFreeModules hears only of 1 and up, vatFortune also of 0, and
// vatPowerUpArmyInBattle of negative results too.
void grant(StarBase& base, int32_t kind, int32_t network, int32_t result)
{
    // Comes before the branches below because they return early; the mark is set for 0 as well as
    // for a full view.
    if (kind == vatFortuneForce && result >= 0)
        gameAPI::profile::setAfterVideoAd();
    if (result >= 1)
    {
        switch (kind)
        {
        case vatBuildings:
            // The forced send happens only when the speed-up was applied, so the server learns of
            // it at once.
            if (gameAPI::speedUpUpgradeForVideoAd(base, network, gTarget))
                gameAPI::protocol::sendActionsForced(false);
            return;
        case vatUnits:
            gameAPI::speedUpUnitProductionForVideoAd(base, network, gTarget);
            return;
        case vatTechs:
            gameAPI::speedUpTechProductionForVideoAd(base, network, gTarget);
            return;
        default:
            callKindCallback(kind, result);
            return;
        }
    }
    if (result == 0)
    {
        // Only the kinds whose scripts wait for an answer hear of a video left early.
        if (kind == vatFortune || kind == vatFortuneForce || kind == vatDebriefingForce ||
            kind == vatPowerUpArmyInBattle || kind == vatRestoreHeroesInBattle)
            callKindCallback(kind, 0);
        return;
    }
    // Only negative results get this far. These two battle kinds are told of the failure; the
    // others stay silent.
    if (kind == vatPowerUpArmyInBattle || kind == vatRestoreHeroesInBattle)
        callKindCallback(kind, result);
}

// The finish action is queued first, so it precedes any action the grant adds. The label and the
// grant both read gCurrentKind, which is why the reset comes last.
void onShowFinished(int32_t network, int32_t result)
{
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaFinishWatchVideo,
                                          {{"label", getKindLabel(gCurrentKind)}});
    if (network != -1)
    {
        // A base in another mode gets no reward, but ads of the network are still prepared below.
        if (StarBase* base = gameAPI::profile::getStarBase(); inGrantingMode(base))
            grant(*base, gCurrentKind, network, result);
        prepareVideoAds(network);
    }
    gShowing = false;
    gCurrentKind = numVideoAdTypes;
}

void notifyAvailabilityChange(int32_t network)
{
    if (GameAPIEventHandler* h = handler())
        h->onVideoAdAvailabilityChange(network);
}
}  // namespace

void init()
{
    gShowing = false;
    gCurrentKind = numVideoAdTypes;
    gTarget = 0;
    for (SimpleString<32>& label : gLabels)
        label.clear();
    for (int32_t kind = 0; kind < int32_t(std::size(kSpeedUpLabels)); ++kind)
        gLabels[kind] = kSpeedUpLabels[kind];
    for (int32_t id : kEvents)
        event::regCallback(uint8_t(id), onEvent);
}

void shutdown()
{
    for (int32_t id : kEvents)
        event::unregCallback(uint8_t(id), onEvent);
}

void setShuffleSeed(uint32_t seed)
{
    gShuffle.seed(seed);
}

const char* getKindName(int32_t kind)
{
    return kind >= 0 && kind < numVideoAdTypes ? kKindNames[kind] : "";
}

const char* getKindLabel(int32_t kind)
{
    return kind >= 0 && kind < numVideoAdTypes ? gLabels[kind].c_str() : "";
}

// Asks for each configured ad that is not ready yet, across all kinds. Nothing is loaded without a
// base or while the tutorial disables video ads.
void prepareVideoAds(int32_t network)
{
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base || base->getTutorial().isVideoAdsDisabled())
        return;
    for (int32_t kind = 0; kind < numVideoAdTypes; ++kind)
    {
        std::vector<Entry> entries;
        collectEntries(kind, entries);
        for (const Entry& entry : entries)
        {
            // kNoNetwork means no filter; otherwise only entries of the given network pass.
            if (network != kNoNetwork && entry.network != network)
                continue;
            if (!ads::isAdAvailable(entry.network, entry.unitId))
                ads::prepareAd(entry.network, entry.unitId);
        }
    }
}

int32_t findReadyAdNetwork(int32_t kind, char* unitId, uint32_t size)
{
    // The check reports a bad kind and the code carries on with numVideoAdTypes, which
    // collectEntries can take without indexing the name table.
    if (!ZYR_CHECK_TEXT(kind >= 0 && kind < numVideoAdTypes, "type < video_ads::VideoAdType::numVideoAdTypes"))
        kind = numVideoAdTypes;
    std::vector<Entry> entries;
    collectEntries(kind, entries);
    std::vector<Entry> randoms;
    // Writes the unit id only for a ready entry, so the caller's buffer stays untouched when
    // nothing is found.
    const auto tryEntry = [&](const Entry& entry) {
        if (!ads::isAdAvailable(entry.network, entry.unitId))
            return false;
        if (unitId && size > 0)
        {
            // strncpy adds no terminator when the id fills the space, hence the explicit one. With
            // size 4, "abcdef" becomes "abc".
            strncpy(unitId, entry.unitId, size - 1);
            unitId[size - 1] = '\0';
        }
        return true;
    };
    // A ready plain entry returns at once, even if random ones stood before it in the config;
    // those are merely set aside.
    for (const Entry& entry : entries)
    {
        if (entry.random)
            randoms.push_back(entry);
        else if (tryEntry(entry))
            return entry.network;
    }
    std::shuffle(randoms.begin(), randoms.end(), gShuffle);
    for (const Entry& entry : randoms)
        if (tryEntry(entry))
            return entry.network;
    return kNoNetwork;
}

bool hasVideoAd(const char* kindName)
{
    const StarBase* base = gameAPI::profile::getStarBase();
    // Only a loaded base in another mode refuses; with no base at all the check goes on to the
    // counter and the ads.
    if (base && base->getMode() != StarBase::modeOwn && base->getMode() != StarBase::modeAttack)
        return false;
    if (gVideosLeft == 0)
        return false;
    int32_t kind = numVideoAdTypes;
    for (int32_t k = 0; kindName && k < numVideoAdTypes; ++k)
        if (strcmp(kindName, kKindNames[k]) == 0)
            kind = k;
    // An unmatched or null name leaves the kind at numVideoAdTypes and is reported as a caller's
    // mistake.
    if (kind == numVideoAdTypes)
    {
        ZYR_REPORT("!\"Unknown video ad type name!\"");
        return false;
    }
    return findReadyAdNetwork(kind) != kNoNetwork;
}

VideoAdState getVideoAdState()
{
    const StarBase* base = gameAPI::profile::getStarBase();
    // With no base the check reports and the answer is the banner state.
    if (!ZYR_CHECK_TEXT(base, "starBase"))
        return vasNeedBanner;
    return gBannerNeeded || gVideosLeft == 0 ? vasNeedBanner : vasOk;
}

bool showVideoAd(int32_t kind, uint32_t target)
{
    if (gVideosLeft == 0)
        return false;
    // A second show while one is pending would take the first one's reward:
    // it is refused until the result arrives.
    if (gShowing)
    {
        ZYR_LOG_WARNING("A rewarded video is already showing: the show of kind %d is refused\n", kind);
        return false;
    }
    char unitId[256] = {};
    const int32_t network = findReadyAdNetwork(kind, unitId, sizeof(unitId));
    if (network == kNoNetwork)
        return false;
    // The start action is forced out before the ad is shown, so it does not wait in the queue
    // while the video plays.
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaStartWatchVideo, {{"label", getKindLabel(kind)}});
    gameAPI::protocol::sendActionsForced(false);
    // The state is stored before showAd, so a result delivered during that call would already find
    // its kind and target.
    gShowing = true;
    gCurrentKind = kind;
    gTarget = target;
    // Counted when the show starts, so a video closed early uses one up too. Zero was refused
    // above and -1 stays as it is.
    if (gVideosLeft > 0)
        --gVideosLeft;
    ads::showAd(network, unitId);
    return true;
}

bool showForceDebriefingVideo()
{
    return showVideoAd(vatDebriefingForce, 0);
}

bool isShowingVideo()
{
    return gShowing;
}

int32_t getCurrentKind()
{
    return gCurrentKind;
}

// Takes a percentage of the remaining time, raises it to the minimum, then caps it at what
// remains. With the 600 s default minimum, 50 percent of 1800 s gives 900, 0 percent gives 600,
// and with 300 s left the result is 300. The fraction is cut off.
int32_t getBuildingSpeedUpSeconds(float remaining)
{
    const float percent = float(adInt("videoAdBuildingSpeedUpPercent", 0));
    const float minTime = float(adDuration("videoAdBuildingSpeedUpMinTime", "10m"));
    const float seconds = std::min(std::max(remaining * percent * 0.01f, minTime), remaining);
    return int32_t(seconds);
}

int32_t getVideoAdSpeedUpTimeSeconds()
{
    return adInt("videoAdSpeedUpTimeSeconds", 900);
}

void loadFromProfile(const game_logic::profile_data::ProfileData& profile)
{
    // Unlike the two fields below, a profile without this field resets the flag to false; the
    // others keep their former value.
    gBannerNeeded = profile.has_video_ads_off() && profile.video_ads_off();
    if (profile.has_video_ads_enabled())
        gVideosLeft = profile.video_ads_enabled();
    if (profile.has_video_speedup_from_first_rank())
        gEnabled = profile.video_speedup_from_first_rank();
}

bool isBannerNeeded()
{
    return gBannerNeeded;
}

void setVideosLeft(int32_t count)
{
    gVideosLeft = count;
}

int32_t getVideosLeft()
{
    return gVideosLeft;
}

void setVideoAdsEnabled(bool enabled)
{
    gEnabled = enabled;
}

bool isVideoAdsEnabled()
{
    return gEnabled;
}

bool isVideoAdForCrystalsAvailable()
{
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return false;
    return base->getRank() >= config::getInt(0, "game.video_ad_for_crystals_rank", 10);
}

bool isVideoAdForSpeedupAvailable()
{
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return false;
    // On the player's own event base the enabled flag lowers the needed rank to 1; in other cases
    // the config's minimum applies, 5 by default.
    if (gEnabled && base->getMode() == StarBase::modeOwn && base->isEventBase())
        return base->getRank() >= 1;
    return base->getRank() >= adInt("videoAdSpeedupMinrank", 5);
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_APP_ACTIVE:
        // Only the flag is cleared. The kind and target stay for a result that arrives afterwards.
        gShowing = false;
        break;
    case EVENT_MAIN_PAGE_READY:
        prepareVideoAds(kNoNetwork);
        break;
    case EVENT_STAR_BASE_LOADED:
        if (!gAdCentreStarted)
        {
            gAdCentreStarted = true;
            platform::startAdService();
        }
        break;
    case EVENT_AD_LOAD_FINISHED:
        if (data)
            notifyAvailabilityChange(static_cast<const ads::AdResult*>(data)->network);
        break;
    case EVENT_AD_SHOW_FINISHED:
        if (data)
        {
            // The event's data must be an ads::AdResult; a null pointer is ignored.
            const auto* record = static_cast<const ads::AdResult*>(data);
            onShowFinished(record->network, record->result);
        }
        break;
    default:
        break;
    }
}
}  // namespace video_ads
