/*
 * Gives Lua scripts access to artifacts, artifact lists, artifact protections and per-level tower
 * values. Each class has a table of rows, and most handlers are templates that check argument 1,
 * read the script's arguments from index 2 on, call one C++ function and push its result. Lists
 * and protections are handed out as references to objects inside the current base, while a single
 * artifact travels in a userdata that owns a share of it. The add functions register the tables;
 * the rows meant for StarBaseHelper are appended to a list the caller supplies, which also stores
 * the class they check against.
 */
#include "tools/lua_support/ArtifactsSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameAPI/profile/profile.h"

#include <iterator>
#include <memory>
#include <new>

// Ties each C++ type to its script class name; the registrations at the end name only the type.
ZYR_LUA_CLASS(gameAPI::Artifact, "Artifact")
ZYR_LUA_CLASS(gameAPI::ArtifactList, "ArtifactList")
ZYR_LUA_CLASS(gameAPI::ArtifactProtections, "ArtifactProtections")

namespace lua_support
{
namespace
{
using gameAPI::Artifact;
using gameAPI::ArtifactList;
using gameAPI::ArtifactProtections;
using gameAPI::BaseTower;
using gameAPI::StarBase;
using luaZyr::toLua;

// The body of an Artifact object: it shares the artifact, so the object
// stays valid after a load, a reset or an event base's activation emptied
// the list.
struct ArtifactRef : luaZyr::LuaPtrContainer
{
    // The base class is initialised before mRef, so artifact.get() is read while the parameter
    // still holds the pointer. The move then hands that share over without touching the use count.
    explicit ArtifactRef(ArtifactList::ArtifactPtr artifact)
        : LuaPtrContainer(artifact.get()), mRef(std::move(artifact))
    {
    }
    // It has to be written out, because a union member with a destructor of its own would
    // otherwise leave the struct without a usable one.
    ~ArtifactRef() {}  // never run: Lua frees the memory, release() ends the share
    void release() override
    {
        // mPointer doubles as the flag for a live share. A second release() stops here, so the
        // share is given up once and no more.
        if (!mPointer)
            return;
        mPointer = nullptr;
        mRef.~shared_ptr();
    }
    // Null means the object is still usable; after release() the text gives the reason it is not.
    const char* goneReason() const override { return mPointer ? nullptr : "it was released"; }
    // Inside a union mRef is not destroyed automatically, which leaves the explicit destructor
    // call in release() as the one place where the share ends.
    union
    {
        ArtifactList::ArtifactPtr mRef;
    };
};

luaZyr::LuaClass& artifactClass()
{
    return luaZyr::LuaType<Artifact>::luaClass();
}

// An artifact argument: null for nil, null after a report for anything else.
Artifact* artifactArg(lua_State* L, int index)
{
    // The cast relies on objects of this class carrying an Artifact pointer, which is what
    // pushArtifact puts into them.
    return static_cast<Artifact*>(luaZyr::readObject(L, index, artifactClass()));
}

// ---- Artifact ------------------------------------------------------------------

template <int (*Body)(lua_State*, Artifact&)>
int artifactMethod(lua_State* L)
{
    // Null when there is no artifact to work on. The script then gets nil and Body does not run,
    // so the bodies can take a reference and need no check of their own.
    auto* self = static_cast<Artifact*>(artifactClass().checkOwnSelf(L));
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
// R is part of the type of Get, so a row must name the getter's exact return type, such as int32_t
// for getType. That type also selects how toLua pushes the value.
template <class R, R (Artifact::*Get)() const>
int artifactGet(lua_State* L, Artifact& artifact)
{
    return toLua(L, (artifact.*Get)());
}
// The object itself is argument 1, so in artifact:canActivateForUnit(3) the 3 is found at index 2.
template <bool (Artifact::*Can)(int32_t) const>
int artifactCan(lua_State* L, Artifact& artifact)
{
    return toLua(L, (artifact.*Can)(fromLua<int>(L, 2)));
}
int artifact_getLevel(lua_State* L, Artifact& artifact)
{
    // Has its own body because artifactGet would pass the getter's return type on as it is, and
    // scripts get the level as an unsigned number.
    return toLua(L, uint32_t(artifact.getLevel()));
}

// Class-wide rows: argument 1 is the class table or an object, not used.
void checkArtifactClass(lua_State* L)
{
    // The result is dropped on purpose: these rows need the check of argument 1 but no object, so
    // a null from the class table does not matter.
    artifactClass().checkOwnSelf(L);
}
int artifact_getArtifactTypeName(lua_State* L)
{
    checkArtifactClass(L);
    return toLua(L, Artifact::getTypeName(fromLua<int>(L, 2)));
}
int artifact_getArtifactTypeByName(lua_State* L)
{
    checkArtifactClass(L);
    const char* name = fromLua<const char*>(L, 2);
    // A null name is replaced by empty text, so the lookup does not receive a null pointer.
    return toLua(L, Artifact::getTypeByName(name ? name : ""));
}
template <bool (*Check)(int32_t, int32_t)>
int artifact_available(lua_State* L)
{
    checkArtifactClass(L);
    // Read in a statement of its own because C++ leaves the order in which call arguments are
    // evaluated open. This way argument 2 is read, and complained about, before argument 3.
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, Check(type, fromLua<int>(L, 3)));
}
template <bool (*Kind)(int32_t)>
int artifact_kind(lua_State* L)
{
    checkArtifactClass(L);
    return toLua(L, Kind(fromLua<int>(L, 2)));
}
int artifact_getMaxLevel(lua_State* L)
{
    checkArtifactClass(L);
    return toLua(L, uint32_t(Artifact::getMaxLevel()));
}
int artifact_getTowerTypeByType(lua_State* L)
{
    checkArtifactClass(L);
    return toLua(L, Artifact::getTowerTypeByType(fromLua<int>(L, 2)));
}

// Rows wrapped in artifactMethod need an object; the bare ones also work on the class table. There
// is no closing null row, since the length is taken from the array, so a new row needs no other
// change. The strings are the names scripts call, and renaming one breaks those scripts.
const luaL_Reg kArtifactMethods[] = {
    {"getType", artifactMethod<artifactGet<int32_t, &Artifact::getType>>},
    {"getUnitsType", artifactMethod<artifactGet<int32_t, &Artifact::getUnitsType>>},
    {"getHeroType", artifactMethod<artifactGet<int32_t, &Artifact::getHeroType>>},
    {"getTowerType", artifactMethod<artifactGet<int32_t, &Artifact::getTowerType>>},
    {"getArtifactTypeName", artifact_getArtifactTypeName},
    {"getArtifactTypeByName", artifact_getArtifactTypeByName},
    {"getInfo_isAvailableForUnit", artifact_available<Artifact::isAvailableForUnit>},
    {"getInfo_isAvailableForHero", artifact_available<Artifact::isAvailableForHero>},
    {"getInfo_isAvailableForTower", artifact_available<Artifact::isAvailableForTower>},
    {"isForUnit", artifact_kind<Artifact::isForUnit>},
    {"isForHero", artifact_kind<Artifact::isForHero>},
    {"isForTower", artifact_kind<Artifact::isForTower>},
    {"getLevel", artifactMethod<artifact_getLevel>},
    {"isActive", artifactMethod<artifactGet<bool, &Artifact::isActive>>},
    {"isUsing", artifactMethod<artifactGet<bool, &Artifact::isUsing>>},
    {"canActivateForUnit", artifactMethod<artifactCan<&Artifact::canActivateForUnit>>},
    {"canActivateForHero", artifactMethod<artifactCan<&Artifact::canActivateForHero>>},
    {"countPlayerNotSeen", artifactMethod<artifactGet<int32_t, &Artifact::countPlayerNotSeen>>},
    {"isNeedUpgradeNotification", artifactMethod<artifactGet<bool, &Artifact::isNeedUpgradeNotification>>},
    {"getMaxLevel", artifact_getMaxLevel},
    {"getTowerTypeByType", artifact_getTowerTypeByType},
    {"getPartsCount", artifactMethod<artifactGet<int32_t, &Artifact::getPartsCount>>},
    {"getUpgradeTime", artifactMethod<artifactGet<int32_t, &Artifact::getUpgradeTime>>},
    {"getUpgradeTimestamp", artifactMethod<artifactGet<int32_t, &Artifact::getUpgradeTimestamp>>},
    {"canActivateForTower", artifactMethod<artifactCan<&Artifact::canActivateForTower>>},
};

// ---- ArtifactList ----------------------------------------------------------------

template <int (*Body)(lua_State*, ArtifactList&)>
int listMethod(lua_State* L)
{
    // A list object refers to a list that belongs to the base instead of owning one, so there may
    // be nothing behind it. The script then gets nil, whichever method it called.
    ArtifactList* self = baseSelf<ArtifactList>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
// Passes the value on as signed, whereas listCounter cuts negative values off.
template <int32_t (ArtifactList::*Get)() const>
int listCount(lua_State* L, ArtifactList& list)
{
    return toLua(L, (list.*Get)());
}
template <int32_t (ArtifactList::*Get)() const>
int listCounter(lua_State* L, ArtifactList& list)
{
    // Clamped before the conversion: 5 stays 5 and -1 becomes 0, where a bare cast would turn -1
    // into 4294967295.
    const int32_t value = (list.*Get)();
    return toLua(L, uint32_t(value > 0 ? value : 0));
}
// Each call makes a new userdata with its own share, so asking twice for the same artifact gives
// two separate script objects. An empty pointer comes out as nil.
template <ArtifactList::ArtifactPtr (ArtifactList::*Get)(int32_t) const>
int listArtifact(lua_State* L, ArtifactList& list)
{
    return pushArtifact(L, (list.*Get)(fromLua<int>(L, 2)));
}
// For the members that act on the list: Do is not const, and its bool tells the script whether the
// request was accepted.
template <bool (ArtifactList::*Do)(int32_t)>
int listByType(lua_State* L, ArtifactList& list)
{
    return toLua(L, (list.*Do)(fromLua<int>(L, 2)));
}
int list_hasArtifact(lua_State* L, ArtifactList& list)
{
    return toLua(L, list.hasArtifact(fromLua<int>(L, 2)));
}
int list_getArtifactCountByOwnerType(lua_State* L, ArtifactList& list)
{
    return toLua(L, list.getArtifactCountByOwnerType(fromLua<int>(L, 2)));
}
int list_addCompensationArtifacts(lua_State* L, ArtifactList& list)
{
    // Taken first so that the two arguments are read in a fixed order. The handler returns 0,
    // meaning that the script receives no value at all.
    const int32_t type = fromLua<int>(L, 2);
    list.addCompensationArtifacts(type, fromLua<int>(L, 3));
    return 0;
}
int list_resetArtifacts(lua_State*, ArtifactList& list)
{
    // Artifact objects a script already holds keep their own share and outlive the reset.
    list.resetArtifacts();
    return 0;
}
int list_isNeedHUDNotification(lua_State* L, ArtifactList& list)
{
    return toLua(L, list.isNeedHUDNotification());
}

// The five rows from getResetCounter to getAdditionalCompensationArtifacts go through listCounter
// and cannot yield a negative number; the count rows pass on whatever the list answers.
const luaL_Reg kListMethods[] = {
    {"getArtifactsCount", listMethod<listCount<&ArtifactList::getArtifactsCount>>},
    {"getArtifactByIndex", listMethod<listArtifact<&ArtifactList::getArtifactPtrByIndex>>},
    {"getArtifactByType", listMethod<listArtifact<&ArtifactList::getArtifactPtrByType>>},
    {"hasArtifact", listMethod<list_hasArtifact>},
    {"getArtifactCountByOwnerType", listMethod<list_getArtifactCountByOwnerType>},
    {"startUpgrade", listMethod<listByType<&ArtifactList::startUpgrade>>},
    {"finishNowUpgrade", listMethod<listByType<&ArtifactList::finishNowUpgrade>>},
    {"sellArtifactParts", listMethod<listByType<&ArtifactList::sellArtifactParts>>},
    {"getResetCounter", listMethod<listCounter<&ArtifactList::getResetCounter>>},
    {"getDuplicateArtifactsSumLevel", listMethod<listCounter<&ArtifactList::getDuplicateArtifactsSumLevel>>},
    {"getExpiringResetTimestamp", listMethod<listCounter<&ArtifactList::getExpiringResetTimestamp>>},
    {"getSumCompensationLevels", listMethod<listCounter<&ArtifactList::getSumCompensationLevels>>},
    {"getAdditionalCompensationArtifacts", listMethod<listCounter<&ArtifactList::getAdditionalCompensationArtifacts>>},
    {"addCompensationArtifacts", listMethod<list_addCompensationArtifacts>},
    {"resetArtifacts", listMethod<list_resetArtifacts>},
    {"getDuplicateArtifactsCount", listMethod<listCount<&ArtifactList::getDuplicateArtifactsCount>>},
    {"getDuplicateArtifactByIndex", listMethod<listArtifact<&ArtifactList::getDuplicateArtifactPtrByIndex>>},
    {"getRemainingArtifactsCount", listMethod<listCount<&ArtifactList::getRemainingArtifactsCount>>},
    {"getRemainingArtifactByIndex", listMethod<listArtifact<&ArtifactList::getRemainingArtifactPtrByIndex>>},
    {"isNeedHUDNotification", listMethod<list_isNeedHUDNotification>},
};

// ---- ArtifactsHelper: the current base's list ------------------------------------

luaZyr::LuaClass& artifactsHelperClass()
{
    // Built on the first call and the same object ever after, so the registration and the checks
    // in the handlers refer to one class.
    static luaZyr::LuaClass sClass("ArtifactsHelper");
    return sClass;
}
// The own list; null without a base.
ArtifactList* ownList(lua_State* L)
{
    // Comes before the base lookup, so a wrong argument 1 is caught even when no base is loaded.
    // The base is fetched anew on each call, so the helper follows a change of base.
    artifactsHelperClass().checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    return base ? &base->getArtifacts() : nullptr;
}
int helper_getArtifactList(lua_State* L)
{
    return pushBaseObject<ArtifactList>(L, ownList(L));
}
// The attack record's list, the attacker's; null without a base.
ArtifactList* attackerList(lua_State* L)
{
    artifactsHelperClass().checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    // The attacker's artifacts hang on the attack record of the player's own base, so this too is
    // null when no base is loaded.
    return base ? &base->getAttackInfo().getArtifacts() : nullptr;
}
int helper_getAttackerArtifactList(lua_State* L)
{
    return pushBaseObject<ArtifactList>(L, attackerList(L));
}
// List chooses whose artifacts are asked: a row that leaves it out gets the player's, one that
// names attackerList gets the attacker's. Both functions also check argument 1, so no separate
// check is needed here.
template <bool (ArtifactList::*Check)(int32_t, int32_t) const, ArtifactList* (*List)(lua_State*) = ownList>
int helper_check(lua_State* L)
{
    const ArtifactList* list = List(L);
    const int32_t type = fromLua<int>(L, 2);
    // Without a list the && stops early: the script gets false and argument 3 is not read.
    return toLua(L, list && (list->*Check)(type, fromLua<int>(L, 3)));
}
template <int32_t (ArtifactList::*Level)(int32_t, int32_t) const, ArtifactList* (*List)(lua_State*) = ownList>
int helper_level(lua_State* L)
{
    const ArtifactList* list = List(L);
    const int32_t type = fromLua<int>(L, 2);
    // Level 0 is also the answer when there is no list, so a script cannot tell the two cases
    // apart by this value.
    return toLua(L, list ? (list->*Level)(type, fromLua<int>(L, 3)) : 0);
}
int helper_setArtifactPlayerSeen(lua_State* L)
{
    ArtifactList* list = ownList(L);
    // False without a base, in which case the type is not read either.
    return toLua(L, list && list->setArtifactPlayerSeen(fromLua<int>(L, 2)));
}
template <bool (ArtifactList::*Activate)(Artifact*, int32_t)>
int helper_activate(lua_State* L)
{
    ArtifactList* list = ownList(L);
    // Read before the list is tested, so an argument of the wrong kind is reported with or without
    // a base. The third argument is read only when there is a list to act on.
    Artifact* artifact = artifactArg(L, 2);
    return toLua(L, list && (list->*Activate)(artifact, fromLua<int>(L, 3)));
}
int helper_deactivateArtifact(lua_State* L)
{
    ArtifactList* list = ownList(L);
    // Read ahead of the list test for the same reason as in helper_activate.
    Artifact* artifact = artifactArg(L, 2);
    return toLua(L, list && list->deactivateArtifact(artifact));
}

// An attacker row differs from its plain counterpart only in naming attackerList. The rows that
// change something, from setArtifactPlayerSeen on, have no such variant and act on the player's
// own list.
const luaL_Reg kHelperMethods[] = {
    {"getArtifactList", helper_getArtifactList},
    {"getAttackerArtifactList", helper_getAttackerArtifactList},
    {"checkArtifactWithParams", helper_check<&ArtifactList::checkArtifactWithParams>},
    {"checkAttackerArtifactWithParams", helper_check<&ArtifactList::checkArtifactWithParams, attackerList>},
    {"checkArtifactWithParamsForHero", helper_check<&ArtifactList::checkArtifactWithParamsForHero>},
    {"checkArtifactWithParamsForTower", helper_check<&ArtifactList::checkArtifactWithParamsForTower>},
    {"checkAttackerArtifactWithParamsForTower",
     helper_check<&ArtifactList::checkArtifactWithParamsForTower, attackerList>},
    {"checkAttackerArtifactWithParamsForHero",
     helper_check<&ArtifactList::checkArtifactWithParamsForHero, attackerList>},
    {"getArtifactLevelForUnit", helper_level<&ArtifactList::getArtifactLevelForUnit>},
    {"getAttackerArtifactLevelForUnit", helper_level<&ArtifactList::getArtifactLevelForUnit, attackerList>},
    {"getArtifactLevelForHero", helper_level<&ArtifactList::getArtifactLevelForHero>},
    {"getArtifactLevelForTower", helper_level<&ArtifactList::getArtifactLevelForTower>},
    {"getAttackerArtifactLevelForHero", helper_level<&ArtifactList::getArtifactLevelForHero, attackerList>},
    {"setArtifactPlayerSeen", helper_setArtifactPlayerSeen},
    {"activateArtifactForUnit", helper_activate<&ArtifactList::activateArtifactForUnit>},
    {"activateArtifactForHero", helper_activate<&ArtifactList::activateArtifactForHero>},
    {"activateArtifactForTower", helper_activate<&ArtifactList::activateArtifactForTower>},
    {"deactivateArtifact", helper_deactivateArtifact},
};

// ---- ArtifactProtections -----------------------------------------------------------

template <int (*Body)(lua_State*, ArtifactProtections&)>
int protectionsMethod(lua_State* L)
{
    // The same guard as listMethod: no protections behind the object means nil, and Body can rely
    // on a valid reference.
    ArtifactProtections* self = baseSelf<ArtifactProtections>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
uint32_t unsignedOf(int32_t value)
{
    // 250 stays 250, while 0 and -1 both give 0. The test has to come before the cast, which would
    // wrap a negative value to a huge one.
    return value > 0 ? uint32_t(value) : 0;
}
int protections_getNumAmplifyingPoints(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, unsignedOf(self.getNumAmplifyingPoints()));
}
int protections_getNumExchangeOptions(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, unsignedOf(self.getNumExchangeOptions()));
}
// For amounts, levels and costs, where a negative answer reaches the script as 0.
template <int32_t (ArtifactProtections::*Get)(int32_t) const>
int protectionsUnsigned(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, unsignedOf((self.*Get)(fromLua<int>(L, 2))));
}
// For types and tiers: the value goes out signed, so a negative one stays visible to the script,
// unlike in protectionsUnsigned.
template <int32_t (ArtifactProtections::*Get)(int32_t) const>
int protectionsInt(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, (self.*Get)(fromLua<int>(L, 2)));
}
template <bool (ArtifactProtections::*Test)(int32_t) const>
int protectionsTest(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, (self.*Test)(fromLua<int>(L, 2)));
}
int protections_upgrade(lua_State* L, ArtifactProtections& self)
{
    return toLua(L, self.upgrade(fromLua<int>(L, 2)));
}
int protections_canUseExchangeOption(lua_State* L, ArtifactProtections& self)
{
    // Index and selection are both read before the call, which keeps the order of the reads fixed.
    const int32_t index = fromLua<int>(L, 2);
    const char* selection = fromLua<const char*>(L, 3);
    // A null selection is passed on as empty text; useExchangeOption does the same, so the check
    // and the action see equal input.
    return toLua(L, self.canUseExchangeOption(index, selection ? selection : ""));
}
int protections_useExchangeOption(lua_State* L, ArtifactProtections& self)
{
    const int32_t index = fromLua<int>(L, 2);
    const char* selection = fromLua<const char*>(L, 3);
    return toLua(L, self.useExchangeOption(index, selection ? selection : ""));
}
// Class-wide: the object, when given, is not used.
int protections_getInfo_maxLevel(lua_State* L)
{
    // Called for its check alone. The value comes from a static function, so the class table is
    // enough and no base is needed.
    luaZyr::LuaType<ArtifactProtections>::luaClass().checkOwnSelf(L);
    return toLua(L, unsignedOf(ArtifactProtections::getInfo_maxLevel(fromLua<int>(L, 2))));
}
// Info takes two numbers, read from indexes 2 and 3, and its result is clamped like the object
// methods' values.
template <int32_t (*Info)(int32_t, int32_t)>
int protectionsInfo(lua_State* L)
{
    luaZyr::LuaType<ArtifactProtections>::luaClass().checkOwnSelf(L);
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, unsignedOf(Info(type, fromLua<int>(L, 3))));
}

