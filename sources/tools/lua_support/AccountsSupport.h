#pragma once

// The player account's global functions ("gdpr_", "game_account_",
// "accMigration_", "coupons_useKey"), the Authorization class and the
// star-base helper's language and authorization rows.

#include "gameAPI/logic/Authorization/Authorization.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::Authorization)

namespace lua_support
{
void addAccountsFunctions();
void addAuthorizationClass();
// getLanguage and setLanguage after "getMissionNumStars", getAuthorization
// after "hudAnalytics" (each at the end when its neighbour is absent).
void appendStarBaseHelperAccountsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
