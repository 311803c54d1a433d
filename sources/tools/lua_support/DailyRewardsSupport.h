#pragma once

// The script classes of the daily rewards and the two small shops: the
// helpers DailyRewardsHelper, CardsShopHelper and CreditsShopHelper, each
// pushing the current base's manager, and the pointer classes DailyRewards,
// CardsShop and CreditsShop whose methods act on it. A method called on its
// class table has no manager: it answers its default and changes nothing.

#include "gameAPI/logic/DailyRewards/DailyRewards.h"
#include "gameAPI/logic/resources/CardsShop.h"
#include "gameAPI/logic/resources/CreditsShop.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::DailyRewards)
ZYR_LUA_TYPE(gameAPI::CardsShop)
ZYR_LUA_TYPE(CreditsShop)

namespace lua_support
{
// The six classes, helpers first, at their place in the export unit's class order.
void addDailyRewardsAndShopsClasses();
}  // namespace lua_support
