#pragma once

// The massacres' script classes: CorpMassacre with its logo class
// CorpMassacre_LogoInfo and PlayerMassacre (pointer objects of the loaded
// base, refused once it is released), the config helpers CorpMassacreHelper
// and PlayerMassacreHelper, and the StarBaseHelper rows getCorpMassacre and
// getPlayerMassacre.

#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::CorpMassacre)
ZYR_LUA_TYPE(gameAPI::CorpMassacre::LogoInfo)
ZYR_LUA_TYPE(gameAPI::PlayerMassacre)

namespace lua_support
{
void appendStarBaseHelperMassacreRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// At their place in the export unit's class order: CorpMassacre,
// CorpMassacre_LogoInfo, PlayerMassacre, CorpMassacreHelper, PlayerMassacreHelper.
void addMassacreClasses();
}  // namespace lua_support
