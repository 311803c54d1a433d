/*
 * Exposes the loaded base's Vip object to Lua, together with the static lookups of its class. A
 * script gets the object from the helper's getVip, and each method call then passes through
 * vipMethod, which finds the object and hands it to a small body that converts arguments and
 * result. The helper class is shared through one pointer, so appendStarBaseHelperVipRows has to
 * run before a script can call getVip.
 */
#include "tools/lua_support/VipSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include <iterator>

ZYR_LUA_CLASS(Vip, "Vip")

namespace lua_support
{
namespace
{
using luaZyr::toLua;

// The getter is a template argument, so each one becomes a plain lua_CFunction without a closure.
// Only const getters without arguments that return uint32_t fit; the others have bodies of their
// own.
template <uint32_t (Vip::*Get)() const>
int get(lua_State* L, Vip& vip)
{
    return toLua(L, (vip.*Get)());
}
int vip_canCollectLevelUpReward(lua_State* L, Vip& vip)
{
    return toLua(L, vip.canCollectLevelUpReward());
}
int vip_collectLevelUpReward(lua_State* L, Vip& vip)
{
    return toLua(L, vip.collectLevelUpReward());
}
int vip_getEarnedRewardInResourceWS(lua_State* L, Vip& vip)
{
    // Script arguments start at 2, since index 1 holds the Vip object of the method call.
    return toLua(L, vip.getEarnedRewardInResourceWS(fromLua<ResourceWS::ResourceType>(L, 2)));
}
// The lookup is static and leaves the object unused, yet it still goes through vipMethod, so a
// call without a usable object gives nil here too.
int vip_getAbilityTypeName(lua_State* L, Vip&)
{
    return toLua(L, Vip::getAbilityTypeName(fromLua<Vip::AbilityType>(L, 2)));
}
int vip_getInfo_maxLevel(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_maxLevel());
}
int vip_getInfo_expForLevel(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_expForLevel(fromLua<unsigned int>(L, 2)));
}
int vip_getInfo_abilityValue(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_abilityValue(fromLua<unsigned int>(L, 2), fromLua<Vip::AbilityType>(L, 3)));
}
int vip_getInfo_abilityMinLevel(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_abilityMinLevel(fromLua<Vip::AbilityType>(L, 2)));
}
int vip_getInfo_levelUpRewardInCrystals(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_levelUpRewardInCrystals(fromLua<unsigned int>(L, 2)));
}
int vip_getInfo_levelUpRewardInResourceWS(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_levelUpRewardInResourceWS(fromLua<unsigned int>(L, 2),
                                                           fromLua<ResourceWS::ResourceType>(L, 3)));
}
int vip_getInfo_expForPurchase(lua_State* L, Vip&)
{
    return toLua(L, Vip::getInfo_expForPurchase(fromLua<const char*>(L, 2)));
}

// Resolves the object at every call, so the bodies can take a reference and need no null check of
// their own. Without an object the script gets one nil, not an error.
template <int (*Body)(lua_State*, Vip&)>
int vipMethod(lua_State* L)
{
    Vip* self = baseSelf<Vip>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}

const luaL_Reg kVipMethods[] = {
    {"getLevel", vipMethod<get<&Vip::getLevel>>},
    {"getExp", vipMethod<get<&Vip::getExp>>},
    {"getExpToNextLevel", vipMethod<get<&Vip::getExpToNextLevel>>},
    {"canCollectLevelUpReward", vipMethod<vip_canCollectLevelUpReward>},
    {"collectLevelUpReward", vipMethod<vip_collectLevelUpReward>},
    {"getEarnedRewardInCrystals", vipMethod<get<&Vip::getEarnedRewardInCrystals>>},
    {"getEarnedRewardInResourceWS", vipMethod<vip_getEarnedRewardInResourceWS>},
    {"getAbilityTypeName", vipMethod<vip_getAbilityTypeName>},
    {"getInfo_maxLevel", vipMethod<vip_getInfo_maxLevel>},
    {"getInfo_expForLevel", vipMethod<vip_getInfo_expForLevel>},
    {"getInfo_abilityValue", vipMethod<vip_getInfo_abilityValue>},
    {"getInfo_abilityMinLevel", vipMethod<vip_getInfo_abilityMinLevel>},
    {"getInfo_levelUpRewardInCrystals", vipMethod<vip_getInfo_levelUpRewardInCrystals>},
    {"getInfo_levelUpRewardInResourceWS", vipMethod<vip_getInfo_levelUpRewardInResourceWS>},
    {"getInfo_expForPurchase", vipMethod<vip_getInfo_expForPurchase>},
};

// Not owned: it points at the class object passed to appendStarBaseHelperVipRows, which must
// outlive every call of getVip.
luaZyr::LuaClass* gHelperClass = nullptr;

int sb_getVip(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    // The base is looked up anew at each call, and without one a null pointer is handed on in
    // place of its Vip.
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return pushBaseObject<Vip>(L, base ? &base->getVip() : nullptr);
}
}  // namespace

void appendStarBaseHelperVipRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    rows.push_back({"getVip", sb_getVip});
}

void addVipClass()
{
    luaZyr::addLuaClass<Vip>(kVipMethods);
}
}  // namespace lua_support
