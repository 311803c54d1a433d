#include "tools/lua_support/DeveloperSupport.h"

#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/game/Game.h"
#include "lua/LuaZyr.h"
#include "tools/lua_support/StarBaseSupport.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "tools/lua_support/StarBaseSupportGarbage.h"

#include <iterator>

namespace lua_support
{
namespace
{
using gameAPI::StarBase;
using gameAPI::StarBaseEditor;

using luaZyr::toLua;

StarBase& selfBase(lua_State* L)
{
    StarBase* self = baseSelf<StarBase>(L);
    if (!self)
        luaZyr::answerWithoutObject(L);
    return *self;
}

// ---- StarBase: the developer base's own rows ----

int dev_buildingCreate(lua_State* L)
{
    StarBase& base = selfBase(L);
    const int32_t type = fromLua<int>(L, 2);
    return pushTypedBuilding(L, base.devCreateBuilding(type, fromLua<Vec2>(L, 3)));
}
int dev_buildingRemove(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, base.devRemoveBuilding(readBaseArg<gameAPI::Building>(L, 2)));
}
int dev_garbageCreate(lua_State* L)
{
    StarBase& base = selfBase(L);
    const int32_t type = fromLua<int>(L, 2);
    return pushGarbage(L, base.devCreateGarbage(type, fromLua<Vec2>(L, 3)));
}
int dev_garbageRemove(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, base.devRemoveGarbage(readBaseArg<gameAPI::Garbage>(L, 2)));
}
int dev_decorationCreate(lua_State* L)
{
    StarBase& base = selfBase(L);
    const int32_t type = fromLua<int>(L, 2);
    return pushDecoration(L, base.devCreateDecoration(type, fromLua<Vec2>(L, 3)));
}
int dev_decorationRemove(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, base.devRemoveDecoration(readBaseArg<gameAPI::Decoration>(L, 2)));
}
int dev_setResource(lua_State* L)
{
    StarBase& base = selfBase(L);
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, base.devSetResource(type, fromLua<int>(L, 3)));
}
template <bool (StarBase::*Set)(int32_t)>
int devSetCount(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, (base.*Set)(fromLua<int>(L, 2)));
}
template <bool (StarBase::*Act)()>
int devAct(lua_State* L)
{
    return toLua(L, (selfBase(L).*Act)());
}
int dev_getTotalEpicAttack(lua_State* L)
{
    return toLua(L, selfBase(L).getTotalEpicAttacks());
}
int editorBuildingRemove(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, base.editorBuildingRemove(readBaseArg<gameAPI::Building>(L, 2)));
}
int editorDecorationRemove(lua_State* L)
{
    StarBase& base = selfBase(L);
    return toLua(L, base.editorDecorationRemove(readBaseArg<gameAPI::Decoration>(L, 2)));
}

const luaL_Reg kStarBaseRows[] = {
    {"dev_buildingCreate", dev_buildingCreate},
    {"dev_buildingRemove", dev_buildingRemove},
    {"dev_garbageCreate", dev_garbageCreate},
    {"dev_garbageRemove", dev_garbageRemove},
    {"dev_decorationCreate", dev_decorationCreate},
    {"dev_decorationRemove", dev_decorationRemove},
    {"dev_setResource", dev_setResource},
    {"dev_setCrystals", devSetCount<&StarBase::devSetCrystals>},
    {"dev_setAntimatter", devSetCount<&StarBase::devSetAntimatter>},
    {"dev_saveChanges", devAct<&StarBase::devSaveChanges>},
    {"dev_dropEpicState", devAct<&StarBase::devDropEpicState>},
    {"dev_getTotalEpicAttack", dev_getTotalEpicAttack},
    {"editorBuildingRemove", editorBuildingRemove},
    {"editorDecorationRemove", editorDecorationRemove},
};

// ---- Developer requests and the player search ----

int dev_requestStarBase(lua_State* L)
{
    const char* playerId = fromLua<const char*>(L, 1);
    const bool isEvent = fromLua<bool>(L, 2);
    const bool isSpace = fromLua<bool>(L, 3);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::devRequestStarBase(playerId, isEvent, isSpace));
}
int dev_requestMission(lua_State* L)
{
    const char* playerId = fromLua<const char*>(L, 1);
    const bool isSpace = fromLua<bool>(L, 2);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::devRequestMission(playerId, isSpace));
}
int dev_requestStarBaseForAttack(lua_State* L)
{
    const char* playerId = fromLua<const char*>(L, 1);
    const int32_t group = fromLua<int>(L, 2);
    const int32_t kind = fromLua<int>(L, 3);
    game::listenForStarBase();
    return toLua(L, gameAPI::profile::devRequestStarBaseForAttack(playerId, group, kind));
}
int searchStarBase(lua_State* L)
{
    const int32_t type = fromLua<int>(L, 1);
    const char* value = fromLua<const char*>(L, 2);
    const char* playerName = fromLua<const char*>(L, 3);
    return toLua(L, gameAPI::profile::searchStarBase(type, value, playerName));
}

