#pragma once

// The script classes StarPort and CommandCenter, and the star base's star-port
// rows of StarBase and StarBaseHelper.

#include "gameAPI/logic/buildings/CommandCenter.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::StarPort)
ZYR_LUA_TYPE(gameAPI::CommandCenter)

namespace lua_support
{
void addStarPortClass();
void addCommandCenterClass();
// StarBase: the production times, the ship time and the star-port lookups.
void appendStarBaseStarPortRows(std::vector<luaL_Reg>& rows);
// StarBaseHelper: the same and the conversion by the command centre, the
// ship cost (argument 1 checked against `helperClass`).
void appendStarBaseHelperStarPortRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
