/*
 * Exposes the tutorial and revenge state of the current base to Lua through helper classes that
 * hold no object of their own. A call first checks argument 1 against its class, then looks the
 * base up afresh where it needs one, reads the remaining arguments from slot 2 on and pushes the
 * answer. Since the base is fetched per call, scripts keep working when it changes, and without
 * one a call falls back to a neutral answer such as false, 0 or -1. Functions that forward to
 * static members skip the lookup, with a few exceptions that ask for a base on purpose. The three
 * add functions at the end register the classes and must run before scripts use them.
 */
#include "tools/lua_support/TutorialSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/MatchLogsSupport.h"
#include "tools/lua_support/RatingsSupport.h"

#include <iterator>

namespace lua_support
{
namespace
{
using gameAPI::PlayerRank;
using gameAPI::Revenge;
using gameAPI::Tutorial;
using luaZyr::toLua;

// The class object is built on the first call, so it does not depend on the order in which static
// objects start up. The self checks and the registration go through the same function and
// therefore share one instance; the three accessors below work alike.
luaZyr::LuaClass& tutorialHelperClass()
{
    static luaZyr::LuaClass sClass("TutorialHelper");
    return sClass;
}
luaZyr::LuaClass& managerHelperClass()
{
    static luaZyr::LuaClass sClass("TutorialManagerHelper");
    return sClass;
}
luaZyr::LuaClass& moduleHelperClass()
{
    static luaZyr::LuaClass sClass("TutorialModuleHelper");
    return sClass;
}
luaZyr::LuaClass& revengeHelperClass()
{
    static luaZyr::LuaClass sClass("RevengeHelper");
    return sClass;
}
// The current base; null, reported, without one.
gameAPI::StarBase* currentBase()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The check reports but does not replace the callers' own test: null is still returned, and
    // code that uses the result must be ready for it.
    ZYR_CHECK_TEXT(base, "gStarBase != nullptr");
    return base;
}

// The current base's tutorial; argument 1 only selects the class.
Tutorial* currentTutorial(lua_State* L, luaZyr::LuaClass& cls)
{
    // Self is checked before the base is looked up, so the check takes place whether or not a base
    // exists.
    cls.checkOwnSelf(L);
    gameAPI::StarBase* base = currentBase();
    return base ? &base->getTutorial() : nullptr;
}

// ---- TutorialHelper ----

int tutorial_isActive(lua_State* L)
{
    Tutorial* tutorial = currentTutorial(L, tutorialHelperClass());
    // Without a base the left side is null and the script gets false, the same answer as for an
    // inactive tutorial.
    return toLua(L, tutorial && tutorial->isActive());
}
int tutorial_setVideoAdsDisabled(lua_State* L)
{
    // Argument 2 is read only when there is a tutorial to receive it; without a base the call has
    // no effect besides the report.
    if (Tutorial* tutorial = currentTutorial(L, tutorialHelperClass()))
        tutorial->setVideoAdsDisabled(fromLua<bool>(L, 2));
    return 0;
}
int tutorial_addNecessaryResources(lua_State* L)
{
    Tutorial* tutorial = currentTutorial(L, tutorialHelperClass());
    // The amounts are read into locals first, so they are read in the order 2, 3, 4 and also when
    // there is no base. Passed straight into the call, their order of evaluation would be up to
    // the compiler.
    const int32_t crystals = fromLua<int>(L, 2);
    const int32_t titan = fromLua<int>(L, 3);
    const int32_t energy = fromLua<int>(L, 4);
    return toLua(L, tutorial && tutorial->addNecessaryResources(crystals, titan, energy));
}
int tutorial_getInfo_getReferenceNumMissions(lua_State* L)
{
    // The reference data comes from a static member, so this answers without a base and reports
    // nothing when there is none.
    tutorialHelperClass().checkOwnSelf(L);
    return toLua(L, Tutorial::getInfo_getReferenceNumMissions());
}
int tutorial_getInfo_getReferenceMissionName(lua_State* L)
{
    tutorialHelperClass().checkOwnSelf(L);
    return toLua(L, Tutorial::getInfo_getReferenceMissionName(fromLua<int>(L, 2)));
}
int tutorial_setBuildingIgnoreDamageRestrictions(lua_State* L)
{
    tutorialHelperClass().checkOwnSelf(L);
    // Set through a static member, so it is not tied to one building or to the current base.
    gameAPI::Building::setIgnoreDamageRestrictions(fromLua<bool>(L, 2));
    return 0;
}

// The count is taken from the array with std::size at registration, so a closing null entry must
// not be added: it would be counted as a method.
const luaL_Reg kTutorialHelperMethods[] = {
    {"isActive", tutorial_isActive},
    {"setVideoAdsDisabled", tutorial_setVideoAdsDisabled},
    {"addNecessaryResources", tutorial_addNecessaryResources},
    {"getInfo_getReferenceNumMissions", tutorial_getInfo_getReferenceNumMissions},
    {"getInfo_getReferenceMissionName", tutorial_getInfo_getReferenceMissionName},
    {"setBuildingIgnoreDamageRestrictions", tutorial_setBuildingIgnoreDamageRestrictions},
};

// ---- TutorialManagerHelper ----

Tutorial* managed(lua_State* L)
{
    // Ties the manager functions below to their class; passing another class here would make them
    // check self against the wrong one.
    return currentTutorial(L, managerHelperClass());
}
int manager_getNumThemes(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    // Without a base there are 0 themes, so a script loop over them simply does not run.
    return toLua(L, tutorial ? tutorial->getNumThemes() : 0);
}
int manager_getThemeIndex(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    // The result is -1 without a base, which keeps it apart from theme index 0. The name in
    // argument 2 is not read in that case.
    return toLua(L, tutorial ? tutorial->getThemeIndex(fromLua<const char*>(L, 2)) : -1);
}
int manager_getThemeCompleteSteps(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    return toLua(L, tutorial ? tutorial->getThemeCompleteSteps(fromLua<int>(L, 2)) : 0);
}
int manager_isThemeComplete(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    return toLua(L, tutorial && tutorial->isThemeComplete(fromLua<int>(L, 2)));
}
int manager_addNewTheme(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    // Uses the same -1 as getThemeIndex, so a script can test both results alike.
    return toLua(L, tutorial ? tutorial->addNewTheme(fromLua<const char*>(L, 2)) : -1);
}
int manager_setThemeCompleteSteps(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    // Index and steps are read before the tutorial is tested, so a call without a base reads its
    // arguments just as one with a base does.
    const int32_t index = fromLua<int>(L, 2);
    const int32_t steps = fromLua<int>(L, 3);
    return toLua(L, tutorial && tutorial->setThemeCompleteSteps(index, steps));
}
int manager_setThemeComplete(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const bool complete = fromLua<bool>(L, 3);
    return toLua(L, tutorial && tutorial->setThemeComplete(index, complete));
}
int manager_getThemeParamInt(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    // The script's own default is also the answer when no base exists: with 7 as argument 4 the
    // script gets 7 back. It is therefore read before the tutorial is tested, and the script
    // cannot tell a missing base from a defaulted parameter by the value alone. The bool and
    // string getters follow the same rule.
    const int32_t def = fromLua<int>(L, 4);
    return toLua(L, tutorial ? tutorial->getThemeParamInt(index, name, def) : def);
}
int manager_getThemeParamBool(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    const bool def = fromLua<bool>(L, 4);
    return toLua(L, tutorial ? tutorial->getThemeParamBool(index, name, def) : def);
}
int manager_getThemeParamString(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    const char* def = fromLua<const char*>(L, 4);
    return toLua(L, tutorial ? tutorial->getThemeParamString(index, name, def) : def);
}
int manager_setThemeParamInt(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    // The value in argument 4 stands on the right of && and is read only with a tutorial present,
    // while index and name are read in either case. False therefore also covers a missing base.
    // The bool and string setters work the same way and differ in the type read from slot 4.
    return toLua(L, tutorial && tutorial->setThemeParamInt(index, name, fromLua<int>(L, 4)));
}
int manager_setThemeParamBool(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    return toLua(L, tutorial && tutorial->setThemeParamBool(index, name, fromLua<bool>(L, 4)));
}
int manager_setThemeParamString(lua_State* L)
{
    Tutorial* tutorial = managed(L);
    const int32_t index = fromLua<int>(L, 2);
    const char* name = fromLua<const char*>(L, 3);
    return toLua(L, tutorial && tutorial->setThemeParamString(index, name, fromLua<const char*>(L, 4)));
}
// Makes one plain Lua function for each argument-free action. The member is a template argument
// because a lua_CFunction cannot carry a captured pointer. Nothing is returned, so a script does
// not learn that the action was skipped for want of a base.
template <void (Tutorial::*Op)()>
int managerAct(lua_State* L)
{
    if (Tutorial* tutorial = managed(L))
        (tutorial->*Op)();
    return 0;
}
int manager_tutorialRemoveBuilding(lua_State* L)
{
    // The argument is read inside the test, so without a base it is not looked at.
    if (Tutorial* tutorial = managed(L))
        tutorial->tutorialRemoveBuilding(fromLua<int>(L, 2));
    return 0;
}
int manager_isCanSkip(lua_State* L)
{
    // Goes to the base directly, as the answer depends on the base's mode and not on the tutorial.
    managerHelperClass().checkOwnSelf(L);
    const gameAPI::StarBase* base = currentBase();
    // True in modeOwn alone; another mode and a missing base both give false.
    return toLua(L, base && base->getMode() == gameAPI::StarBase::modeOwn);
}

// setTutorialComplete and resetBaseToDefault come from managerAct; another Tutorial member that
// takes and returns nothing can be added the same way, without a function of its own.
const luaL_Reg kManagerHelperMethods[] = {
    {"getNumThemes", manager_getNumThemes},
    {"getThemeIndex", manager_getThemeIndex},
    {"getThemeCompleteSteps", manager_getThemeCompleteSteps},
    {"isThemeComplete", manager_isThemeComplete},
    {"addNewTheme", manager_addNewTheme},
    {"setThemeCompleteSteps", manager_setThemeCompleteSteps},
    {"setThemeComplete", manager_setThemeComplete},
    {"getThemeParamInt", manager_getThemeParamInt},
    {"getThemeParamBool", manager_getThemeParamBool},
    {"getThemeParamString", manager_getThemeParamString},
    {"setThemeParamInt", manager_setThemeParamInt},
    {"setThemeParamBool", manager_setThemeParamBool},
    {"setThemeParamString", manager_setThemeParamString},
    {"setTutorialComplete", managerAct<&Tutorial::setTutorialComplete>},
    {"resetBaseToDefault", managerAct<&Tutorial::resetBaseToDefault>},
    {"tutorialRemoveBuilding", manager_tutorialRemoveBuilding},
    {"isCanSkip", manager_isCanSkip},
};

// ---- TutorialModuleHelper ----

int module_never(lua_State* L)
{
    // The answer is fixed, yet self is still checked, so a wrong call is treated as in the other
    // helpers.
    moduleHelperClass().checkOwnSelf(L);
    return toLua(L, false);
}

// Both names lead to the same function, so scripts that ask either question get false.
const luaL_Reg kModuleHelperMethods[] = {
    {"needTutor1", module_never},
    {"needTutor2", module_never},
};

// ---- RevengeHelper ----

// The current base's revenge; argument 1 only selects the class.
gameAPI::Revenge* currentRevenge(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    gameAPI::StarBase* base = currentBase();
    // getRevengeInfo gives a reference, so the pointer is null only when the base is missing; that
    // is the one case the callers have to handle.
    return base ? &base->getRevengeInfo() : nullptr;
}
int revenge_isLoaded(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    return toLua(L, revenge && revenge->isLoaded());
}
int revenge_isActive(lua_State* L)
{
    // The base is looked for first, as the state's owner would.
    Revenge* revenge = currentRevenge(L);
    // isActive is static and could answer without a base; the lookup makes the answer false, and
    // reports it, when there is none.
    return toLua(L, revenge && Revenge::isActive());
}
int revenge_isTutorial(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    // Static as well, but asked without a lookup, so unlike isActive it can answer true while no
    // base exists.
    return toLua(L, Revenge::isTutorial());
}
int revenge_getAvaibleTrophies(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    return toLua(L, Revenge::getAvaibleTrophies(fromLua<unsigned int>(L, 2)));
}
int revenge_getFinishTime(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    // The cast fixes which toLua overload is used, whatever integer type getFinishTime returns.
    return toLua(L, static_cast<long long>(Revenge::getFinishTime()));
}
int revenge_getDurationTime(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    return toLua(L, Revenge::getDurationTime());
}
int revenge_getCurrentResult(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    return toLua(L, Revenge::getCurrentResult());
}
int revenge_getAttackPlayerRating(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    // Without a base a null pointer goes on to pushPlayerRating, which decides what the script
    // receives; no empty rating is made up here.
    return pushPlayerRating(L, revenge ? &revenge->getAttackPlayerRating() : nullptr);
}
int revenge_getAttackPlayerLevel(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    // Level 0 stands for a missing base; the unsigned literal avoids mixing signed and unsigned
    // types in the conditional.
    return toLua(L, revenge ? revenge->getAttackPlayerLevel() : 0u);
}
int revenge_getAttackPlayerName(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    return toLua(L, revenge ? revenge->getAttackPlayerName() : "");
}
int revenge_getBestMatchLog(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    // Null reaches pushBaseObject in two ways, from a missing base or from getBestMatchLog itself,
    // and the script cannot tell them apart.
    return pushBaseObject<gameAPI::MatchLog>(L, revenge ? revenge->getBestMatchLog() : nullptr);
}
int revenge_addBonusTime(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    return toLua(L, Revenge::addBonusTime());
}
int revenge_abortRevenge(lua_State* L)
{
    // The call is static, but it is made only when a base exists; without one nothing is aborted
    // and the lookup leaves its report.
    if (currentRevenge(L))
        Revenge::abortRevenge();
    return 0;
}
int revenge_updateCurrentResult(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    // Goes ahead without asking for a base, in contrast to abortRevenge above;
    // saveCurrentMatchLogID below does the same.
    Revenge::updateCurrentResult(fromLua<unsigned int>(L, 2));
    return 0;
}
int revenge_saveCurrentMatchLogID(lua_State* L)
{
    revengeHelperClass().checkOwnSelf(L);
    Revenge::saveCurrentMatchLogID(fromLua<const char*>(L, 2));
    return 0;
}
int revenge_getHasBeenAttackedMatchLog(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    return pushBaseObject<gameAPI::MatchLog>(L, revenge ? revenge->getHasBeenAttackedMatchLog() : nullptr);
}
int revenge_getNumNewLogs(lua_State* L)
{
    Revenge* revenge = currentRevenge(L);
    // Reads the count without resetting it; a script that has shown the new logs calls
    // clearNumNewLogs itself.
    return toLua(L, revenge ? revenge->getNumNewLogs() : 0);
}
int revenge_clearNumNewLogs(lua_State* L)
{
    if (Revenge* revenge = currentRevenge(L))
        revenge->clearNumNewLogs();
    return 0;
}

// Scripts find the functions by these exact strings, so an entry's spelling is part of the script
// interface and has to stay even if the C++ function is renamed.
const luaL_Reg kRevengeHelperMethods[] = {
    {"isLoaded", revenge_isLoaded},
    {"isActive", revenge_isActive},
    {"isTutorial", revenge_isTutorial},
    {"getAvaibleTrophies", revenge_getAvaibleTrophies},
    {"getFinishTime", revenge_getFinishTime},
    {"getDurationTime", revenge_getDurationTime},
    {"getCurrentResult", revenge_getCurrentResult},
    {"getAttackPlayerRating", revenge_getAttackPlayerRating},
    {"getAttackPlayerLevel", revenge_getAttackPlayerLevel},
    {"getAttackPlayerName", revenge_getAttackPlayerName},
    {"getBestMatchLog", revenge_getBestMatchLog},
    {"addBonusTime", revenge_addBonusTime},
    {"abortRevenge", revenge_abortRevenge},
    {"updateCurrentResult", revenge_updateCurrentResult},
    {"saveCurrentMatchLogID", revenge_saveCurrentMatchLogID},
    {"getHasBeenAttackedMatchLog", revenge_getHasBeenAttackedMatchLog},
    {"getNumNewLogs", revenge_getNumNewLogs},
    {"clearNumNewLogs", revenge_clearNumNewLogs},
};

}  // namespace

// Registers the two tutorial classes together. The revenge and module helpers have their own
// functions below, so a caller that wants the whole set has to call all three; none of them
// depends on another having run.
void addTutorialClasses()
{
    luaZyr::addLuaClass(tutorialHelperClass(), kTutorialHelperMethods, uint32_t(std::size(kTutorialHelperMethods)));
    luaZyr::addLuaClass(managerHelperClass(), kManagerHelperMethods, uint32_t(std::size(kManagerHelperMethods)));
}

void addRevengeHelperClass()
{
    luaZyr::addLuaClass(revengeHelperClass(), kRevengeHelperMethods, uint32_t(std::size(kRevengeHelperMethods)));
}

void addTutorialModuleHelperClass()
{
    luaZyr::addLuaClass(moduleHelperClass(), kModuleHelperMethods, uint32_t(std::size(kModuleHelperMethods)));
}
}  // namespace lua_support
