/*
 * Publishes the game to its Lua scripts: small C functions read arguments from the Lua stack, call
 * the game, profile or protocol code and push the answer. StarBase methods act on the object in
 * argument 1, StarBaseHelper methods on the base that the profile has loaded, and the request
 * functions arrange for a base's arrival to be heard. One static object near the end gathers these
 * rows with those of the tool units in a single callback. There a class must have all its rows
 * before it is added, because its address and count are taken at that moment.
 */
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "gameAPI/services/debug_logic/debug_logic.h"
#include "tools/tests/texture_test/texture_test.h"

#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaConstants.h"
#include "gameplay/game/ScriptProfiles.h"

#include "ads/video_ads.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/ReplayRequest.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/profile/DefenseRequests.h"
#include "gameAPI/profile/DownloadableContent.h"
#include "gameAPI/protocol/protocol.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "lua/LuaZyr.h"
#include "network/notification/Notification.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/DeveloperSupport.h"
#include "tools/lua_support/AttackLogHelper.h"
#include "tools/lua_support/QuestsSupport.h"
#include "tools/lua_support/SinglePlayerSupport.h"
#include "tools/lua_support/TutorialSupport.h"
#include "tools/lua_support/SpaceBuildingsSupport.h"
#include "tools/lua_support/SpaceMapSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"
#include "tools/lua_support/UnitLogicLuaSupport.h"
#include "tools/lua_support/TowerLogicLuaSupport.h"
#include "tools/lua_support/BuildingHelpersSupport.h"
#include "tools/lua_support/HeroLogicLuaSupport.h"
#include "tools/lua_support/TechLogicLuaSupport.h"
#include "tools/lua_support/PlayerRewardsSupport.h"
#include "tools/lua_support/ShopOffersSupport.h"
#include "tools/lua_support/SpecialOffersSupport.h"
#include "tools/lua_support/ShopsSupport.h"
#include "tools/lua_support/VipSupport.h"
#include "tools/lua_support/VideoAdsSupport.h"
#include "tools/lua_support/NewsSupport.h"
#include "tools/lua_support/CorporationsSupport.h"
#include "tools/lua_support/MassacreSupport.h"
#include "tools/lua_support/DuelSupport.h"
#include "gameAPI/profile/EventAttackRequests.h"
#include "tools/lua_support/AccountsSupport.h"
#include "gameAPI/profile/PvPAttackRequests.h"
#include "tools/lua_support/RatingsSupport.h"
#include "tools/lua_support/DefenseSupport.h"
#include "tools/lua_support/DailyRewardsSupport.h"
#include "tools/lua_support/MissionsSupport.h"
#include "tools/lua_support/ArmyHelpersSupport.h"
#include "tools/lua_support/AdvisorsSupport.h"
#include "tools/lua_support/ArtifactsSupport.h"
#include "tools/lua_support/AttackSupport.h"
#include "network/GSProtocol/GSAsync.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/GameSpriteLuaSupport.h"
#include "tools/lua_support/HeroesSupport.h"
#include "tools/lua_support/MatchLogsSupport.h"
#include "tools/lua_support/ModulesSupport.h"
#include "tools/lua_support/StarBaseSupport.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "tools/lua_support/StarBaseSupportGarbage.h"
#include "tools/lua_support/StarBaseSupportResearch.h"
#include "tools/lua_support/StarPortSupport.h"
#include "tools/lua_support/TechCenterSupport.h"
#include "tools/lua_support/SoundManagerHelper.h"
#include "tools/lua_support/ToolsLuaSupport.h"
#include "tools/lua_support/lua_support.h"

// Ties each C++ type to the class name that scripts see. The lines stand at global scope and ahead
// of the functions below, which read and push objects of these types.
ZYR_LUA_CLASS(gameAPI::StarBase, "StarBase")
ZYR_LUA_CLASS(gameAPI::Building, "Building")
ZYR_LUA_CLASS(gameAPI::protocol::Action, "protocol_Action")

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using gameAPI::protocol::Action;
using lua_support::baseSelf;
using lua_support::pushBaseObject;
using luaZyr::fromLua;
using luaZyr::toLua;

// The helper class has no objects: its methods check argument 1 and ignore it.
luaZyr::LuaClass& starBaseHelperClass()
{
    // Built on first use, so it is ready even when a static initialiser asks for it. Registration
    // and the check of argument 1 both go through this one object.
    static luaZyr::LuaClass sClass("StarBaseHelper");
    return sClass;
}
void checkHelper(lua_State* L)
{
    // Runs before any other argument is read, so a call written with a dot instead of a colon is
    // judged by its missing self and not by arguments that have moved one place.
    starBaseHelperClass().checkOwnSelf(L);
}

// ---- StarBase ------------------------------------------------------------------

