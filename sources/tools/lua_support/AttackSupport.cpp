/*
 * Lets the battle scripts read and drive an attack session in two ways: through methods on the
 * session object, and through rows of StarBaseHelper that fetch the loaded base's session anew at
 * each call. The work sits in small bodies that take the Lua state and the session; infoMethod or
 * helperMethod wraps them into Lua functions, so one body can serve both tables. Script arguments
 * start at index 2, after self. Without a session the object methods answer nil, while the helper
 * rows raise a Lua error, except for a few that answer false. The helper's self check works only
 * once appendStarBaseHelperAttackRows has stored its class.
 */
#include "tools/lua_support/AttackSupport.h"
#include "tools/lua_support/VideoAdsSupport.h"

#include "core/Log.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "lua/LuaZyr.h"
#include "tools/lua_support/HeroesSupport.h"
#include "tools/lua_support/MatchLogsSupport.h"
#include "tools/lua_support/SpaceMapSupport.h"
#include "tools/lua_support/RatingsSupport.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::AttackInfo, "AttackInfo")

namespace lua_support
{
namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using luaZyr::toLua;
using UnitGroup = AttackInfo::UnitGroup;

// The armies a unit type is looked up in, in order; the mercenaries never count.
constexpr int32_t kUnitArmies[] = {AttackInfo::atMain, AttackInfo::atReinforcements, AttackInfo::atDaily};

// A script text as a value: null for nil, never a format.
const char* textArg(lua_State* L, int index)
{
    // A null text is turned into the empty string, so a caller such as finishBattle can hand the
    // result on without a null check.
    const char* text = luaZyr::fromLua<const char*>(L, index);
    return text ? text : "";
}

// The points a userdata argument holds: its whole size in Vec2 records, or
// -1 (with the userdata warning and the script's traceback) when it is no
// userdata. nil counts as no points.
int32_t userdataPoints(lua_State* L, int index, const Vec2** points)
{
    *points = nullptr;
    // An argument left out (LUA_TNONE) counts the same as nil, so a script may drop it at the end
    // of a call.
    const int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE)
        return 0;
    // Only full userdata pass. Light userdata have a type of their own in Lua and are refused
    // here, as they carry no size that could be checked.
    if (type != LUA_TUSERDATA)
    {
        ZYR_LOG_WARNING("function must return a userdata [%s], index '%d'\n", luaL_typename(L, index), index);
        luaZyr::debugPrintLuaTraceback(L);
        return -1;
    }
    *points = static_cast<const Vec2*>(lua_touserdata(L, index));
    // The division drops an incomplete record at the end: with a Vec2 of 8 bytes, 20 bytes count
    // as 2 points. A userdata smaller than one point gives 0 but leaves the pointer set, so a
    // caller can't take 0 to mean nil. The memory belongs to Lua and stays good while the argument
    // is on the stack.
    return int32_t(lua_objlen(L, index) / sizeof(Vec2));
}

// ---- The session by its own object ----

template <int (*Body)(lua_State*, AttackInfo&)>
int infoMethod(lua_State* L)
{
    // Self is resolved on each call. When that fails the script gets one nil, even from methods
    // that otherwise return nothing, and the body is not run.
    AttackInfo* self = baseSelf<AttackInfo>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
// The getter is a template argument, so each use becomes a plain Lua function of its own without
// upvalues. R has to be the getter's exact return type, or the row does not compile.
template <class R, R (AttackInfo::*Get)() const>
int get(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.*Get)());
}
// As get, for a getter with one whole-number argument, such as an army, a type or a number of
// stars, taken from index 2.
template <class R, R (AttackInfo::*Get)(int32_t) const>
int byOne(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.*Get)(fromLua<int>(L, 2)));
}
template <class R, R (AttackInfo::*Get)(int32_t, int32_t) const>
int byTwo(lua_State* L, AttackInfo& info)
{
    // Read in a statement of its own because C++ leaves open the order in which the arguments of
    // one call are evaluated. The bodies below do the same, so the script's arguments are read
    // from left to right.
    const int32_t a = fromLua<int>(L, 2);
    return toLua(L, (info.*Get)(a, fromLua<int>(L, 3)));
}
// For the steps that change the session, which get can't take as they are not const. The answer
// tells the script whether the step was made.
template <bool (AttackInfo::*Step)()>
int step(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.*Step)());
}
// A battle event by uid that answers whether it was recorded.
template <bool (AttackInfo::*Event)(int32_t)>
int uidEvent(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.*Event)(fromLua<int>(L, 2)));
}
// The same for the events the scripts expect no answer of.
template <bool (AttackInfo::*Event)(int32_t)>
int uidEventQuiet(lua_State* L, AttackInfo& info)
{
    (info.*Event)(fromLua<int>(L, 2));
    // The bool the event returns is dropped, and 0 means that the script's call yields no value at
    // all, not false.
    return 0;
}
// The value is read as a whole number; events with a float need a body of their own, as
// helper_reactivityUnit has.
template <bool (AttackInfo::*Event)(int32_t, int32_t)>
int uidValueQuiet(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    (info.*Event)(uid, fromLua<int>(L, 3));
    return 0;
}

