#pragma once

// The VIP level's script class Vip (a pointer object of the loaded base,
// whose class table also holds the ability constants) and the star-base
// helper's row getVip.

#include "gameAPI/logic/Vip/Vip.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(Vip)

namespace lua_support
{
void appendStarBaseHelperVipRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// At its place in the export unit's class order.
void addVipClass();
}  // namespace lua_support
