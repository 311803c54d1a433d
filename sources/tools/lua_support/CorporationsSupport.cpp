/*
 * Exposes a corporation's record, the corporate war state and the war logos to Lua, and supplies
 * the rows that let scripts reach them from the star base and its helper class. A table row names
 * a wrapper (corpMethod, warMethod or logoMethod) that resolves self and passes it by reference to
 * a body; many bodies are generated from a member pointer given as template argument. The config
 * readers go through configMethod instead, which also works without an object. The helper rows
 * share gHelperClass, which the append functions set, so those must run before a script calls such
 * a row.
 */
#include "tools/lua_support/CorporationsSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/profile/profile.h"
#include "core/plist/PlistAccess.h"
#include "lua/LuaZyrEngineExport.h"

ZYR_LUA_CLASS(gameAPI::CorporationInfo, "CorporationInfo")
ZYR_LUA_CLASS(gameAPI::CorporateWars, "CorporateWars")
ZYR_LUA_CLASS(gameAPI::CorporateWars::LogoInfo, "CorporateWars_LogoInfo")

namespace lua_support
{
namespace
{
using gameAPI::CorporateWars;
using gameAPI::CorporationInfo;
using luaZyr::toLua;
using LogoInfo = gameAPI::CorporateWars::LogoInfo;

// ---- CorporationInfo ----

template <class R, R (CorporationInfo::*Get)() const>
int get(lua_State* L, CorporationInfo& info)
{
    // Get is part of the type, so each getter becomes its own function and needs no upvalue. R has
    // to be the getter's exact return type, and it also selects the toLua conversion.
    return toLua(L, (info.*Get)());
}
// Self is argument 1, so the value is read from argument 2. A names the setter's exact parameter
// type and selects the conversion from Lua. Any void member with one argument fits, which is how
// addCorporationCrystals uses it too.
template <class A, void (CorporationInfo::*Set)(A)>
int set(lua_State* L, CorporationInfo& info)
{
    (info.*Set)(fromLua<A>(L, 2));
    return 0;
}
int corp_getLevel(lua_State* L, CorporationInfo& info)
{
    // Handed to Lua as unsigned: a stored -1 would come out as 4294967295, not as a negative
    // level.
    return toLua(L, uint32_t(info.getLevel()));
}
int corp_getExp(lua_State* L, CorporationInfo& info)
{
    return toLua(L, uint32_t(info.getExp()));
}
int corp_getTrophies(lua_State* L, CorporationInfo& info)
{
    return toLua(L, uint32_t(info.getTrophies()));
}
// Reads the number as unsigned and caps it at INT32_MAX before the signed store. For example
// 3000000000 is stored as 2147483647; a bare cast would turn it into -1294967296.
int corp_setLevel(lua_State* L, CorporationInfo& info)
{
    const unsigned int level = fromLua<unsigned int>(L, 2);
    info.setLevel(level > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(level));
    return 0;
}
int corp_setTrophies(lua_State* L, CorporationInfo& info)
{
    const unsigned int trophies = fromLua<unsigned int>(L, 2);
    // The same cap as for the level: 2147483647 passes unchanged and 2147483648 becomes
    // 2147483647, so the conversion to int32_t cannot produce a negative count.
    info.setTrophies(trophies > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(trophies));
    return 0;
}
int corp_setIsInWar(lua_State* L, CorporationInfo& info)
{
    // The setter takes a number, so the script's boolean is passed as exactly 1 or 0.
    info.setIsInWar(fromLua<bool>(L, 2) ? 1 : 0);
    return 0;
}
int corp_updateTime(lua_State* L, CorporationInfo& info)
{
    info.updateTimeToNextRequestTroopsFromString(fromLua<const char*>(L, 2));
    return 0;
}

// The config readers need no object: on the class table they read the
// config through a record without a base.
template <int (*Body)(lua_State*, const CorporationInfo&)>
int configMethod(lua_State* L)
{
    // Created on the first call and then reused. It is const, and the bodies take a const
    // reference, so a call on the class table cannot leave state behind in this shared record.
    static const CorporationInfo sNoBase(nullptr);
    // Null here means that the method was called on the class table, so the shared record stands
    // in for self.
    const CorporationInfo* self = baseSelf<CorporationInfo>(L);
    return Body(L, self ? *self : sNoBase);
}
int corp_getInfo_warRewardType(lua_State* L, const CorporationInfo& info)
{
    return toLua(L, info.getInfo_warRewardType());
}
int corp_getInfo_warGroupReward(lua_State* L, const CorporationInfo& info)
{
    // The arguments after self are a number and then a string; swapping them in a script changes
    // what each conversion sees.
    return toLua(L, info.getInfo_warGroupReward(fromLua<int>(L, 2), fromLua<const char*>(L, 3)));
}
int corp_getInfo_warGroupSize(lua_State* L, const CorporationInfo& info)
{
    return toLua(L, info.getInfo_warGroupSize(fromLua<const char*>(L, 2)));
}

// Adapts a body that takes a CorporationInfo reference to the plain signature Lua calls. Resolving
// self is left to objectMethod, so the bodies do not repeat it.
template <int (*Body)(lua_State*, CorporationInfo&)>
int corpMethod(lua_State* L)
{
    return objectMethod<CorporationInfo, Body>(L);
}

// The strings are the names scripts call, so renaming one breaks its callers even though the C++
// still compiles. Getters and setters that need no conversion use the get and set templates; the
// corp_ functions are for those that cast, cap or take other arguments.
const luaL_Reg kCorporationInfoMethods[] = {
    {"getId", corpMethod<get<const char*, &CorporationInfo::getId>>},
    {"getName", corpMethod<get<const char*, &CorporationInfo::getName>>},
    {"getLevel", corpMethod<corp_getLevel>},
    {"getExp", corpMethod<corp_getExp>},
    {"getTrophies", corpMethod<corp_getTrophies>},
    {"getPlayerPosition", corpMethod<get<const char*, &CorporationInfo::getPlayerPosition>>},
    {"setExp", corpMethod<set<int, &CorporationInfo::setExp>>},
    {"setId", corpMethod<set<const char*, &CorporationInfo::setId>>},
    {"setName", corpMethod<set<const char*, &CorporationInfo::setName>>},
    {"setLevel", corpMethod<corp_setLevel>},
    {"setTrophies", corpMethod<corp_setTrophies>},
    {"setPlayerPosition", corpMethod<set<const char*, &CorporationInfo::setPlayerPosition>>},
    {"getPlayerCapacityBonus", corpMethod<get<int32_t, &CorporationInfo::getPlayerCapacityBonus>>},
    {"getTimeToNextRequestTroopsAvailable",
     corpMethod<get<float, &CorporationInfo::getTimeToNextRequestTroopsAvailable>>},
    {"updateTimeToNextRequestTroopsFromString", corpMethod<corp_updateTime>},
    {"setIsInWar", corpMethod<corp_setIsInWar>},
    {"setCorporationWarpoints", corpMethod<set<int, &CorporationInfo::setCorporationWarpoints>>},
    {"setCorporationCrystals", corpMethod<set<int, &CorporationInfo::setCorporationCrystals>>},
    {"addCorporationCrystals", corpMethod<set<int, &CorporationInfo::addCorporationCrystals>>},
    {"getCorporationCrystals", corpMethod<get<int32_t, &CorporationInfo::getCorporationCrystals>>},
    {"getInfo_warRewardType", configMethod<corp_getInfo_warRewardType>},
    {"getInfo_warGroupReward", configMethod<corp_getInfo_warGroupReward>},
    {"getInfo_warGroupSize", configMethod<corp_getInfo_warGroupSize>},
};

// ---- CorporateWars ----

template <class R, R (CorporateWars::*Get)() const>
int warGet(lua_State* L, CorporateWars& war)
{
    return toLua(L, (war.*Get)());
}
template <class R, R (CorporateWars::*Get)(int32_t) const>
int warAt(lua_State* L, CorporateWars& war)
{
    // The index goes to the getter as the script gave it, so what an index outside the list
    // answers is decided in CorporateWars.
    return toLua(L, (war.*Get)(fromLua<int>(L, 2)));
}
// For static queries. The war object is not used, but warMethod still resolves it first, so
// scripts call these like the other methods.
template <bool (*Get)()>
int warFlag(lua_State* L, CorporateWars&)
{
    return toLua(L, Get());
}
// The counterpart of warFlag for static actions: it runs Do and returns no result to the script.
template <void (*Do)()>
int warDo(lua_State*, CorporateWars&)
{
    Do();
    return 0;
}
int war_getLogo(lua_State* L, CorporateWars& war)
{
    // The const is cast away only because pushBaseObject takes a mutable pointer; the methods
    // registered for LogoInfo just read its fields.
    return pushBaseObject<LogoInfo>(L, const_cast<LogoInfo*>(war.getLogo(fromLua<int>(L, 2))));
}
int war_qualificationFail(lua_State* L, CorporateWars&)
{
    // Anything but an element of the host's element class is reported and ignored.
    auto* elem = static_cast<plist::Elem*>(luaZyr::readObject(L, 2, luaZyr::LuaType<plist::Elem>::luaClass()));
    // The element is dereferenced below, so a rejected argument, which reads as null, has to stop
    // here.
    if (elem)
        CorporateWars::qualificationFail(*elem);
    return 0;
}
int war_selectBaseForAttack(lua_State* L, CorporateWars& war)
{
    war.selectBaseForAttack(fromLua<int>(L, 2));
    return 0;
}
int war_requestStartWar(lua_State*, CorporateWars& war)
{
    war.requestStartWar();
    return 0;
}
int war_requestWarStatus(lua_State*, CorporateWars& war)
{
    war.requestWarStatus();
    return 0;
}
int war_requestWarRating(lua_State* L, CorporateWars& war)
{
    war.requestWarRating(fromLua<const char*>(L, 2));
    return 0;
}

// Does for CorporateWars what corpMethod does for the corporation record: self is resolved once
// here, and the body gets a reference.
template <int (*Body)(lua_State*, CorporateWars&)>
int warMethod(lua_State* L)
{
    return objectMethod<CorporateWars, Body>(L);
}

// Each entry has to pair a getter with its exact return type, or the template argument does not
// compile. getLogo has its own body because it pushes an object instead of a plain value.
const luaL_Reg kCorporateWarsMethods[] = {
    {"getStatus", warMethod<warGet<int32_t, &CorporateWars::getStatus>>},
    {"getLastWarResultsCount", warMethod<warGet<int32_t, &CorporateWars::getLastWarResultsCount>>},
    {"getLastWarResult", warMethod<warAt<int32_t, &CorporateWars::getLastWarResult>>},
    {"getDestroyPercent", warMethod<warAt<uint32_t, &CorporateWars::getDestroyPercent>>},
    {"totalDamage", warMethod<warAt<uint32_t, &CorporateWars::totalDamage>>},
    {"getCorporationName", warMethod<warAt<const char*, &CorporateWars::getCorporationName>>},
    {"getCorporationId", warMethod<warAt<const char*, &CorporateWars::getCorporationId>>},
    {"selectedBase", warMethod<warGet<int32_t, &CorporateWars::selectedBase>>},
    {"corporationsCount", warMethod<warGet<int32_t, &CorporateWars::corporationsCount>>},
    {"getLogo", warMethod<war_getLogo>},
    {"getPlayerRole", warMethod<warGet<const char*, &CorporateWars::getPlayerRole>>},
    {"getMembersCount", warMethod<warGet<uint32_t, &CorporateWars::getMembersCount>>},
    {"playerCorporationId", warMethod<warGet<const char*, &CorporateWars::playerCorporationId>>},
    {"rewardsCount", warMethod<warGet<int32_t, &CorporateWars::rewardsCount>>},
    {"chestCount", warMethod<warAt<int32_t, &CorporateWars::chestCount>>},
    {"chestType", warMethod<warAt<int32_t, &CorporateWars::chestType>>},
    {"getFinishTime", warMethod<warGet<uint32_t, &CorporateWars::getFinishTime>>},
    {"getWaitingTime", warMethod<warGet<uint32_t, &CorporateWars::getWaitingTime>>},
    {"isQualificationFail", warMethod<warFlag<&CorporateWars::isQualificationFail>>},
    {"canJoinWar", warMethod<warGet<bool, &CorporateWars::canJoinWar>>},
    {"getCantJoinTimer", warMethod<warGet<int32_t, &CorporateWars::getCantJoinTimer>>},
    {"needTutorial", warMethod<warFlag<&CorporateWars::needTutorial>>},
    {"needShowInHUD", warMethod<warFlag<&CorporateWars::needShowInHUD>>},
    {"isWar_2_Disabled", warMethod<warGet<bool, &CorporateWars::isWar_2_Disabled>>},
    {"showInHUD", warMethod<warDo<&CorporateWars::showInHUD>>},
    {"resetQualificationFail", warMethod<warDo<&CorporateWars::resetQualificationFail>>},
    {"qualificationFail", warMethod<war_qualificationFail>},
    {"warFinish", warMethod<warDo<&CorporateWars::warFinish>>},
    {"selectBaseForAttack", warMethod<war_selectBaseForAttack>},
    {"requestStartWar", warMethod<war_requestStartWar>},
    {"requestWarStatus", warMethod<war_requestWarStatus>},
    {"requestWarRating", warMethod<war_requestWarRating>},
};

// ---- CorporateWars_LogoInfo ----

template <uint32_t gameAPI::CorporationLogoInfo::*Field>
int logoNumber(lua_State* L, LogoInfo& logo)
{
    // Field points into CorporationLogoInfo and is applied to a LogoInfo, so the latter has to
    // stay that type or derive from it.
    return toLua(L, logo.*Field);
}
template <SimpleString<128> gameAPI::CorporationLogoInfo::*Field>
int logoText(lua_State* L, LogoInfo& logo)
{
    // Passes the text as a C string, so a script sees it only up to the first zero byte.
    return toLua(L, (logo.*Field).c_str());
}
template <int (*Body)(lua_State*, LogoInfo&)>
int logoMethod(lua_State* L)
{
    return objectMethod<LogoInfo, Body>(L);
}

const luaL_Reg kLogoMethods[] = {
    {"bg", logoMethod<logoNumber<&gameAPI::CorporationLogoInfo::bg>>},
    {"fg", logoMethod<logoNumber<&gameAPI::CorporationLogoInfo::fg>>},
    {"shape", logoMethod<logoNumber<&gameAPI::CorporationLogoInfo::shape>>},
    {"bgColor", logoMethod<logoText<&gameAPI::CorporationLogoInfo::bgColor>>},
    {"fgColor", logoMethod<logoText<&gameAPI::CorporationLogoInfo::fgColor>>},
    {"shapeColor", logoMethod<logoText<&gameAPI::CorporationLogoInfo::shapeColor>>},
};

// ---- The star base's rows ----

luaZyr::LuaClass* gHelperClass = nullptr;

// The self of a helper row is the helper class, not a star base, so the base comes from the
// profile. It can be null, and the callers test for that. gHelperClass must be set before this
// runs.
gameAPI::StarBase* helperBase(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int sb_getCorporationInfo(lua_State* L)
{
    gameAPI::StarBase* self = baseSelf<gameAPI::StarBase>(L);
    // The line after this dereferences self, so the function relies on answerWithoutObject not
    // returning.
    if (!self)
        luaZyr::answerWithoutObject(L);
    return pushBaseObject<CorporationInfo>(L, &self->getCorporationInfo());
}
int helper_getCorporationInfo(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // The record lives inside the base, so without a base there is no address to take and null is
    // passed on.
    return pushBaseObject<CorporationInfo>(L, base ? &base->getCorporationInfo() : nullptr);
}
int helper_getCorpBonus_buildingsDamageCoef(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // Without a base the answer is 1.0, the neutral value for a factor, so a script can multiply
    // by it without a special case.
    return toLua(L, base ? base->getCorporationInfo().buildsAttackFactor() : 1.0f);
}
int helper_getCorporatWars(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // The war state is reached through the base, so the null test has to come before the
    // dereference.
    return pushBaseObject<CorporateWars>(L, base ? &gameAPI::getCorporateWars(*base) : nullptr);
}
}  // namespace

void appendStarBaseCorporationRows(std::vector<luaL_Reg>& rows)
{
    rows.push_back({"getCorporationInfo", sb_getCorporationInfo});
}

// Keeps a pointer to helperClass, not a copy, so the class object has to live as long as scripts
// can call these rows. The rows go to the end of the vector, which leaves their place in the class
// to the caller.
void appendStarBaseHelperCorporationRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    rows.push_back({"getCorporationInfo", helper_getCorporationInfo});
    rows.push_back({"getCorpBonus_buildingsDamageCoef", helper_getCorpBonus_buildingsDamageCoef});
}

void appendStarBaseHelperCorporateWarsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Sets the same pointer as the function above, so either may run first, but both must be given
    // the same class: the later call replaces the earlier one for all the helper rows.
    gHelperClass = &helperClass;
    rows.push_back({"getCorporatWars", helper_getCorporatWars});
}

void addCorporationInfoClass()
{
    luaZyr::addLuaClass<CorporationInfo>(kCorporationInfoMethods);
}

// Registers the logo class along with the war class because getLogo pushes its result as a
// LogoInfo, whose methods scripts then call.
void addCorporateWarsClasses()
{
    luaZyr::addLuaClass<CorporateWars>(kCorporateWarsMethods);
    luaZyr::addLuaClass<LogoInfo>(kLogoMethods);
}
}  // namespace lua_support