int info_isValid(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.isValid());
}
// The state goes to the scripts as its number, so the order of the enum's values is part of what
// they rely on. The helper's getStatus uses this body too.
int info_getStatus(lua_State* L, AttackInfo& info)
{
    return toLua(L, int32_t(info.getStatus()));
}
int info_inBattle(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.inBattle());
}
int info_getStarPortUID(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getStarPortUID(fromLua<int>(L, 2)));
}
int info_selectStartPort(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.selectStartPort(fromLua<int>(L, 2)));
}
// Takes (army, group, position). The position is a Vec2 read by value, unlike in info_unitMove,
// which reads raw userdata.
int info_techUse(lua_State* L, AttackInfo& info)
{
    const int32_t army = fromLua<int>(L, 2);
    const int32_t group = fromLua<int>(L, 3);
    return toLua(L, info.techUse(army, group, luaZyr::fromLua<Vec2>(L, 4)));
}
// Takes (kind, uid, on).
int info_techAction(lua_State* L, AttackInfo& info)
{
    const int32_t kind = fromLua<int>(L, 2);
    const int32_t uid = fromLua<int>(L, 3);
    return toLua(L, info.techAction(kind, uid, fromLua<bool>(L, 4)));
}
int info_techUpdateBuff(lua_State* L, AttackInfo& info)
{
    const int32_t a = fromLua<int>(L, 2);
    const int32_t b = fromLua<int>(L, 3);
    const int32_t c = fromLua<int>(L, 4);
    return toLua(L, info.techUpdateBuff(a, b, c, fromLua<int>(L, 5)));
}
// The hero counts and lookups go through the session's inventory and not through the session
// itself, so the member pointer templates above don't fit them.
int info_getNumHeroes(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getHeroesInventory().getHeroesCount());
}
int info_getNumHeroesByType(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getHeroesInventory().getHeroesCountByType(fromLua<int>(L, 2)));
}
int info_getHeroByID(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<gameAPI::Hero>(L, info.getHeroesInventory().getHeroByID(fromLua<int>(L, 2)));
}
int info_getHeroByType(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<gameAPI::Hero>(L, info.getHeroesInventory().getHeroByType(fromLua<int>(L, 2)));
}
// Gives the script the attacker as an object; StarBaseHelper has rows that answer single fields of
// the same player.
int info_getAttackerInfoPtr(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<gameAPI::PlayerInfo>(L, info.getAttackerInfoPtr());
}
// (uid, position userdata, path userdata or nil, path length, speed): the
// path must hold the points its length gives, and a path goes with a length
// above 0; anything else is refused with nothing recorded.
int info_unitMove(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    const Vec2* position = nullptr;
    const Vec2* path = nullptr;
    // At least one point is needed. Both -1 and 0 are refused, but -1 has already been logged by
    // userdataPoints, so only 0 is logged below; otherwise one mistake would be reported twice.
    const int32_t positions = userdataPoints(L, 3, &position);
    if (positions < 1)
    {
        if (positions == 0)  // nil, or a userdata too small for a point
        {
            ZYR_LOG_WARNING("function must return a userdata [%s], index '%d'\n", luaL_typename(L, 3), 3);
            luaZyr::debugPrintLuaTraceback(L);
        }
        return toLua(L, false);
    }
    // Here 0 is a good answer, as a unit may move without a path. The check waits until the length
    // is known.
    const int32_t held = userdataPoints(L, 4, &path);
    const int32_t length = fromLua<int>(L, 5);
    const float speed = fromLua<float>(L, 6);
    // The argument was neither nil nor a userdata, and the warning has already been written.
    if (held < 0)
        return toLua(L, false);
    // Path and length must agree: nil with 0 passes, nil with 2 fails, a userdata with 0 fails. A
    // length of 3 needs at least 3 points, so 2 held points are refused, which keeps the session
    // from reading past the end of the userdata; 5 held points pass.
    if ((length > 0) != (path != nullptr) || length < 0 || held < length)
    {
        ZYR_LOG_WARNING("function must return a userdata [%s], index '%d'\n", luaL_typename(L, 4), 4);
        luaZyr::debugPrintLuaTraceback(L);
        return toLua(L, false);
    }
    // The pointers lead straight into Lua's memory. They hold for this call because the arguments
    // are still on the stack.
    return toLua(L, info.unitMove(uid, *position, path, length, speed));
}
// Takes (uid, kind, target). The helper has its own version, which also works without a loaded
// base.
int info_unitTarget(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    const int32_t kind = fromLua<int>(L, 3);
    return toLua(L, info.unitTarget(uid, kind, fromLua<int>(L, 4)));
}
// Takes no script argument and returns no value.
int info_setMaxMercenariesCooldown(lua_State*, AttackInfo& info)
{
    info.setMaxMercenariesCooldown();
    return 0;
}
// Needs no object.
int info_getInfo_mercenariesCooldownTime(lua_State* L)
{
    // Calls a static function and is registered without infoMethod, so self is not looked at and
    // the row works on whatever it is called on.
    return toLua(L, AttackInfo::getInfo_mercenariesCooldownTime());
}
int info_getHeroesInventory(lua_State* L, AttackInfo& info)
{
    return pushHeroesInventoryCopy(L, info.getHeroesInventory());
}
int info_getAliveBuildingsCount(lua_State* L, AttackInfo& info)
{
    return toLua(L, uint32_t(info.getAliveBuildingsCount(fromLua<int>(L, 2))));
}

