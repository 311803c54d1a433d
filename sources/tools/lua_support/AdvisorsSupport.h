#pragma once

// The advisors' and mini boosts' script classes: PremiumAdvisor (by pointer
// into the loaded base, refused once that base is released) with its
// constants, DroneBonusesHelper, MiniBoostsHelper and MiniBoosts on the
// current base, OfferForAdvisor on the game's one advisor offer with the
// global "game_getOfferForAdvisor", and the star-base helper's rows
// getPremiumAdvisor, getSpecialAdvisor and getActiveAdvisorWithMinTimeLeft.

#include "gameAPI/logic/OfferForAdvisor/OfferForAdvisor.h"
#include "gameAPI/logic/advisors/PremiumAdvisor.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::PremiumAdvisor)
ZYR_LUA_TYPE(gameAPI::OfferForAdvisor)

namespace lua_support
{
// The game's advisor offer: it lives from the first use to the program's exit.
gameAPI::OfferForAdvisor& getOfferForAdvisor();

void appendStarBaseHelperAdvisorRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// Each at its place in the export unit's class order.
void addDroneBonusesHelperClass();
void addPremiumAdvisorClass();
void addMiniBoostsClasses();
void addOfferForAdvisorClass();
// "game_getOfferForAdvisor", among the game-level functions.
void addOfferForAdvisorFunction();
}  // namespace lua_support
