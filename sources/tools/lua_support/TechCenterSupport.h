#pragma once

// The script class TechCenter and the star base helper's technology rows.

#include "gameAPI/logic/buildings/TechCenter.h"
#include "tools/lua_support/StarBaseSupport.h"
#include "tools/lua_support/StarBaseSupportResearch.h"

#include <vector>

namespace lua_support
{
void addTechCenterClass();
// Its methods in registration order (the registrar adds __gc).
const std::vector<luaL_Reg>& techCenterClassMethods();
// StarBaseHelper: getTechResearcherByType, getMainTechLevel and the
// technology production times (argument 1 checked against `helperClass`).
void appendStarBaseHelperTechRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
