#include "gameplay/game/GameLuaExport.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "gameAPI/services/debug_logic/debug_logic.h"

#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaConstants.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/GameSpriteLuaSupport.h"
#include "tools/lua_support/StarBaseSupport.h"
#include "tools/lua_support/SoundManagerHelper.h"
#include "tools/lua_support/ToolsLuaSupport.h"
#include "tools/lua_support/lua_support.h"

ZYR_LUA_CLASS(gameAPI::StarBase, "StarBase")
ZYR_LUA_CLASS(gameAPI::Building, "Building")
ZYR_LUA_CLASS(gameAPI::protocol::Action, "protocol_Action")

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using gameAPI::protocol::Action;
using luaZyr::fromLua;
using luaZyr::toLua;
using lua_support::baseSelf;
using lua_support::pushBaseObject;

// The helper class has no objects: its methods check argument 1 and ignore it.
luaZyr::LuaClass& starBaseHelperClass()
{
    static luaZyr::LuaClass sClass("StarBaseHelper");
    return sClass;
}
void checkHelper(lua_State* L)
{
    starBaseHelperClass().checkOwnSelf(L);
}

// The position in whole cells, as the scripts' Vec2.
int pushPosition(lua_State* L, const Vec2& position)
{
    return toLua(L, position);
}

// ---- Building ------------------------------------------------------------------
// Instance methods use their object; on the class table they have none and
// raise, since there is no building to work on.

Building* buildingSelf(lua_State* L)
{
    Building* self = baseSelf<Building>(L);
    if (!self)
        luaL_error(L, "a Building method needs a building object");
    return self;
}

int building_getUID(lua_State* L)
{
    return toLua(L, buildingSelf(L)->getUID());
}
int building_getLevel(lua_State* L)
{
    return toLua(L, buildingSelf(L)->getLevel());
}
int building_getHealth(lua_State* L)
{
    return toLua(L, float(buildingSelf(L)->getHealth()));
}
int building_getMaxHealth(lua_State* L)
{
    return toLua(L, float(buildingSelf(L)->getMaxHealth()));
}
int building_setHealth(lua_State* L)
{
    buildingSelf(L)->setHealth(fromLua<float>(L, 2));
    return toLua(L, true);
}
int building_setMaxHealth(lua_State* L)
{
    buildingSelf(L)->setMaxHealth(fromLua<int>(L, 2));
    return toLua(L, false);
}
int building_getPosition(lua_State* L)
{
    return pushPosition(L, buildingSelf(L)->getPosition());
}
int building_hasDrone(lua_State* L)
{
    return toLua(L, buildingSelf(L)->hasDrone());
}
int building_droneUID(lua_State* L)
{
    return toLua(L, buildingSelf(L)->droneUID());
}
int building_setLevel(lua_State* L)
{
    return toLua(L, buildingSelf(L)->setLevel(fromLua<int>(L, 2)));
}
int building_setPosition(lua_State* L)
{
    Building* self = buildingSelf(L);
    return toLua(L, self->setPosition(fromLua<Vec2>(L, 2)));
}
int building_asBuilding(lua_State* L)
{
    return pushBaseObject<Building>(L, baseSelf<Building>(L));
}
int building_getBuildingGroup(lua_State* L)
{
    return toLua(L, buildingSelf(L)->getBuildingGroup());
}
int building_getBuildingType(lua_State* L)
{
    return toLua(L, buildingSelf(L)->getBuildingType());
}
int building_removeSelf(lua_State* L)
{
    return toLua(L, buildingSelf(L)->removeSelf());
}
int building_onDelete(lua_State* L)
{
    return toLua(L, buildingSelf(L)->onDelete());
}

