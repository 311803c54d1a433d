#pragma once

// The script classes of the base's non-building features: Garbage and
// Decoration objects (each checked for life on every call: one that left
// its base raises a Lua error), the static Shield queries, the Surfaces
// record, and the star base's rows that create and reach them and its
// player services.

#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/Surfaces/Surfaces.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::Garbage)
ZYR_LUA_TYPE(gameAPI::Decoration)
ZYR_LUA_TYPE(gameAPI::Surfaces)

namespace lua_support
{
// Script objects of a garbage object and a decoration; nil for null.
int pushGarbage(lua_State* L, gameAPI::Garbage* garbage);
int pushDecoration(lua_State* L, gameAPI::Decoration* decoration);

// The StarBase rows of garbage, decorations and surfaces, and the
// StarBaseHelper rows of those and of the shield and the player services.
void appendStarBaseGarbageRows(std::vector<luaL_Reg>& rows);
void appendStarBaseHelperServiceRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// The Garbage, Decoration, Shield and Surfaces classes, and the Surfaces constants.
void addGarbageClasses();
}  // namespace lua_support