// The choice of wrapper fixes the sign handling: protectionsUnsigned clamps at 0, protectionsInt
// does not. The getInfo_ rows stand outside protectionsMethod because they must work without an
// object.
const luaL_Reg kProtectionsMethods[] = {
    {"getNumAmplifyingPoints", protectionsMethod<protections_getNumAmplifyingPoints>},
    {"getProtectLevel", protectionsMethod<protectionsUnsigned<&ArtifactProtections::getProtectLevel>>},
    {"getProtectionValue", protectionsMethod<protectionsUnsigned<&ArtifactProtections::getProtectionValue>>},
    {"getUpgradeCost", protectionsMethod<protectionsUnsigned<&ArtifactProtections::getUpgradeCost>>},
    {"canUpgrade", protectionsMethod<protectionsTest<&ArtifactProtections::canUpgrade>>},
    {"upgrade", protectionsMethod<protections_upgrade>},
    {"getNumExchangeOptions", protectionsMethod<protections_getNumExchangeOptions>},
    {"getExchangeOptionPointsAmount",
     protectionsMethod<protectionsUnsigned<&ArtifactProtections::getExchangeOptionPointsAmount>>},
    {"getExchangeOptionCostType", protectionsMethod<protectionsInt<&ArtifactProtections::getExchangeOptionCostType>>},
    {"getExchangeOptionCostAmount",
     protectionsMethod<protectionsUnsigned<&ArtifactProtections::getExchangeOptionCostAmount>>},
    {"getExchangeOptionResourceType",
     protectionsMethod<protectionsInt<&ArtifactProtections::getExchangeOptionResourceType>>},
    {"getExchangeOptionModuleTier",
     protectionsMethod<protectionsInt<&ArtifactProtections::getExchangeOptionModuleTier>>},
    {"isExchangeOptionAvailable", protectionsMethod<protectionsTest<&ArtifactProtections::isExchangeOptionAvailable>>},
    {"canUseExchangeOption", protectionsMethod<protections_canUseExchangeOption>},
    {"useExchangeOption", protectionsMethod<protections_useExchangeOption>},
    {"getInfo_maxLevel", protections_getInfo_maxLevel},
    {"getInfo_protectionValue", protectionsInfo<ArtifactProtections::getInfo_protectionValue>},
    {"getInfo_minHQLevel", protectionsInfo<ArtifactProtections::getInfo_minHQLevel>},
};

