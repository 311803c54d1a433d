#include "tools/lua_support/SpecialOffersSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "lua/LuaZyrEngineExport.h"

ZYR_LUA_CLASS(gameAPI::SpecialOffers, "SpecialOffers")

namespace lua_support
{
namespace
{
using gameAPI::SpecialOffers;
using luaZyr::fromLua;
using luaZyr::toLua;

// A method without arguments answering one value; nil on the class table.
template <class R, R (SpecialOffers::*Get)() const>
int value(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, (self->*Get)());
}
// A method of one integer argument.
template <class R, R (SpecialOffers::*Get)(int32_t) const>
int byIndex(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, (self->*Get)(fromLua<int>(L, 2)));
}
// A method of one product id.
template <class R, R (SpecialOffers::*Get)(const char*) const>
int byName(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, (self->*Get)(fromLua<const char*>(L, 2)));
}
// A method without arguments or results.
template <void (SpecialOffers::*Do)()>
int action(lua_State* L)
{
    if (SpecialOffers* self = baseSelf<SpecialOffers>(L))
        (self->*Do)();
    return 0;
}

int onNewSpecialOffer(lua_State* L)
{
    if (SpecialOffers* self = baseSelf<SpecialOffers>(L))
        self->onNewSpecialOffer(lua_isnoneornil(L, 2) ? nullptr : fromLua<const char*>(L, 2));
    return 0;
}
int startPurchase(lua_State* L)
{
    if (SpecialOffers* self = baseSelf<SpecialOffers>(L))
        self->startPurchase(lua_isnoneornil(L, 2) ? nullptr : fromLua<const char*>(L, 2), fromLua<bool>(L, 3));
    return 0;
}
int getPurchaseV2(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    const SpecialOffers::PurchaseV2* purchase = self ? self->getPurchaseV2(fromLua<const char*>(L, 2)) : nullptr;
    return toLua(L, purchase ? purchase->productId.c_str() : nullptr);
}
int getPurchaseCrystals(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return toLua(L, self ? int32_t(self->getPurchaseCrystals(fromLua<int>(L, 2), fromLua<bool>(L, 3))) : 0);
}
int getPurchaseCrystalsV2(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return toLua(L, self ? int32_t(self->getPurchaseCrystalsV2(fromLua<const char*>(L, 2), fromLua<bool>(L, 3))) : 0);
}
int setAdSee(lua_State* L)
{
    if (SpecialOffers* self = baseSelf<SpecialOffers>(L))
        self->setAdSee(fromLua<bool>(L, 2));
    return 0;
}
int asInt(lua_State* L, uint32_t value)
{
    return toLua(L, int32_t(value));
}
int getFortuneItemCount(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return asInt(L, self ? self->getFortuneItemCount(fromLua<int>(L, 2)) : 0);
}
int getMonetizerCrystalsReward(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return asInt(L, self ? self->getMonetizerCrystalsReward() : 0);
}
int getPurchaseFreeCrystalsV2(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return asInt(L, self ? self->getPurchaseFreeCrystalsV2(fromLua<const char*>(L, 2)) : 0);
}
int getPurchaseBonusPercentV2(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return asInt(L, self ? self->getPurchaseBonusPercentV2(fromLua<const char*>(L, 2)) : 0);
}
int pushUnsigned(lua_State* L, uint32_t value)
{
    lua_pushnumber(L, lua_Number(value));
    return 1;
}
int getJackpotWinnerTimestamp(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return pushUnsigned(L, self ? self->getJackpotWinnerTimestamp(fromLua<int>(L, 2)) : 0);
}
int getJackpotWinnerRewardValue(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return pushUnsigned(L, self ? self->getJackpotWinnerRewardValue(fromLua<int>(L, 2)) : 0);
}
int getBuildingsBuildingUID(lua_State* L)
{
    const SpecialOffers* self = baseSelf<SpecialOffers>(L);
    return pushUnsigned(L, self ? self->getBuildingsBuildingUID() : 0);
}

