#pragma once

// The script class SpecialOffers: one special-offer slot of the loaded
// base, a pointer object; its constants share the class table. The
// star-base helper's row getSpecialOffersPtr(kind) answers nil outside
// the seven kinds.

#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::SpecialOffers)

namespace lua_support
{
void addSpecialOffersClass();
void appendStarBaseHelperSpecialOffersRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