// ---- BaseTower: per-level values of any tower type, on the class table -------------

luaZyr::LuaClass& baseTowerClass()
{
    // One object for the whole run, shared by tower_info and addBaseTowerClass.
    static luaZyr::LuaClass sClass("BaseTower");
    return sClass;
}
// Covers the static getters of BaseTower, which take a type and a level. BaseTower:getInfo_DPS(2,
// 5) calls getDPS(2, 5), and R must repeat the getter's return type, int32_t in this case.
template <class R, R (*Get)(int32_t, int32_t)>
int tower_info(lua_State* L)
{
    baseTowerClass().checkOwnSelf(L);
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, Get(type, fromLua<int>(L, 3)));
}

// The rows differ only in R and the getter. Distances, splash size and shot speed are float, the
// others int32_t; a getter whose type changes needs its row changed too.
const luaL_Reg kBaseTowerMethods[] = {
    {"getInfo_targetType", tower_info<int32_t, BaseTower::getTargetType>},
    {"getInfo_damageType", tower_info<int32_t, BaseTower::getDamageType>},
    {"getInfo_splashSize", tower_info<float, BaseTower::getSplashSize>},
    {"getInfo_priorityTarget", tower_info<int32_t, BaseTower::getPriorityTarget>},
    {"getInfo_favoriteUnit", tower_info<int32_t, BaseTower::getFavoriteUnit>},
    {"getInfo_maxDist", tower_info<float, BaseTower::getMaxDist>},
    {"getInfo_minDist", tower_info<float, BaseTower::getMinDist>},
    {"getInfo_DPS", tower_info<int32_t, BaseTower::getDPS>},
    {"getInfo_shotSpeed", tower_info<float, BaseTower::getShotSpeed>},
};