const luaL_Reg kMethods[] = {
    {"getOfferTimeLeft", value<int32_t, &SpecialOffers::getOfferTimeLeft>},
    {"getOfferDuration", value<int32_t, &SpecialOffers::getOfferDuration>},
    {"needShowTimer", value<bool, &SpecialOffers::needShowTimer>},
    {"isOfferActive", value<bool, &SpecialOffers::isOfferActive>},
    {"isPlayerSee", value<bool, &SpecialOffers::isPlayerSee>},
    {"isNeedPlayerRepeatSee", value<bool, &SpecialOffers::isNeedPlayerRepeatSee>},
    {"isNeedShowVideo", value<bool, &SpecialOffers::isNeedShowVideo>},
    {"onNewSpecialOffer", onNewSpecialOffer},
    {"getPurchaseType", value<int32_t, &SpecialOffers::getPurchaseType>},
    {"crystalsCountForBuy", value<int32_t, &SpecialOffers::crystalsCountForBuy>},
    {"getInAppProductName", value<const char*, &SpecialOffers::getInAppProductName>},
    {"isPriceOnButton", value<bool, &SpecialOffers::isPriceOnButton>},
    {"setPlayerSee", action<&SpecialOffers::setPlayerSee>},
    {"setPlayerRepeatSee", action<&SpecialOffers::setPlayerRepeatSee>},
    {"getButtonMaterial", value<const char*, &SpecialOffers::getButtonMaterial>},
    {"getBackgroundMaterial", value<const char*, &SpecialOffers::getBackgroundMaterial>},
    {"getShopImageMaterial", value<const char*, &SpecialOffers::getShopImageMaterial>},
    {"getProfitability", value<const char*, &SpecialOffers::getProfitability>},
    {"startPurchase", startPurchase},
    {"getPurchase", byIndex<const char*, &SpecialOffers::getPurchase>},
    {"getPurchaseV2", getPurchaseV2},
    {"getPurchaseCrystals", getPurchaseCrystals},
    {"getPurchaseCrystalsV2", getPurchaseCrystalsV2},
    {"getPurchaseFreeCrystalsV2", getPurchaseFreeCrystalsV2},
    {"getPurchaseBonusPercentV2", getPurchaseBonusPercentV2},
    {"getPurchaseProfitabilityV2", byName<const char*, &SpecialOffers::getPurchaseProfitabilityV2>},
    {"getOfferName", value<const char*, &SpecialOffers::getOfferName>},
    {"requestCrystalsPrice", action<&SpecialOffers::requestCrystalsPrice>},
    {"getDiscountBackgroundType", value<int32_t, &SpecialOffers::getDiscountBackgroundType>},
    {"getFortuneApplyType", value<int32_t, &SpecialOffers::getFortuneApplyType>},
    {"getFortuneItemsNum", value<int32_t, &SpecialOffers::getFortuneItemsNum>},
    {"getFortuneItemType", byIndex<int32_t, &SpecialOffers::getFortuneItemType>},
    {"getFortuneItemResourceType", byIndex<int32_t, &SpecialOffers::getFortuneItemResourceType>},
    {"getFortuneItemCount", getFortuneItemCount},
    {"getFortuneItemModuleTier", byIndex<int32_t, &SpecialOffers::getFortuneItemModuleTier>},
    {"getJackpotWinnersNum", value<int32_t, &SpecialOffers::getJackpotWinnersNum>},
    {"getJackpotWinnerName", byIndex<const char*, &SpecialOffers::getJackpotWinnerName>},
    {"getJackpotWinnerId", byIndex<const char*, &SpecialOffers::getJackpotWinnerId>},
    {"getJackpotWinnerTimestamp", getJackpotWinnerTimestamp},
    {"getJackpotWinnerRewardValue", getJackpotWinnerRewardValue},
    {"getMonetizerName", value<const char*, &SpecialOffers::getMonetizerName>},
    {"getMonetizerDescription", value<const char*, &SpecialOffers::getMonetizerDescription>},
    {"getMonetizerGuideline", value<const char*, &SpecialOffers::getMonetizerGuideline>},
    {"getMonetizerCrystalsReward", getMonetizerCrystalsReward},
    {"getBuildingsBuildingUID", getBuildingsBuildingUID},
    {"getBuildingsBuildingLevel", value<int32_t, &SpecialOffers::getBuildingsBuildingLevel>},
    {"getBuildingsDiscountPercent", value<int32_t, &SpecialOffers::getBuildingsDiscountPercent>},
    {"cancelOffer", action<&SpecialOffers::cancelOffer>},
    {"isAdSee", value<bool, &SpecialOffers::isAdSee>},
    {"setAdSee", setAdSee},
    {"getOfferKey", value<const char*, &SpecialOffers::getOfferKey>},
};

luaZyr::LuaClass* gHelperClass = nullptr;

int sb_getSpecialOffersPtr(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    const int kind = fromLua<int>(L, 2);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return pushBaseObject<SpecialOffers>(L, SpecialOffers::of(base, kind));
}
}  // namespace

void addSpecialOffersClass()
{
    luaZyr::addLuaClass<SpecialOffers>(kMethods);
}

void appendStarBaseHelperSpecialOffersRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    rows.push_back({"getSpecialOffersPtr", sb_getSpecialOffersPtr});
}
}  // namespace lua_support
