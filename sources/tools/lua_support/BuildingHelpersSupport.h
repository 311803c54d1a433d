#pragma once

// Script classes of the mercenary buildings ("ShellSquadron",
// "AtomicCavalry", "TechForceZeta": the building method set, then
// getUnitType and getUnitCount), the totems' per-level queries on the class
// table ("BaseTotem") and the wall placement preview ("WallsHelper").

#include "gameAPI/logic/buildings/Building.h"
#include "lua/LuaZyrPrivate.h"

namespace lua_support
{
// Each at its place in the export unit's class order.
void addMercenaryAndTotemClasses();
void addWallsHelperClass();
// Pushes a mercenary building under its class; false for any other type.
bool pushMercenaryBuilding(lua_State* L, gameAPI::Building* building);
}  // namespace lua_support
