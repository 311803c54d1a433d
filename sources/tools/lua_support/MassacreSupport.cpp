/*
 * Binds the two massacre kinds, the corporation logo record and two config helpers to Lua as
 * method tables. A massacre or logo row goes through method<T, Body>, which has objectMethod run a
 * small body on the script's object; the body calls one C++ member or reads one field. Scripts
 * reach the massacre objects through two rows added to another class's table, and those rows look
 * up the star base anew on each call. appendStarBaseHelperMassacreRows must run before either of
 * them is called, since it stores the class they check against. The config helpers need neither a
 * base nor a massacre.
 */
#include "tools/lua_support/MassacreSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/profile/profile.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::CorpMassacre, "CorpMassacre")
ZYR_LUA_CLASS(gameAPI::CorpMassacre::LogoInfo, "CorpMassacre_LogoInfo")
ZYR_LUA_CLASS(gameAPI::PlayerMassacre, "PlayerMassacre")

namespace lua_support
{
namespace
{
using gameAPI::BaseMassacre;
using gameAPI::CorpMassacre;
using gameAPI::PlayerMassacre;
using luaZyr::toLua;
using LogoInfo = gameAPI::CorpMassacre::LogoInfo;

// ---- Shared by both kinds; T is the kind ----

template <class T, class R, R (BaseMassacre::*Get)() const>
int get(lua_State* L, T& massacre)
{
    // The parentheses around massacre.*Get are required, because a call binds tighter than the .*
    // operator. Get is a template argument, so each row compiles to its own plain function and
    // needs no upvalue to know its member.
    return toLua(L, (massacre.*Get)());
}
template <class T, class R, R (BaseMassacre::*Get)(int32_t) const>
int at(lua_State* L, T& massacre)
{
    // Argument 1 is the object, so the index is argument 2. It is passed on unshifted:
    // massacre:getBaseNumber(3) calls getBaseNumber(3), with no conversion between counting from 1
    // and from 0.
    return toLua(L, (massacre.*Get)(fromLua<int>(L, 2)));
}
template <class T>
int requestStartWar(lua_State*, T& massacre)
{
    // The return of 0 below is the count of Lua results, so the script gets no value and cannot
    // tell from this call how the request went.
    massacre.requestStartWar();
    return 0;
}
template <class T>
int requestWarStatus(lua_State* L, T& massacre)
{
    // The member takes a number, so the script's flag is turned into exactly 1 or 0.
    massacre.requestWarStatus(fromLua<bool>(L, 2) ? 1 : 0);
    return 0;
}
template <class T>
int selectBaseForAttack(lua_State* L, T& massacre)
{
    massacre.selectBaseForAttack(fromLua<int>(L, 2));
    return 0;
}
// Serves members that the kind declares itself, while get serves those of BaseMassacre. The two
// cannot be merged under one parameter type: a pointer to a base member is not converted to a
// pointer to a derived member when it is a template argument.
template <class T, class R, R (T::*Get)() const>
int own(lua_State* L, T& massacre)
{
    return toLua(L, (massacre.*Get)());
}
template <class T, class R, R (T::*Get)(int32_t) const>
int ownAt(lua_State* L, T& massacre)
{
    return toLua(L, (massacre.*Get)(fromLua<int>(L, 2)));
}

// Gives a body the lua_CFunction signature that luaL_Reg wants. T must be the class the object was
// pushed as, which is why the shared bodies are instantiated once for each kind.
template <class T, int (*Body)(lua_State*, T&)>
int method(lua_State* L)
{
    return objectMethod<T, Body>(L);
}

// ---- CorpMassacre ----

int corp_requestMassacreRating(lua_State* L, CorpMassacre& massacre)
{
    massacre.requestMassacreRating(fromLua<const char*>(L, 2));
    return 0;
}
int corp_getLogo(lua_State* L, CorpMassacre& massacre)
{
    // getLogo gives a pointer to const, but the push takes a mutable one, hence the cast. The logo
    // stays unmodified because the rows of kLogoMethods only read it; a row that writes would
    // break that promise.
    return pushBaseObject<LogoInfo>(L, const_cast<LogoInfo*>(massacre.getLogo(fromLua<int>(L, 2))));
}
template <bool (CorpMassacre::*Has)(int32_t) const>
int corp_available(lua_State* L, CorpMassacre& massacre)
{
    return toLua(L, (massacre.*Has)(fromLua<int>(L, 2)));
}

using C = CorpMassacre;
// The result type in each row must match the member's declaration exactly, or the row does not
// compile. getCurrentDestroyPercent is bound here alone, although it is a BaseMassacre member. The
// table has no closing null row, so whoever registers it has to know its length.
const luaL_Reg kCorpMassacreMethods[] = {
    {"getStatus", method<C, get<C, int32_t, &BaseMassacre::getStatus>>},
    {"canJoinWar", method<C, get<C, bool, &BaseMassacre::canJoinWar>>},
    {"getCantJoinTimer", method<C, get<C, int32_t, &BaseMassacre::getCantJoinTimer>>},
    {"getLastWarResultsCount", method<C, get<C, int32_t, &BaseMassacre::getLastWarResultsCount>>},
    {"getLastWarResult", method<C, at<C, int32_t, &BaseMassacre::getLastWarResult>>},
    {"requestStartWar", method<C, requestStartWar<C>>},
    {"requestWarStatus", method<C, requestWarStatus<C>>},
    {"requestMassacreRating", method<C, corp_requestMassacreRating>},
    {"selectBaseForAttack", method<C, selectBaseForAttack<C>>},
    {"selectedBase", method<C, get<C, int32_t, &BaseMassacre::selectedBase>>},
    {"getDestroyPercent", method<C, at<C, uint32_t, &BaseMassacre::getDestroyPercent>>},
    {"getTotalDestroyPercent", method<C, get<C, uint32_t, &BaseMassacre::getTotalDestroyPercent>>},
    {"getFinishTime", method<C, get<C, uint32_t, &BaseMassacre::getFinishTime>>},
    {"getPrevReward", method<C, at<C, uint32_t, &BaseMassacre::getPrevReward>>},
    {"getMaxReward", method<C, at<C, uint32_t, &BaseMassacre::getMaxReward>>},
    {"getBaseNumber", method<C, at<C, uint32_t, &BaseMassacre::getBaseNumber>>},
    {"getCurrentDestroyPercent", method<C, get<C, uint32_t, &BaseMassacre::getCurrentDestroyPercent>>},
    {"getCurrentBlueCredits", method<C, get<C, uint32_t, &BaseMassacre::getCurrentBlueCredits>>},
    {"getResetProgressRemainedTime", method<C, get<C, uint32_t, &BaseMassacre::getResetProgressRemainedTime>>},
    {"playerCorporationId", method<C, own<C, const char*, &C::playerCorporationId>>},
    {"getPlayerRole", method<C, own<C, const char*, &C::getPlayerRole>>},
    {"getMembersCount", method<C, own<C, uint32_t, &C::getMembersCount>>},
    {"corporationsCount", method<C, own<C, int32_t, &C::corporationsCount>>},
    {"getCorporationName", method<C, ownAt<C, const char*, &C::getCorporationName>>},
    {"getCorporationId", method<C, ownAt<C, const char*, &C::getCorporationId>>},
    {"totalDamage", method<C, ownAt<C, uint32_t, &C::totalDamage>>},
    {"getLogo", method<C, corp_getLogo>},
    {"isUnitAvailable", method<C, corp_available<&C::isUnitAvailable>>},
    {"isTechAvailable", method<C, corp_available<&C::isTechAvailable>>},
    {"isHeroAvailable", method<C, corp_available<&C::isHeroAvailable>>},
    {"isDisabled", method<C, own<C, bool, &C::isDisabled>>},
    {"isNeedCorp", method<C, own<C, bool, &C::isNeedCorp>>},
    {"isNeedUpgradeHQ", method<C, own<C, bool, &C::isNeedUpgradeHQ>>},
};

// ---- CorpMassacre_LogoInfo ----

template <uint32_t gameAPI::CorporationLogoInfo::*Field>
int logoNumber(lua_State* L, LogoInfo& logo)
{
    // Field points to a data member of CorporationLogoInfo, so this works only while LogoInfo is
    // or derives from that struct. The value is read at the time of the call.
    return toLua(L, logo.*Field);
}
template <SimpleString<128> gameAPI::CorporationLogoInfo::*Field>
int logoText(lua_State* L, LogoInfo& logo)
{
    // The capacity is part of the field's type, so a text field of a size other than 128 would not
    // fit this template.
    return toLua(L, (logo.*Field).c_str());
}

const luaL_Reg kLogoMethods[] = {
    {"bg", method<LogoInfo, logoNumber<&gameAPI::CorporationLogoInfo::bg>>},
    {"fg", method<LogoInfo, logoNumber<&gameAPI::CorporationLogoInfo::fg>>},
    {"shape", method<LogoInfo, logoNumber<&gameAPI::CorporationLogoInfo::shape>>},
    {"bgColor", method<LogoInfo, logoText<&gameAPI::CorporationLogoInfo::bgColor>>},
    {"fgColor", method<LogoInfo, logoText<&gameAPI::CorporationLogoInfo::fgColor>>},
    {"shapeColor", method<LogoInfo, logoText<&gameAPI::CorporationLogoInfo::shapeColor>>},
};

// ---- PlayerMassacre ----

using P = PlayerMassacre;
// Rows that match those of kCorpMassacreMethods are repeated with P as the object type. A shared
// member that scripts should see on both kinds has to be added to both tables.
const luaL_Reg kPlayerMassacreMethods[] = {
    {"getStatus", method<P, get<P, int32_t, &BaseMassacre::getStatus>>},
    {"canJoinWar", method<P, get<P, bool, &BaseMassacre::canJoinWar>>},
    {"getCantJoinTimer", method<P, get<P, int32_t, &BaseMassacre::getCantJoinTimer>>},
    {"getLastWarResultsCount", method<P, get<P, int32_t, &BaseMassacre::getLastWarResultsCount>>},
    {"getLastWarResult", method<P, at<P, int32_t, &BaseMassacre::getLastWarResult>>},
    {"requestStartWar", method<P, requestStartWar<P>>},
    {"requestWarStatus", method<P, requestWarStatus<P>>},
    {"selectBaseForAttack", method<P, selectBaseForAttack<P>>},
    {"selectedBase", method<P, get<P, int32_t, &BaseMassacre::selectedBase>>},
    {"getDestroyPercent", method<P, at<P, uint32_t, &BaseMassacre::getDestroyPercent>>},
    {"getTotalDestroyPercent", method<P, get<P, uint32_t, &BaseMassacre::getTotalDestroyPercent>>},
    {"getFinishTime", method<P, get<P, uint32_t, &BaseMassacre::getFinishTime>>},
    {"getPrevReward", method<P, at<P, uint32_t, &BaseMassacre::getPrevReward>>},
    {"getMaxReward", method<P, at<P, uint32_t, &BaseMassacre::getMaxReward>>},
    {"getBaseNumber", method<P, at<P, uint32_t, &BaseMassacre::getBaseNumber>>},
    {"getCurrentBlueCredits", method<P, get<P, uint32_t, &BaseMassacre::getCurrentBlueCredits>>},
    {"getResetProgressRemainedTime", method<P, get<P, uint32_t, &BaseMassacre::getResetProgressRemainedTime>>},
    {"playersCount", method<P, own<P, int32_t, &P::playersCount>>},
    {"getPlayerId", method<P, ownAt<P, const char*, &P::getPlayerId>>},
    {"getPlayerName", method<P, ownAt<P, const char*, &P::getPlayerName>>},
    {"getPlayerRank", method<P, ownAt<P, int32_t, &P::getPlayerRank>>},
    {"totalDamage", method<P, ownAt<P, uint32_t, &P::totalDamage>>},
    {"isDisabled", method<P, own<P, bool, &P::isDisabled>>},
    {"isNeedUpgradeHQ", method<P, own<P, bool, &P::isNeedUpgradeHQ>>},
};

// ---- The helpers: the configs "corp_massacre" and "massacre" ----

luaZyr::LuaClass& corpHelperClass()
{
    // Built on the first call and the same object from then on, so the registration and the self
    // checks of the rows agree on one class whatever the order of static initialisation.
    static luaZyr::LuaClass sClass("CorpMassacreHelper");
    return sClass;
}
luaZyr::LuaClass& playerHelperClass()
{
    static luaZyr::LuaClass sClass("PlayerMassacreHelper");
    return sClass;
}

// A string literal cannot be a template argument, so Config is the address of a named constant and
// is dereferenced in the call. With playerHelperClass and &kPlayerConfig, an argument 2 of 3 ends
// in BaseMassacre::rewardBonus("massacre", 3).
template <luaZyr::LuaClass& (*Class)(), const char* const* Config>
int helper_config_rewardBonus(lua_State* L)
{
    Class().checkOwnSelf(L);
    return toLua(L, BaseMassacre::rewardBonus(*Config, fromLua<int>(L, 2)));
}
template <luaZyr::LuaClass& (*Class)(), const char* const* Config>
int helper_getInfo_minHQLevel(lua_State* L)
{
    // Self is checked against the class of this instantiation, so each helper's row accepts its
    // own class and not merely any helper.
    Class().checkOwnSelf(L);
    return toLua(L, BaseMassacre::minHQLevel(*Config));
}

// These have to be namespace-scope constants: their addresses are template arguments and so must
// be fixed at compile time.
constexpr const char* kCorpConfig = "corp_massacre";
constexpr const char* kPlayerConfig = "massacre";

const luaL_Reg kCorpHelperMethods[] = {
    {"config_rewardBonus", helper_config_rewardBonus<corpHelperClass, &kCorpConfig>},
    {"getInfo_minHQLevel", helper_getInfo_minHQLevel<corpHelperClass, &kCorpConfig>},
};
const luaL_Reg kPlayerHelperMethods[] = {
    {"config_rewardBonus", helper_config_rewardBonus<playerHelperClass, &kPlayerConfig>},
    {"getInfo_minHQLevel", helper_getInfo_minHQLevel<playerHelperClass, &kPlayerConfig>},
};

// ---- The star-base helper's rows ----

luaZyr::LuaClass* gHelperClass = nullptr;

int helper_getCorpMassacre(lua_State* L)
{
    // gHelperClass is null until appendStarBaseHelperMassacreRows has run, so this row must not be
    // reachable by another way before that.
    gHelperClass->checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // getCorpMassacre needs a reference to a base, so without one it is skipped and a null pointer
    // goes to the push instead.
    return pushBaseObject<CorpMassacre>(L, base ? &gameAPI::getCorpMassacre(*base) : nullptr);
}
int helper_getPlayerMassacre(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return pushBaseObject<PlayerMassacre>(L, base ? &gameAPI::getPlayerMassacre(*base) : nullptr);
}
}  // namespace

void appendStarBaseHelperMassacreRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Only the address is kept, so helperClass must outlive every call of the two rows. The
    // pointer is shared: a second call with another class would also change what the rows added
    // earlier check against.
    gHelperClass = &helperClass;
    rows.push_back({"getCorpMassacre", helper_getCorpMassacre});
    rows.push_back({"getPlayerMassacre", helper_getPlayerMassacre});
}

void addMassacreClasses()
{
    luaZyr::addLuaClass<CorpMassacre>(kCorpMassacreMethods);
    luaZyr::addLuaClass<LogoInfo>(kLogoMethods);
    luaZyr::addLuaClass<PlayerMassacre>(kPlayerMassacreMethods);
    // The helpers have no C++ type to find their class by, so the class object is passed together
    // with the table and its length, here 2 rows.
    luaZyr::addLuaClass(corpHelperClass(), kCorpHelperMethods, uint32_t(std::size(kCorpHelperMethods)));
    luaZyr::addLuaClass(playerHelperClass(), kPlayerHelperMethods, uint32_t(std::size(kPlayerHelperMethods)));
}
}  // namespace lua_support
