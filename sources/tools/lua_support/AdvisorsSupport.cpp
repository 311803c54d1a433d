#include "tools/lua_support/AdvisorsSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/boosts/MiniBoosts.h"
#include "gameAPI/profile/profile.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::PremiumAdvisor, "PremiumAdvisor")
ZYR_LUA_CLASS(gameAPI::OfferForAdvisor, "OfferForAdvisor")

namespace lua_support
{
namespace
{
using gameAPI::MiniBoost;
using gameAPI::OfferForAdvisor;
using gameAPI::PremiumAdvisor;
using gameAPI::StarBase;
using luaZyr::toLua;

luaZyr::LuaClass& advisorClass()
{
    return luaZyr::LuaType<PremiumAdvisor>::luaClass();
}

// ---- PremiumAdvisor ------------------------------------------------------------

template <int (*Body)(lua_State*, PremiumAdvisor&)>
int advisorMethod(lua_State* L)
{
    PremiumAdvisor* self = baseSelf<PremiumAdvisor>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
template <class R, R (PremiumAdvisor::*Get)() const>
int advisorGet(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, (advisor.*Get)());
}
int advisor_getAdvisorTimeLeft(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, advisor.getAdvisorTimeLeft());
}
int advisor_isActive(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, advisor.isActive());
}
int advisor_getExchangeRatio(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, float(advisor.getExchangeRatio()));
}
int advisor_getMaxNumResourceForExchange(lua_State* L, PremiumAdvisor& advisor)
{
    const int32_t source = fromLua<int>(L, 2);
    return toLua(L, advisor.getMaxNumResourceForExchange(source, fromLua<int>(L, 3)));
}
int advisor_getNumDestResourceAfterExchange(lua_State* L, PremiumAdvisor& advisor)
{
    const int32_t source = fromLua<int>(L, 2);
    const int32_t destination = fromLua<int>(L, 3);
    return toLua(L, advisor.getNumDestResourceAfterExchange(source, destination, fromLua<int>(L, 4)));
}
int advisor_canExchangeResource(lua_State* L, PremiumAdvisor& advisor)
{
    const int32_t source = fromLua<int>(L, 2);
    const int32_t count = fromLua<int>(L, 3);
    return toLua(L, advisor.canExchangeResource(source, count, fromLua<int>(L, 4)));
}
int advisor_exchangeResource(lua_State* L, PremiumAdvisor& advisor)
{
    const int32_t source = fromLua<int>(L, 2);
    const int32_t count = fromLua<int>(L, 3);
    return toLua(L, advisor.exchangeResource(source, count, fromLua<int>(L, 4)));
}
int advisor_isActiveBonus(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, advisor.isActiveBonus(fromLua<int>(L, 2)));
}
int advisor_debugBuy(lua_State* L, PremiumAdvisor& advisor)
{
    return toLua(L, advisor.debugBuy(fromLua<int>(L, 2)));
}

// Class-wide rows: argument 1 is the class table or an object, not used.
void checkAdvisorClass(lua_State* L)
{
    advisorClass().checkOwnSelf(L);
}
int advisor_getFullTime(lua_State* L)
{
    checkAdvisorClass(L);
    return toLua(L, PremiumAdvisor::getFullTime());
}
template <class R, R (*Info)(int32_t)>
int advisorInfo(lua_State* L)
{
    checkAdvisorClass(L);
    return toLua(L, Info(fromLua<int>(L, 2)));
}
int advisor_getInfo_DailyCrystalsCount(lua_State* L)
{
    checkAdvisorClass(L);
    const int32_t count = PremiumAdvisor::getInfo_DailyCrystalsCount(fromLua<int>(L, 2));
    return toLua(L, uint32_t(count > 0 ? count : 0));
}
int advisor_getInfo_DailyResourceWSCount(lua_State* L)
{
    checkAdvisorClass(L);
    const int32_t level = fromLua<int>(L, 2);
    const int32_t count = PremiumAdvisor::getInfo_DailyResourceWSCount(level, fromLua<int>(L, 3));
    return toLua(L, uint32_t(count > 0 ? count : 0));
}