StarBase* starBaseSelf(lua_State* L)
{
    // The callers dereference the result without testing it. A missing object is dealt with here
    // by answerWithoutObject and must not reach them.
    StarBase* self = baseSelf<StarBase>(L);
    if (!self)
        luaZyr::answerWithoutObject(L);
    return self;
}
// The pattern of the short bindings: toLua pushes the value, and what it returns goes back to Lua
// as the number of results. Functions without an answer return 0 instead.
int starBase_getMode(lua_State* L)
{
    return toLua(L, int32_t(starBaseSelf(L)->getMode()));
}
int starBase_getState(lua_State* L)
{
    // What scripts call the state of a base is its base kind in C++, a different number from the
    // mode above.
    return toLua(L, starBaseSelf(L)->getBaseKind());
}
// The index-th building of a type, under its class; nil (reported by the
// base) for a bad type or an index past the end.
int starBase_getBuildingOfType(lua_State* L)
{
    StarBase* self = starBaseSelf(L);
    const int type = fromLua<int>(L, 2);
    const int index = fromLua<int>(L, 3);
    // Tested before the cast: -1 as uint32_t would be 4294967295. A null building takes the same
    // path as one that the base does not find.
    if (index < 0)
        return lua_support::pushTypedBuilding(L, nullptr);
    return lua_support::pushTypedBuilding(L, self->getBuildingOfType(type, uint32_t(index)));
}
int starBase_getPlayerId(lua_State* L)
{
    return toLua(L, starBaseSelf(L)->getPlayerId());
}
int starBase_getBuildingsCount(lua_State* L)
{
    StarBase* self = starBaseSelf(L);
    const int type = fromLua<int>(L, 2);
    // Valid types run from 0 to numBuildingTypes - 1, so with 57 types 56 is looked up and 57
    // answers -1. A script can thus tell a bad type from a valid type with no buildings, which
    // counts 0.
    return toLua(L, type >= 0 && type < Building::numBuildingTypes ? self->getBuildingsCount(type) : -1);
}
int starBase_getSpaceTowersCount(lua_State* L)
{
    return toLua(L, starBaseSelf(L)->getSpaceTowersCount());
}
int starBase_getAttackInfoPtr(lua_State* L)
{
    // The address of the base's own AttackInfo is passed on, so the object belongs to the base and
    // not to the script. It must not be used once that base is gone.
    return pushBaseObject<gameAPI::AttackInfo>(L, &starBaseSelf(L)->getAttackInfo());
}
int starBase_getNumMissionsNeedToCompleteForMultiplayer(lua_State* L)
{
    return toLua(L, starBaseSelf(L)->getNumMissionsNeedToCompleteForMultiplayer());
}
int starBase_setCurrentDeviceBGMode(lua_State* L)
{
    starBaseSelf(L)->setCurrentDeviceBGMode();
    return 0;
}
// Only the first part of the class: registration copies these rows into a vector and appends those
// of other units before the class is added.
const luaL_Reg kStarBaseMethods[] = {
    {"getMode", starBase_getMode},
    {"getState", starBase_getState},
    {"getBuildingOfType", starBase_getBuildingOfType},
    {"getPlayerId", starBase_getPlayerId},
    {"getBuildingsCount", starBase_getBuildingsCount},
    {"getSpaceTowersCount", starBase_getSpaceTowersCount},
    {"getAttackInfoPtr", starBase_getAttackInfoPtr},
    {"getNumMissionsNeedToCompleteForMultiplayer", starBase_getNumMissionsNeedToCompleteForMultiplayer},
    {"setCurrentDeviceBGMode", starBase_setCurrentDeviceBGMode},
};

// ---- StarBaseHelper: the current base of the profile root ------------------------
// Methods that need a base raise without one: the scripts must not call them
// before the base is announced.

StarBase& currentBase(lua_State* L)
{
    // luaL_error does not return, so the dereference is reached only with a base. The error can
    // leave the calling function by a jump that skips destructors, so a caller should hold no
    // owning C++ object when it asks for the base.
    StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}

