/*
 * Answers script questions about single-player missions from two sources. The three helper rows
 * read the progress kept in the current base: each passes through currentMissions, which checks
 * the script's first argument and then looks the base up again on every call. The four getInfo
 * functions need no base and ask static functions of SinglePlayer and Tutorial.
 * appendStarBaseHelperMissionRows must run before a script calls a helper row, since it sets the
 * class pointer that the check uses.
 */
#include "tools/lua_support/SinglePlayerSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/SinglePlayer/SinglePlayer.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/profile/profile.h"

namespace lua_support
{
namespace
{
using gameAPI::SinglePlayer;
using luaZyr::toLua;

// Not owned; the class passed to appendStarBaseHelperMissionRows must outlive every script call.
luaZyr::LuaClass* gHelperClass = nullptr;

// The current base's missions; null, reported, without a base.
const SinglePlayer* currentMissions(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return nullptr;
    return &base->getSinglePlayer();
}

int helper_getNumMissions(lua_State* L)
{
    const SinglePlayer* missions = currentMissions(L);
    return toLua(L, missions ? missions->getNumMissions() : 0);
}
int helper_isMissionPlayed(lua_State* L)
{
    const SinglePlayer* missions = currentMissions(L);
    // Argument 1 is the helper itself, so the mission is argument 2; without a base it isn't read.
    return toLua(L, missions && missions->isMissionPlayed(fromLua<int>(L, 2)));
}
int helper_getMissionNumStars(lua_State* L)
{
    const SinglePlayer* missions = currentMissions(L);
    // -1 without a base, as 0 would read as a mission with no stars.
    return toLua(L, missions ? missions->getMissionNumStars(fromLua<int>(L, 2)) : -1);
}
}  // namespace

void appendStarBaseHelperMissionRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    rows.push_back({"getNumMissions", helper_getNumMissions});
    rows.push_back({"isMissionPlayed", helper_isMissionPlayed});
    rows.push_back({"getMissionNumStars", helper_getMissionNumStars});
}

int getInfo_getReferenceNumMissions(lua_State* L)
{
    return toLua(L, SinglePlayer::getInfo_getReferenceNumMissions());
}

int getInfo_getReferenceMissionName(lua_State* L)
{
    // A plain function has no self, so the mission is argument 1 here.
    return toLua(L, SinglePlayer::getInfo_getReferenceMissionName(fromLua<int>(L, 1)));
}

int getInfo_getReferenceNumTutorialMissions(lua_State* L)
{
    return toLua(L, gameAPI::Tutorial::getInfo_getReferenceNumMissions());
}

int getInfo_getReferenceTutorialMissionName(lua_State* L)
{
    return toLua(L, gameAPI::Tutorial::getInfo_getReferenceMissionName(fromLua<int>(L, 1)));
}
}  // namespace lua_support
