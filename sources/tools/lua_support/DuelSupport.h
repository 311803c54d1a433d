#pragma once

// The duels' and war games' script classes: DuelState and DuelInfo (pointer
// objects of the player records of the loaded base), WarGames (the base's
// tournament) and WarGames_AttackInfo (a copy of one attack), refused once
// their base is released; PlayerInfo:getDuelInfo and the star-base helper's
// rows getCurrentDuelInfo, getWarGames and isWarGamesUnlocked.

#include "gameAPI/logic/Duel/DuelInfo.h"
#include "gameAPI/logic/Duel/DuelState.h"
#include "gameAPI/logic/WarGames/WarGames.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::DuelState)
ZYR_LUA_TYPE(gameAPI::DuelInfo)
ZYR_LUA_TYPE(gameAPI::WarGames)
ZYR_LUA_TYPE(gameAPI::WarGames::AttackInfo)

namespace lua_support
{
// At their place in the export unit's class order: DuelState, DuelInfo,
// WarGames, WarGames_AttackInfo.
void addDuelAndWarGamesClasses();
// PlayerInfo:getDuelInfo, for the player record's method table.
int playerInfo_getDuelInfo(lua_State* L);
void appendStarBaseHelperDuelRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
}  // namespace lua_support