const luaL_Reg kAdvisorMethods[] = {
    {"getAdvisorTimeLeft", advisorMethod<advisor_getAdvisorTimeLeft>},
    {"getExchangeRatio", advisorMethod<advisor_getExchangeRatio>},
    {"getMaxNumResourceForExchange", advisorMethod<advisor_getMaxNumResourceForExchange>},
    {"getNumDestResourceAfterExchange", advisorMethod<advisor_getNumDestResourceAfterExchange>},
    {"canExchangeResource", advisorMethod<advisor_canExchangeResource>},
    {"exchangeResource", advisorMethod<advisor_exchangeResource>},
    {"getFullTime", advisor_getFullTime},
    {"canBuyTimeLeft", advisorMethod<advisorGet<int32_t, &PremiumAdvisor::canBuyTimeLeft>>},
    {"isActiveBonus", advisorMethod<advisor_isActiveBonus>},
    {"isActive", advisorMethod<advisor_isActive>},
    {"getLevel", advisorMethod<advisorGet<int32_t, &PremiumAdvisor::getLevel>>},
    {"getInfo_MiningRation", advisorInfo<float, PremiumAdvisor::getInfo_MiningRation>},
    {"getInfo_UnitsBuildTimeModifier", advisorInfo<float, PremiumAdvisor::getInfo_UnitsBuildTimeModifier>},
    {"getInfo_ExchangeResourcesEnbaled", advisorInfo<bool, PremiumAdvisor::getInfo_ExchangeResourcesEnbaled>},
    {"getInfo_LootIncreaseCoeff", advisorInfo<float, PremiumAdvisor::getInfo_LootIncreaseCoeff>},
    {"getInfo_DailyResourceWSCount", advisor_getInfo_DailyResourceWSCount},
    {"getInfo_DailyCrystalsCount", advisor_getInfo_DailyCrystalsCount},
    {"isCanBuy", advisorMethod<advisorGet<bool, &PremiumAdvisor::isCanBuy>>},
    {"isHasFinishTime", advisorMethod<advisorGet<bool, &PremiumAdvisor::isHasFinishTime>>},
    {"debugBuy", advisorMethod<advisor_debugBuy>},
};

// The twelve constants, in the class table.
const luaZyr::LuaConstant kAdvisorConstants[] = {
    {"btDron", PremiumAdvisor::btDron},         {"btMining", PremiumAdvisor::btMining},
    {"btUnits", PremiumAdvisor::btUnits},       {"btExchange", PremiumAdvisor::btExchange},
    {"btLoot", PremiumAdvisor::btLoot},         {"numBonusTypes", PremiumAdvisor::numBonusTypes},
    {"alLevel1", PremiumAdvisor::alLevel1},     {"alLevel2", PremiumAdvisor::alLevel2},
    {"alLevel3", PremiumAdvisor::alLevel3},     {"alSpecial1", PremiumAdvisor::alSpecial1},
    {"alSpecial2", PremiumAdvisor::alSpecial2}, {"numAdvisorLevels", PremiumAdvisor::numAdvisorLevels},
};

// ---- DroneBonusesHelper ----------------------------------------------------------