int helper_getMode(lua_State* L)
{
    checkHelper(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    // Does not raise without a base, so scripts may ask at any time. The answer is then numModes,
    // 6, one past the last real mode, which is 5 for the editor.
    return toLua(L, base ? int32_t(base->getMode()) : int32_t(StarBase::numModes));
}
int helper_getState(lua_State* L)
{
    checkHelper(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    // As with the mode, a missing base gives an answer and no error; here it is the fixed number
    // 2.
    return toLua(L, base ? base->getBaseKind() : 2);
}
int helper_isRevengeMode(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).isRevenge());
}
int helper_isEventOwnMode(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).isEventBase());
}
int helper_getPlayerId(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).getPlayerId());
}
int helper_getIsEpicBase(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).isEpicBase());
}
int helper_getBuildingsCount(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    // The base is fetched before the type is tested, so without a base even a bad type raises
    // instead of answering -1.
    StarBase& base = currentBase(L);
    return toLua(L, type >= 0 && type < Building::numBuildingTypes ? base.getBuildingsCount(type) : -1);
}
// A new building pushed under its class; nil when it is refused.
int helper_createBuilding(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    const Vec2 position = fromLua<Vec2>(L, 3);
    const bool withDiscount = fromLua<bool>(L, 4);
    // The building goes through pushTypedBuilding, so the script gets it as its own kind and can
    // call that kind's methods at once.
    return lua_support::pushTypedBuilding(L, currentBase(L).createBuilding(type, position, withDiscount));
}
int helper_getSpaceTowersCount(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).getSpaceTowersCount());
}
int helper_getBuildingMaxLevel(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    return toLua(L, currentBase(L).getBuildingMaxLevel(type));
}
// The drones of the base kind in view.
const gameAPI::Drones& helperDrones(lua_State* L)
{
    // Checks the helper for all the drone methods, which therefore do not repeat the check. The
    // reference belongs to the base and is meant for the current call only.
    checkHelper(L);
    return currentBase(L).getDrones();
}
int helper_hasFreeDronsWithAdditional(lua_State* L)
{
    return toLua(L, helperDrones(L).hasFreeDrones(false));
}
int helper_getDronsCount(lua_State* L)
{
    return toLua(L, helperDrones(L).getDronsCount());
}
int helper_getDronsCountWithAdditional(lua_State* L)
{
    return toLua(L, helperDrones(L).getDronsCountWithAdditional());
}
int helper_getFreeDronsCountWithAdditional(lua_State* L)
{
    return toLua(L, helperDrones(L).getFreeDronsCountWithAdditional());
}
int helper_getAdditionalDronesCount(lua_State* L)
{
    return toLua(L, helperDrones(L).getAdditionalDronesCount());
}
int helper_getAdditionalDroneEndTimestamp(lua_State* L)
{
    // Fetched before argument 2 is read, so a wrong self or a missing base is reported ahead of a
    // bad index.
    const gameAPI::Drones& drones = helperDrones(L);
    return toLua(L, drones.getAdditionalDroneEndTimestamp(fromLua<int>(L, 2)));
}
int helper_getAdditionalDroneUID(lua_State* L)
{
    const gameAPI::Drones& drones = helperDrones(L);
    return toLua(L, drones.getAdditionalDroneUID(fromLua<int>(L, 2)));
}
int helper_getBuildingNum(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    StarBase& base = currentBase(L);
    const std::vector<Building*>* list = base.getBuildingsOfType(type);
    // A type without a list counts as 0. This differs from getBuildingsCount, which answers -1 for
    // a type out of range, so the two methods are not interchangeable for a script that tests for
    // a bad type.
    return toLua(L, list ? int32_t(list->size()) : 0);
}
int helper_getBuildingAtIndex(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    const int index = fromLua<int>(L, 3);
    StarBase& base = currentBase(L);
    const std::vector<Building*>* list = base.getBuildingsOfType(type);
    // The sign is tested before the cast, because -1 as size_t would be a huge number. With three
    // buildings the indices 0 to 2 find one, while 3, a negative index or a type without a list
    // leave the pointer null.
    Building* building = list && index >= 0 && size_t(index) < list->size() ? (*list)[size_t(index)] : nullptr;
    // Pushed as a plain Building, unlike the result of createBuilding, which is pushed under the
    // class of its kind.
    return pushBaseObject(L, building);
}
int helper_getBuildingByUID(lua_State* L)
{
    checkHelper(L);
    // Read as unsigned to match the type of the UID, so values above the range of a signed int are
    // not turned into negative ones on the way.
    const uint32_t uid = fromLua<unsigned int>(L, 2);
    return pushBaseObject(L, currentBase(L).getBuildingByUID(uid));
}
int helper_getStarBase(lua_State* L)
{
    checkHelper(L);
    // Does not go through currentBase, so a missing base raises nothing here. The null pointer is
    // handed to pushBaseObject, just as a missing building is above.
    return pushBaseObject(L, gameAPI::profile::getStarBase());
}
int helper_canManageOwnStarBase(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).canManageOwnStarBase());
}
int helper_canManageMission(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).canManageMission());
}
int helper_canManageOtherStarBase(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).canManageOtherStarBase());
}
int helper_isDeveloper(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).isDeveloper());
}
int helper_getVideoAdSpeedUpTimeSeconds(lua_State* L)
{
    checkHelper(L);
    // Needs no base: the number comes from the video ads module, so a script may ask before a base
    // has loaded.
    return toLua(L, video_ads::getVideoAdSpeedUpTimeSeconds());
}
int helper_getNumMissionsNeedToCompleteForMultiplayer(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).getNumMissionsNeedToCompleteForMultiplayer());
}
int helper_getLastRatingsUpdateTime(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).getLastRatingsUpdateTime());
}
int helper_isItMyBase(lua_State* L)
{
    checkHelper(L);
    return toLua(L, currentBase(L).isItMyBase());
}
// The own base's corporation, else the attacked player's as the attack
// session carries it.
int helper_isInCorporation(lua_State* L)
{
    checkHelper(L);
    // Fetched once for both branches. A missing base raises here, before it could be taken for a
    // player without a corporation.
    const StarBase& base = currentBase(L);
    return toLua(L, base.isItMyBase() ? base.getCorporationInfo().hasCorporation()
                                      : base.getAttackInfo().getCorporationInfo().hasCorporation());
}
// This build is the home build, and its developer centre is always there
// (the centre itself checks the developer setting).
int helper_isHomeBuild(lua_State* L)
{
    checkHelper(L);
    return toLua(L, true);
}
int helper_isDevCenterEnabled(lua_State* L)
{
    checkHelper(L);
    return toLua(L, true);
}
int helper_getReplayType(lua_State* L)
{
    checkHelper(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    // The same convention as getMode: without a base the answer is the count, numReplayTypes,
    // which is 6 and matches no real replay type.
    return toLua(L, base ? base->getReplayType() : int32_t(StarBase::numReplayTypes));
}

// Copied at registration into a vector that other units extend. Two of the functions,
// getUnitResearcherByType and getMainUnitLevel, are defined in lua_support but listed here with
// the rest.
const luaL_Reg kStarBaseHelperMethods[] = {
    {"getMode", helper_getMode},
    {"getState", helper_getState},
    {"isRevengeMode", helper_isRevengeMode},
    {"isEventOwnMode", helper_isEventOwnMode},
    {"createBuilding", helper_createBuilding},
    {"getPlayerId", helper_getPlayerId},
    {"getIsEpicBase", helper_getIsEpicBase},
    {"getBuildingsCount", helper_getBuildingsCount},
    {"getSpaceTowersCount", helper_getSpaceTowersCount},
    {"hasFreeDronsWithAdditional", helper_hasFreeDronsWithAdditional},
    {"getDronsCount", helper_getDronsCount},
    {"getDronsCountWithAdditional", helper_getDronsCountWithAdditional},
    {"getFreeDronsCountWithAdditional", helper_getFreeDronsCountWithAdditional},
    {"getAdditionalDronesCount", helper_getAdditionalDronesCount},
    {"getAdditionalDroneEndTimestamp", helper_getAdditionalDroneEndTimestamp},
    {"getAdditionalDroneUID", helper_getAdditionalDroneUID},
    {"getBuildingMaxLevel", helper_getBuildingMaxLevel},
    {"getBuildingNum", helper_getBuildingNum},
    {"getBuildingAtIndex", helper_getBuildingAtIndex},
    {"getBuildingByUID", helper_getBuildingByUID},
    {"getUnitResearcherByType", lua_support::helper_getUnitResearcherByType},
    {"getMainUnitLevel", lua_support::helper_getMainUnitLevel},
    {"getStarBase", helper_getStarBase},
    {"canManageOwnStarBase", helper_canManageOwnStarBase},
    {"canManageMission", helper_canManageMission},
    {"canManageOtherStarBase", helper_canManageOtherStarBase},
    {"isDeveloper", helper_isDeveloper},
    {"getVideoAdSpeedUpTimeSeconds", helper_getVideoAdSpeedUpTimeSeconds},
    {"getNumMissionsNeedToCompleteForMultiplayer", helper_getNumMissionsNeedToCompleteForMultiplayer},
    {"getLastRatingsUpdateTime", helper_getLastRatingsUpdateTime},
    {"isItMyBase", helper_isItMyBase},
    {"isInCorporation", helper_isInCorporation},
    {"isHomeBuild", helper_isHomeBuild},
    {"isDevCenterEnabled", helper_isDevCenterEnabled},
    {"getReplayType", helper_getReplayType},
};

// ---- protocol_Action: an action that a script builds and sends --------------------

// The methods act on their action; on the class table they answer nil, as
// every method that needs its object does.

// The parameter's name, cut to what an action keeps.
const char* paramName(lua_State* L)
{
    // The pointer refers to Lua's own string and is good only while the argument stays on the
    // stack, so it is used at once and not kept. An argument that yields no string gives an empty
    // name, so the callers never see null.
    const char* name = fromLua<const char*>(L, 2);
    return name ? name : "";
}
int action_addParamInt(lua_State* L, Action& self)
{
    self.addParam(paramName(L), int32_t(lua_support::fromLua<int>(L, 3)));
    return 0;
}
int action_addParamBool(lua_State* L, Action& self)
{
    self.addParam(paramName(L), fromLua<bool>(L, 3));
    return 0;
}
int action_addParamString(lua_State* L, Action& self)
{
    const char* text = fromLua<const char*>(L, 3);
    // A text that cannot be read still adds the parameter, with an empty value, so the action
    // keeps the same set of parameters whatever the script passes.
    self.addParam(paramName(L), text ? text : "");
    return 0;
}
int action_go(lua_State*, Action& self)
{
    self.go();
    return 0;
}
using lua_support::instanceMethod;
// The functions above take an Action& and so do not have the signature Lua calls. instanceMethod
// wraps each one and finds the object in argument 1, which is why their own arguments begin at 2.
const luaL_Reg kActionMethods[] = {
    {"addParamInt", instanceMethod<Action, action_addParamInt>},
    {"addParamBool", instanceMethod<Action, action_addParamBool>},
    {"addParamString", instanceMethod<Action, action_addParamString>},
    {"go", instanceMethod<Action, action_go>},
};

int createProtocolAction(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    // Null is tested before the first character is read. Both createProtocolAction() and
    // createProtocolAction("") end here: a warning with the script's traceback, and nil as the one
    // result.
    if (!name || !*name)
    {
        ZYR_LOG_WARNING("createProtocolAction: an action needs a name\n");
        luaZyr::debugPrintLuaTraceback(L);
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, Action(name));
}

// ---- The channel's switches and the own-base request ------------------------------

int protocol_resetNoActionTime(lua_State*)
{
    gameAPI::protocol::resetNoActionTimer();
    return 0;
}
int protocol_disableActions(lua_State* L)
{
    // One function for both directions: true disables the actions, and false allows them again.
    // The setting belongs to the protocol channel and not to a single action.
    gameAPI::protocol::setActionsDisabled(fromLua<bool>(L, 1));
    return 0;
}
int protocol_sendActionsForced(lua_State*)
{
    gameAPI::protocol::flushActions(true);
    return 0;
}
// The host subscribes to the base's arrival, which starts the game.
int requestOwnStarBase(lua_State* L)
{
    // The kind is passed on as the script gave it, with no range test here; the answer returned is
    // that of the game's own request.
    const int kind = luaZyr::readNumberArg(L, 1);
    return toLua(L, game::requestOwnStarBase(kind));
}
// The event's own base, the same request with the event kind.
int requestEventStarBase(lua_State* L)
{
    return toLua(L, game::requestOwnStarBase(gameAPI::profile::btEvent));
}
int gameShutdown(lua_State*)
{
    game::shutdown();
    return 0;
}

// The loaded own base in its other form, without a request.
int toggleSpaceStarBase(lua_State* L)
{
    // The script gets the answer of game::reset, so it can tell whether the change was accepted.
    return toLua(L, game::reset());
}
int game_setDesiredSpaceStarBaseOnNextLoad(lua_State*)
{
    game::setDesiredSpaceStarBaseOnNextLoad();
    return 0;
}
int game_isDesiredSpaceStarBaseOnNextLoad(lua_State* L)
{
    return toLua(L, game::isDesiredSpaceStarBaseOnNextLoad());
}

int game_setCanReceiveDownloadSize(lua_State* L)
{
    game::setCanReceiveDownloadSize(fromLua<bool>(L, 1));
    return 0;
}

int gameUpdate(lua_State* L)
{
    // The script drives the game: game::update runs when Lua calls this, with the script's number
    // as its step.
    game::update(luaZyr::fromLua<float>(L, 1));
    return 0;
}

// One line of the scripts' journal into the log; anything but a string or a
// number is reported by the reader and writes nothing.
int gameJournal(lua_State* L)
{
    // The line is passed as an argument of %s and never as the format itself, so a text such as
    // "50% done" is written as it stands.
    if (const char* line = fromLua<const char*>(L, 1))
        ZYR_LOG_INFO("journal: %s\n", line);
    return 0;
}

// The scripts fill their profiles; the submit follows after a second of updates.
int game_saveProfile(lua_State*)
{
    game::saveProfiles();
    return 0;
}

// Registers for remote notifications once a process: the first call asks
// the platform, later ones do nothing.
bool gPushRegistrationAsked = false;
int tools_registerForPushNotifications(lua_State*)
{
    // The flag belongs to the process and not to the Lua state, so destroying and recreating the
    // state does not ask again.
    if (!gPushRegistrationAsked)
    {
        // Set before the call, so that a second request arriving while the first is still running
        // finds it already asked.
        gPushRegistrationAsked = true;
        notification::registerForPushNotifications();
    }
    return 0;
}

int profile_isStarBaseRequesting(lua_State* L)
{
    // Lets a script find out whether a base request is still under way before it sends another.
    return toLua(L, gameAPI::profile::isStarBaseRequesting());
}

int game_getDeviceSpecificExtension(lua_State* L)
{
    return toLua(L, TextureLoader::getCompressedExtension());
}

int game_updateCorporationChatRoomAddress(lua_State*)
{
    // Despite the script name, no address is taken or answered: the call makes the game join its
    // chat rooms.
    game::joinChatRooms();
    return 0;
}

// ---- Bases of other players: each request first listens for the arrival ----

int requestGuestStarBase(lua_State* L)
{
    const char* playerId = luaZyr::fromLua<const char*>(L, 1);
    // Listening starts before the request goes out, so there is no moment in which the base could
    // arrive with nobody waiting for it. The functions below that send straight to the profile
    // keep the same order.
    game::listenForStarBase();
    // The returned value speaks only of the request. The base itself arrives later, through the
    // listener.
    return toLua(L, gameAPI::profile::requestGuestStarBase(playerId));
}
int requestGuestSpaceStarBase(lua_State* L)
{
    const char* playerId = luaZyr::fromLua<const char*>(L, 1);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestGuestSpaceStarBase(playerId));
}
// (player id or nil for a search, with reinforcement, event attack)
int requestStarBaseForAttack(lua_State* L)
{
    const char* playerId = luaZyr::fromLua<const char*>(L, 1);
    const bool withReinforcement = luaZyr::fromLua<bool>(L, 2);
    const bool isEvent = luaZyr::fromLua<bool>(L, 3);
    // Unlike its neighbours this goes through the game's own function, and no listening is started
    // here. A nil player id becomes an empty string, which stands for the search, so the game
    // never receives a null pointer.
    return toLua(L, game::requestStarBaseForAttack(playerId ? playerId : "", withReinforcement, isEvent));
}
int requestSpaceStarBaseForAttack(lua_State* L)
{
    const char* playerId = luaZyr::fromLua<const char*>(L, 1);
    const int32_t shuttle = luaZyr::fromLua<int>(L, 2);
    game::listenForStarBase();
    // The player id goes on as it was read, without the change from nil to an empty string that
    // the attack above makes.
    return toLua(L, gameAPI::profile::requestSpaceStarBaseForAttack(playerId, shuttle));
}
// (match id, event replay); the space form takes the match id only.
int requestStarBaseForReplay(lua_State* L)
{
    const char* matchId = luaZyr::fromLua<const char*>(L, 1);
    const bool isEvent = luaZyr::fromLua<bool>(L, 2);
    game::listenForStarBase();
    // The last argument chooses the space form. It is false here and true in the next function,
    // which in turn fixes the event flag to false.
    return toLua(L, gameAPI::profile::requestStarBaseForReplay(matchId, isEvent, false));
}
int requestSpaceStarBaseForReplay(lua_State* L)
{
    const char* matchId = luaZyr::fromLua<const char*>(L, 1);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForReplay(matchId, false, true));
}
// (a number the request does not use, the mission's name)
int requestMission(lua_State* L)
{
    // The value is dropped, but its place has to stay: scripts pass the mission's name as argument
    // 2.
    luaZyr::fromLua<int>(L, 1);
    const char* missionName = luaZyr::fromLua<const char*>(L, 2);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestMission(missionName));
}
int requestStarBaseForRevenge(lua_State* L)
{
    const int32_t starPortUID = luaZyr::fromLua<int>(L, 1);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForRevenge(starPortUID));
}
// (tournament, strongest top)
int requestStarBaseForPVPAttack(lua_State* L)
{
    const bool isTournament = luaZyr::fromLua<bool>(L, 1);
    const bool isStrongestTop = luaZyr::fromLua<bool>(L, 2);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForPVPAttack(isTournament, isStrongestTop));
}
// (tournament, strongest top, match id)
int requestStarBaseForPVPReplay(lua_State* L)
{
    const bool isTournament = luaZyr::fromLua<bool>(L, 1);
    const bool isStrongestTop = luaZyr::fromLua<bool>(L, 2);
    // The match id comes third here, after the two flags, while requestStarBaseForReplay takes it
    // first. Scripts depend on these positions, so the two orders cannot be made alike on the C++
    // side alone.
    const char* matchId = luaZyr::fromLua<const char*>(L, 3);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForPVPReplay(isTournament, isStrongestTop, matchId));
}
// (star base id, star port build id)
int requestStarBaseForWarAttack(lua_State* L)
{
    const int32_t starBaseId = luaZyr::fromLua<int>(L, 1);
    const int32_t starPortBuildId = luaZyr::fromLua<int>(L, 2);
    // The arguments are read first and the listening starts just before the request, the same
    // sequence as in the other requests.
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForWarAttack(starBaseId, starPortBuildId));
}
// (star base id, star port build id, is corporation)
int requestStarBaseForMassacreAttack(lua_State* L)
{
    const int32_t starBaseId = luaZyr::fromLua<int>(L, 1);
    const int32_t starPortBuildId = luaZyr::fromLua<int>(L, 2);
    const bool isCorporation = luaZyr::fromLua<bool>(L, 3);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForMassacreAttack(starBaseId, starPortBuildId, isCorporation));
}
int requestStarBaseForTutorialAttack(lua_State* L)
{
    const char* missionId = luaZyr::fromLua<const char*>(L, 1);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForTutorialAttack(missionId));
}
int requestStarBaseForDefense(lua_State* L)
{
    // Takes no arguments: whose base is defended is left to the profile. The form for developers
    // below names the player and the difficulty.
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestStarBaseForDefense());
}
// (player id, difficulty)
int requestDevStarBaseForDefense(lua_State* L)
{
    const char* playerId = luaZyr::fromLua<const char*>(L, 1);
    // The difficulty is read as unsigned, matching the variable it goes into, so no sign
    // conversion happens between the script's number and the request.
    const uint32_t difficulty = luaZyr::fromLua<unsigned int>(L, 2);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::requestDevStarBaseForDefense(playerId, difficulty));
}