const luaL_Reg kFunctions[] = {
    {"dev_requestStarBase", dev_requestStarBase},
    {"dev_requestMission", dev_requestMission},
    {"dev_requestStarBaseForAttack", dev_requestStarBaseForAttack},
    {"searchStarBase", searchStarBase},
};

const luaZyr::LuaConstant kSearchParams[] = {
    {"sbspGameCenter", gameAPI::profile::sbspGameCenter},
    {"sbspEmail", gameAPI::profile::sbspEmail},
    {"sbspFBId", gameAPI::profile::sbspFBId},
    {"sbspPlayerName", gameAPI::profile::sbspPlayerName},
    {"numStarBaseSearchParams", gameAPI::profile::numStarBaseSearchParams},
};

// ---- StarBaseHelperDev: the current base's attack groups ----

luaZyr::LuaClass& devHelperClass()
{
    static luaZyr::LuaClass sClass("StarBaseHelperDev");
    return sClass;
}
StarBase& devBase(lua_State* L)
{
    devHelperClass().checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}
int dev_confAttackGetNumGroups(lua_State* L)
{
    return toLua(L, devBase(L).devGetAttackGroupsCount());
}
int dev_confAttackAddGroup(lua_State* L)
{
    return toLua(L, devBase(L).devAddAttackGroup());
}
int dev_confAttackRemoveGroup(lua_State* L)
{
    StarBase& base = devBase(L);
    return toLua(L, base.devRemoveAttackGroup(fromLua<int>(L, 2)));
}
template <int32_t (StarBase::*Get)(int32_t, int32_t) const>
int devGet(lua_State* L)
{
    StarBase& base = devBase(L);
    const int32_t group = fromLua<int>(L, 2);
    return toLua(L, (base.*Get)(group, fromLua<int>(L, 3)));
}
template <bool (StarBase::*Setup)(int32_t, int32_t, int32_t, int32_t)>
int devSetup(lua_State* L)
{
    StarBase& base = devBase(L);
    const int32_t group = fromLua<int>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    const int32_t count = fromLua<int>(L, 4);
    return toLua(L, (base.*Setup)(group, type, count, fromLua<int>(L, 5)));
}
int dev_confHeroesSetup(lua_State* L)
{
    StarBase& base = devBase(L);
    const int32_t group = fromLua<int>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    const int32_t count = fromLua<int>(L, 4);
    const int32_t level = fromLua<int>(L, 5);
    return toLua(L, base.devSetupAttackHeroes(group, type, count, level, fromLua<int>(L, 6)));
}

const luaL_Reg kDevHelperMethods[] = {
    {"dev_confAttackGetNumGroups", dev_confAttackGetNumGroups},
    {"dev_confAttackAddGroup", dev_confAttackAddGroup},
    {"dev_confAttackRemoveGroup", dev_confAttackRemoveGroup},
    {"dev_confUnitsGetCount", devGet<&StarBase::devGetAttackUnitsCount>},
    {"dev_confUnitsGetLevel", devGet<&StarBase::devGetAttackUnitsLevel>},
    {"dev_confUnitsSetup", devSetup<&StarBase::devSetupAttackUnits>},
    {"dev_confTechsGetCount", devGet<&StarBase::devGetAttackTechsCount>},
    {"dev_confTechsGetLevel", devGet<&StarBase::devGetAttackTechsLevel>},
    {"dev_confTechsSetup", devSetup<&StarBase::devSetupAttackTechs>},
    {"dev_confHeroesGetCount", devGet<&StarBase::devGetAttackHeroesCount>},
    {"dev_confHeroesGetLevel", devGet<&StarBase::devGetAttackHeroesLevel>},
    {"dev_confHeroesGetGrade", devGet<&StarBase::devGetAttackHeroesGrade>},
    {"dev_confHeroesSetup", dev_confHeroesSetup},
};

// ---- StarBaseEditor_BuildInfo: a catalogue entry the base owns ----

luaZyr::LuaClass& buildInfoClass()
{
    static luaZyr::LuaClass sClass("StarBaseEditor_BuildInfo");
    return sClass;
}
const StarBaseEditor::BuildInfo& buildInfo(lua_State* L)
{
    const auto* self = static_cast<const StarBaseEditor::BuildInfo*>(checkBaseSelf(L, buildInfoClass()));
    if (!self)
        luaZyr::answerWithoutObject(L);
    return *self;
}
int info_isDecor(lua_State* L)
{
    return toLua(L, buildInfo(L).isDecor);
}
int info_getUid(lua_State* L)
{
    return toLua(L, int32_t(buildInfo(L).uid));
}
int info_getType(lua_State* L)
{
    return toLua(L, buildInfo(L).type);
}
int info_getLevel(lua_State* L)
{
    return toLua(L, buildInfo(L).level);
}
int info_isUpgrade(lua_State* L)
{
    return toLua(L, buildInfo(L).isUpgrade);
}