luaZyr::LuaClass& droneBonusesClass()
{
    static luaZyr::LuaClass sClass("DroneBonusesHelper");
    return sClass;
}
// The current base; null without one. A space base answers 0 to every row.
const StarBase* groundBase(lua_State* L)
{
    droneBonusesClass().checkOwnSelf(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    return base && !base->isSpaceBase() ? base : nullptr;
}
template <int32_t (*Bonus)(int32_t)>
int drones_atLevel(lua_State* L)
{
    const StarBase* base = groundBase(L);
    const int32_t level = fromLua<int>(L, 2);
    return toLua(L, base ? Bonus(level) : 0);
}
template <int32_t (*Bonus)(int32_t)>
int drones_current(lua_State* L)
{
    const StarBase* base = groundBase(L);
    return toLua(L, base ? Bonus(base->getBuildingsCount(gameAPI::buildings::btDronPod)) : 0);
}

const luaL_Reg kDroneBonusesMethods[] = {
    {"getBuildingUpgradeTimeBonus", drones_atLevel<gameAPI::getDroneBuildingUpgradeTimeBonus>},
    {"getBuildingUpgradeCostBonus", drones_atLevel<gameAPI::getDroneBuildingUpgradeCostBonus>},
    {"getUnitResearchTimeBonus", drones_atLevel<gameAPI::getDroneUnitResearchTimeBonus>},
    {"getUnitResearchCostBonus", drones_atLevel<gameAPI::getDroneUnitResearchCostBonus>},
    {"getCurrentBuildingUpgradeTimeBonus", drones_current<gameAPI::getDroneBuildingUpgradeTimeBonus>},
    {"getCurrentBuildingUpgradeCostBonus", drones_current<gameAPI::getDroneBuildingUpgradeCostBonus>},
    {"getCurrentUnitResearchTimeBonus", drones_current<gameAPI::getDroneUnitResearchTimeBonus>},
    {"getCurrentUnitResearchCostBonus", drones_current<gameAPI::getDroneUnitResearchCostBonus>},
};

// ---- MiniBoostsHelper and MiniBoosts -----------------------------------------------

luaZyr::LuaClass& miniBoostsHelperClass()
{
    static luaZyr::LuaClass sClass("MiniBoostsHelper");
    return sClass;
}
luaZyr::LuaClass& miniBoostsClass()
{
    static luaZyr::LuaClass sClass("MiniBoosts");
    return sClass;
}
// The key of arguments 2 and 3, after the receiver's check.
MiniBoost::Key boostKey(lua_State* L)
{
    miniBoostsHelperClass().checkOwnSelf(L);
    const int32_t type = fromLua<int>(L, 2);
    return {type, fromLua<int>(L, 3)};
}
int boosts_onBuy(lua_State* L)
{
    const MiniBoost::Key key = boostKey(L);
    if (StarBase* base = gameAPI::profile::getStarBase())
        base->getMiniBoosts().buy(key, true);
    return 0;
}
int boosts_onFinish(lua_State* L)
{
    const MiniBoost::Key key = boostKey(L);
    if (StarBase* base = gameAPI::profile::getStarBase())
        base->getMiniBoosts().onFinish(key.type);
    return 0;
}
int boosts_getBoostValue(lua_State* L)
{
    const MiniBoost::Key key = boostKey(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    return toLua(L, base ? base->getBoostValue(key) : 0);
}
int boosts_getBoostPrice(lua_State* L)
{
    return toLua(L, MiniBoost::getPrice(boostKey(L), 0));
}
int boosts_getBoostEndTimestamp(lua_State* L)
{
    const MiniBoost::Key key = boostKey(L);
    const StarBase* base = gameAPI::profile::getStarBase();
    const MiniBoost* boost = base ? base->getMiniBoosts().findActiveBoost(key) : nullptr;
    return toLua(L, boost ? int64_t(boost->getEndTime()) : int64_t(0));
}
int boosts_config_getBoostValue(lua_State* L)
{
    return toLua(L, MiniBoost::getBoostValue(boostKey(L), 1));
}
int boosts_config_getBoostDuration(lua_State* L)
{
    return toLua(L, MiniBoost::getBoostDuration(boostKey(L)) / 3600);
}
int boosts_config_getMinHQLevel(lua_State* L)
{
    miniBoostsHelperClass().checkOwnSelf(L);
    return toLua(L, MiniBoost::getMinHQLevel());
}

const luaL_Reg kMiniBoostsHelperMethods[] = {
    {"onBuy", boosts_onBuy},
    {"onFinish", boosts_onFinish},
    {"getBoostValue", boosts_getBoostValue},
    {"getBoostPrice", boosts_getBoostPrice},
    {"getBoostEndTimestamp", boosts_getBoostEndTimestamp},
    {"config_getBoostValue", boosts_config_getBoostValue},
    {"config_getBoostDuration", boosts_config_getBoostDuration},
    {"config_getMinHQLevel", boosts_config_getMinHQLevel},
};

// ---- OfferForAdvisor -------------------------------------------------------------

using lua_support::instanceMethod;
// A kind argument: read as a number even when it is none, with the log line.
int32_t offerKind(lua_State* L, int index)
{
    return luaZyr::readNumberArg(L, index);
}
int offer_isActive(lua_State* L, OfferForAdvisor& offer)
{
    return toLua(L, offer.isActive(offerKind(L, 2)));
}
int offer_setCountdown(lua_State* L, OfferForAdvisor& offer)
{
    offer.setCountdown(offerKind(L, 2));
    return 0;
}
int offer_clearCountdowns(lua_State*, OfferForAdvisor& offer)
{
    offer.clearCountdowns();
    return 0;
}
int offer_setNeedShow(lua_State* L, OfferForAdvisor& offer)
{
    offer.setNeedShow(offerKind(L, 2));
    return 0;
}
template <class R, R (OfferForAdvisor::*Get)() const>
int offerGet(lua_State* L, OfferForAdvisor& offer)
{
    return toLua(L, (offer.*Get)());
}

const luaL_Reg kOfferMethods[] = {
    {"isActive", instanceMethod<OfferForAdvisor, offer_isActive>},
    {"setCountdown", instanceMethod<OfferForAdvisor, offer_setCountdown>},
    {"clearCountdowns", instanceMethod<OfferForAdvisor, offer_clearCountdowns>},
    {"setNeedShow", instanceMethod<OfferForAdvisor, offer_setNeedShow>},
    {"getNeedShow", instanceMethod<OfferForAdvisor, offerGet<int32_t, &OfferForAdvisor::getNeedShow>>},
    {"isEnabled", instanceMethod<OfferForAdvisor, offerGet<bool, &OfferForAdvisor::isEnabled>>},
    {"getMinePercent", instanceMethod<OfferForAdvisor, offerGet<int32_t, &OfferForAdvisor::getMinePercent>>},
    {"getResoucesPercent", instanceMethod<OfferForAdvisor, offerGet<int32_t, &OfferForAdvisor::getResoucesPercent>>},
    {"getOnScreenTime", instanceMethod<OfferForAdvisor, offerGet<int32_t, &OfferForAdvisor::getOnScreenTime>>},
};

const luaZyr::LuaConstant kOfferConstants[] = {
    {"oatUnits", OfferForAdvisor::oatUnits},
    {"oatDron", OfferForAdvisor::oatDron},
    {"oatResouces", OfferForAdvisor::oatResouces},
    {"oatMine", OfferForAdvisor::oatMine},
    {"numOfferForAdvisorTypes", OfferForAdvisor::numOfferForAdvisorTypes},
};

// A new script object of the same offer on every call.
int game_getOfferForAdvisor(lua_State* L)
{
    return toLua(L, &getOfferForAdvisor());
}

// ---- StarBaseHelper's rows -------------------------------------------------------

luaZyr::LuaClass* gHelperClass = nullptr;

StarBase* helperBase(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int sb_getPremiumAdvisor(lua_State* L)
{
    StarBase* base = helperBase(L);
    return pushBaseObject<PremiumAdvisor>(L, base ? &base->getPremiumAdvisor() : nullptr);
}
int sb_getSpecialAdvisor(lua_State* L)
{
    StarBase* base = helperBase(L);
    return pushBaseObject<PremiumAdvisor>(L, base ? &base->getSpecialAdvisor() : nullptr);
}
// The one active advisor; of two, the one with less time (the premium one on a tie).
int sb_getActiveAdvisorWithMinTimeLeft(lua_State* L)
{
    StarBase* base = helperBase(L);
    PremiumAdvisor* chosen = nullptr;
    if (base)
    {
        PremiumAdvisor& premium = base->getPremiumAdvisor();
        PremiumAdvisor& special = base->getSpecialAdvisor();
        if (premium.isActive() && special.isActive())
            chosen = special.getAdvisorTimeLeft() < premium.getAdvisorTimeLeft() ? &special : &premium;
        else if (premium.isActive())
            chosen = &premium;
        else if (special.isActive())
            chosen = &special;
    }
    return pushBaseObject<PremiumAdvisor>(L, chosen);
}
}  // namespace

OfferForAdvisor& getOfferForAdvisor()
{
    static OfferForAdvisor sOffer;
    return sOffer;
}

void appendStarBaseHelperAdvisorRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    const luaL_Reg advisors[] = {
        {"getPremiumAdvisor", sb_getPremiumAdvisor},
        {"getSpecialAdvisor", sb_getSpecialAdvisor},
        {"getActiveAdvisorWithMinTimeLeft", sb_getActiveAdvisorWithMinTimeLeft},
    };
    rows.insert(rows.end(), std::begin(advisors), std::end(advisors));
}

void addDroneBonusesHelperClass()
{
    luaZyr::addLuaClass(droneBonusesClass(), kDroneBonusesMethods, uint32_t(std::size(kDroneBonusesMethods)));
}

void addPremiumAdvisorClass()
{
    luaZyr::addLuaClass<PremiumAdvisor>(kAdvisorMethods);
    luaZyr::addLuaConstants("PremiumAdvisor", kAdvisorConstants);
}

void addMiniBoostsClasses()
{
    luaZyr::addLuaClass(miniBoostsHelperClass(), kMiniBoostsHelperMethods,
                        uint32_t(std::size(kMiniBoostsHelperMethods)));
    luaZyr::addLuaClass(miniBoostsClass(), nullptr, 0);
}

void addOfferForAdvisorClass()
{
    luaZyr::addLuaClass<OfferForAdvisor>(kOfferMethods);
    luaZyr::addLuaConstants("OfferForAdvisor", kOfferConstants);
}

void addOfferForAdvisorFunction()
{
    static const luaL_Reg functions[] = {{"game_getOfferForAdvisor", game_getOfferForAdvisor}};
    luaZyr::addLuaFunctions(functions);
}
}  // namespace lua_support
