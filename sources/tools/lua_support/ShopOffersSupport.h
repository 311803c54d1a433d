#pragma once

// The premium shop's script classes, pointer objects of the loaded base:
// ShopOfferContent, ShopOffer, ShopOffersTab and ShopOffers (whose
// notifyAboutShowingForcedOffer and cfg_offerInHUDTime also work on the
// class table), and the star-base helper's row getShopOffers. Pictures are
// the engine's Material objects.

#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::ShopOfferContent)
ZYR_LUA_TYPE(gameAPI::ShopOffer)
ZYR_LUA_TYPE(gameAPI::ShopOffersTab)
ZYR_LUA_TYPE(gameAPI::ShopOffers)

namespace lua_support
{
// ShopOfferContent, ShopOffer, ShopOffersTab, ShopOffers, in that order.
void addShopOffersClasses();
void appendStarBaseHelperShopOffersRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
