/*
 * Lets Lua scripts reach the daily rewards and the two shops of the current base. A script calls a
 * helper's getter, which pushes a pointer object to the manager inside the base, and then calls
 * that object's methods. Small templates turn a C++ getter and its fallback value into a Lua
 * function, while hand-written functions cover enums, strings and calls that act. All of them
 * fetch the manager first and fall back when there is none. The method tables are handed to Lua by
 * the registration function at the end.
 */
#include "tools/lua_support/DailyRewardsSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/ModulesSupport.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::DailyRewards, "DailyRewards")
ZYR_LUA_CLASS(gameAPI::CardsShop, "CardsShop")
ZYR_LUA_CLASS(CreditsShop, "CreditsShop")

namespace lua_support
{
namespace
{
using gameAPI::CardsShop;
using gameAPI::DailyRewards;
using luaZyr::toLua;

// ---- The helpers ------------------------------------------------------------

luaZyr::LuaClass& dailyRewardsHelperClass()
{
    // Built on the first call, so registration and the self check in pushManager share one object,
    // whatever order static objects are initialised in.
    static luaZyr::LuaClass sClass("DailyRewardsHelper");
    return sClass;
}
luaZyr::LuaClass& cardsShopHelperClass()
{
    static luaZyr::LuaClass sClass("CardsShopHelper");
    return sClass;
}
luaZyr::LuaClass& creditsShopHelperClass()
{
    static luaZyr::LuaClass sClass("CreditsShopHelper");
    return sClass;
}

// The current base's manager as a pointer object; nil, reported, without a base.
template <class T, luaZyr::LuaClass& (*HelperClass)(), T& (gameAPI::StarBase::*Get)()>
int pushManager(lua_State* L)
{
    // Checks the helper the method was called on before the base is looked up. The class accessor
    // is a template parameter so that each instance checks against its own helper.
    HelperClass().checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The condition is reported under the given text and not under the local name base. The tests
    // count reports by that exact text.
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
    {
        lua_pushnil(L);
        return 1;
    }
    // The getter returns a reference, so the address is that of the base's own manager and not of
    // a copy. What a script changes through it changes the base.
    return pushBaseObject<T>(L, &(base->*Get)());
}

// The template arguments are fixed at compile time, so each instance is a plain Lua C function and
// the table needs no closures.
const luaL_Reg kDailyRewardsHelperMethods[] = {
    {"getDailyRewardsHelper", pushManager<DailyRewards, dailyRewardsHelperClass, &gameAPI::StarBase::getDailyRewards>},
};
const luaL_Reg kCardsShopHelperMethods[] = {
    {"getCardsShopHelper", pushManager<CardsShop, cardsShopHelperClass, &gameAPI::StarBase::getCardsShop>},
};
const luaL_Reg kCreditsShopHelperMethods[] = {
    {"getCreditsShopHelper", pushManager<CreditsShop, creditsShopHelperClass, &gameAPI::StarBase::getCreditsShop>},
};

// ---- DailyRewards -------------------------------------------------------------

template <class R, R (DailyRewards::*Get)() const, auto Default>
int rewardsValue(lua_State* L)
{
    // Self is null when the method is called on the class table. Default is an auto parameter, and
    // R(Default) converts it so that both branches have the getter's type.
    const DailyRewards* self = baseSelf<DailyRewards>(L);
    return toLua(L, self ? (self->*Get)() : R(Default));
}
template <class R, R (DailyRewards::*Get)(uint32_t) const, auto Default>
int dayValue(lua_State* L)
{
    const DailyRewards* self = baseSelf<DailyRewards>(L);
    // Script arguments start at 2 because 1 is self. They are read only when there is a manager,
    // so a bad argument in a call on the class table is not reported.
    return toLua(L, self ? (self->*Get)(fromLua<unsigned int>(L, 2)) : R(Default));
}
template <class R, R (DailyRewards::*Get)(uint32_t, uint32_t) const, auto Default>
int itemValue(lua_State* L)
{
    const DailyRewards* self = baseSelf<DailyRewards>(L);
    // Both indexes go on unchecked. The getter has to answer for days and items that do not exist,
    // as getBuildingType(2, 0) does for a calendar of two days.
    return toLua(L, self ? (self->*Get)(fromLua<unsigned int>(L, 2), fromLua<unsigned int>(L, 3)) : R(Default));
}
// Written out because its second argument is an enum, while itemValue passes two plain indexes.
int rewards_getAdvisorResourceWSCount(lua_State* L)
{
    const DailyRewards* self = baseSelf<DailyRewards>(L);
    return toLua(
        L, self ? self->getAdvisorResourceWSCount(fromLua<unsigned int>(L, 2), fromLua<ResourceWS::ResourceType>(L, 3))
                : 0);
}
int rewards_getModule(lua_State* L)
{
    const DailyRewards* self = baseSelf<DailyRewards>(L);
    // A null module, from the getter or for want of a manager, reaches the script as nil. A found
    // one is pushed as a pointer object, so it too is bound to the base.
    return pushBaseObject<gameAPI::Module>(
        L, self ? self->getModule(fromLua<unsigned int>(L, 2), fromLua<unsigned int>(L, 3)) : nullptr);
}
int rewards_claimReward(lua_State* L)
{
    // Claiming has an effect, so a call without a manager must do nothing. The script gets no
    // result either way.
    if (DailyRewards* self = baseSelf<DailyRewards>(L))
        self->claimReward(fromLua<unsigned int>(L, 2));
    return 0;
}
int rewards_onBuildBuilding(lua_State* L)
{
    if (DailyRewards* self = baseSelf<DailyRewards>(L))
        self->onBuildBuilding(fromLua<gameAPI::buildings::BuildingType>(L, 2));
    return 0;
}

using DR = DailyRewards;
// The count of building types is one past the last real type, so it can mark "no building" without
// colliding with one. For example, getBuildingType answers 57 for an item that is not there.
constexpr int32_t kNoBuilding = gameAPI::buildings::numBuildingTypes;
// The count of boost parameter types serves the same way for power-ups.
constexpr int32_t kNoPowerUp = gameAPI::MiniBoost::numMiniBoostParamTypes;

// The last template argument of a row is what a call on the class table answers. It has to suit
// the getter's meaning: a missing day state is dsNotAvailable, not 0, and a missing power-up
// target is -1. A new row needs the getter's exact return type, or the member pointer does not
// match.
const luaL_Reg kDailyRewardsMethods[] = {
    {"getDaysCount", rewardsValue<uint32_t, &DR::getDaysCount, 0u>},
    {"getDayState", dayValue<int32_t, &DR::getDayState, int32_t(DR::dsNotAvailable)>},
    {"isCurrentDay", dayValue<bool, &DR::isCurrentDay, false>},
    {"getRewardsCount", dayValue<uint32_t, &DR::getRewardsCount, 0u>},
    {"getAntimatterCount", dayValue<int32_t, &DR::getAntimatterCount, 0>},
    {"getCrystalsCount", dayValue<int32_t, &DR::getCrystalsCount, 0>},
    {"getAdvisorCrystalsCount", dayValue<int32_t, &DR::getAdvisorCrystalsCount, 0>},
    {"getAdvisorResourceWSCount", rewards_getAdvisorResourceWSCount},
    {"getRewardType", itemValue<int32_t, &DR::getRewardType, 0>},
    {"getResourceType", itemValue<int32_t, &DR::getResourceType, int32_t(resources::antimatter)>},
    {"getUnitType", itemValue<int32_t, &DR::getUnitType, 0>},
    {"getRewardItemCount", itemValue<int32_t, &DR::getRewardItemCount, 0>},
    {"getRewardItemPercent", itemValue<int32_t, &DR::getRewardItemPercent, 0>},
    {"getModule", rewards_getModule},
    {"getModuleTier", itemValue<int32_t, &DR::getModuleTier, 0>},
    {"getBuildingType", itemValue<int32_t, &DR::getBuildingType, kNoBuilding>},
    {"getPowerUpType", itemValue<int32_t, &DR::getPowerUpType, kNoPowerUp>},
    {"getPowerUpTarget", itemValue<int32_t, &DR::getPowerUpTarget, -1>},
    {"getUpdateTableRemainingTime", rewardsValue<int32_t, &DR::getUpdateTableRemainingTime, 0>},
    {"isValid", rewardsValue<bool, &DR::isValid, false>},
    {"checkCanTakeCurrentDay", rewardsValue<bool, &DR::checkCanTakeCurrentDay, false>},
    {"getCurrentDay", rewardsValue<uint32_t, &DR::getCurrentDay, 0u>},
    {"claimReward", rewards_claimReward},
    {"onBuildBuilding", rewards_onBuildBuilding},
};

// ---- CardsShop ------------------------------------------------------------------

CardsShop::PackType packArg(lua_State* L)
{
    // Does not check the range: a type of 3 is passed on and is caught by the shop's own
    // assertion. A value that is no number is reported by the reader and taken as 0, the buildings
    // cards.
    return fromLua<CardsShop::PackType>(L, 2);
}
int shop_getPackTypeName(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    // The name needs no object, as the method is static, yet self is still asked for. This way the
    // class table answers an empty name like the other methods answer their defaults.
    return toLua(L, self ? CardsShop::getPackTypeName(packArg(L)) : "");
}
int shop_getNeedHQLevel(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    return toLua(L, self ? CardsShop::getNeedHQLevel() : 0u);
}
int shop_getResultPrice(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    return toLua(L, self ? CardsShop::getResultPrice(packArg(L), fromLua<int>(L, 3)) : 0u);
}
int shop_canBuyPack(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    // The && stops at a null self, so the arguments are not read and the script gets false.
    return toLua(L, self && self->canBuyPack(packArg(L), fromLua<int>(L, 3)));
}
int shop_buyPack(lua_State* L)
{
    CardsShop* self = baseSelf<CardsShop>(L);
    // Here the same short cut also prevents a purchase: CardsShop:buyPack(1, 0) on the class table
    // buys nothing and answers false.
    return toLua(L, self && self->buyPack(packArg(L), fromLua<int>(L, 3)));
}
template <class R, R (CardsShop::*Get)() const, auto Default>
int shopValue(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    return toLua(L, self ? (self->*Get)() : R(Default));
}
template <class R, R (CardsShop::*Get)(uint32_t) const, auto Default>
int shopIndexValue(lua_State* L)
{
    const CardsShop* self = baseSelf<CardsShop>(L);
    return toLua(L, self ? (self->*Get)(fromLua<unsigned int>(L, 2)) : R(Default));
}
template <class R, R (CardsShop::*Get)(uint32_t, uint32_t) const, auto Default>
int shopSafeValue(lua_State* L)
{
    // Takes two indexes, in the order the shop's method declares them.
    const CardsShop* self = baseSelf<CardsShop>(L);
    return toLua(L, self ? (self->*Get)(fromLua<unsigned int>(L, 2), fromLua<unsigned int>(L, 3)) : R(Default));
}

// One past the last resource type, so it cannot be mistaken for a card. Before a first purchase
// lastBoughtCardType(0) answers this value, 53.
constexpr int32_t kNoCard = ResourceWS::numResourceWSTypes;
const luaL_Reg kCardsShopMethods[] = {
    {"getPackTypeName", shop_getPackTypeName},
    {"getNeedHQLevel", shop_getNeedHQLevel},
    {"getResultPrice", shop_getResultPrice},
    {"canBuyPack", shop_canBuyPack},
    {"buyPack", shop_buyPack},
    {"lastBoughtCardsCount", shopValue<uint32_t, &CardsShop::lastBoughtCardsCount, 0u>},
    {"lastBoughtCardType", shopIndexValue<int32_t, &CardsShop::lastBoughtCardType, kNoCard>},
    {"lastBoughtCardAmount", shopIndexValue<uint32_t, &CardsShop::lastBoughtCardAmount, 0u>},
    {"lastBoughtSafesCount", shopValue<uint32_t, &CardsShop::lastBoughtSafesCount, 0u>},
    {"lastBoughtCardsCountInSafe", shopIndexValue<uint32_t, &CardsShop::lastBoughtCardsCountInSafe, 0u>},
    {"lastBoughtCardTypeInSafe", shopSafeValue<int32_t, &CardsShop::lastBoughtCardTypeInSafe, kNoCard>},
    {"lastBoughtCardAmountInSafe", shopSafeValue<uint32_t, &CardsShop::lastBoughtCardAmountInSafe, 0u>},
};

// ---- CreditsShop ----------------------------------------------------------------

int credits_getCount(lua_State* L)
{
    const CreditsShop* self = baseSelf<CreditsShop>(L);
    // The text belongs to Lua and stays valid during the call, as the argument remains on the
    // stack. The flag chooses between the paid and the free amount: a pack set up with 100 credits
    // and 15 free ones answers 100 for false and 15 for true.
    return toLua(L, self ? self->getCount(fromLua<const char*>(L, 2), fromLua<bool>(L, 3)) : 0u);
}
int credits_getCrystalsCost(lua_State* L)
{
    const CreditsShop* self = baseSelf<CreditsShop>(L);
    return toLua(L, self ? self->getCrystalsCost(fromLua<const char*>(L, 2)) : 0u);
}
int credits_buy(lua_State* L)
{
    if (CreditsShop* self = baseSelf<CreditsShop>(L))
        self->buy(fromLua<const char*>(L, 2));
    return 0;
}

// Like the other tables here it has no closing null row. Its length is taken from the array at
// registration, so it must be passed as an array and not as a pointer.
const luaL_Reg kCreditsShopMethods[] = {
    {"getCount", credits_getCount},
    {"getCrystalsCost", credits_getCrystalsCost},
    {"buy", credits_buy},
};
}  // namespace

// The order of these calls is the order of the classes in the export, so a new class must not
// simply be put in between.
void addDailyRewardsAndShopsClasses()
{
    // Helpers have no C++ type behind them, so the class object and the row count are given
    // outright. The pointer classes below are found by their type, and the count comes from the
    // array.
    luaZyr::addLuaClass(dailyRewardsHelperClass(), kDailyRewardsHelperMethods,
                        uint32_t(std::size(kDailyRewardsHelperMethods)));
    luaZyr::addLuaClass(cardsShopHelperClass(), kCardsShopHelperMethods, uint32_t(std::size(kCardsShopHelperMethods)));
    luaZyr::addLuaClass(creditsShopHelperClass(), kCreditsShopHelperMethods,
                        uint32_t(std::size(kCreditsShopHelperMethods)));
    luaZyr::addLuaClass<DailyRewards>(kDailyRewardsMethods);
    luaZyr::addLuaClass<CardsShop>(kCardsShopMethods);
    luaZyr::addLuaClass<CreditsShop>(kCreditsShopMethods);
}
}  // namespace lua_support