// The tutorial's armies: a group without a star port; army 0 emptied.
int helper_addUnitGroupTutorial(lua_State* L, AttackInfo& info)
{
    // Used by both tables with the same arguments, (army, type, level, and a last whole number).
    const int32_t army = fromLua<int>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    const int32_t level = fromLua<int>(L, 4);
    return toLua(L, info.addUnitGroupTutorial(army, type, level, fromLua<int>(L, 5)));
}
// The helper's form takes no army and empties the main one only; the object's method of the same
// name, info_clearUnitGroups, takes the army from the script.
int helper_clearUnitGroups(lua_State*, AttackInfo& info)
{
    info.clearUnitGroups(AttackInfo::atMain);
    return 0;
}
int info_clearUnitGroups(lua_State* L, AttackInfo& info)
{
    info.clearUnitGroups(fromLua<int>(L, 2));
    return 0;
}
// The key strings are what the scripts call, so they stay as they are letter for letter, even
// where they differ from the C++ name, as getInfo_MercenrariesCooldownTime does. Rows wrapped in
// infoMethod need a body that takes the session; a function that takes only the Lua state is
// entered bare and has to deal with self on its own.
const luaL_Reg kInfoMethods[] = {
    {"isValid", infoMethod<info_isValid>},
    {"getStatus", infoMethod<info_getStatus>},
    {"getDestroyedPercent", infoMethod<get<int32_t, &AttackInfo::getDestroyedPercent>>},
    {"inBattle", infoMethod<info_inBattle>},
    {"getNumStarports", infoMethod<get<int32_t, &AttackInfo::getNumStarports>>},
    {"getStarPortUnitsCapacity", infoMethod<byOne<int32_t, &AttackInfo::getStarPortUnitsCapacity>>},
    {"selectStartPort", infoMethod<info_selectStartPort>},
    {"getStarPortUID", infoMethod<info_getStarPortUID>},
    {"getSelectedStarPortIndex", infoMethod<get<int32_t, &AttackInfo::getSelectedStarPortIndex>>},
    {"getNumUnitGroups", infoMethod<byOne<int32_t, &AttackInfo::getNumUnitGroups>>},
    {"getUnitGroupByType", infoMethod<byTwo<int32_t, &AttackInfo::getUnitGroupByType>>},
    {"getUnitGroupLevel", infoMethod<byTwo<int32_t, &AttackInfo::getUnitGroupLevel>>},
    {"getUnitGroupType", infoMethod<byTwo<int32_t, &AttackInfo::getUnitGroupType>>},
    {"addUnitGroupTutorial", infoMethod<helper_addUnitGroupTutorial>},
    {"clearUnitGroups", infoMethod<info_clearUnitGroups>},
    {"getNumTechGroups", infoMethod<byOne<int32_t, &AttackInfo::getNumTechGroups>>},
    {"techUse", infoMethod<info_techUse>},
    {"getTechGroupType", infoMethod<byTwo<int32_t, &AttackInfo::getTechGroupType>>},
    {"getTechGroupByType", infoMethod<byTwo<int32_t, &AttackInfo::getTechGroupByType>>},
    {"getTechGroupLevel", infoMethod<byTwo<int32_t, &AttackInfo::getTechGroupLevel>>},
    {"getTechGroupSize", infoMethod<byTwo<int32_t, &AttackInfo::getTechGroupSize>>},
    {"getTechGroupNumUsed", infoMethod<byTwo<int32_t, &AttackInfo::getTechGroupNumUsed>>},
    {"isAnyTechUsed", infoMethod<byOne<bool, &AttackInfo::isAnyTechUsed>>},
    {"isAllTechsUsed", infoMethod<byOne<bool, &AttackInfo::isAllTechsUsed>>},
    {"techAction", infoMethod<info_techAction>},
    {"techUpdateBuff", infoMethod<info_techUpdateBuff>},
    {"getNumHeroes", infoMethod<info_getNumHeroes>},
    {"getNumHeroesByType", infoMethod<info_getNumHeroesByType>},
    {"getAvailableHeroesSizeByType", infoMethod<byOne<int32_t, &AttackInfo::getAvailableHeroesSizeByType>>},
    {"getHeroByID", infoMethod<info_getHeroByID>},
    {"getHeroByType", infoMethod<info_getHeroByType>},
    {"getHeroLevelByType", infoMethod<byOne<int32_t, &AttackInfo::getHeroLevelByType>>},
    {"getHeroGradeByType", infoMethod<byOne<int32_t, &AttackInfo::getHeroGradeByType>>},
    {"getAvailableResource", infoMethod<byOne<int32_t, &AttackInfo::getAvailableResource>>},
    {"getLootedResource", infoMethod<byOne<int32_t, &AttackInfo::getLootedResource>>},
    {"getLootedResourceWithBonuses", infoMethod<byOne<int32_t, &AttackInfo::getLootedResourceWithBonuses>>},
    {"getAttackerInfoPtr", infoMethod<info_getAttackerInfoPtr>},
    {"startPreview", infoMethod<step<&AttackInfo::startPreview>>},
    {"goToBattle", infoMethod<step<&AttackInfo::goToBattle>>},
    {"unitAttack", infoMethod<uidEvent<&AttackInfo::unitAttack>>},
    {"unitMove", infoMethod<info_unitMove>},
    {"unitTarget", infoMethod<info_unitTarget>},
    {"heroGoToHeroPad", infoMethod<uidEvent<&AttackInfo::heroGoToHeroPad>>},
    {"unitTargetCrit", infoMethod<uidEventQuiet<&AttackInfo::unitTargetCrit>>},
    {"unitStartBerserkEffect", infoMethod<uidEventQuiet<&AttackInfo::unitStartBerserkEffect>>},
    {"towerStartBerserkEffect", infoMethod<uidEventQuiet<&AttackInfo::towerStartBerserkEffect>>},
    {"unitStartQuantumEffect", infoMethod<uidEventQuiet<&AttackInfo::unitStartQuantumEffect>>},
    {"unitReflectDamage", infoMethod<uidValueQuiet<&AttackInfo::unitReflectDamage>>},
    {"towerReflectDamage", infoMethod<uidValueQuiet<&AttackInfo::towerReflectDamage>>},
    {"canSearchOther", infoMethod<get<bool, &AttackInfo::canSearchOther>>},
    {"getHQLevel", infoMethod<get<int32_t, &AttackInfo::getHQLevel>>},
    {"getMercenariesCooldown", infoMethod<get<int32_t, &AttackInfo::getMercenariesCooldown>>},
    {"setMaxMercenariesCooldown", infoMethod<info_setMaxMercenariesCooldown>},
    {"getInfo_MercenrariesCooldownTime", info_getInfo_mercenariesCooldownTime},
    {"getHasNext", infoMethod<get<bool, &AttackInfo::getHasNext>>},
    {"getIgnoreResourceLootCoef", infoMethod<get<bool, &AttackInfo::getIgnoreResourceLootCoef>>},
    {"getTimerEnabled", infoMethod<get<bool, &AttackInfo::getTimerEnabled>>},
    {"getBattleTime", infoMethod<get<int32_t, &AttackInfo::getBattleTime>>},
    {"getHeroesInventory", infoMethod<info_getHeroesInventory>},
    {"getAliveBuildingsCount", infoMethod<info_getAliveBuildingsCount>},
    {"getAdsHelperPtr", attackInfo_getAdsHelperPtr},
};

