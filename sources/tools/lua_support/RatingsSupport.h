#pragma once

// The ratings', strongest top's and recruiting's global functions, the
// player's league and rank classes (PlayerLeague, PlayerRank, PlayerRating),
// PlayerInfo:getLeague and the star-base helper's league, rank and
// strongest-top rows.

#include "gameAPI/logic/PlayerLeague/PlayerLeague.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::PlayerLeague)
ZYR_LUA_TYPE(gameAPI::PlayerRank)

namespace lua_support
{
void addRatingsFunctions();
// At their places in the export unit's class order.
void addPlayerLeagueClass();
void addPlayerRankClasses();
// PlayerInfo:getLeague, for the player record's method table.
int playerInfo_getLeague(lua_State* L);
// getPlayerLeague and getPlayerRankHelper after "setLanguage", and the three
// strongest-top rows after "getSpaceMap" (each at the end when its neighbour is absent).
void appendStarBaseHelperRatingsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// A rank record shown as a PlayerRating (match logs, revenge), carrying the
// current base's generation; nil for null.
int pushPlayerRating(lua_State* L, gameAPI::PlayerRank* rating);
}  // namespace lua_support