const luaL_Reg kBuildInfoMethods[] = {
    {"isDecor", info_isDecor},   {"getUid", info_getUid},       {"getType", info_getType},
    {"getLevel", info_getLevel}, {"isUpgrade", info_isUpgrade},
};

// ---- EditorHelper: the current base's editor ----

luaZyr::LuaClass& editorHelperClass()
{
    static luaZyr::LuaClass sClass("EditorHelper");
    return sClass;
}
StarBase* editorBase(lua_State* L)
{
    editorHelperClass().checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int editor_remove(lua_State* L)
{
    StarBase* base = editorBase(L);
    const bool isDecor = fromLua<bool>(L, 2);
    const uint32_t uid = uint32_t(fromLua<int>(L, 3));
    if (base)
        base->editorRemove(isDecor, uid);
    return toLua(L, base != nullptr);
}
template <void (StarBase::*Act)()>
int editorAct(lua_State* L)
{
    StarBase* base = editorBase(L);
    if (base)
        (base->*Act)();
    return toLua(L, base != nullptr);
}
int editor_getPosition(lua_State* L)
{
    StarBase* base = editorBase(L);
    const bool isDecor = fromLua<bool>(L, 2);
    const uint32_t uid = uint32_t(fromLua<int>(L, 3));
    return toLua(L, base ? base->editorGetPosition(isDecor, uid) : Vec2(0, 0));
}
int editor_isAllBuildingsInstalled(lua_State* L)
{
    StarBase* base = editorBase(L);
    return toLua(L, base && base->editorIsAllBuildingsInstalled());
}
int editor_getGroupSize(lua_State* L)
{
    StarBase* base = editorBase(L);
    const int32_t group = fromLua<int>(L, 2);
    return toLua(L, base ? base->editorGetGroupSize(group) : 0);
}
int editor_getGroupBuilding(lua_State* L)
{
    StarBase* base = editorBase(L);
    const int32_t group = fromLua<int>(L, 2);
    const int32_t index = fromLua<int>(L, 3);
    const StarBaseEditor::BuildInfo* info = base ? base->editorGetGroupBuilding(group, index) : nullptr;
    return pushBaseObject(L, buildInfoClass(), const_cast<StarBaseEditor::BuildInfo*>(info));
}
int editor_build(lua_State* L)
{
    StarBase* base = editorBase(L);
    const bool isDecor = fromLua<bool>(L, 2);
    const uint32_t uid = uint32_t(fromLua<int>(L, 3));
    if (base)
        base->editorBuild(isDecor, uid);
    return toLua(L, base != nullptr);
}

const luaL_Reg kEditorHelperMethods[] = {
    {"remove", editor_remove},
    {"removeAll", editorAct<&StarBase::editorRemoveAll>},
    {"resetPositions", editorAct<&StarBase::editorResetPositions>},
    {"reset", editorAct<&StarBase::editorReset>},
    {"getPosition", editor_getPosition},
    {"isAllBuildingsInstalled", editor_isAllBuildingsInstalled},
    {"publish", editorAct<&StarBase::editorPublish>},
    {"getGroupSize", editor_getGroupSize},
    {"getGroupBuilding", editor_getGroupBuilding},
    {"build", editor_build},
};

// ---- StarBaseEditor: the build-group table ----

luaZyr::LuaClass& editorClass()
{
    static luaZyr::LuaClass sClass("StarBaseEditor");
    return sClass;
}
int editor_getBuildGroup(lua_State* L)
{
    editorClass().checkOwnSelf(L);
    return toLua(L, int32_t(StarBaseEditor::getBuildGroup(fromLua<int>(L, 2))));
}

const luaL_Reg kEditorMethods[] = {
    {"getBuildGroup", editor_getBuildGroup},
};

const luaZyr::LuaConstant kBuildGroups[] = {
    {"Towers", StarBaseEditor::Towers},           {"Walls", StarBaseEditor::Walls},
    {"Resources", StarBaseEditor::Resources},     {"Buildings", StarBaseEditor::Buildings},
    {"Decorations", StarBaseEditor::Decorations}, {"numBuildGroups", StarBaseEditor::numBuildGroups},
};
}  // namespace

void appendStarBaseDeveloperRows(std::vector<luaL_Reg>& rows)
{
    rows.insert(rows.end(), std::begin(kStarBaseRows), std::end(kStarBaseRows));
}

void addDeveloperFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::addLuaConstants("StarBaseSearchParam", kSearchParams);
    luaZyr::addLuaConstants("BuildGroup", kBuildGroups);
}

void addDeveloperClasses()
{
    luaZyr::addLuaClass(devHelperClass(), kDevHelperMethods, uint32_t(std::size(kDevHelperMethods)));
    luaZyr::addLuaClass(editorHelperClass(), kEditorHelperMethods, uint32_t(std::size(kEditorHelperMethods)));
    luaZyr::addLuaClass(editorClass(), kEditorMethods, uint32_t(std::size(kEditorMethods)));
    luaZyr::addLuaClass(buildInfoClass(), kBuildInfoMethods, uint32_t(std::size(kBuildInfoMethods)));
}
}  // namespace lua_support
