#pragma once

// The defense mode for scripts: the "defense_logic_" functions and the
// "defense_logic" technology constants the battle scripts drive the waves
// with, and the class DefenseInfo on the star base's defense record with the
// helper's row getDefenseInfo.

#include "gameAPI/logic/Defense/DefenseInfo.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::DefenseInfo)

namespace lua_support
{
void addDefenseFunctions();
void addDefenseConstants();
// At its place in the export unit's class order.
void addDefenseInfoClass();
// getDefenseInfo, before getVip (at the end when that row is absent).
void appendStarBaseHelperDefenseRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
