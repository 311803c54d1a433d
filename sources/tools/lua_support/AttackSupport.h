#pragma once

// The attack session as scripts reach it: the class AttackInfo, a view by
// pointer of the loaded base's session (refused once that base is released),
// and the star-base helper's attack rows, which act on the session of the
// base loaded at the call. Battle events outside the battle record nothing
// and answer false or nothing.

#include "gameAPI/logic/attack/AttackInfo.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::AttackInfo)

namespace lua_support
{
// The star-base helper's attack rows (getAttackInfoPtr ... getArmyType), in order.
void appendStarBaseHelperAttackRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// At its place in the export unit's class order.
void addAttackInfoClass();
}  // namespace lua_support
