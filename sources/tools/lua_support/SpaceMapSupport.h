#pragma once

// The script class SpaceMap: the galaxy map of the own ground base, read by
// index; StarBaseHelper's getSpaceMap hands it out.

#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::SpaceMap)

namespace lua_support
{
void addSpaceMapClass();
}  // namespace lua_support
