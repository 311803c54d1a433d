#pragma once

// The modules' script classes: ModulesInventoryHelper (the current base's
// inventory), Inventory (by pointer into the loaded base) and Module (by
// pointer into an inventory; refused once a load of the inventory deleted
// it), with the class-wide readers of the module config and type
// conversions, and the star-base helper's tower-module rows.

#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/logic/modules/Module.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::Inventory)
ZYR_LUA_TYPE(gameAPI::Module)

namespace lua_support
{
// getModuleCoefForBuilding, getModuleLevelForBuilding, getModuleTierForBuilding.
void appendStarBaseHelperModuleRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// ModulesInventoryHelper, Inventory and Module, in this order.
void addModuleClasses();
}  // namespace lua_support