int hasNewSteamDLC(lua_State* L)
{
    return toLua(L, gameAPI::profile::hasNewSteamDLC());
}
int applySteamDLC(lua_State* L)
{
    gameAPI::profile::applySteamDLC();
    // applySteamDLC reports nothing back, so true says only that the call was made, not that there
    // was any content to apply. hasNewSteamDLC answers that question beforehand.
    return toLua(L, true);
}

int gameStartListenInput(lua_State*)
{
    game::startListenInput();
    return 0;
}

// The strings are the global names that scripts use, and they need not match the C++ names:
// game_journal is gameJournal here. A C++ function can be renamed freely, but changing a string
// breaks the scripts that call it.
const luaL_Reg kFunctions[] = {
    {"game_journal", gameJournal},
    {"createProtocolAction", createProtocolAction},
    {"gameUpdate", gameUpdate},
    {"gameStartListenInput", gameStartListenInput},
    {"protocol_resetNoActionTime", protocol_resetNoActionTime},
    {"protocol_disableActions", protocol_disableActions},
    {"protocol_sendActionsForced", protocol_sendActionsForced},
    {"requestOwnStarBase", requestOwnStarBase},
    {"requestEventStarBase", requestEventStarBase},
    {"toggleSpaceStarBase", toggleSpaceStarBase},
    {"game_setDesiredSpaceStarBaseOnNextLoad", game_setDesiredSpaceStarBaseOnNextLoad},
    {"game_isDesiredSpaceStarBaseOnNextLoad", game_isDesiredSpaceStarBaseOnNextLoad},
    {"requestGuestStarBase", requestGuestStarBase},
    {"requestGuestSpaceStarBase", requestGuestSpaceStarBase},
    {"requestStarBaseForAttack", requestStarBaseForAttack},
    {"requestSpaceStarBaseForAttack", requestSpaceStarBaseForAttack},
    {"requestStarBaseForReplay", requestStarBaseForReplay},
    {"requestSpaceStarBaseForReplay", requestSpaceStarBaseForReplay},
    {"requestMission", requestMission},
    {"requestStarBaseForRevenge", requestStarBaseForRevenge},
    {"requestStarBaseForPVPAttack", requestStarBaseForPVPAttack},
    {"requestStarBaseForPVPReplay", requestStarBaseForPVPReplay},
    {"requestStarBaseForWarAttack", requestStarBaseForWarAttack},
    {"requestStarBaseForMassacreAttack", requestStarBaseForMassacreAttack},
    {"requestStarBaseForTutorialAttack", requestStarBaseForTutorialAttack},
    {"requestStarBaseForDefense", requestStarBaseForDefense},
    {"requestDevStarBaseForDefense", requestDevStarBaseForDefense},
    {"hasNewSteamDLC", hasNewSteamDLC},
    {"applySteamDLC", applySteamDLC},
    {"gameShutdown", gameShutdown},
    {"game_setCanReceiveDownloadSize", game_setCanReceiveDownloadSize},
    {"game_saveProfile", game_saveProfile},
    {"game_updateCorporationChatRoomAddress", game_updateCorporationChatRoomAddress},
    {"tools_registerForPushNotifications", tools_registerForPushNotifications},
    {"game_getDeviceSpecificExtension", game_getDeviceSpecificExtension},
    {"profile_isStarBaseRequesting", profile_isStarBaseRequesting},
};

