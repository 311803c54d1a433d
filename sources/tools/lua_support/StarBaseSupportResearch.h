#pragma once

// The unit research buildings' script classes. BaseUnitResearch (what the
// star-base getters hand out) binds the Building method set and the unit
// research set; Academy, MachineShop and HeavyVehicleFactory (what the
// scene hands out) bind both and then the unlock research set, each under
// its own metatable.

#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/TechCenter.h"

#include <vector>
#include "tools/lua_support/StarBaseSupportBuildings.h"

ZYR_LUA_TYPE(gameAPI::BaseUnitResearch)
ZYR_LUA_TYPE(gameAPI::Academy)
ZYR_LUA_TYPE(gameAPI::MachineShop)
ZYR_LUA_TYPE(gameAPI::HeavyVehicleFactory)
ZYR_LUA_TYPE(gameAPI::TechCenter)

namespace lua_support
{
// Pushes a unit research building under the class of its type; false (and
// nothing pushed) for any other building.
bool pushUnitResearchBuilding(lua_State* L, gameAPI::Building* building);

// BaseUnitResearch, then Academy, HeavyVehicleFactory and MachineShop, at
// their place in the export unit's class order.
void addBaseUnitResearchClass();
void addUnitResearchBuildingClasses();
// The unlock research set over a CommandCenter object, for its class.
void appendCommandCenterResearchSet(std::vector<luaL_Reg>& rows);
// The same over a TechCenter object; a ground centre has no researcher.
void appendTechCenterResearchSet(std::vector<luaL_Reg>& rows);

// StarBase:getUnitResearchBuildingOfType, and StarBaseHelper's
// getUnitResearcherByType and getMainUnitLevel (argument 1 checked against
// the helper class the export unit gives).
int starBase_getUnitResearchBuildingOfType(lua_State* L);
void setResearchHelperClass(luaZyr::LuaClass* helperClass);
int helper_getUnitResearcherByType(lua_State* L);
int helper_getMainUnitLevel(lua_State* L);
}  // namespace lua_support
