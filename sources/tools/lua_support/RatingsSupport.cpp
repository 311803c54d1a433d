/*
 * Lets Lua scripts call the ratings, strongest-top and recruiting code through global functions,
 * and shows the player's league and rank as objects. A global function reads its arguments from
 * stack index 1, while a method finds its object there and its arguments from index 2. The same
 * PlayerRank record is bound under two Lua classes, PlayerRank and PlayerRating, with different
 * method names. The star-base helper's rows look up the current base on each call and cope with
 * there being none. They use a class pointer stored by appendStarBaseHelperRatingsRows, which must
 * therefore run before a script can reach them.
 */
#include "tools/lua_support/RatingsSupport.h"

#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Ratings/StrongestTop.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/PlayerRewardsSupport.h"

#include <cstring>
#include <iterator>

// PlayerRank is tied to its own Lua name here. PlayerRating shares the C++ type, so it cannot be
// found by type and gets a separate class object in ratingClass().
ZYR_LUA_CLASS(gameAPI::PlayerLeague, "PlayerLeague")
ZYR_LUA_CLASS(gameAPI::PlayerRank, "PlayerRank")

namespace lua_support
{
namespace
{
using gameAPI::PlayerLeague;
using gameAPI::PlayerRank;
using luaZyr::toLua;
namespace ratings = gameAPI::ratings;
namespace strongestTop = gameAPI::strongestTop;
namespace recruiting = gameAPI::recruiting;

// A text argument: null for nil or a missing one, without a report, so that
// nil and "" stay apart.
const char* optionalText(lua_State* L, int index)
{
    // The exact type is tested instead of lua_isstring, which also accepts numbers, so a number
    // gives null here too. The text belongs to Lua and stays valid only while its value is on the
    // stack, which covers the wrapped call but no longer.
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// ---- ratings_ ----
int r_getPlayerProfile(lua_State* L)
{
    // nil reaches the game function as null and not as an empty text, so the two can be told apart
    // there.
    return toLua(L, ratings::getPlayerProfile(optionalText(L, 1)));
}
int r_getCorporationsRating(lua_State* L)
{
    return toLua(L, ratings::getCorporationsRating());
}
int r_getCorporationsLeagueRating(lua_State* L)
{
    return toLua(L, ratings::getCorporationsLeagueRating());
}
int r_getGlobalRating(lua_State* L)
{
    return toLua(L, ratings::getGlobalRating());
}
int r_getCountryRating(lua_State* L)
{
    return toLua(L, ratings::getCountryRating(optionalText(L, 1)));
}
template <plist::Elem (*Data)()>
int data(lua_State* L)
{
    // The getter is a template argument, so each instantiation is a plain function that fits a
    // luaL_Reg row. The functions that take no argument and hand over a plist element share this
    // body.
    return toLua(L, Data());
}
int r_clear(lua_State*)
{
    ratings::clear();
    return 0;
}
int r_tutorShown(lua_State*)
{
    ratings::tutorShown();
    return 0;
}
int r_getRankName(lua_State* L)
{
    return toLua(L, ratings::getRankName(fromLua<int>(L, 1)));
}
int r_getRankByName(lua_State* L)
{
    return toLua(L, ratings::getRankByName(optionalText(L, 1)));
}

// ---- strongestTop_ ----
int st_requestList(lua_State* L)
{
    return toLua(L, strongestTop::requestList());
}
int st_requestDuelState(lua_State* L)
{
    return toLua(L, strongestTop::requestDuelState());
}
int st_clearDuelResult(lua_State* L)
{
    return toLua(L, strongestTop::clearDuelResult());
}
int st_getRewardCreditsCount(lua_State* L)
{
    return toLua(L, strongestTop::getRewardCreditsCount(fromLua<int>(L, 1)));
}
int st_getReward(lua_State* L)
{
    // The reward comes by reference, so its address is never null. The script gets a pointer
    // object on the game's own reward and not a copy of it.
    return pushBaseObject<gameAPI::PlayerReward>(L, &strongestTop::getReward());
}
int st_requestClaimReward(lua_State*)
{
    strongestTop::requestClaimReward();
    return 0;
}

// ---- recruiting_ ----
int rc_isPlayerRequestExpired(lua_State* L)
{
    return toLua(L, recruiting::isPlayerRequestExpired());
}
int rc_setPlayerRequestExpiredSee(lua_State*)
{
    recruiting::setPlayerRequestExpiredSee();
    return 0;
}
int rc_getPlayerRecruitingRequest(lua_State* L)
{
    return toLua(L, recruiting::getPlayerRecruitingRequest());
}
int rc_addRequestToBoard(lua_State* L)
{
    return toLua(L, recruiting::addRequestToBoard(optionalText(L, 1)));
}
int rc_getRecruitingBoardState(lua_State* L)
{
    // The texts at 1 and 5 may be nil and then arrive as null. The positions are fixed, so a
    // script that leaves out the first text still has to pass nil for it.
    return toLua(L, recruiting::getRecruitingBoardState(optionalText(L, 1), fromLua<unsigned int>(L, 2),
                                                        fromLua<int>(L, 3), fromLua<int>(L, 4), optionalText(L, 5),
                                                        fromLua<unsigned int>(L, 6)));
}
int rc_buyRequest(lua_State* L)
{
    return toLua(L, recruiting::buyRequest(optionalText(L, 1)));
}
int rc_isShowCorporateUI(lua_State* L)
{
    return toLua(L, recruiting::isShowCorporateUI());
}

// There is no closing null row, so the table has to be passed as an array whose size is known.
// Mind the two board names that differ in one letter: recruiting_getRecruitingBoardState takes six
// arguments, while recruiting_getReqruitingBoardState takes none and returns the board's data.
const luaL_Reg kFunctions[] = {
    {"ratings_getPlayerProfile", r_getPlayerProfile},
    {"ratings_getCorporationsRating", r_getCorporationsRating},
    {"ratings_getCorporationsLeagueRating", r_getCorporationsLeagueRating},
    {"ratings_getGlobalRating", r_getGlobalRating},
    {"ratings_getCountryRating", r_getCountryRating},
    {"ratings_playerProfileData", data<ratings::getPlayerProfileData>},
    {"ratings_corporationRatingData", data<ratings::getCorporationRatingData>},
    {"ratings_corporationLeagueRatingData", data<ratings::getCorporationLeagueRatingData>},
    {"ratings_globalRatingData", data<ratings::getGlobalRatingData>},
    {"ratings_countryRatingData", data<ratings::getCountryRatingData>},
    {"ratings_clear", r_clear},
    {"ratings_tutorShown", r_tutorShown},
    {"ratings_getRankName", r_getRankName},
    {"ratings_getRankByName", r_getRankByName},
    {"strongestTop_requestList", st_requestList},
    {"strongestTop_requestDuelState", st_requestDuelState},
    {"strongestTop_clearDuelResult", st_clearDuelResult},
    {"strongestTop_getRewardCreditsCount", st_getRewardCreditsCount},
    {"strongestTop_getListData", data<strongestTop::getListData>},
    {"strongestTop_getDuelStateData", data<strongestTop::getDuelStateData>},
    {"strongestTop_getReward", st_getReward},
    {"strongestTop_requestClaimReward", st_requestClaimReward},
    {"recruiting_isPlayerRequestExpired", rc_isPlayerRequestExpired},
    {"recruiting_setPlayerRequestExpiredSee", rc_setPlayerRequestExpiredSee},
    {"recruiting_getPlayerRecruitingRequest", rc_getPlayerRecruitingRequest},
    {"recruiting_addRequestToBoard", rc_addRequestToBoard},
    {"recruiting_getRecruitingBoardState", rc_getRecruitingBoardState},
    {"recruiting_buyRequest", rc_buyRequest},
    {"recruiting_playerRecruitingRequest", data<recruiting::playerRecruitingRequest>},
    {"recruiting_getReqruitingBoardState", data<recruiting::getRecruitingBoardData>},
    {"recruiting_isShowCorporateUI", rc_isShowCorporateUI},
};

// ---- PlayerLeague ----
int league_getLeagueId(lua_State* L, PlayerLeague& league)
{
    return toLua(L, league.getLeagueId());
}
int league_isPlayerSee(lua_State* L, PlayerLeague& league)
{
    return toLua(L, league.isPlayerSee());
}
int league_getLastLeagueId(lua_State* L, PlayerLeague& league)
{
    return toLua(L, league.getLastLeagueId());
}
int league_setPlayerSee(lua_State*, PlayerLeague& league)
{
    league.setPlayerSee();
    return 0;
}
int league_update(lua_State* L, PlayerLeague& league)
{
    // Index 1 holds the league object itself, so the two numbers start at 2.
    league.update(fromLua<int>(L, 2), fromLua<int>(L, 3));
    return 0;
}
// Class-wide: on the class table as on an object.
int league_getInfo_minHQ(lua_State* L)
{
    // A colon call puts the class table or the object at index 1, so the argument is at 2 in both
    // cases. A call with a dot has to pass that first value itself.
    return toLua(L, PlayerLeague::getInfo_minHQ(fromLua<int>(L, 2)));
}

// objectMethod finds the league and hands it to the body by reference. getInfo_minHQ stands
// without it, because it needs no instance and must also work when index 1 is the class table.
const luaL_Reg kLeagueMethods[] = {
    {"getLeagueId", objectMethod<PlayerLeague, league_getLeagueId>},
    {"isPlayerSee", objectMethod<PlayerLeague, league_isPlayerSee>},
    {"getLastLeagueId", objectMethod<PlayerLeague, league_getLastLeagueId>},
    {"setPlayerSee", objectMethod<PlayerLeague, league_setPlayerSee>},
    {"update", objectMethod<PlayerLeague, league_update>},
    {"getInfo_minHQ", league_getInfo_minHQ},
};

// ---- PlayerRank and PlayerRating ----
template <class R, R (PlayerRank::*Get)() const>
int rankGet(lua_State* L, PlayerRank& rank)
{
    // R is spelled out in each row and decides what the script receives: with uint32_t the value
    // is pushed as a number, with bool as a Lua boolean.
    return toLua(L, (rank.*Get)());
}
int rank_setGoldNick(lua_State* L, PlayerRank& rank)
{
    // Bodies that take a PlayerRank& do not care which class the object was pushed under, so the
    // three setters serve PlayerRank and PlayerRating alike.
    rank.setGoldNick(fromLua<bool>(L, 2));
    return 0;
}
int rank_setMedals(lua_State* L, PlayerRank& rank)
{
    rank.setMedals(fromLua<unsigned int>(L, 2));
    return 0;
}
int rank_setRank(lua_State* L, PlayerRank& rank)
{
    rank.setRank(fromLua<int>(L, 2));
    return 0;
}

const luaL_Reg kRankMethods[] = {
    {"currentRank", objectMethod<PlayerRank, rankGet<int32_t, &PlayerRank::getRank>>},
    {"currentMedals", objectMethod<PlayerRank, rankGet<uint32_t, &PlayerRank::getMedals>>},
    {"nextMedals", objectMethod<PlayerRank, rankGet<uint32_t, &PlayerRank::getMedals>>},
    {"isCurrentRankGold", objectMethod<PlayerRank, rankGet<bool, &PlayerRank::isGold>>},
    {"strongestTopPlace", objectMethod<PlayerRank, rankGet<uint32_t, &PlayerRank::getStrongestTopPlace>>},
    {"strongestTopCountryPlace", objectMethod<PlayerRank, rankGet<uint32_t, &PlayerRank::getStrongestTopCountryPlace>>},
    {"setGoldNick", objectMethod<PlayerRank, rank_setGoldNick>},
    {"setMedals", objectMethod<PlayerRank, rank_setMedals>},
    {"setRank", objectMethod<PlayerRank, rank_setRank>},
    {"isTutor", objectMethod<PlayerRank, rankGet<bool, &PlayerRank::isTutor>>},
    {"isTutorComplete", objectMethod<PlayerRank, rankGet<bool, &PlayerRank::isTutorComplete>>},
};

// PlayerRating shows the same record under a class of its own.
luaZyr::LuaClass& ratingClass()
{
    // Registration, the check of self and the push all use this one object, so they agree on the
    // class. As a local static it is built on the first call and does not depend on the order in
    // which other units' globals are initialised.
    static luaZyr::LuaClass sClass("PlayerRating");
    return sClass;
}
// Does for PlayerRating what objectMethod does for PlayerRank, but checks self against
// ratingClass().
template <int (*Body)(lua_State*, PlayerRank&)>
int ratingMethod(lua_State* L)
{
    // The cast holds because pushPlayerRating pushes nothing but PlayerRank pointers under this
    // class. Pushing another type under ratingClass() would break it.
    auto* self = static_cast<PlayerRank*>(checkBaseSelf(L, ratingClass()));
    if (!self)
    {
        // One nil is answered for the setters as well, although with an object they return
        // nothing.
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}

// The bodies are those of PlayerRank under other script names: getRank here is currentRank there,
// and isNickGold is isCurrentRankGold.
const luaL_Reg kRatingMethods[] = {
    {"getRank", ratingMethod<rankGet<int32_t, &PlayerRank::getRank>>},
    {"getMedals", ratingMethod<rankGet<uint32_t, &PlayerRank::getMedals>>},
    {"isNickGold", ratingMethod<rankGet<bool, &PlayerRank::isGold>>},
    {"setGoldNick", ratingMethod<rank_setGoldNick>},
    {"setMedals", ratingMethod<rank_setMedals>},
    {"setRank", ratingMethod<rank_setRank>},
};

// ---- StarBaseHelper rows ----
luaZyr::LuaClass* gHelperClass = nullptr;

// Checks self against the helper's class before it looks for the base, so the check runs even when
// no base is loaded. The result may be null and each row has to handle that. gHelperClass is used
// without a test, so it must already be set.
gameAPI::StarBase* helperBase(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int sb_getPlayerLeague(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // The league is part of the base's player info, so the pushed object points into the base and
    // is tied to its life.
    return pushBaseObject<PlayerLeague>(L, base ? &base->getPlayerInfo().getLeague() : nullptr);
}
int sb_getPlayerRankHelper(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    return pushBaseObject<PlayerRank>(L, base ? &base->getPlayerInfo().getRating() : nullptr);
}
int sb_hasStrongestTopNotif(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // Without a base the && stops early and the script gets false, not nil.
    return toLua(L, base && base->hasStrongestTopNotif());
}
int sb_clearStrongestTopNotif(lua_State* L)
{
    if (gameAPI::StarBase* base = helperBase(L))
        base->clearStrongestTopNotif();
    return 0;
}
int sb_getGalaxyImperorName(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // Scripts get an empty text without a base, so they can use the answer as a string at once.
    // The row's name is spelled differently from the C++ getter.
    return toLua(L, base ? base->getGalaxyEmperorName() : "");
}

// Puts the added rows, in their order, right behind the named row: {a, setLanguage, b} with x and
// y added after "setLanguage" becomes {a, setLanguage, x, y, b}.
void insertAfter(std::vector<luaL_Reg>& rows, const char* neighbour, std::initializer_list<luaL_Reg> added)
{
    // Starting at the end makes an absent neighbour mean "append". The loop does not stop at a
    // match, so with duplicate names the last one counts. Rows with a null name are passed over,
    // as strcmp cannot take null.
    auto at = rows.end();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->name && strcmp(it->name, neighbour) == 0)
            at = it + 1;
    rows.insert(at, added.begin(), added.end());
}
}  // namespace

void addRatingsFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}

void addPlayerLeagueClass()
{
    luaZyr::addLuaClass<PlayerLeague>(kLeagueMethods);
}

void addPlayerRankClasses()
{
    luaZyr::addLuaClass<PlayerRank>(kRankMethods);
    // The class is given as an object and not as a type here, and the number of rows is passed
    // along with the table.
    luaZyr::addLuaClass(ratingClass(), kRatingMethods, uint32_t(std::size(kRatingMethods)));
}

// Reads the league of the player info it is called on, whereas the helper's getPlayerLeague goes
// to the current base's player.
int playerInfo_getLeague(lua_State* L)
{
    auto* self = baseSelf<gameAPI::PlayerInfo>(L);
    if (!self)
        return luaZyr::answerWithoutObject(L);
    return pushBaseObject<PlayerLeague>(L, &self->getLeague());
}

void appendStarBaseHelperRatingsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Stored before the rows are handed over, since each of them checks its self against this
    // class.
    gHelperClass = &helperClass;
    insertAfter(rows, "setLanguage",
                {{"getPlayerLeague", sb_getPlayerLeague}, {"getPlayerRankHelper", sb_getPlayerRankHelper}});
    insertAfter(rows, "getSpaceMap",
                {{"hasStrongestTopNotif", sb_hasStrongestTopNotif},
                 {"clearStrongestTopNotif", sb_clearStrongestTopNotif},
                 {"getGalaxyImperorName", sb_getGalaxyImperorName}});
}

int pushPlayerRating(lua_State* L, PlayerRank* rating)
{
    // The class is named explicitly. Pushed by type alone, the record would become a PlayerRank
    // and a script's getRank or getMedals would not be found.
    return pushBaseObject(L, ratingClass(), rating);
}
}  // namespace lua_support
