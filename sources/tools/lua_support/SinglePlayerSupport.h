#pragma once

// The single-player missions as the scripts see them: three rows of the
// star-base helper on the current base's records, and the reference mission
// names of the campaign and of the tutorial as global functions.

#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

namespace lua_support
{
// getNumMissions, isMissionPlayed, getMissionNumStars.
void appendStarBaseHelperMissionRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// getInfo_getReferenceNumMissions, getInfo_getReferenceMissionName,
// getInfo_getReferenceNumTutorialMissions, getInfo_getReferenceTutorialMissionName,
// in this order, for the type-name functions' table.
int getInfo_getReferenceNumMissions(lua_State* L);
int getInfo_getReferenceMissionName(lua_State* L);
int getInfo_getReferenceNumTutorialMissions(lua_State* L);
int getInfo_getReferenceTutorialMissionName(lua_State* L);
}  // namespace lua_support