// ---- StarBaseHelper's rows -------------------------------------------------------

luaZyr::LuaClass* gHelperClass = nullptr;

StarBase* helperBase(lua_State* L)
{
    // The pointer is set by appendStarBaseHelperArtifactRows. These handlers can be reached only
    // through the rows that function adds, so it is set before any of them can run.
    gHelperClass->checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int sb_getArtifactProtections(lua_State* L)
{
    StarBase* base = helperBase(L);
    return pushBaseObject<ArtifactProtections>(L, base ? &base->getArtifactProtections() : nullptr);
}
int sb_getBuildingPower(lua_State* L)
{
    const StarBase* base = helperBase(L);
    // Read even without a base, so the argument is checked the same way in both cases.
    const int32_t uid = fromLua<int>(L, 2);
    // The cast encloses the whole conditional, so the power and the 0 used without a base reach
    // toLua as the same wide type.
    return toLua(L, static_cast<unsigned long long>(base ? base->getPower().getBuildingPower(uid) : 0));
}
int sb_getPower(lua_State* L)
{
    const StarBase* base = helperBase(L);
    const char* key = fromLua<const char*>(L, 2);
    // A null key is replaced by empty text before the lookup, and without a base the answer is 0.
    return toLua(L, static_cast<unsigned long long>(base ? base->getPower().getPower(key ? key : "") : 0));
}
}  // namespace

