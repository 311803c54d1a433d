/*
 * Exposes the battle logs of the loaded star base to Lua through two classes. MatchLogsHelper
 * works on the base's lists, which currentLists fetches anew in each call, so no row holds a list
 * pointer between calls. Its getLog row picks one log and pushes it as a MatchLog object. The rows
 * of that class, apart from one that needs no object, go through logMethod, which resolves the
 * object before it runs a small body on it. Most bodies are templates over a member pointer.
 */
#include "tools/lua_support/MatchLogsSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/MatchLogs/MatchLogList.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/ModulesSupport.h"
#include "tools/lua_support/RatingsSupport.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::MatchLog, "MatchLog")

namespace lua_support
{
namespace
{
using gameAPI::MatchLog;
using gameAPI::MatchLogList;
using luaZyr::toLua;

// ---- MatchLogsHelper ---------------------------------------------------------

luaZyr::LuaClass& helperClass()
{
    // Created on first use and shared from then on. It has no C++ type behind it, so this function
    // is the one way to reach the class object.
    static luaZyr::LuaClass sClass("MatchLogsHelper");
    return sClass;
}

// The loaded base's lists; null, reported, without a base. Argument 1 (an
// instance or the class table) is not read.
MatchLogList* currentLists()
{
    // Asked for on every call because the base can be loaded, replaced or released between two
    // script calls; a stored pointer could outlive it.
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return nullptr;
    return &base->getMatchLogs();
}

int helper_getNum(lua_State* L)
{
    MatchLogList* lists = currentLists();
    // Without a base the count is 0, so a script loop over the logs simply does not run. Argument
    // 2 is not read in that case.
    return toLua(L, lists ? lists->getNum(fromLua<int>(L, 2)) : 0);
}
int helper_getLog(lua_State* L)
{
    MatchLogList* lists = currentLists();
    // Read in a statement of its own so that argument 2 is read before argument 3. As two
    // arguments of one C++ call, their order of evaluation would be unspecified.
    const int32_t type = fromLua<int>(L, 2);
    return pushBaseObject<MatchLog>(L, lists ? lists->getLog(type, fromLua<int>(L, 3)) : nullptr);
}
int helper_getLastLogIndex(lua_State* L)
{
    MatchLogList* lists = currentLists();
    // The fallback is -1, unlike the 0 of the two counting rows, because the answer is an index
    // and not a number of logs.
    return toLua(L, lists ? lists->getLastLogIndex(fromLua<int>(L, 2)) : -1);
}
int helper_getNumNewLogs(lua_State* L)
{
    MatchLogList* lists = currentLists();
    return toLua(L, lists ? lists->getNumNewLogs(fromLua<int>(L, 2)) : 0);
}
// The names are kept as text and looked up when the answers came; nil
// counts as empty.
int helper_makeMatchLogsRequest(lua_State* L)
{
    MatchLogList* lists = currentLists();
    // Leaves before any argument is read, so without a base the script gets false and no request
    // is made.
    if (!lists)
        return toLua(L, false);
    // The type is text here, while the other helper rows take it as a number. It is passed on as
    // read; the empty-text default below covers only the table and function names. A call that
    // gives just a type thus passes "" for both names.
    const char* type = luaZyr::fromLua<const char*>(L, 2);
    const char* table = luaZyr::fromLua<const char*>(L, 3);
    const char* function = luaZyr::fromLua<const char*>(L, 4);
    return toLua(L, lists->makeMatchLogsRequest(type, table ? table : "", function ? function : ""));
}
int helper_abortCallBack(lua_State*)
{
    // Without a base there is nothing to abort, but currentLists still reports the missing base.
    // The script gets no result either way.
    if (MatchLogList* lists = currentLists())
        lists->abortCallBack();
    return 0;
}

// Although self is not read, the real arguments start at 2, so a script still has to fill the
// first place. MatchLogsHelper:getNum(1) does so and reads type 1; with a dot instead of the
// colon, the 1 would land in the unread place.
const luaL_Reg kHelperMethods[] = {
    {"getNum", helper_getNum},
    {"getLog", helper_getLog},
    {"getLastLogIndex", helper_getLastLogIndex},
    {"getNumNewLogs", helper_getNumNewLogs},
    {"makeMatchLogsRequest", helper_makeMatchLogsRequest},
    {"abortCallBack", helper_abortCallBack},
};

// ---- MatchLog ------------------------------------------------------------------

template <int (*Body)(lua_State*, MatchLog&)>
int logMethod(lua_State* L)
{
    // Body takes a reference, so a null from baseSelf has to be caught here. The script then gets
    // nil, even from a row such as resetIsNew that otherwise returns nothing. A yes/no row can
    // therefore answer true, false or nil, and a number row can answer nil, which a script must
    // not use in arithmetic.
    MatchLog* self = baseSelf<MatchLog>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
template <class R, R (MatchLog::*Get)() const>
int get(lua_State* L, MatchLog& log)
{
    // Takes const members without parameters only. R has to be the exact declared return type, and
    // it also selects the toLua overload for the push.
    return toLua(L, (log.*Get)());
}
template <class R, R (MatchLog::*Get)(int32_t) const>
int byIndex(lua_State* L, MatchLog& log)
{
    // The index goes to the member as the script gave it, neither shifted nor checked against the
    // matching count row, so the member decides what an index out of range yields.
    return toLua(L, (log.*Get)(fromLua<int>(L, 2)));
}
// Times are 64-bit for the scripts.
template <uint32_t (MatchLog::*Get)() const>
int time64(lua_State* L, MatchLog& log)
{
    // Every uint32_t value fits in int64_t, so the widening never changes a time: 4000000000 stays
    // positive, where a signed 32-bit number could not hold it.
    return toLua(L, int64_t((log.*Get)()));
}
int log_setSharingCountdown(lua_State* L, MatchLog& log)
{
    // The member changes the log and also returns a value. That value is pushed, so this row has a
    // result, unlike resetIsNew.
    return toLua(L, log.setSharingCountdown(fromLua<unsigned int>(L, 2)));
}
int log_resetIsNew(lua_State*, MatchLog& log)
{
    // The script object is a view by pointer, so this changes the log in the base itself and not a
    // copy held by the script.
    log.resetIsNew();
    return 0;
}
int log_getAttackerInfoPtr(lua_State* L, MatchLog& log)
{
    // getAttackerInfo returns a reference, and its address is pushed. The script's object thus
    // points at the record itself and is bound by that record's lifetime.
    return pushBaseObject<gameAPI::PlayerInfo>(L, &log.getAttackerInfo());
}
int log_getUsedHeroTimestamp(lua_State* L, MatchLog& log)
{
    return toLua(L, log.getUsedHeroTimestamp(fromLua<int>(L, 2)));
}
// The log owns its reward modules and lives as long as its base.
template <gameAPI::PlayerRank& (MatchLog::*Rating)()>
int log_rating(lua_State* L, MatchLog& log)
{
    // The rating getters are non-const and return references, so they do not fit get. The leading
    // & applies to the result of the call, giving the address of the rank, and not to the member
    // pointer.
    return pushPlayerRating(L, &(log.*Rating)());
}
int log_getRewardModule(lua_State* L, MatchLog& log)
{
    // The index is not checked here; whatever pointer getRewardModule gives for it goes to the
    // push unchanged.
    return pushBaseObject<gameAPI::Module>(L, log.getRewardModule(fromLua<int>(L, 2)));
}
// For the three members that carry out a recreation. They are not const, so get cannot take them.
// This binding does not consult the matching canRecreate member first; it calls the action
// directly and pushes its bool.
template <bool (MatchLog::*Recreate)()>
int recreate(lua_State* L, MatchLog& log)
{
    return toLua(L, (log.*Recreate)());
}
// Needs no object.
int log_getInfo_unitsRecreationCrystalsDiscountPercent(lua_State* L)
{
    // A static member, so the table lists this function without logMethod. It works on the class
    // table or with no argument at all, and never gives the nil that logMethod pushes for an
    // absent object.
    return toLua(L, MatchLog::getInfo_unitsRecreationCrystalsDiscountPercent());
}

// The strings are the names scripts look up, so their spelling, as in getDestroyedPersent or
// getDefenserPlayerID, has to stay as it is even if a C++ member is renamed. A new row that needs
// the log must be wrapped in logMethod, because a bare body does not have the lua_CFunction
// signature.
const luaL_Reg kLogMethods[] = {
    {"isValid", logMethod<get<bool, &MatchLog::isValid>>},
    {"isDeleted", logMethod<get<bool, &MatchLog::isDeleted>>},
    {"sharingCountdown", logMethod<get<uint32_t, &MatchLog::sharingCountdown>>},
    {"setSharingCountdown", logMethod<log_setSharingCountdown>},
    {"getMatchId", logMethod<get<const char*, &MatchLog::getMatchId>>},
    {"getTime", logMethod<time64<&MatchLog::getTime>>},
    {"getStartTime", logMethod<time64<&MatchLog::getStartTime>>},
    {"getAttackerInfoPtr", logMethod<log_getAttackerInfoPtr>},
    {"getNumStars", logMethod<get<int32_t, &MatchLog::getNumStars>>},
    {"getNumTrophies", logMethod<get<int32_t, &MatchLog::getNumTrophies>>},
    {"getDestroyedPersent", logMethod<get<int32_t, &MatchLog::getDestroyedPersent>>},
    {"isAttackerWin", logMethod<get<bool, &MatchLog::isAttackerWin>>},
    {"isNew", logMethod<get<bool, &MatchLog::isNew>>},
    {"resetIsNew", logMethod<log_resetIsNew>},
    {"getNumSpawnedUnitGroups", logMethod<get<int32_t, &MatchLog::getNumSpawnedUnitGroups>>},
    {"getSpawnedUnitType", logMethod<byIndex<int32_t, &MatchLog::getSpawnedUnitType>>},
    {"getSpawnedUnitCount", logMethod<byIndex<int32_t, &MatchLog::getSpawnedUnitCount>>},
    {"getSpawnedUnitLevel", logMethod<byIndex<int32_t, &MatchLog::getSpawnedUnitLevel>>},
    {"getNumSavedUnitGroups", logMethod<get<int32_t, &MatchLog::getNumSavedUnitGroups>>},
    {"getSavedUnitType", logMethod<byIndex<int32_t, &MatchLog::getSavedUnitType>>},
    {"getSavedUnitCount", logMethod<byIndex<int32_t, &MatchLog::getSavedUnitCount>>},
    {"getSavedUnitLevel", logMethod<byIndex<int32_t, &MatchLog::getSavedUnitLevel>>},
    {"getNumUsedTechGroups", logMethod<get<int32_t, &MatchLog::getNumUsedTechGroups>>},
    {"getUsedTechType", logMethod<byIndex<int32_t, &MatchLog::getUsedTechType>>},
    {"getUsedTechCount", logMethod<byIndex<int32_t, &MatchLog::getUsedTechCount>>},
    {"getUsedTechLevel", logMethod<byIndex<int32_t, &MatchLog::getUsedTechLevel>>},
    {"getNumUsedHeroes", logMethod<get<int32_t, &MatchLog::getNumUsedHeroes>>},
    {"getUsedHeroType", logMethod<byIndex<int32_t, &MatchLog::getUsedHeroType>>},
    {"getUsedHeroLevel", logMethod<byIndex<int32_t, &MatchLog::getUsedHeroLevel>>},
    {"getUsedHeroTimestamp", logMethod<log_getUsedHeroTimestamp>},
    {"getGrabResources", logMethod<byIndex<int32_t, &MatchLog::getGrabResources>>},
    {"getAttackerPlayerID", logMethod<get<const char*, &MatchLog::getAttackerPlayerID>>},
    {"getDefenserPlayerID", logMethod<get<const char*, &MatchLog::getDefenserPlayerID>>},
    {"getAttackerPlayerName", logMethod<get<const char*, &MatchLog::getAttackerPlayerName>>},
    {"getDefenserPlayerName", logMethod<get<const char*, &MatchLog::getDefenserPlayerName>>},
    {"getAttackerPlayerGoldNick", logMethod<get<bool, &MatchLog::getAttackerPlayerGoldNick>>},
    {"getDefenserPlayerGoldNick", logMethod<get<bool, &MatchLog::getDefenserPlayerGoldNick>>},
    {"getAttackerPlayerRank", logMethod<get<int32_t, &MatchLog::getAttackerPlayerRank>>},
    {"getDefenserPlayerRank", logMethod<get<int32_t, &MatchLog::getDefenserPlayerRank>>},
    {"getAttackerPlayerTrophies", logMethod<get<int32_t, &MatchLog::getAttackerPlayerTrophies>>},
    {"getDefenserPlayerTrophies", logMethod<get<int32_t, &MatchLog::getDefenserPlayerTrophies>>},
    {"getAttackerPlayerRating", logMethod<log_rating<&MatchLog::getAttackerPlayerRating>>},
    {"getDefenserPlayerRating", logMethod<log_rating<&MatchLog::getDefenserPlayerRating>>},
    {"isRevenge", logMethod<get<bool, &MatchLog::isRevenge>>},
    {"getAttackerCorpID", logMethod<get<const char*, &MatchLog::getAttackerCorpID>>},
    {"getAttackerCorpName", logMethod<get<const char*, &MatchLog::getAttackerCorpName>>},
    {"getAttackerCorpCrystals", logMethod<get<int32_t, &MatchLog::getAttackerCorpCrystals>>},
    {"getDefenserCorpID", logMethod<get<const char*, &MatchLog::getDefenserCorpID>>},
    {"getDefenserCorpName", logMethod<get<const char*, &MatchLog::getDefenserCorpName>>},
    {"getNumRewardModules", logMethod<get<int32_t, &MatchLog::getNumRewardModules>>},
    {"getRewardModule", logMethod<log_getRewardModule>},
    {"getUnitsRecreationCostResourceCount", logMethod<get<int32_t, &MatchLog::getUnitsRecreationCostResourceCount>>},
    {"getUnitsRecreationCostCrystals", logMethod<get<int32_t, &MatchLog::getUnitsRecreationCostCrystals>>},
    {"getUnitsRecreationCostCrystalsWithoutDiscount",
     logMethod<get<int32_t, &MatchLog::getUnitsRecreationCostCrystalsWithoutDiscount>>},
    {"getUnitsRecreationTime", logMethod<get<int32_t, &MatchLog::getUnitsRecreationTime>>},
    {"getNeedShowAds", logMethod<get<bool, &MatchLog::getNeedShowAds>>},
    {"isBuyer", logMethod<get<bool, &MatchLog::isBuyer>>},
    {"getTechsRecreationCostByResource", logMethod<byIndex<int32_t, &MatchLog::getTechsRecreationCostByResource>>},
    {"getInfo_unitsRecreationCrystalsDiscountPercent", log_getInfo_unitsRecreationCrystalsDiscountPercent},
    {"canRecreateUnitsForResource", logMethod<get<bool, &MatchLog::canRecreateUnitsForResource>>},
    {"recreateUnitsForResource", logMethod<recreate<&MatchLog::recreateUnitsForResource>>},
    {"canRecreateUnits", logMethod<get<bool, &MatchLog::canRecreateUnits>>},
    {"canRecreateUnitsForCrystals", logMethod<get<bool, &MatchLog::canRecreateUnitsForCrystals>>},
    {"recreateUnitsForCrystals", logMethod<recreate<&MatchLog::recreateUnitsForCrystals>>},
    {"canRecreateUnitsForCorporationCrystals", logMethod<get<bool, &MatchLog::canRecreateUnitsForCorporationCrystals>>},
    {"recreateUnitsForCorporationCrystals", logMethod<recreate<&MatchLog::recreateUnitsForCorporationCrystals>>},
    {"isCanRecreateUnits", logMethod<get<bool, &MatchLog::isCanRecreateUnits>>},
    {"isSpaceBaseDetected", logMethod<get<bool, &MatchLog::isSpaceBaseDetected>>},
    {"isSpaceAttack", logMethod<get<bool, &MatchLog::isSpaceAttack>>},
    {"getStarBasePower", logMethod<get<uint64_t, &MatchLog::getStarBasePower>>},
    {"getCorpMassacreCredits", logMethod<get<uint32_t, &MatchLog::getCorpMassacreCredits>>},
    {"getPlayerMassacreCredits", logMethod<get<uint32_t, &MatchLog::getPlayerMassacreCredits>>},
    {"getForceVideoId", logMethod<get<const char*, &MatchLog::getForceVideoId>>},
    {"getForceVideoCrystals", logMethod<get<uint32_t, &MatchLog::getForceVideoCrystals>>},
};
}  // namespace

void addMatchLogClasses()
{
    // The helper is registered by its class object with an explicit length, as its table has no
    // closing null row. MatchLog is registered by type, which leads to the class named by
    // ZYR_LUA_CLASS above.
    luaZyr::addLuaClass(helperClass(), kHelperMethods, uint32_t(std::size(kHelperMethods)));
    luaZyr::addLuaClass<MatchLog>(kLogMethods);
}
}  // namespace lua_support