// ---- StarBaseHelper's attack rows: the loaded base's session ----

luaZyr::LuaClass* gHelperClass = nullptr;

// The loaded base; a Lua error without one.
StarBase& helperBase(lua_State* L)
{
    // Null until the rows have been appended, and then the self check is skipped. Afterwards it
    // runs before the base is looked up, so a wrong self is caught first.
    if (gHelperClass)
        gHelperClass->checkOwnSelf(L);
    // Looked up at each call and not kept, because loading another base replaces the old one and a
    // stored pointer would go stale.
    StarBase* base = gameAPI::profile::getStarBase();
    // luaL_error does not return, so the dereference below is reached only with a base. It leaves
    // the function by a jump or a throw, so callers should have nothing open that needs closing.
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}
AttackInfo& helperInfo(lua_State* L)
{
    return helperBase(L).getAttackInfo();
}
// The session when a base is loaded; null, without an error, otherwise.
AttackInfo* loadedInfo(lua_State* L)
{
    // The self check is the same as in helperBase; only the missing base is treated differently,
    // so a wrong self is still caught here.
    if (gHelperClass)
        gHelperClass->checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    return base ? &base->getAttackInfo() : nullptr;
}

// The helper's counterpart of infoMethod: it takes the session from the loaded base and not from
// self. The bodies see the same stack either way, with their arguments from index 2.
template <int (*Body)(lua_State*, AttackInfo&)>
int helperMethod(lua_State* L)
{
    return Body(L, helperInfo(L));
}
// A getter of an army's group: (group).
template <int32_t Army, int32_t (AttackInfo::*Get)(int32_t, int32_t) const>
int armyGroup(lua_State* L, AttackInfo& info)
{
    // The army is fixed by the row, so the script gives only the group: getMercUnitType(1) asks
    // for the type of group 1 of the mercenaries.
    return toLua(L, (info.*Get)(Army, fromLua<int>(L, 2)));
}
template <int32_t Army>
int armyCount(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getNumUnitGroups(Army));
}
// Answers the unit's name for a group of the fixed army. A type without a name gives "", so the
// script gets a string in either case and no nil.
template <int32_t Army>
int armyStringType(lua_State* L, AttackInfo& info)
{
    const char* name = gameAPI::units::getUnitName(info.getUnitGroupType(Army, fromLua<int>(L, 2)));
    return toLua(L, name ? name : "");
}
template <int32_t Army>
int armySpawned(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.isAnyUnitSpawned(Army));
}
// One body for six rows: Field picks the count, the killed or the spawned of a group, and
// OnlyAdditional tells the getAdd rows from the getAll rows. The script passes the unit type.
template <AttackInfo::GroupField Field, bool OnlyAdditional>
int unitSum(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.sumUnitGroupsOfType(fromLua<int>(L, 2), Field, OnlyAdditional));
}

