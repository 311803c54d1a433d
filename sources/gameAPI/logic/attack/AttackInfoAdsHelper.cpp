/*
 * Decides which boosts an attacker may get for watching a video, and applies them. Each boost's
 * settings are looked up by name in the "ad" config, and one shared check weighs them against the
 * purchases, the account's creation time and the last watch. Those two times are loaded from
 * server data, so load them before asking whether a boost is available. Enabling a boost does not
 * repeat that check: it stores the effect here and reports the video to the server. The bonus
 * calculations then read only the stored effect.
 */
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"

#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/AdsSegment.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "tools/game_tools/GameTools.h"

#include "player_info.pb.h"
#include "pvp_match.pb.h"
#include "video.pb.h"

#include <cmath>

namespace gameAPI
{
namespace
{
// Keys under "battle_ads" in the config. A name that matches no entry there makes its boost
// unavailable.
constexpr const char* kPowerUp = "power_up_army_ads";
constexpr const char* kHeroRestore = "extra_life_for_heroes_ads";
constexpr const char* kResources = "multiplication_of_resources_ads";
constexpr const char* kMedals = "multiplication_of_medals_and_points_ads";
constexpr const char* kFastConstruction = "instant_training_ads";

// The default is a time string as well and goes through the same parser as the configured value.
int64_t duration(plist::Elem ad, const char* key, const char* def)
{
    return int64_t(game_tools::parseConfigTimeStr(plist::getString(plist::getElem(ad, key), def)));
}

float multiplicator(const char* name)
{
    const plist::Elem ad = AttackInfoAdsHelper::getBattleAdConfig(name);
    if (!ad)
        return 1.0f;
    // The factor for the whole amount: an increase of 50 gives 1.5. A missing percentage gives 1,
    // the same as a missing ad.
    return 1.0f + float(plist::getInt(plist::getElem(ad, "increase_percent"), 0)) * 0.01f;
}

int32_t bonusOf(bool enabled, float bonus, int32_t amount)
{
    if (amount <= 0 || !enabled)
        return 0;
    // Only the extra is returned, with the fraction dropped: a bonus of 0.5 on 25 gives 12, not
    // 12.5.
    return int32_t(std::trunc(bonus * float(amount)));
}

bool isHeroType(int32_t heroType)
{
    // The result of the check is passed on, so callers can skip the array access for a bad type.
    return ZYR_CHECK_TEXT(heroType >= 0 && heroType < AttackInfoAdsHelper::kNumHeroTypes,
                          "heroType < Hero::Type::numTypes");
}
}  // namespace

AttackInfoAdsHelper& AttackInfoAdsHelper::of(const AttackInfo* session)
{
    ZYR_FATAL_CHECK(session);
    return session->getAdsHelper();
}

// The install and last watch times are cleared too, so they must be loaded again afterwards.
void AttackInfoAdsHelper::reset()
{
    *this = AttackInfoAdsHelper();
}

void AttackInfoAdsHelper::loadInstallTime(const game_logic::player_info::PlayerInfo& info)
{
    if (info.has_account_creation_timestamp())
        mInstallTime = info.account_creation_timestamp();
}

void AttackInfoAdsHelper::loadLastVideos(const game_logic::pvp_match::PVPMatch& match)
{
    if (!match.has_player_video())
        return;
    for (const game_logic::video::VideoInfo& video : match.player_video().videos())
    {
        // The server's video types are numbered as BattleVideoType.
        switch (static_cast<int32_t>(video.video_type()))
        {
        case bvtResources:
            mResourcesLastWatch = video.last_watch_time();
            break;
        case bvtMedalsAndPoints:
            mMedalsLastWatch = video.last_watch_time();
            break;
        case bvtFastConstruction:
            mFastConstructionLastWatch = video.last_watch_time();
            break;
        // Other video types keep no watch time here; their availability checks pass 0 instead.
        default:
            break;
        }
    }
}

// A segment inside the list replaces "forced_ads" entirely: with three segments, 2 picks the last
// entry, while 3 or a negative number falls back to "forced_ads". An ad missing from the chosen
// segment is not looked up in the fallback.
plist::Elem AttackInfoAdsHelper::getBattleAdConfig(const char* name)
{
    const plist::Elem root(config::getConfigByName("ad"));
    const int32_t segment = gameAPI::profile::getAdSegment();
    const plist::Elem segments = plist::getElem(root, "forced_ads_by_segments");
    plist::Elem holder;
    if (segment >= 0 && uint32_t(segment) < plist::getNumElems(segments))
        holder = plist::getElemByIndex(segments, uint32_t(segment));
    else
        holder = plist::getElem(root, "forced_ads");
    const plist::Elem ad = plist::getElem(plist::getElem(holder, "battle_ads"), name ? name : "");
    // Anything but a dictionary becomes an empty element, so callers need only test for that.
    return plist::getType(ad) == plist::tDict ? ad : plist::Elem();
}

bool AttackInfoAdsHelper::canUseBattleAd(const char* name, int64_t lastWatch) const
{
    const plist::Elem ad = getBattleAdConfig(name);
    if (!ad || !plist::getBool(plist::getElem(ad, "is_enabled"), false))
        return false;
    // Players who purchased in this session get the ad only if the config explicitly allows
    // payers.
    if (gameAPI::profile::hasPurchasedInSession() &&
        !plist::getBool(plist::getElem(ad, "is_enabled_for_payers"), false))
        return false;
    const int64_t now = game_tools::getServerTimeCurrent();
    if (now - int64_t(mInstallTime) < duration(ad, "cooldown_from_install", "1h"))
        return false;
    // Zero or less means no recorded watch, so there is no repeat cooldown to wait for.
    if (lastWatch <= 0)
        return true;
    // Without a "cooldown" entry the ad can be repeated at once, unlike the install wait, which
    // defaults to an hour.
    if (plist::getElem(ad, "cooldown"))
        return now - lastWatch >= duration(ad, "cooldown", "1h");
    return true;
}

void AttackInfoAdsHelper::sendWatchVideo(int32_t videoType, const char* videoId)
{
    protocol::sendAttackAction(protocol::aaWatchVideo,
                               {{"video_type", videoType}, {"video_id", videoId ? videoId : ""}});
    protocol::sendActionsForced(false);
}

void AttackInfoAdsHelper::enablePowerUp()
{
    mPowerUpEnabled = true;
    // 25 percent gives a multiplier of 1.25; a missing setting gives 1.
    mPowerUpMultiplier = float(getInfo_PowerUpPercent() + 100) * 0.01f;
    sendWatchVideo(bvtPowerUpArmy, "");
}

bool AttackInfoAdsHelper::canEnablePowerUp() const
{
    // Passing 0 skips the repeat cooldown; the enabled, payer and install checks still apply.
    return canUseBattleAd(kPowerUp, 0);
}

bool AttackInfoAdsHelper::canUseHeroesRestore() const
{
    return canUseBattleAd(kHeroRestore, 0);
}

int32_t AttackInfoAdsHelper::getHeroesRestoreState(int32_t heroType) const
{
    // Availability comes first: while the ad is unavailable, even a hero already restored reads as
    // hrsCantUse.
    if (!canUseHeroesRestore() || !isHeroType(heroType))
        return hrsCantUse;
    return mHeroRestoreState[heroType];
}

void AttackInfoAdsHelper::markHeroAsRestored(int32_t heroType)
{
    // A bad type changes no state, but the video is still reported.
    if (isHeroType(heroType))
        mHeroRestoreState[heroType] = hrsAlreadyUsed;
    sendWatchVideo(bvtHeroRestore, "");
}

bool AttackInfoAdsHelper::canEnableResources() const
{
    return canUseBattleAd(kResources, int64_t(mResourcesLastWatch));
}

void AttackInfoAdsHelper::enableResources()
{
    mResourcesEnabled = true;
    const float m = getInfo_ResourcesAdsMultiplicator();
    // Keeps only the part above the original amount: a factor of 1.5 is stored as 0.5, so 200
    // looted earns 100 more. The value is fixed here, and later bonus calculations do not read the
    // config again.
    mResourcesBonus = m > 0 ? m - 1.0f : 0.0f;
    sendWatchVideo(bvtResources, "");
}

int32_t AttackInfoAdsHelper::calcBonusResource(int32_t amount) const
{
    return bonusOf(mResourcesEnabled, mResourcesBonus, amount);
}

bool AttackInfoAdsHelper::canEnableMedalsAndPoints() const
{
    return canUseBattleAd(kMedals, int64_t(mMedalsLastWatch));
}

void AttackInfoAdsHelper::enableMedalsAndPoints()
{
    mMedalsEnabled = true;
    const float m = getInfo_MedalsAndPointsAdsMultiplicator();
    mMedalsBonus = m > 0 ? m - 1.0f : 0.0f;
    sendWatchVideo(bvtMedalsAndPoints, "");
}

int32_t AttackInfoAdsHelper::calcBonusMedalsAndPoints(int32_t amount) const
{
    return bonusOf(mMedalsEnabled, mMedalsBonus, amount);
}

bool AttackInfoAdsHelper::canUseFastConstruction() const
{
    return canUseBattleAd(kFastConstruction, int64_t(mFastConstructionLastWatch));
}

void AttackInfoAdsHelper::useFastConstruction()
{
    sendWatchVideo(bvtFastConstruction, "");
    // The report above goes out even when the profile has no star base or the base has no event
    // handler.
    if (StarBase* base = gameAPI::profile::getStarBase(); base && base->getEventHandler())
        base->getEventHandler()->onUnitsRecreationFinish(true);
}

// Stores no effect; this is the one report that carries an id from the caller.
void AttackInfoAdsHelper::useForceVideoAfterBattle(const char* videoId)
{
    sendWatchVideo(bvtForcedAfterBattle, videoId);
}

int32_t AttackInfoAdsHelper::getInfo_PowerUpPercent()
{
    return plist::getInt(plist::getElem(getBattleAdConfig(kPowerUp), "percentage_of_power_up"), 0);
}

float AttackInfoAdsHelper::getInfo_ResourcesAdsMultiplicator()
{
    return multiplicator(kResources);
}

float AttackInfoAdsHelper::getInfo_MedalsAndPointsAdsMultiplicator()
{
    return multiplicator(kMedals);
}
}  // namespace gameAPI
