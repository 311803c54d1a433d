/*
 * Lets scripts go from StarBaseHelper:getShopOffers to the shop, from there to its tabs and
 * offers, and from an offer to its content, rewards and tab. These steps push pointer objects that
 * belong to the loaded base, so a script must fetch them again after the base is replaced;
 * getRewardCopy instead gives the script a reward of its own. A method resolves its self first
 * and, without one, answers with a neutral value: nil for an object, an empty text, zero, false,
 * or -1 for an index. Methods that only act then do nothing.
 */
#include "tools/lua_support/ShopOffersSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/ShopsSupport.h"

ZYR_LUA_CLASS(gameAPI::ShopOfferContent, "ShopOfferContent")
ZYR_LUA_CLASS(gameAPI::ShopOffer, "ShopOffer")
ZYR_LUA_CLASS(gameAPI::ShopOffersTab, "ShopOffersTab")
ZYR_LUA_CLASS(gameAPI::ShopOffers, "ShopOffers")

namespace lua_support
{
namespace
{
using gameAPI::ShopOffer;
using gameAPI::ShopOfferContent;
using gameAPI::ShopOffers;
using gameAPI::ShopOffersTab;
using luaZyr::fromLua;
using luaZyr::toLua;

// Pictures go through the general toLua and not pushBaseObject, so scripts see the engine's
// Material class and not one of the base's classes.
int pushMaterial(lua_State* L, Material* material)
{
    return toLua(L, material);
}

// ---- ShopOfferContent ----------------------------------------------------------------

int content_getIconMaterial(lua_State* L)
{
    const ShopOfferContent* self = baseSelf<ShopOfferContent>(L);
    return pushMaterial(L, self ? self->getIconMaterial() : nullptr);
}
int content_getLocalizedName(lua_State* L)
{
    const ShopOfferContent* self = baseSelf<ShopOfferContent>(L);
    return toLua(L, self ? self->getLocalizedName() : "");
}
int content_createAndGetBackgroundMaterial(lua_State* L)
{
    ShopOfferContent* self = baseSelf<ShopOfferContent>(L);
    return pushMaterial(L, self ? self->createAndGetBackgroundMaterial() : nullptr);
}

const luaL_Reg kContentMethods[] = {
    {"getIconMaterial", content_getIconMaterial},
    {"getLocalizedName", content_getLocalizedName},
    {"createAndGetBackgroundMaterial", content_createAndGetBackgroundMaterial},
};

// ---- ShopOffer -----------------------------------------------------------------------

template <class R, R (ShopOffer::*Get)() const>
int offerValue(lua_State* L)
{
    const ShopOffer* self = baseSelf<ShopOffer>(L);
    // R() is 0 for uint32_t and false for bool, so a missing self still gives the script a value
    // of the expected kind. Text getters cannot use this template, as R() for const char* would be
    // null and not an empty text; they have their own functions.
    return toLua(L, self ? (self->*Get)() : R());
}
int offer_getUid(lua_State* L)
{
    const ShopOffer* self = baseSelf<ShopOffer>(L);
    return toLua(L, self ? self->getUid() : "");
}
int offer_getLocalizedPrice(lua_State* L)
{
    const ShopOffer* self = baseSelf<ShopOffer>(L);
    return toLua(L, self ? self->getLocalizedPrice() : "");
}
int offer_getContent(lua_State* L)
{
    const ShopOffer* self = baseSelf<ShopOffer>(L);
    return pushBaseObject<ShopOfferContent>(L, self ? self->getContent() : nullptr);
}
int offer_getReward(lua_State* L)
{
    ShopOffer* self = baseSelf<ShopOffer>(L);
    // Points at the reward inside the offer, so it is good only as long as the base. A script that
    // keeps the reward longer needs getRewardCopy.
    return pushShopOfferReward(L, self ? &self->getReward() : nullptr);
}
int offer_getRewardCopy(lua_State* L)
{
    ShopOffer* self = baseSelf<ShopOffer>(L);
    // The script receives its own reward, which stays readable after the base is gone. Without a
    // self it gets a copy of an empty reward and not nil, so its next method call still finds an
    // object.
    return self ? pushShopOfferRewardCopy(L, self->getReward())
                : pushShopOfferRewardCopy(L, gameAPI::ShopOfferReward());
}
int offer_getRandomRewardResult(lua_State* L)
{
    ShopOffer* self = baseSelf<ShopOffer>(L);
    return pushShopOfferReward(L, self ? &self->getRandomRewardResult() : nullptr);
}
int offer_startPurchase(lua_State* L)
{
    // Nothing is returned, so the script cannot learn from this call whether the purchase went
    // through.
    if (ShopOffer* self = baseSelf<ShopOffer>(L))
        self->startPurchase();
    return 0;
}
int offer_getTabPtr(lua_State* L)
{
    const ShopOffer* self = baseSelf<ShopOffer>(L);
    return pushBaseObject<ShopOffersTab>(L, self ? self->getTabPtr() : nullptr);
}
int offer_setPopupIsShown(lua_State* L)
{
    if (ShopOffer* self = baseSelf<ShopOffer>(L))
        self->setPopupIsShown(fromLua<bool>(L, 2));
    return 0;
}
int offer_setSeen(lua_State* L)
{
    if (ShopOffer* self = baseSelf<ShopOffer>(L))
        self->setSeen();
    return 0;
}

// R in a value row must be exactly the getter's return type, or the member pointer does not fit
// the template. The three crystal counts have no "get" in their script names, unlike the C++
// getters behind them.
const luaL_Reg kOfferMethods[] = {
    {"getUid", offer_getUid},
    {"getAvailableCount", offerValue<uint32_t, &ShopOffer::getAvailableCount>},
    {"getRemainedTime", offerValue<uint32_t, &ShopOffer::getRemainedTime>},
    {"getLocalizedPrice", offer_getLocalizedPrice},
    {"getContent", offer_getContent},
    {"getReward", offer_getReward},
    {"getRewardCopy", offer_getRewardCopy},
    {"getRandomRewardResult", offer_getRandomRewardResult},
    {"isReadyToBuy", offerValue<bool, &ShopOffer::isReadyToBuy>},
    {"startPurchase", offer_startPurchase},
    {"getTabPtr", offer_getTabPtr},
    {"isCrystals", offerValue<bool, &ShopOffer::isCrystals>},
    {"crystalsCount", offerValue<uint32_t, &ShopOffer::getCrystalsCount>},
    {"freeCrystalsCount", offerValue<uint32_t, &ShopOffer::getFreeCrystalsCount>},
    {"normalCrystalsCount", offerValue<uint32_t, &ShopOffer::getNormalCrystalsCount>},
    {"setPopupIsShown", offer_setPopupIsShown},
    {"isDiscountOffer", offerValue<bool, &ShopOffer::isDiscountOffer>},
    {"setSeen", offer_setSeen},
};

// ---- ShopOffersTab -------------------------------------------------------------------

template <class R, R (ShopOffersTab::*Get)() const>
int tabValue(lua_State* L)
{
    const ShopOffersTab* self = baseSelf<ShopOffersTab>(L);
    // Same rule as offerValue: zero or false when there is no tab.
    return toLua(L, self ? (self->*Get)() : R());
}
template <const char* (ShopOffersTab::*Get)() const>
int tabText(lua_State* L)
{
    const ShopOffersTab* self = baseSelf<ShopOffersTab>(L);
    // A template of its own for texts, so that a missing tab gives an empty string where tabValue
    // would pass a null pointer.
    return toLua(L, self ? (self->*Get)() : "");
}
template <Material* (ShopOffersTab::*Get)() const>
int tabMaterial(lua_State* L)
{
    const ShopOffersTab* self = baseSelf<ShopOffersTab>(L);
    return pushMaterial(L, self ? (self->*Get)() : nullptr);
}
int tab_setSeen(lua_State* L)
{
    if (ShopOffersTab* self = baseSelf<ShopOffersTab>(L))
        self->setSeen();
    return 0;
}

// The picture rows share tabMaterial, so a further picture needs just a row here, provided its
// getter is const and returns Material*.
const luaL_Reg kTabMethods[] = {
    {"getTitle", tabText<&ShopOffersTab::getTitle>},
    {"getIconMaterial", tabMaterial<&ShopOffersTab::getIconMaterial>},
    {"getUid", tabText<&ShopOffersTab::getUid>},
    {"isCrystals", tabValue<bool, &ShopOffersTab::isCrystals>},
    {"isSeen", tabValue<bool, &ShopOffersTab::isSeen>},
    {"isDiscount", tabValue<bool, &ShopOffersTab::isDiscount>},
    {"setSeen", tab_setSeen},
    {"getHudModulesImageMaterial", tabMaterial<&ShopOffersTab::getHudModulesImageMaterial>},
    {"getIconSaleTabMaterial", tabMaterial<&ShopOffersTab::getIconSaleTabMaterial>},
    {"getIconShopImageMaterial", tabMaterial<&ShopOffersTab::getIconShopImageMaterial>},
    {"getBannerImageMaterial", tabMaterial<&ShopOffersTab::getBannerImageMaterial>},
    {"getRemainedTime", tabValue<uint32_t, &ShopOffersTab::getRemainedTime>},
};

// ---- ShopOffers ----------------------------------------------------------------------

const ShopOffers* shopSelf(lua_State* L)
{
    // The shop is handed out const, so the rows can call only its const or static methods.
    return baseSelf<ShopOffers>(L);
}
// Scripts may pass nil for the tab, as in getLoadedOffersCount(nil, true, false), and the filter
// then comes without one.
const ShopOffersTab* tabArg(lua_State* L, int index)
{
    return readBaseArg<ShopOffersTab>(L, index);
}
int shop_getLoadedOffersCount(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    // The tab and two flags sit at 2, 3 and 4. getLoadedOffer takes the same three after its
    // index, at 3, 4 and 5. A script that loops over the offers has to give both calls the same
    // filter, or its indexes do not fit the count.
    return toLua(L, self ? self->getLoadedOffersCount(tabArg(L, 2), fromLua<bool>(L, 3), fromLua<bool>(L, 4)) : 0u);
}
int shop_getLoadedOffer(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    // Indexes start at 0, so with a count of 6 the valid ones are 0 to 5, and a script that asks
    // for 6 gets nil.
    return pushBaseObject<ShopOffer>(L, self ? self->getLoadedOffer(fromLua<unsigned int>(L, 2), tabArg(L, 3),
                                                                    fromLua<bool>(L, 4), fromLua<bool>(L, 5))
                                             : nullptr);
}
int shop_getOfferByUid(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    return pushBaseObject<ShopOffer>(L, self ? self->getOfferByUid(fromLua<const char*>(L, 2)) : nullptr);
}
int shop_getLoadedTabsCount(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    return toLua(L, self ? self->getLoadedTabsCount(fromLua<bool>(L, 2)) : 0u);
}
int shop_getLoadedTab(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    // The flag must match the one given to getLoadedTabsCount. With 2 tabs counted, indexes 0 and
    // 1 give a tab and 2 gives nil.
    return pushBaseObject<ShopOffersTab>(L, self ? self->getLoadedTab(fromLua<unsigned int>(L, 2), fromLua<bool>(L, 3))
                                                 : nullptr);
}
int shop_getLoadedOfferIndex(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    // -1 means "not found", since 0 is the index of a real offer.
    return toLua(L, self ? self->getLoadedOfferIndex(fromLua<const char*>(L, 2)) : -1);
}
int shop_getTabByUid(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    return pushBaseObject<ShopOffersTab>(L, self ? self->getTabByUid(fromLua<const char*>(L, 2), fromLua<bool>(L, 3))
                                                 : nullptr);
}
int shop_getDiscountTab(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    return pushBaseObject<ShopOffersTab>(L, self ? self->getDiscountTab() : nullptr);
}
int shop_getCrystalsTab(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    return pushBaseObject<ShopOffersTab>(L, self ? self->getCrystalsTab() : nullptr);
}
int shop_canShowOfferForcibly(lua_State* L)
{
    const ShopOffers* self = shopSelf(L);
    // Despite its name this answers with the offer itself or nil, not with a boolean. It still
    // works as a condition in Lua, where an object counts as true and nil as false.
    return pushBaseObject<ShopOffer>(L, self ? self->canShowOfferForcibly() : nullptr);
}
int shop_notifyAboutShowingForcedOffer(lua_State*)
{
    // Static and blind to the stack, so it works on the class table as well as on an object. It
    // changes what canShowOfferForcibly answers next: an offer it returned before is no longer
    // returned after this call.
    ShopOffers::notifyAboutShowingForcedOffer();
    return 0;
}
int shop_freeOffersMaterials(lua_State* L)
{
    if (const ShopOffers* self = shopSelf(L))
        self->freeOffersMaterials();
    return 0;
}
int shop_cfg_offerInHUDTime(lua_State* L)
{
    // Also static, so ShopOffers.cfg_offerInHUDTime() and shop:cfg_offerInHUDTime() give the same
    // value.
    return toLua(L, ShopOffers::cfg_offerInHUDTime());
}

const luaL_Reg kShopMethods[] = {
    {"getLoadedOffersCount", shop_getLoadedOffersCount},
    {"getLoadedOffer", shop_getLoadedOffer},
    {"getOfferByUid", shop_getOfferByUid},
    {"getLoadedTabsCount", shop_getLoadedTabsCount},
    {"getLoadedTab", shop_getLoadedTab},
    {"getLoadedOfferIndex", shop_getLoadedOfferIndex},
    {"getTabByUid", shop_getTabByUid},
    {"getDiscountTab", shop_getDiscountTab},
    {"getCrystalsTab", shop_getCrystalsTab},
    {"canShowOfferForcibly", shop_canShowOfferForcibly},
    {"notifyAboutShowingForcedOffer", shop_notifyAboutShowingForcedOffer},
    {"freeOffersMaterials", shop_freeOffersMaterials},
    {"cfg_offerInHUDTime", shop_cfg_offerInHUDTime},
};

// Null until appendStarBaseHelperShopOffersRows sets it, and used by sb_getShopOffers without a
// test. It is local to this unit; the ratings rows keep a pointer of their own.
luaZyr::LuaClass* gHelperClass = nullptr;

int sb_getShopOffers(lua_State* L)
{
    // Self is checked before the base is looked up, so a wrong self is noticed even while no base
    // is loaded.
    gHelperClass->checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return pushBaseObject<ShopOffers>(L, base ? &base->getShopOffers() : nullptr);
}
}  // namespace

void addShopOffersClasses()
{
    luaZyr::addLuaClass<ShopOfferContent>(kContentMethods);
    luaZyr::addLuaClass<ShopOffer>(kOfferMethods);
    luaZyr::addLuaClass<ShopOffersTab>(kTabMethods);
    luaZyr::addLuaClass<ShopOffers>(kShopMethods);
}

void appendStarBaseHelperShopOffersRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Set before the row is added, because the row depends on it. The class object is kept by
    // address and must live as long as scripts can call the helper.
    gHelperClass = &helperClass;
    // Goes at the end, without looking for a neighbour as the ratings rows do, so its place
    // depends on when this function is called among those that add rows.
    rows.push_back({"getShopOffers", sb_getShopOffers});
}
}  // namespace lua_support