// The chat's room indices as the game uses them.
const luaZyr::LuaConstant kChatRooms[] = {
    {"rGlobal", game::kChatRoomGlobal},
    {"rCorporation", game::kChatRoomCorporation},
    {"rTournament", game::kChatRoomTournament},
    {"rCorporationDonate", game::kChatRoomCorporationDonate},
};

// StarBaseHelper's methods in their order, gathered from the binding units.
std::vector<luaL_Reg>& starBaseHelperRows()
{
    // Static, because the rows are needed after the callback has ended: their address is given to
    // the class registration, and getStarBaseHelperMethods hands out the same vector.
    static std::vector<luaL_Reg> rows;
    return rows;
}

// Global functions, then classes, then constants: the order in which the
// host publishes them, so that a constant table named after a class lands
// in its class table.
const luaZyr::LuaBindings gBindings([] {
    // This unit's global functions come first, followed by those of the tool units, before any
    // class is added.
    luaZyr::addLuaFunctions(kFunctions);
    lua_support::addVideoAdsFunctions();
    lua_support::addNewsFunctions();
    lua_support::addOfferForAdvisorFunction();
    lua_support::addArmyTypeNameFunctions();
    lua_support::addHeroFunctions();
    lua_support::addShopsFunctions();
    lua_support::addRatingsFunctions();
    lua_support::addDefenseFunctions();
    lua_support::addReplayListenerFunctions();
    lua_support::addAccountsFunctions();
    lua_support::addDeveloperFunctions();
    // Static, so that the array given to addLuaClass outlives the callback. It starts with this
    // unit's rows, and the calls below append to it.
    static std::vector<luaL_Reg> starBaseRows(std::begin(kStarBaseMethods), std::end(kStarBaseMethods));
    lua_support::appendStarBaseEconomyRows(starBaseRows);
    lua_support::appendStarBaseGarbageRows(starBaseRows);
    lua_support::appendStarBaseStarPortRows(starBaseRows);
    lua_support::appendStarBaseCorporationRows(starBaseRows);
    lua_support::appendStarBaseVideoAdsRows(starBaseRows);
    starBaseRows.push_back({"getUnitResearchBuildingOfType", lua_support::starBase_getUnitResearchBuildingOfType});
    lua_support::appendStarBaseDeveloperRows(starBaseRows);
    // Every append has to stand above this line. The address and the count are taken here, and a
    // later push_back could move the array and would not be counted.
    luaZyr::addLuaClass(luaZyr::LuaType<StarBase>::luaClass(), starBaseRows.data(), uint32_t(starBaseRows.size()));
    std::vector<luaL_Reg>& helperRows = starBaseHelperRows();
    // assign replaces whatever the vector held, so the rows start from the table above and nothing
    // is left over from before.
    helperRows.assign(std::begin(kStarBaseHelperMethods), std::end(kStarBaseHelperMethods));
    // The other units receive the helper class as an argument because its accessor is in this
    // file's unnamed namespace and cannot be reached from outside.
    lua_support::appendStarBaseHelperEconomyRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperHeroRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperModuleRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperServiceRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperMissionRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperStarPortRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperTechRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperVipRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperDefenseRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperArtifactRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperAdvisorRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperCorporationRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperAttackRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperDuelRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperCorporateWarsRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperMassacreRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperShopsRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperAccountsRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperRatingsRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperShopOffersRows(helperRows, starBaseHelperClass());
    lua_support::appendStarBaseHelperSpecialOffersRows(helperRows, starBaseHelperClass());
    // The helper's rows are complete only now. As with StarBase, a unit that appended after this
    // line would be missing from the class.
    luaZyr::addLuaClass(starBaseHelperClass(), helperRows.data(), uint32_t(helperRows.size()));
    lua_support::addPlayerInfoClass();
    lua_support::addBuildingClass();
    lua_support::addBaseStorageClass();
    lua_support::addSpaceConcentrateMineClass();
    lua_support::addBaseTowerClass();
    lua_support::addBaseUnitResearchClass();
    lua_support::addMineBoostHelperClass();
    lua_support::addHeadquartersClass();
    lua_support::addDronPodClass();
    lua_support::addMineAndStorageClasses();
    lua_support::addTowerClasses();
    lua_support::addMercenaryAndTotemClasses();
    lua_support::addWallsHelperClass();
    lua_support::addHeroPadClass();
    lua_support::addStarPortClass();
    lua_support::addCommandCenterClass();
    lua_support::addTechCenterClass();
    lua_support::addSpaceShuttleClass();
    lua_support::addSpaceBuildingClasses();
    lua_support::addGarbageClasses();
    lua_support::addUnitResearchBuildingClasses();
    // Adds no class but hands over the address of the helper's. The object is a function-local
    // static, so the pointer stays good until the program ends.
    lua_support::setResearchHelperClass(&starBaseHelperClass());
    lua_support::addArmyHelperClasses();
    lua_support::addHeroClasses();
    lua_support::addResourcesShopClass();
    lua_support::addCorporationCrystalsShopClass();
    lua_support::addTutorialClasses();
    lua_support::addMatchLogClasses();
    lua_support::addRevengeHelperClass();
    lua_support::addPlayerRewardsClasses();
    lua_support::addAchievementsHelperClass();
    lua_support::addQuestsClasses();
    lua_support::addPlayerRewardLogoInfoClass();
    lua_support::addShopOfferRewardClasses();
    lua_support::addPlayerLeagueClass();
    lua_support::addShopOffersClasses();
    lua_support::addSpecialOffersClass();
    lua_support::addAttackInfoClass();
    lua_support::addPlayerRankClasses();
    lua_support::addAuthorizationClass();
    lua_support::addDuelAndWarGamesClasses();
    lua_support::addModuleClasses();
    lua_support::addArtifactClasses();
    lua_support::addModulesSupplyPacksShopClass();
    lua_support::addDroneBonusesHelperClass();
    lua_support::addMissionsAndEventClasses();
    lua_support::addRewardForChooseOfferClass();
    lua_support::addPlayerRewardItemClass();
    lua_support::addPremiumAdvisorClass();
    lua_support::addMiniBoostsClasses();
    lua_support::addOfferForAdvisorClass();
    lua_support::addSpaceMapClass();
    lua_support::addCorporationInfoClass();
    lua_support::addCorporateWarsClasses();
    lua_support::addMassacreClasses();
    lua_support::addDeveloperClasses();
    // All of Action's methods are in one fixed array, so it goes in directly, without the
    // gathering vector that StarBase and its helper need.
    luaZyr::addLuaClass<Action>(kActionMethods);
    lua_support::addTutorialModuleHelperClass();
    lua_support::addDefenseInfoClass();
    lua_support::addVipClass();
    lua_support::addVideoAdsClasses();
    lua_support::addDailyRewardsAndShopsClasses();
    lua_support::addArtifactProtectionsClass();
    lua_support::addGameLuaObjectBindings();
    lua_support::addPathfingerBindings();
    lua_support::addUnitLogicBindings();
    lua_support::addTowerLogicBindings();
    lua_support::addHeroLogicBindings();
    lua_support::addTechLogicBindings();
    lua_support::addGameSpriteBindings();
    // Constants come after the classes: StarBase.modeGuest then joins getMode in the class table,
    // and a script reads both through the one name StarBase.
    gameLuaConstants::addConstants();
    lua_support::addDefenseConstants();
    lua_support::addPlayerRewardsConstants();
    // The chat rooms have no enumeration rows of their own in the constants unit; their four
    // indices are published from the list above.
    luaZyr::addLuaConstants("GameChatRooms", kChatRooms);
});
}  // namespace

namespace gameLuaExport
{
void linkBindings()
{
    // Each call refers to a function in another unit. A linker leaves out an object file of a
    // static library that nothing refers to, and its static registration objects would be lost
    // with it. The tests call this once per fixture, so the functions must stand being called
    // repeatedly.
    lua_support::linkToolBindings();
    lua_support::linkMusicBindings();
    lua_support::linkSoundBindings();
    GSAsync::linkBindings();
    perf_manager::linkScriptFunctions();
    debug_logic::linkScriptFunctions();
    texture_test::linkScriptFunctions();
}

const std::vector<luaL_Reg>& getStarBaseHelperMethods()
{
    // A reference to the live vector, not a copy. It holds rows only once the registration
    // callback has run, and callers must treat it as fixed, since the class was added from the
    // same array.
    return starBaseHelperRows();
}
}  // namespace gameLuaExport