int pushArtifact(lua_State* L, const ArtifactList::ArtifactPtr& artifact)
{
    if (!artifact)
    {
        lua_pushnil(L);
        return 1;
    }
    // Builds the object in memory that Lua owns. The copy adds a share: an artifact held once by
    // its list has a use count of 2 afterwards, and falls back to 1 when release() runs. Lua frees
    // the bytes without running a destructor, so release() must come first or the share would be
    // kept for good.
    new (lua_newuserdata(L, sizeof(ArtifactRef))) ArtifactRef(artifact);
    // Attached only once the object is fully built, so nothing reached through the metatable can
    // meet raw memory.
    artifactClass().setMetatable(L);
    return 1;
}

void appendStarBaseHelperArtifactRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Only the address is kept, so helperClass has to live as long as scripts can call these rows.
    gHelperClass = &helperClass;
    const luaL_Reg artifacts[] = {
        {"getArtifactProtections", sb_getArtifactProtections},
        {"getBuildingPower", sb_getBuildingPower},
        {"getPower", sb_getPower},
    };
    // The rows are copied into the vector, so the local array may go out of scope; the names are
    // string literals and stay valid.
    rows.insert(rows.end(), std::begin(artifacts), std::end(artifacts));
}

void addBaseTowerClass()
{
    // The table has no end marker, so its length must be passed along.
    luaZyr::addLuaClass(baseTowerClass(), kBaseTowerMethods, uint32_t(std::size(kBaseTowerMethods)));
}

void addArtifactClasses()
{
    // The typed form takes the class from the C++ type and the length from the array;
    // ArtifactsHelper stands for no C++ type and passes both itself.
    luaZyr::addLuaClass<Artifact>(kArtifactMethods);
    luaZyr::addLuaClass<ArtifactList>(kListMethods);
    luaZyr::addLuaClass(artifactsHelperClass(), kHelperMethods, uint32_t(std::size(kHelperMethods)));
}

void addArtifactProtectionsClass()
{
    luaZyr::addLuaClass<ArtifactProtections>(kProtectionsMethods);
}
}  // namespace lua_support
