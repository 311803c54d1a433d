#pragma once

// The corporation record's script class CorporationInfo, the corporation
// war's CorporateWars and its logo class CorporateWars_LogoInfo (pointer
// objects of the loaded base, refused once it is released), and the rows
// getCorporationInfo of StarBase, getCorporationInfo,
// getCorpBonus_buildingsDamageCoef and getCorporatWars of StarBaseHelper.

#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::CorporationInfo)
ZYR_LUA_TYPE(gameAPI::CorporateWars)
ZYR_LUA_TYPE(gameAPI::CorporateWars::LogoInfo)

namespace lua_support
{
void appendStarBaseCorporationRows(std::vector<luaL_Reg>& rows);
void appendStarBaseHelperCorporationRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
void appendStarBaseHelperCorporateWarsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// At their place in the export unit's class order.
void addCorporationInfoClass();
void addCorporateWarsClasses();
}  // namespace lua_support
