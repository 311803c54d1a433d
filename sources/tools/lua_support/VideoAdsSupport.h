#pragma once

// The rewarded videos' script side: the "video_ads_" and
// "video_request_loader_" global functions, the video_ads constants, the
// classes VideoAds (StarBase's getVideoAdsPtr) and AttackInfoAdsHelper
// (AttackInfo's getAdsHelperPtr), and the two small game-level functions
// the video screens use.

#include "gameAPI/logic/VideoAds/VideoAds.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::VideoAds)
ZYR_LUA_TYPE(gameAPI::AttackInfoAdsHelper)

namespace lua_support
{
void addVideoAdsFunctions();
void appendStarBaseVideoAdsRows(std::vector<luaL_Reg>& rows);
// The AttackInfo row that pushes the attack's helper.
int attackInfo_getAdsHelperPtr(lua_State* L);
void addVideoAdsClasses();
}  // namespace lua_support
