#include "tools/lua_support/VideoAdsSupport.h"

#include "ads/video_ads.h"
#include "common/config/Config.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "tools/lua_support/AttackSupport.h"
#include "gameAPI/profile/profile.h"
#include "network/ads/Ads.h"
#include "tools/game_tools/GameTools.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::VideoAds, "VideoAds")
ZYR_LUA_CLASS(gameAPI::AttackInfoAdsHelper, "AttackInfoAdsHelper")

namespace lua_support
{
namespace
{
using gameAPI::AttackInfoAdsHelper;
using gameAPI::VideoAds;
using luaZyr::toLua;

// ---- video_ads_ ----------------------------------------------------------------------

int va_isEnabled(lua_State* L)
{
    return toLua(L, video_ads::isVideoAdsEnabled());
}
int va_isSupported(lua_State* L)
{
    return toLua(L, true);
}
int va_hasVideoAd(lua_State* L)
{
    return toLua(L, video_ads::hasVideoAd(lua_tostring(L, 1)));
}
int va_videoAdState(lua_State* L)
{
    return toLua(L, int32_t(video_ads::getVideoAdState()));
}
template <int32_t Kind>
int va_showForBuilding(lua_State* L)
{
    return toLua(L, video_ads::showVideoAd(Kind, fromLua<unsigned int>(L, 1)));
}
template <int32_t Kind>
int va_show(lua_State* L)
{
    return toLua(L, video_ads::showVideoAd(Kind, 0));
}
int va_isVideoAdForCrystalsAvailable(lua_State* L)
{
    return toLua(L, video_ads::isVideoAdForCrystalsAvailable());
}
int va_isVideoAdForSpeedupAvailable(lua_State* L)
{
    return toLua(L, video_ads::isVideoAdForSpeedupAvailable());
}
int va_showApplovinDebugger(lua_State*)
{
    ads::showMediationDebugger();
    return 0;
}
int va_getBuildingSpeedUpSeconds(lua_State* L)
{
    return toLua(L, video_ads::getBuildingSpeedUpSeconds(fromLua<float>(L, 1)));
}

// ---- The video-pack player: this game has none ---------------------------------------

int vrl_openAndPlayVideoPack(lua_State* L)
{
    fromLua<const char*>(L, 1);
    fromLua<const char*>(L, 2);
    fromLua<const char*>(L, 3);
    lua_pushnil(L);
    return 1;
}
int vrl_stopAndCloseVideoPack(lua_State* L)
{
    fromLua<const char*>(L, 1);
    fromLua<bool>(L, 2);
    return toLua(L, false);
}

// ---- Game-level -------------------------------------------------------------------------

int game_getVideoDisableDurationHours(lua_State* L)
{
    const int32_t index = config::getIndexByName("player_settings");
    const char* text = index >= 0 ? config::getString(uint32_t(index), "video_disable_duration", "7d") : "7d";
    return toLua(L, int32_t(game_tools::parseConfigTimeStr(text) / 3600));
}
int profile_setTypeAfterVideoAdForRequestStarBase(lua_State* L)
{
    gameAPI::profile::setTypeAfterVideoAdForRequestStarBase(fromLua<const char*>(L, 1));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"video_ads_isEnabled", va_isEnabled},
    {"video_ads_isSupported", va_isSupported},
    {"video_ads_hasVideoAd", va_hasVideoAd},
    {"video_ads_videoAdState", va_videoAdState},
    {"video_ads_showVideoAdForBuildingUpgradeSpeedUp", va_showForBuilding<video_ads::vatBuildings>},
    {"video_ads_showVideoAdForUnitsProductionSpeedUp", va_showForBuilding<video_ads::vatUnits>},
    {"video_ads_showVideoAdForTechsProductionSpeedUp", va_showForBuilding<video_ads::vatTechs>},
    {"video_ads_showVideoAdForLuckyWheel", va_show<video_ads::vatFortune>},
    {"video_ads_showVideoAdForLuckyWheelForce", va_show<video_ads::vatFortuneForce>},
    {"video_ads_showForceDebriefingVideo", va_show<video_ads::vatDebriefingForce>},
    {"video_ads_showVideoAdForFreeModules", va_show<video_ads::vatFreeModules>},
    {"video_ads_showVideoAdForPowerUpArmyInBattle", va_show<video_ads::vatPowerUpArmyInBattle>},
    {"video_ads_showVideoAdForRestoreHeroesInBattle", va_show<video_ads::vatRestoreHeroesInBattle>},
    {"video_ads_showVideoAdForMultiplicationOfResources", va_show<video_ads::vatMultiplicationOfResources>},
    {"video_ads_showVideoAdForMultiplicationOfMedalsAndPoints", va_show<video_ads::vatMultiplicationOfMedalsAndPoints>},
    {"video_ads_showVideoAdForFastConstruction", va_show<video_ads::vatFastConstruction>},
    {"video_ads_isVideoAdForCrystalsAvailable", va_isVideoAdForCrystalsAvailable},
    {"video_ads_isVideoAdForSpeedupAvailable", va_isVideoAdForSpeedupAvailable},
    {"video_ads_showApplovinDebugger", va_showApplovinDebugger},
    {"video_ads_getBuildingSpeedUpSeconds", va_getBuildingSpeedUpSeconds},
    {"video_request_loader_openAndPlayVideoPack", vrl_openAndPlayVideoPack},
    {"video_request_loader_stopAndCloseVideoPack", vrl_stopAndCloseVideoPack},
    {"game_getVideoDisableDurationHours", game_getVideoDisableDurationHours},
    {"profile_setTypeAfterVideoAdForRequestStarBase", profile_setTypeAfterVideoAdForRequestStarBase},
};

const luaZyr::LuaConstant kStates[] = {
    {"vasOk", video_ads::vasOk},
    {"vasNeedBanner", video_ads::vasNeedBanner},
    {"vasLocked", video_ads::vasLocked},
    {"numVideoAdStates", video_ads::numVideoAdStates},
};

// ---- VideoAds: its methods work on the class table too ---------------------------------

int videoAds_show(lua_State* L)
{
    return toLua(L, VideoAds::show(fromLua<const char*>(L, 2)));
}
int videoAds_onVideoFinished(lua_State*)
{
    VideoAds::onVideoFinished();
    return 0;
}
const luaL_Reg kVideoAdsMethods[] = {
    {"show", videoAds_show},
    {"onVideoFinished", videoAds_onVideoFinished},
};

int starBase_getVideoAdsPtr(lua_State* L)
{
    gameAPI::StarBase* base = baseSelf<gameAPI::StarBase>(L);
    if (!base)
        luaZyr::answerWithoutObject(L);
    // The record has no data of its own: one object serves every base.
    static VideoAds sVideoAds;
    return pushBaseObject<VideoAds>(L, &sVideoAds);
}

// ---- AttackInfoAdsHelper ------------------------------------------------------------------

template <bool (AttackInfoAdsHelper::*Get)() const>
int flag(lua_State* L, AttackInfoAdsHelper& ads)
{
    return toLua(L, (ads.*Get)());
}
template <void (AttackInfoAdsHelper::*Do)()>
int act(lua_State*, AttackInfoAdsHelper& ads)
{
    (ads.*Do)();
    return 0;
}
int ads_getPowerUpMultiplier(lua_State* L, AttackInfoAdsHelper& ads)
{
    return toLua(L, ads.getPowerUpMultiplier());
}
int ads_getHeroesRestoreState(lua_State* L, AttackInfoAdsHelper& ads)
{
    return toLua(L, ads.getHeroesRestoreState(fromLua<int>(L, 2)));
}
int ads_markHeroAsRestored(lua_State* L, AttackInfoAdsHelper& ads)
{
    ads.markHeroAsRestored(fromLua<int>(L, 2));
    return 0;
}
int ads_calcBonusResource(lua_State* L, AttackInfoAdsHelper& ads)
{
    return toLua(L, ads.calcBonusResource(fromLua<int>(L, 2)));
}
int ads_calcBonusMedalsAndPoints(lua_State* L, AttackInfoAdsHelper& ads)
{
    return toLua(L, ads.calcBonusMedalsAndPoints(fromLua<int>(L, 2)));
}
int ads_useFastConstruction(lua_State*)
{
    AttackInfoAdsHelper::useFastConstruction();
    return 0;
}
int ads_useForceVideoAfterBattle(lua_State* L, AttackInfoAdsHelper&)
{
    AttackInfoAdsHelper::useForceVideoAfterBattle(fromLua<const char*>(L, 2));
    return 0;
}
int ads_getInfo_PowerUpPercent(lua_State* L)
{
    return toLua(L, AttackInfoAdsHelper::getInfo_PowerUpPercent());
}
int ads_getInfo_ResourcesAdsMultiplicator(lua_State* L)
{
    return toLua(L, AttackInfoAdsHelper::getInfo_ResourcesAdsMultiplicator());
}
int ads_getInfo_MedalsAndPointsAdsMultiplicator(lua_State* L)
{
    return toLua(L, AttackInfoAdsHelper::getInfo_MedalsAndPointsAdsMultiplicator());
}

template <int (*Body)(lua_State*, AttackInfoAdsHelper&)>
int adsMethod(lua_State* L)
{
    return objectMethod<AttackInfoAdsHelper, Body>(L);
}

const luaL_Reg kAdsMethods[] = {
    {"enablePowerUp", adsMethod<act<&AttackInfoAdsHelper::enablePowerUp>>},
    {"isPowerUpEnabled", adsMethod<flag<&AttackInfoAdsHelper::isPowerUpEnabled>>},
    {"canEnablePowerUp", adsMethod<flag<&AttackInfoAdsHelper::canEnablePowerUp>>},
    {"getPowerUpMultiplier", adsMethod<ads_getPowerUpMultiplier>},
    {"canUseHeroesRestore", adsMethod<flag<&AttackInfoAdsHelper::canUseHeroesRestore>>},
    {"getHeroesRestoreState", adsMethod<ads_getHeroesRestoreState>},
    {"markHeroAsRestored", adsMethod<ads_markHeroAsRestored>},
    {"isResourcesEnabled", adsMethod<flag<&AttackInfoAdsHelper::isResourcesEnabled>>},
    {"canEnableResources", adsMethod<flag<&AttackInfoAdsHelper::canEnableResources>>},
    {"enableResources", adsMethod<act<&AttackInfoAdsHelper::enableResources>>},
    {"calcBonusResource", adsMethod<ads_calcBonusResource>},
    {"isMedalsAndPointsEnabled", adsMethod<flag<&AttackInfoAdsHelper::isMedalsAndPointsEnabled>>},
    {"canEnableMedalsAndPoints", adsMethod<flag<&AttackInfoAdsHelper::canEnableMedalsAndPoints>>},
    {"enableMedalsAndPoints", adsMethod<act<&AttackInfoAdsHelper::enableMedalsAndPoints>>},
    {"calcBonusMedalsAndPoints", adsMethod<ads_calcBonusMedalsAndPoints>},
    {"canUseFastConstruction", adsMethod<flag<&AttackInfoAdsHelper::canUseFastConstruction>>},
    {"useFastConstruction", ads_useFastConstruction},
    {"useForceVideoAfterBattle", adsMethod<ads_useForceVideoAfterBattle>},
    {"getInfo_PowerUpPercent", ads_getInfo_PowerUpPercent},
    {"getInfo_ResourcesAdsMultiplicator", ads_getInfo_ResourcesAdsMultiplicator},
    {"getInfo_MedalsAndPointsAdsMultiplicator", ads_getInfo_MedalsAndPointsAdsMultiplicator},
};
}  // namespace

int attackInfo_getAdsHelperPtr(lua_State* L)
{
    gameAPI::AttackInfo* info = baseSelf<gameAPI::AttackInfo>(L);
    if (!info)
    {
        lua_pushnil(L);
        return 1;
    }
    return pushBaseObject<AttackInfoAdsHelper>(L, &AttackInfoAdsHelper::of(info));
}

void addVideoAdsFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}

void appendStarBaseVideoAdsRows(std::vector<luaL_Reg>& rows)
{
    rows.push_back({"getVideoAdsPtr", starBase_getVideoAdsPtr});
}

void addVideoAdsClasses()
{
    luaZyr::addLuaClass<VideoAds>(kVideoAdsMethods);
    luaZyr::addLuaClass<AttackInfoAdsHelper>(kAdsMethods);
    luaZyr::addLuaConstants("video_ads", kStates);
}
}  // namespace lua_support
