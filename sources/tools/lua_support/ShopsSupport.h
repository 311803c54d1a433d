#pragma once

// The small shops' and offer rewards' script classes: AchievementsHelper on
// the current base's achievements; ShopOfferReward (a pointer object of the
// loaded base, or an owned copy) and ShopOfferRewardItem (an item of one,
// read by index; the item object keeps its reward alive); the
// "resourceWS_" globals; ResourcesShop, CorporationCrystalsShop and
// ModulesSupplyPacksShop, which have no objects of their own;
// RewardForChooseOffer (a pointer object) with the star-base helper's row
// getRewardForChooseOffer; and the globals "startPurchase" and
// "getPurchaseItemName".

#include "gameAPI/logic/RewardForChooseOffer/RewardForChooseOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::ShopOfferReward)
ZYR_LUA_TYPE(gameAPI::ShopOfferRewardItem)
ZYR_LUA_TYPE(gameAPI::RewardForChooseOffer)

namespace lua_support
{
// A reward that the loaded base owns, or an owned copy of one.
int pushShopOfferReward(lua_State* L, gameAPI::ShopOfferReward* reward);
int pushShopOfferRewardCopy(lua_State* L, const gameAPI::ShopOfferReward& reward);

void addShopsFunctions();  // "resourceWS_" globals, startPurchase, getPurchaseItemName
void appendStarBaseHelperShopsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// Each at its place in the export unit's class order.
void addResourcesShopClass();
void addCorporationCrystalsShopClass();
void addAchievementsHelperClass();
void addShopOfferRewardClasses();  // ShopOfferRewardItem, ShopOfferReward
void addModulesSupplyPacksShopClass();
void addRewardForChooseOfferClass();
}  // namespace lua_support