// Hands out the session itself, so that scripts can go on with the object's methods from the table
// above.
int helper_getAttackInfoPtr(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<AttackInfo>(L, &info);
}
int helper_getAttackDisplayRemainedTime(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getTimer());
}
// The same key on the session object takes (army, type); here the script gives the type alone, and
// the main army is meant.
int helper_getUnitGroupByType(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getUnitGroupByType(AttackInfo::atMain, fromLua<int>(L, 2)));
}
// The level of the first group of the type in armies 0, 1 and 3; 1 without one.
int helper_getAllUnitLevel(lua_State* L, AttackInfo& info)
{
    // Say the type is missing from army 0 and is group 2 of army 1: the first lookup answers below
    // 0, the second 2, and the level of that group is returned without a look at army 3. The order
    // in kUnitArmies thus decides which level wins when two armies have the type.
    const int32_t type = fromLua<int>(L, 2);
    for (int32_t army : kUnitArmies)
    {
        const int32_t group = info.getUnitGroupByType(army, type);
        if (group >= 0)
            return toLua(L, info.getUnitGroupLevel(army, group));
    }
    // An absent type can't be told from one of level 1 by this answer.
    return toLua(L, 1);
}
// (unit type, position, clone): the first group of the type in armies 0, 1
// and 3 with a unit left to spawn (any group of the type for a clone).
int helper_spawnUnitAll(lua_State* L, AttackInfo& info)
{
    const int32_t type = fromLua<int>(L, 2);
    const Vec2 position = luaZyr::fromLua<Vec2>(L, 3);
    const bool clone = fromLua<bool>(L, 4);
    // The armies are used up in the order of kUnitArmies: main, then reinforcements, then daily
    // units.
    for (int32_t army : kUnitArmies)
        for (int32_t group = 0; group < info.getNumUnitGroups(army); ++group)
        {
            if (info.getUnitGroupType(army, group) != type)
                continue;
            // With 5 units in the group and 5 spawned the search goes on; with 4 spawned this
            // group is taken. A clone uses up no unit, so a fully spawned group will do. The first
            // fitting group decides: if spawnUnit refuses it, that answer is returned and no other
            // group is tried.
            if (clone || info.getUnitGroupNumSpawned(army, group) < info.getUnitGroupCount(army, group))
                return toLua(L, info.spawnUnit(army, group, position, clone));
        }
    // No army has the type, or its groups are spent.
    return toLua(L, false);
}
// Mercenaries are spawned by their group and not by unit type, and not as clones. They are absent
// from kUnitArmies, so spawnUnitAll does not reach them.
int helper_spawnMercs(lua_State* L, AttackInfo& info)
{
    const int32_t group = fromLua<int>(L, 2);
    return toLua(L, info.spawnUnit(AttackInfo::atMercenaries, group, luaZyr::fromLua<Vec2>(L, 3), false));
}
int helper_getAttackerName(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getAttackerInfo().getName());
}
int helper_getAttackerGoldNick(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getAttackerInfo().isGoldNick());
}
// Pushes the address of the league inside the attacker's info, not a separate object.
int helper_getAttackerLeague(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<gameAPI::PlayerLeague>(L, &info.getAttackerInfoPtr()->getLeague());
}
int helper_getAttackerTrophies(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getAttackerInfo().getTrophies());
}
int helper_getAttackerCrystals(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getAttackerInfo().getCrystals());
}
// One body for the amount and the capacity, picked by the member pointer; the script gives the
// resource type. guestResource below does the same for the guest.
template <int32_t (gameAPI::PlayerInfo::*Get)(int32_t) const>
int attackerResource(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.getAttackerInfo().*Get)(fromLua<int>(L, 2)));
}
// Takes (resource type, flag), both handed on to the session.
int helper_getResultResource(lua_State* L, AttackInfo& info)
{
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, info.getResultResource(type, fromLua<bool>(L, 3)));
}
int helper_getFinishedMatchId(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getMatchLog().getMatchId());
}
// The session's own log is pushed by address; getFinishedMatchId reads its id from the same log.
int helper_getBattleMatchLog(lua_State* L, AttackInfo& info)
{
    return pushBaseObject<gameAPI::MatchLog>(L, &info.getMatchLog());
}
// Only sets the session's finish flag. Unlike finishBattle, it takes no reason and gives no
// answer.
int helper_suka(lua_State*, AttackInfo& info)
{
    info.setFinishFlag();
    return 0;
}
// The number of stars is fixed by the row: 0 for the getAttackerMin rows and 3 for the
// getAttackerMax rows. The ForStar rows go through byOne and take it from the script.
template <int32_t (AttackInfo::*Get)(int32_t) const, int32_t Stars>
int starsEntry(lua_State* L, AttackInfo& info)
{
    return toLua(L, (info.*Get)(Stars));
}
// A nil reason is passed on as the empty string. The answer tells the script whether the battle
// was finished.
int helper_finishBattle(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.finishBattle(textArg(L, 2)));
}
// For events with a uid and an on/off flag whose answer the scripts don't get.
template <bool (AttackInfo::*Event)(int32_t, bool)>
int uidFlagQuiet(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    (info.*Event)(uid, fromLua<bool>(L, 3));
    return 0;
}
// The second value is a float, which uidValueQuiet would read as a whole number and so lose a part
// such as the .5 of 1.5.
int helper_reactivityUnit(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    info.reactivityUnit(uid, fromLua<float>(L, 3));
    return 0;
}
// The damage is read as a float, and the answer is passed on to the script.
int helper_hitUnit(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    return toLua(L, info.hitUnit(uid, fromLua<float>(L, 3)));
}
int helper_spawnHero(lua_State* L, AttackInfo& info)
{
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, info.spawnHero(type, luaZyr::fromLua<Vec2>(L, 3)));
}
// Here the position comes first, at index 2, and four whole numbers follow; in helper_spawnHero
// the type comes before the position.
int helper_defenderSpawn(lua_State* L, AttackInfo& info)
{
    const Vec2 position = luaZyr::fromLua<Vec2>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    const int32_t level = fromLua<int>(L, 4);
    const int32_t grade = fromLua<int>(L, 5);
    return toLua(L, info.defenderSpawn(position, type, level, grade, fromLua<int>(L, 6)));
}
// The script gets no value back, unlike from spawnHero and defenderSpawn.
int helper_restoreHero(lua_State* L, AttackInfo& info)
{
    info.restoreHero(fromLua<int>(L, 2));
    return 0;
}
int helper_onDefenderStartBattle(lua_State* L, AttackInfo& info)
{
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, info.onDefenderStartBattle(type, fromLua<int>(L, 3)));
}
int helper_setUnitShield(lua_State* L, AttackInfo& info)
{
    const int32_t uid = fromLua<int>(L, 2);
    return toLua(L, info.setUnitShield(uid, fromLua<bool>(L, 3)));
}
// Sets the speed at which the session's log is played. setAttackSpeed below is a different
// setting, which lives on the base.
int helper_setReplaySpeed(lua_State* L, AttackInfo& info)
{
    info.getAttackLog().setPlaySpeed(fromLua<int>(L, 2));
    return 0;
}
int helper_getArmyType(lua_State* L, AttackInfo& info)
{
    return toLua(L, info.getSpawnedUnitArmyType(fromLua<int>(L, 2)));
}
// Nil outside a space attack.
int helper_getAttackerSpaceMap(lua_State* L)
{
    // Nil stands for a missing map only; a missing base is still an error, as helperBase raises
    // it. In the second branch the comma pushes nil and then yields 1, the number of results.
    gameAPI::SpaceMap* map = helperBase(L).getAttackInfo().getAttackerSpaceMap();
    return map ? pushBaseObject<gameAPI::SpaceMap>(L, map) : (lua_pushnil(L), 1);
}

