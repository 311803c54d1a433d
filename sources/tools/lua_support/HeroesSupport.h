#pragma once

// The heroes' script classes: HeroesHelper (hero configuration by type,
// level and grade, on its class table), Hero and HeroesInventory (by pointer
// into the loaded base, refused once that base is released; or an
// inventory's value copy, which shares the heroes and refers to the same
// base), the building classes DronPod and HeroPad, the star-base helper's
// hero rows and the global heroPad_getdetectionRadius.

#include "gameAPI/logic/buildings/DronPod.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::Hero)
ZYR_LUA_TYPE(gameAPI::HeroesInventory)
ZYR_LUA_TYPE(gameAPI::DronPod)
ZYR_LUA_TYPE(gameAPI::HeroPad)

namespace lua_support
{
// A value copy of `inventory` as a HeroesInventory object: its own list of
// the same heroes, tied to the base loaded now.
int pushHeroesInventoryCopy(lua_State* L, const gameAPI::HeroesInventory& inventory);

// The star-base helper's hero rows (getHeroInventory ... startLevelUp), in order.
void appendStarBaseHelperHeroRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// Each at its place in the export unit's class order.
void addDronPodClass();
void addHeroPadClass();
void addHeroClasses();
void addHeroFunctions();
}  // namespace lua_support