// Type queries: argument 1 is the class table or a building, then ignored.
int building_getInfo_health(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getHealth(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
int building_getInfo_healthWithBonuses(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getHealthWithBonuses(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
int building_getInfo_getBuildingLimitedTime(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getBuildingLimitedTime(fromLua<int>(L, 2)));
}
int building_getInfo_sizeOnMap(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getSizeOnMap(fromLua<int>(L, 2)));
}
int building_getTypeName(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getTypeName(fromLua<int>(L, 2)));
}
int building_getTypeByName(lua_State* L)
{
    baseSelf<Building>(L);
    const char* name = fromLua<const char*>(L, 2);
    return toLua(L, Building::getTypeByName(name ? name : ""));
}
int building_getGroupByBuildingType(lua_State* L)
{
    baseSelf<Building>(L);
    return toLua(L, Building::getGroupByBuildingType(fromLua<int>(L, 2)));
}

// The method set over what buildings do so far, in the set's order: the type
// queries, the instance methods, the type lookups.
const luaL_Reg kBuildingMethods[] = {
    {"getInfo_health", building_getInfo_health},
    {"getInfo_healthWithBonuses", building_getInfo_healthWithBonuses},
    {"getInfo_getBuildingLimitedTime", building_getInfo_getBuildingLimitedTime},
    {"getInfo_sizeOnMap", building_getInfo_sizeOnMap},
    {"getUID", building_getUID},
    {"getLevel", building_getLevel},
    {"getHealth", building_getHealth},
    {"getMaxHealth", building_getMaxHealth},
    {"setHealth", building_setHealth},
    {"setMaxHealth", building_setMaxHealth},
    {"getPosition", building_getPosition},
    {"hasDrone", building_hasDrone},
    {"droneUID", building_droneUID},
    {"setLevel", building_setLevel},
    {"setPosition", building_setPosition},
    {"asBuilding", building_asBuilding},
    {"getBuildingGroup", building_getBuildingGroup},
    {"getBuildingType", building_getBuildingType},
    {"removeSelf", building_removeSelf},
    {"onDelete", building_onDelete},
    {"getTypeName", building_getTypeName},
    {"getTypeByName", building_getTypeByName},
    {"getGroupByBuildingType", building_getGroupByBuildingType},
};

// ---- StarBase ------------------------------------------------------------------

StarBase* starBaseSelf(lua_State* L)
{
    StarBase* self = baseSelf<StarBase>(L);
    if (!self)
        luaL_error(L, "a StarBase method needs a star base object");
    return self;
}
int starBase_getMode(lua_State* L)
{
    return toLua(L, int32_t(starBaseSelf(L)->getMode()));
}
int starBase_getState(lua_State* L)
{
    return toLua(L, starBaseSelf(L)->getBaseKind());
}
const luaL_Reg kStarBaseMethods[] = {
    {"getMode", starBase_getMode},
    {"getState", starBase_getState},
};

// ---- StarBaseHelper: the current base of the profile root ------------------------
// Methods that need a base raise without one: the scripts must not call them
// before the base is announced.

StarBase& currentBase(lua_State* L)
{
    StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}

int helper_getMode(lua_State* L)
{
    checkHelper(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    return toLua(L, base ? int32_t(base->getMode()) : int32_t(StarBase::numModes));
}
int helper_getState(lua_State* L)
{
    checkHelper(L);
    const StarBase* base = gameAPI::profile::getStarBase();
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
    StarBase& base = currentBase(L);
    return toLua(L, type >= 0 && type < Building::numBuildingTypes ? base.getBuildingsCount(type) : -1);
}
int helper_getBuildingNum(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    StarBase& base = currentBase(L);
    const std::vector<Building*>* list = base.getBuildingsOfType(type);
    return toLua(L, list ? int32_t(list->size()) : 0);
}
int helper_getBuildingAtIndex(lua_State* L)
{
    checkHelper(L);
    const int type = fromLua<int>(L, 2);
    const int index = fromLua<int>(L, 3);
    StarBase& base = currentBase(L);
    const std::vector<Building*>* list = base.getBuildingsOfType(type);
    Building* building = list && index >= 0 && size_t(index) < list->size() ? (*list)[size_t(index)] : nullptr;
    return pushBaseObject(L, building);
}
int helper_getBuildingByUID(lua_State* L)
{
    checkHelper(L);
    const uint32_t uid = fromLua<unsigned int>(L, 2);
    return pushBaseObject(L, currentBase(L).getBuildingByUID(uid));
}
int helper_getStarBase(lua_State* L)
{
    checkHelper(L);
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

const luaL_Reg kStarBaseHelperMethods[] = {
    {"getMode", helper_getMode},
    {"getState", helper_getState},
    {"isRevengeMode", helper_isRevengeMode},
    {"isEventOwnMode", helper_isEventOwnMode},
    {"getPlayerId", helper_getPlayerId},
    {"getIsEpicBase", helper_getIsEpicBase},
    {"getBuildingsCount", helper_getBuildingsCount},
    {"getBuildingNum", helper_getBuildingNum},
    {"getBuildingAtIndex", helper_getBuildingAtIndex},
    {"getBuildingByUID", helper_getBuildingByUID},
    {"getStarBase", helper_getStarBase},
    {"canManageOwnStarBase", helper_canManageOwnStarBase},
    {"canManageMission", helper_canManageMission},
    {"canManageOtherStarBase", helper_canManageOtherStarBase},
    {"isDeveloper", helper_isDeveloper},
};

// ---- protocol_Action: an action that a script builds and sends --------------------

// The methods act on their action; on the class table they answer nil.

// The parameter's name, cut to what an action keeps.
const char* paramName(lua_State* L)
{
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
    self.addParam(paramName(L), text ? text : "");
    return 0;
}
int action_go(lua_State*, Action& self)
{
    self.go();
    return 0;
}
using lua_support::instanceMethod;
const luaL_Reg kActionMethods[] = {
    {"addParamInt", instanceMethod<Action, action_addParamInt>},
    {"addParamBool", instanceMethod<Action, action_addParamBool>},
    {"addParamString", instanceMethod<Action, action_addParamString>},
    {"go", instanceMethod<Action, action_go>},
};

int createProtocolAction(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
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
    const int kind = luaZyr::readNumberArg(L, 1);
    return toLua(L, game::requestOwnStarBase(kind));
}
int gameShutdown(lua_State*)
{
    game::shutdown();
    return 0;
}

int game_setCanReceiveDownloadSize(lua_State* L)
{
    game::setCanReceiveDownloadSize(fromLua<bool>(L, 1));
    return 0;
}

int gameUpdate(lua_State* L)
{
    game::update(luaZyr::fromLua<float>(L, 1));
    return 0;
}

// One line of the scripts' journal into the log; anything but a string or a
// number is reported by the reader and writes nothing.
int gameJournal(lua_State* L)
{
    if (const char* line = fromLua<const char*>(L, 1))
        ZYR_LOG_INFO("journal: %s\n", line);
    return 0;
}

int gameStartListenInput(lua_State*)
{
    game::startListenInput();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"game_journal", gameJournal},
    {"createProtocolAction", createProtocolAction},
    {"gameUpdate", gameUpdate},
    {"gameStartListenInput", gameStartListenInput},
    {"protocol_resetNoActionTime", protocol_resetNoActionTime},
    {"protocol_disableActions", protocol_disableActions},
    {"protocol_sendActionsForced", protocol_sendActionsForced},
    {"requestOwnStarBase", requestOwnStarBase},
    {"gameShutdown", gameShutdown},
    {"game_setCanReceiveDownloadSize", game_setCanReceiveDownloadSize},
};

// Global functions, then classes, then constants: the order in which the
// host publishes them, so that a constant table named after a class lands
// in its class table.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaFunctions(kFunctions);
    static std::vector<luaL_Reg> starBaseRows(std::begin(kStarBaseMethods), std::end(kStarBaseMethods));
    lua_support::appendStarBaseEconomyRows(starBaseRows);
    luaZyr::addLuaClass(luaZyr::LuaType<StarBase>::luaClass(), starBaseRows.data(), uint32_t(starBaseRows.size()));
    static std::vector<luaL_Reg> helperRows(std::begin(kStarBaseHelperMethods), std::end(kStarBaseHelperMethods));
    lua_support::appendStarBaseHelperEconomyRows(helperRows, starBaseHelperClass());
    luaZyr::addLuaClass(starBaseHelperClass(), helperRows.data(), uint32_t(helperRows.size()));
    lua_support::addPlayerInfoClass();
    luaZyr::addLuaClass<Building>(kBuildingMethods);
    luaZyr::addLuaClass<Action>(kActionMethods);
    lua_support::addGameLuaObjectBindings();
    lua_support::addGameSpriteBindings();
    gameLuaConstants::addConstants();
});
}  // namespace

namespace gameLuaExport
{
void linkBindings()
{
    lua_support::linkToolBindings();
    lua_support::linkMusicBindings();
    lua_support::linkSoundBindings();
    perf_manager::linkScriptFunctions();
    debug_logic::linkScriptFunctions();
}
}  // namespace gameLuaExport