// Rows that answer false, without an error, while no base is loaded.
int helper_hitHero(lua_State* L)
{
    // A null session is no error here. The arguments are read all the same, and the && then stops
    // before the session is touched, so the script gets false.
    AttackInfo* info = loadedInfo(L);
    const int32_t type = fromLua<int>(L, 2);
    const int32_t uid = fromLua<int>(L, 3);
    const int32_t percent = fromLua<int>(L, 4);
    return toLua(L, info && info->hitHero(type, uid, percent));
}
int helper_healEffect(lua_State* L)
{
    // Same pattern as hitHero: false when no base is loaded, otherwise the session's own answer.
    AttackInfo* info = loadedInfo(L);
    const int32_t uid = fromLua<int>(L, 2);
    return toLua(L, info && info->healEffect(uid));
}
int helper_unitTarget(lua_State* L)
{
    // Differs from info_unitTarget only in the missing session: false here, nil there.
    AttackInfo* info = loadedInfo(L);
    const int32_t uid = fromLua<int>(L, 2);
    const int32_t kind = fromLua<int>(L, 3);
    const int32_t target = fromLua<int>(L, 4);
    return toLua(L, info && info->unitTarget(uid, kind, target));
}

// Rows on the base itself.
int helper_removeReinforcementsFromStarport(lua_State* L)
{
    // The base is fetched before the arguments are read, so a missing base is the first thing
    // reported. The uid is read as unsigned, the type of the building uids.
    StarBase& base = helperBase(L);
    const uint32_t uid = fromLua<unsigned int>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    return toLua(L, base.removeReinforcementsFromStarport(uid, type, fromLua<int>(L, 4)));
}
int helper_getLastSpaceDefenceLog(lua_State* L)
{
    return pushBaseObject<gameAPI::MatchLog>(L, helperBase(L).getLastSpaceDefenceLog());
}
int helper_clearLastSpaceDefenceLog(lua_State* L)
{
    // Raises the error for a missing base like the getter above it, and returns no value.
    helperBase(L).clearLastSpaceDefenceLog();
    return 0;
}
int helper_getGuestCrystals(lua_State* L)
{
    return toLua(L, helperBase(L).getGuestInfo().getPlayerInfo().getCrystals());
}
template <int32_t (gameAPI::PlayerInfo::*Get)(int32_t) const>
int guestResource(lua_State* L)
{
    // Kept in a reference first, so that the check for a base comes before the resource type is
    // read.
    const StarBase& base = helperBase(L);
    return toLua(L, (base.getGuestInfo().getPlayerInfo().*Get)(fromLua<int>(L, 2)));
}
int helper_getAntimatterForGrabCount(lua_State* L)
{
    return toLua(L, helperBase(L).getAntimatterForGrabCount());
}
int helper_getAvailableLootCrystalsThisMission(lua_State* L)
{
    // Reads the crystals of the base itself and not the session's loot.
    return toLua(L, helperBase(L).getCrystals());
}
int helper_setAttackSpeed(lua_State* L)
{
    // Set on the base and not on its session, so it needs a base but no battle.
    StarBase& base = helperBase(L);
    base.setAttackSpeed(fromLua<int>(L, 2));
    return 0;
}

using A = AttackInfo;
}  // namespace

// Adds the attack rows to the rows of StarBaseHelper and remembers its class for the self checks.
// Only the address of the class is kept, so it has to outlive the script calls to these rows.
void appendStarBaseHelperAttackRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    // The array may be local, because the rows are copied into the vector and their names are
    // string literals, which live as long as the program. Rows wrapped in helperMethod work on the
    // session; the bare ones use the base itself or treat its absence in their own way. Several
    // bodies, such as info_getStatus and the step and byOne templates, are shared with the
    // object's table.
    const luaL_Reg attack[] = {
        {"getAttackInfoPtr", helperMethod<helper_getAttackInfoPtr>},
        {"goToBattle", helperMethod<step<&A::goToBattle>>},
        {"getStatus", helperMethod<info_getStatus>},
        {"getAttackDisplayRemainedTime", helperMethod<helper_getAttackDisplayRemainedTime>},
        {"getAttackBattleTime", helperMethod<get<int32_t, &A::getBattleTime>>},
        {"getDestroyedPercent", helperMethod<get<int32_t, &A::getDestroyedPercent>>},
        {"inBattle", helperMethod<info_inBattle>},
        {"getNumUnits", helperMethod<armyCount<A::atMain>>},
        {"getUnitType", helperMethod<armyGroup<A::atMain, &A::getUnitGroupType>>},
        {"getUnitGroupByType", helperMethod<helper_getUnitGroupByType>},
        {"getUnitStringType", helperMethod<armyStringType<A::atMain>>},
        {"getUnitLevel", helperMethod<armyGroup<A::atMain, &A::getUnitGroupLevel>>},
        {"getUnitCount", helperMethod<armyGroup<A::atMain, &A::getUnitGroupCount>>},
        {"getUnitNumSpawned", helperMethod<armyGroup<A::atMain, &A::getUnitGroupNumSpawned>>},
        {"isReinforcementsSpawned", helperMethod<armySpawned<A::atReinforcements>>},
        {"getNumMercs", helperMethod<armyCount<A::atMercenaries>>},
        {"getMercStringType", helperMethod<armyStringType<A::atMercenaries>>},
        {"getMercUnitType", helperMethod<armyGroup<A::atMercenaries, &A::getUnitGroupType>>},
        {"getMercUnitLevel", helperMethod<armyGroup<A::atMercenaries, &A::getUnitGroupLevel>>},
        {"getMercUnitCount", helperMethod<armyGroup<A::atMercenaries, &A::getUnitGroupCount>>},
        {"getMercUnitNumKilled", helperMethod<armyGroup<A::atMercenaries, &A::getUnitGroupNumKilled>>},
        {"isMercenariesSpawned", helperMethod<armySpawned<A::atMercenaries>>},
        {"isDailyUnitsSpawned", helperMethod<armySpawned<A::atDaily>>},
        {"getAllUnitLevel", helperMethod<helper_getAllUnitLevel>},
        {"spawnUnitAll", helperMethod<helper_spawnUnitAll>},
        {"getAllUnitCount", helperMethod<unitSum<&UnitGroup::count, false>>},
        {"getAllUnitNumKilled", helperMethod<unitSum<&UnitGroup::killed, false>>},
        {"getAllUnitNumSpawned", helperMethod<unitSum<&UnitGroup::spawned, false>>},
        {"getAddUnitCount", helperMethod<unitSum<&UnitGroup::count, true>>},
        {"getAddUnitNumKilled", helperMethod<unitSum<&UnitGroup::killed, true>>},
        {"getAddUnitNumSpawned", helperMethod<unitSum<&UnitGroup::spawned, true>>},
        {"getAttackerName", helperMethod<helper_getAttackerName>},
        {"getAttackerGoldNick", helperMethod<helper_getAttackerGoldNick>},
        {"getAttackerTrophies", helperMethod<helper_getAttackerTrophies>},
        {"getAttackerResourcesCapacity", helperMethod<attackerResource<&gameAPI::PlayerInfo::getResourceCapacity>>},
        {"getAttackerResources", helperMethod<attackerResource<&gameAPI::PlayerInfo::getResource>>},
        {"getAttackerCrystals", helperMethod<helper_getAttackerCrystals>},
        {"getAvailableResource", helperMethod<byOne<int32_t, &A::getAvailableResource>>},
        {"getAntimatterForGrabCount", helper_getAntimatterForGrabCount},
        {"getLootedResource", helperMethod<byOne<int32_t, &A::getLootedResource>>},
        {"getLootedResourceWithBonuses", helperMethod<byOne<int32_t, &A::getLootedResourceWithBonuses>>},
        {"getResultResource", helperMethod<helper_getResultResource>},
        {"canSearchOtherStarBaseForAttack", helperMethod<get<bool, &A::canSearchOther>>},
        {"getFinishedMatchId", helperMethod<helper_getFinishedMatchId>},
        {"getAttackerHeadquartersLevel", helperMethod<get<int32_t, &A::getHQLevel>>},
        {"getBattleMatchLog", helperMethod<helper_getBattleMatchLog>},
        {"suka", helperMethod<helper_suka>},
        {"getAttackerMinTrophies", helperMethod<starsEntry<&A::getTrophiesForStars, 0>>},
        {"getAttackerMaxTrophies", helperMethod<starsEntry<&A::getTrophiesForStars, 3>>},
        {"getAttackerTrophiesForStar", helperMethod<byOne<int32_t, &A::getTrophiesForStars>>},
        {"getAttackerMinWarPoints", helperMethod<starsEntry<&A::getWarPointsForStars, 0>>},
        {"getAttackerMaxWarPoints", helperMethod<starsEntry<&A::getWarPointsForStars, 3>>},
        {"getAttackerWarPointsForStar", helperMethod<byOne<int32_t, &A::getWarPointsForStars>>},
        {"removeReinforcementsFromStarport", helper_removeReinforcementsFromStarport},
        {"getLastSpaceDefenceLog", helper_getLastSpaceDefenceLog},
        {"clearLastSpaceDefenceLog", helper_clearLastSpaceDefenceLog},
        {"getGuestCrystals", helper_getGuestCrystals},
        {"getGuestResources", guestResource<&gameAPI::PlayerInfo::getResource>},
        {"getGuestResourcesCapacity", guestResource<&gameAPI::PlayerInfo::getResourceCapacity>},
        {"startPreview", helperMethod<step<&A::startPreview>>},
        {"finishBattle", helperMethod<helper_finishBattle>},
        {"spawnMercs", helperMethod<helper_spawnMercs>},
        {"respawnUnit", helperMethod<uidEventQuiet<&A::respawnUnit>>},
        {"anabiosisUnit", helperMethod<uidEventQuiet<&A::anabiosisUnit>>},
        {"durabilityUnit", helperMethod<uidFlagQuiet<&A::durabilityUnit>>},
        {"absorbDamageUnit", helperMethod<uidEventQuiet<&A::absorbDamageUnit>>},
        {"reactivityUnit", helperMethod<helper_reactivityUnit>},
        {"reversibilityUnit", helperMethod<uidEventQuiet<&A::reversibilityUnit>>},
        {"hitUnit", helperMethod<helper_hitUnit>},
        {"spawnHero", helperMethod<helper_spawnHero>},
        {"defenderSpawn", helperMethod<helper_defenderSpawn>},
        {"restoreHero", helperMethod<helper_restoreHero>},
        {"onDefenderStartBattle", helperMethod<helper_onDefenderStartBattle>},
        {"hitHero", helper_hitHero},
        {"healEffect", helper_healEffect},
        {"durabilityTower", helperMethod<uidFlagQuiet<&A::durabilityTower>>},
        {"unitAttack", helperMethod<uidEvent<&A::unitAttack>>},
        {"unitTarget", helper_unitTarget},
        {"setUnitShield", helperMethod<helper_setUnitShield>},
        {"getAvailableLootCrystalsThisMission", helper_getAvailableLootCrystalsThisMission},
        {"addUnitGroupTutorial", helperMethod<helper_addUnitGroupTutorial>},
        {"clearUnitGroups", helperMethod<helper_clearUnitGroups>},
        {"setReplaySpeed", helperMethod<helper_setReplaySpeed>},
        {"setAttackSpeed", helper_setAttackSpeed},
        {"getAttackerLeague", helperMethod<helper_getAttackerLeague>},
        {"getArmyType", helperMethod<helper_getArmyType>},
        {"getAttackerSpaceMap", helper_getAttackerSpaceMap},
    };
    // Appended after the rows already there. No closing null row is added, so more rows can
    // follow.
    rows.insert(rows.end(), std::begin(attack), std::end(attack));
}

void addAttackInfoClass()
{
    // Registers the methods of the session object. This is separate from the helper's rows:
    // getAttackInfoPtr hands out objects whose methods come from this table.
    luaZyr::addLuaClass<AttackInfo>(kInfoMethods);
}
}  // namespace lua_support
