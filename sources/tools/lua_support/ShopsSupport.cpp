/*
 * Gives Lua scripts their access to achievements, offer rewards, choose-one offers, the small
 * shops and purchases. A binding checks its receiver (argument 1 of a method), converts the other
 * arguments, forwards to the current base, a config reader or the store, and pushes the answer;
 * static luaL_Reg tables tie these functions to script names, and the add functions at the end
 * hand the tables to luaZyr. Base state is fetched anew at the call, so a binding that finds no
 * base answers with a neutral value such as 0, false or nil. Reward and item objects do hold
 * pointers, so items anchor their reward for the garbage collector. appendStarBaseHelperShopsRows
 * has to run before its row can be called, because it also stores the helper class that the row
 * checks against.
 */
#include "tools/lua_support/ShopsSupport.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/Achievements/Achievements.h"
#include "gameAPI/logic/CorporationInfo/CorporationCrystalPacks.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "gameAPI/profile/profile.h"
#include "network/purchase/Purchase.h"
#include "tools/lua_support/ModulesSupport.h"
#include "tools/lua_support/PlayerRewardsSupport.h"

#include <iterator>
#include <new>

// The quoted names are what scripts write, as in ShopOfferRewardItem.tModule; the matching
// ZYR_LUA_TYPE declarations are in the header.
ZYR_LUA_CLASS(gameAPI::ShopOfferReward, "ShopOfferReward")
ZYR_LUA_CLASS(gameAPI::ShopOfferRewardItem, "ShopOfferRewardItem")
ZYR_LUA_CLASS(gameAPI::RewardForChooseOffer, "RewardForChooseOffer")

namespace lua_support
{
namespace
{
using gameAPI::Achievements;
using gameAPI::ModulesSupplyPacks;
using gameAPI::RewardForChooseOffer;
using gameAPI::ShopOfferReward;
using gameAPI::ShopOfferRewardItem;
using luaZyr::toLua;

// The current base; null, reported, without one.
gameAPI::StarBase* currentBase()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The check does not end the call: the null still goes back, so a caller must test the result
    // before using it.
    ZYR_CHECK_TEXT(base, "gStarBase != nullptr");
    return base;
}
const char* textArg(lua_State* L, int index)
{
    // Serves global functions at index 1 and class methods at index 2, where index 1 is the
    // receiver. Callers that cannot work with a null text test for it themselves.
    return luaZyr::fromLua<const char*>(L, index);
}

// ---- AchievementsHelper -------------------------------------------------------------

luaZyr::LuaClass& achievementsClass()
{
    // Built on first use, so the methods and addAchievementsHelperClass share one instance
    // whatever the order of static initialisation. The three shop classes below follow the same
    // pattern.
    static luaZyr::LuaClass sClass("AchievementsHelper");
    return sClass;
}
// The current base's achievements; argument 1 only selects the class.
Achievements* currentAchievements(lua_State* L)
{
    // The receiver is checked before the base is looked up, so a wrong receiver is handled as such
    // even when no base is loaded.
    achievementsClass().checkOwnSelf(L);
    gameAPI::StarBase* base = currentBase();
    return base ? &base->getAchievements() : nullptr;
}
int achievements_getNum(lua_State* L)
{
    const Achievements* a = currentAchievements(L);
    // Zero without a base lets a script loop over the achievements run no times instead of needing
    // its own test.
    return toLua(L, a ? a->getNumInfos() : 0);
}
int achievements_getName(lua_State* L)
{
    const Achievements* a = currentAchievements(L);
    return toLua(L, a ? a->getName(fromLua<int>(L, 2)) : "");
}
// The getter is a template argument because Lua takes a plain function pointer with no room for a
// captured one; each row of the table thus gets its own instantiation.
template <int32_t (Achievements::*Get)(int32_t) const>
int achievementsNumber(lua_State* L)
{
    const Achievements* a = currentAchievements(L);
    return toLua(L, a ? (a->*Get)(fromLua<int>(L, 2)) : 0);
}
int achievements_canClaimReward(lua_State* L)
{
    const Achievements* a = currentAchievements(L);
    return toLua(L, a ? a->canClaimReward(fromLua<int>(L, 2)) : false);
}
int achievements_claimReward(lua_State* L)
{
    // Non-const, unlike in the other methods of this class, because a claim changes the base: it
    // pays the reward and raises the star count.
    Achievements* a = currentAchievements(L);
    return toLua(L, a ? a->claimReward(fromLua<int>(L, 2)) : false);
}
// The config readers need no loaded base.
template <int32_t (*Get)(const char*, int32_t)>
int achievementsInfo(lua_State* L)
{
    // Goes round currentAchievements so that a missing base is not reported for a pure config
    // read. The arguments are the achievement's name and a star index from 0: with targets 50, 100
    // and 150, getInfo_target(name, 2) gives 150.
    achievementsClass().checkOwnSelf(L);
    return toLua(L, Get(textArg(L, 2), fromLua<int>(L, 3)));
}

// There is no closing null row, as luaL_register would want: the number of rows travels with the
// table at registration. Do not add one.
const luaL_Reg kAchievementsMethods[] = {
    {"getNum", achievements_getNum},
    {"getName", achievements_getName},
    {"getNumStars", achievementsNumber<&Achievements::getNumStars>},
    {"getProgress", achievementsNumber<&Achievements::getProgress>},
    {"getCompletePercent", achievementsNumber<&Achievements::getCompletePercent>},
    {"canClaimReward", achievements_canClaimReward},
    {"claimReward", achievements_claimReward},
    {"getInfo_target", achievementsInfo<&Achievements::getInfo_target>},
    {"getInfo_exp", achievementsInfo<&Achievements::getInfo_exp>},
    {"getInfo_crystals", achievementsInfo<&Achievements::getInfo_crystals>},
};

// ---- ShopOfferReward and ShopOfferRewardItem ---------------------------------------

// An item object: the reward it belongs to and the item's index. The
// object's environment table holds the reward's script object, so a copy
// that scripts own lives as long as its items; the item is looked up at
// every call, so a reward that grew never leaves it dangling.
struct RewardItemContainer : luaZyr::LuaPtrContainer
{
    // The base container gets the reward, not the item, so a receiver check on an item object
    // yields a ShopOfferReward pointer. itemSelf relies on this.
    RewardItemContainer(ShopOfferReward* reward, uint32_t index) : LuaPtrContainer(reward), mIndex(index) {}
    // Counts from 0. It stays right while rewards are appended, since new items go behind the old
    // ones, and it is compared with the current count at each lookup.
    uint32_t mIndex;
};

// Sets a table holding the value at `keptIndex` as the environment of the
// userdata at the top.
void keepAlive(lua_State* L, int keptIndex)
{
    // keptIndex must be positive: the table pushed here moves what a negative index would mean.
    // With the userdata on top the stack goes userdata, table, then userdata, table, value;
    // lua_rawseti stores the value as element 1 and pops it, and lua_setfenv pops the table,
    // leaving the userdata on top again.
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, keptIndex);
    lua_rawseti(L, -2, 1);
    // The collector marks a userdata's environment along with the userdata, which is what makes
    // this a strong reference. No entry in the registry is needed, so nothing has to be released
    // later.
    lua_setfenv(L, -2);
}

const ShopOfferRewardItem* itemSelf(lua_State* L)
{
    // The check is against the item's class, yet the pointer is the reward's, as stored by
    // RewardItemContainer. Casting it to ShopOfferRewardItem would read the wrong object.
    auto* reward = static_cast<ShopOfferReward*>(luaZyr::LuaType<ShopOfferRewardItem>::luaClass().checkOwnSelf(L));
    if (!reward)
        return nullptr;
    // The class check alone does not prove that an index follows the pointer. The size of the
    // userdata block does, and without this test the cast below could read past a smaller
    // container. luaL_error does not return.
    if (lua_objlen(L, 1) != sizeof(RewardItemContainer))
        luaL_error(L, "ShopOfferRewardItem object not made by its reward");
    const auto* container = static_cast<const RewardItemContainer*>(lua_touserdata(L, 1));
    // The bound is tested at every call, so an index past the end gives null, the same answer as a
    // receiver without a reward.
    return container->mIndex < reward->getItemsCount() ? reward->getItem(container->mIndex) : nullptr;
}

// The item's value; an empty item's for an item that is gone.
template <class R, R (ShopOfferRewardItem::*Get)() const>
int itemValue(lua_State* L)
{
    // One default-built item for each instantiation, shared by its calls; reading it gives the
    // getter's own idea of "nothing" instead of a value chosen here.
    static const ShopOfferRewardItem kEmpty;
    const ShopOfferRewardItem* item = itemSelf(L);
    // Both branches are const lvalues of one type, so the conditional yields a reference and the
    // item is not copied.
    return toLua(L, ((item ? *item : kEmpty).*Get)());
}
int itemResourceWSType(const ShopOfferRewardItem& item)
{
    return item.getResource().type;
}
int item_getResourceWSType(lua_State* L)
{
    const ShopOfferRewardItem* item = itemSelf(L);
    // An item that is gone reports numResourceWSTypes, the same none value that an item without
    // such a resource gives, so scripts need one comparison for both.
    return toLua(L, item ? itemResourceWSType(*item) : int32_t(ResourceWS::numResourceWSTypes));
}
int item_getModule(lua_State* L)
{
    const ShopOfferRewardItem* item = itemSelf(L);
    if (!item)
    {
        lua_pushnil(L);
        return 1;
    }
    // The module belongs to the item's reward, so its script object is tied to the item object
    // next. Should a nil be on top instead, lua_setfenv just pops the table and the nil is still
    // the one result.
    pushBaseObject<gameAPI::Module>(L, item->getModule());
    keepAlive(L, 1);  // the item object, and through it the reward
    return 1;
}

// The first template argument has to be the getter's exact return type, or the member pointer does
// not match: getCount is unsigned while the type getters are signed.
const luaL_Reg kItemMethods[] = {
    {"getType", itemValue<int32_t, &ShopOfferRewardItem::getType>},
    {"getCount", itemValue<uint32_t, &ShopOfferRewardItem::getCount>},
    {"getModule", item_getModule},
    {"getResourceWSType", item_getResourceWSType},
    {"getItemType", itemValue<int32_t, &ShopOfferRewardItem::getItemType>},
    {"getRandomItemType", itemValue<int32_t, &ShopOfferRewardItem::getRandomItemType>},
    {"getArtifactType", itemValue<int32_t, &ShopOfferRewardItem::getArtifactType>},
};

ShopOfferReward* rewardSelf(lua_State* L)
{
    // Serves both kinds of reward object, the pointer to a reward of the base and the copy that
    // scripts own, as they share one script class.
    return static_cast<ShopOfferReward*>(luaZyr::LuaType<ShopOfferReward>::luaClass().checkOwnSelf(L));
}
int reward_getItemsCount(lua_State* L)
{
    const ShopOfferReward* reward = rewardSelf(L);
    // The literal is unsigned so that both branches have the getter's type and toLua gets an
    // unsigned number either way.
    return toLua(L, reward ? reward->getItemsCount() : 0u);
}
int reward_getItem(lua_State* L)
{
    ShopOfferReward* reward = rewardSelf(L);
    const uint32_t index = luaZyr::fromLua<unsigned int>(L, 2);
    // Asking the reward itself settles the range: with two items, index 2 gives null and the
    // script gets nil, so no item object is made for a place that does not exist at that time.
    if (!reward || !reward->getItem(index))
    {
        lua_pushnil(L);
        return 1;
    }
    // Lua allocates the block and its collector frees it, so the container is built in place and
    // must never be passed to delete.
    new (lua_newuserdata(L, sizeof(RewardItemContainer))) RewardItemContainer(reward, index);
    // The metatable makes the block recognisable to the receiver check in itemSelf. The userdata
    // has to be on top of the stack here and for keepAlive after it.
    luaZyr::LuaType<ShopOfferRewardItem>::luaClass().setMetatable(L);
    // Index 1 is the reward's script object. Without this link, getItem on a script-owned copy
    // would leave the item pointing at freed memory once the script dropped the reward.
    keepAlive(L, 1);
    return 1;
}
int reward_addReward(lua_State* L)
{
    ShopOfferReward* reward = rewardSelf(L);
    // Argument 2 is an ordinary parameter, so it goes through toObject, whose null is turned into
    // a Lua argument error below; the receiver has its own check. The two may be the same object:
    // adding a two-item reward to itself gives four items.
    const auto* other =
        static_cast<const ShopOfferReward*>(luaZyr::LuaType<ShopOfferReward>::luaClass().toObject(L, 2));
    if (!other)
        return luaL_argerror(L, 2, "ShopOfferReward expected");
    if (reward)
        reward->addReward(*other);
    return 0;
}

const luaL_Reg kRewardMethods[] = {
    {"getItemsCount", reward_getItemsCount},
    {"getItem", reward_getItem},
    {"addReward", reward_addReward},
};

// ---- The "resourceWS_" globals -------------------------------------------------------

int number(lua_State* L, int index)
{
    return luaZyr::readNumberArg(L, index);
}
int ws_getResourceTypeName(lua_State* L)
{
    return toLua(L, ResourceWS::getResourceTypeName(number(L, 1)));
}
int ws_getResourceTypeByName(lua_State* L)
{
    // Enums are cast to int32_t throughout so that scripts see plain numbers. An unknown name
    // gives ResourceWS.numResourceWSTypes, not an error.
    return toLua(L, int32_t(ResourceWS::getResourceTypeByName(textArg(L, 1))));
}
int ws_getResourceGroup(lua_State* L)
{
    return toLua(L, int32_t(ResourceWS::getResourceGroup(number(L, 1))));
}
template <int32_t (*Get)(int32_t)>
int wsObjectType(lua_State* L)
{
    // For getters that already return an integer. A card type without such an object maps to that
    // kind's own none value, for example getHeroType(53) is 3, and getCardTypeForHero(3) is 53
    // again.
    return toLua(L, Get(number(L, 1)));
}
// Kept apart from wsObjectType because these getters return the enum, and a function pointer used
// as a template argument must match its return type exactly.
template <ResourceWS::ResourceType (*Get)(int32_t)>
int wsCardType(lua_State* L)
{
    return toLua(L, int32_t(Get(number(L, 1))));
}

// ---- Purchases -----------------------------------------------------------------------

int game_startPurchase(lua_State* L)
{
    // Takes the item's number, as listed in PurchaseItem. ResourcesShop:buyResource reaches the
    // store by the item's name instead.
    return toLua(L, gameAPI::profile::startPurchase(fromLua<int>(L, 1)));
}
int game_getPurchaseItemName(lua_State* L)
{
    return toLua(L, gameAPI::profile::getPurchaseItemName(fromLua<int>(L, 1)));
}

// These are global functions without a receiver, so their arguments start at index 1, not at 2 as
// in the class tables.
const luaL_Reg kFunctions[] = {
    {"resourceWS_getResourceTypeName", ws_getResourceTypeName},
    {"resourceWS_getResourceTypeByName", ws_getResourceTypeByName},
    {"resourceWS_getResourceGroup", ws_getResourceGroup},
    {"resourceWS_getBuildingType", wsObjectType<&ResourceWS::getBuildingType>},
    {"resourceWS_getUnitType", wsObjectType<&ResourceWS::getUnitType>},
    {"resourceWS_getHeroType", wsObjectType<&ResourceWS::getHeroType>},
    {"resourceWS_getTechType", wsObjectType<&ResourceWS::getTechType>},
    {"resourceWS_getCardTypeForBuilding", wsCardType<&ResourceWS::getCardTypeForBuilding>},
    {"resourceWS_getCardTypeForUnit", wsCardType<&ResourceWS::getCardTypeForUnit>},
    {"resourceWS_getCardTypeForHero", wsCardType<&ResourceWS::getCardTypeForHero>},
    {"resourceWS_getCardTypeForTech", wsCardType<&ResourceWS::getCardTypeForTech>},
    {"startPurchase", game_startPurchase},
    {"getPurchaseItemName", game_getPurchaseItemName},
};

// The purchase items that scripts name (table PurchaseItem).
const luaZyr::LuaConstant kPurchaseItems[] = {
    {"piCrystal500", gameAPI::profile::piCrystal500},
    {"piCrystal1200", gameAPI::profile::piCrystal1200},
    {"piCrystal2500", gameAPI::profile::piCrystal2500},
    {"piCrystal6500", gameAPI::profile::piCrystal6500},
    {"piCrystal14000", gameAPI::profile::piCrystal14000},
    {"piCrystal28000", gameAPI::profile::piCrystal28000},
    {"piDoubleCrystals500", gameAPI::profile::piDoubleCrystals500},
    {"piDoubleCrystals1200", gameAPI::profile::piDoubleCrystals1200},
    {"piDoubleCrystals2500", gameAPI::profile::piDoubleCrystals2500},
    {"piDoubleCrystals6500", gameAPI::profile::piDoubleCrystals6500},
    {"piDoubleCrystals14000", gameAPI::profile::piDoubleCrystals14000},
    {"piAdvisorPremium", gameAPI::profile::piAdvisorPremium},
    {"piAdvisorPremiumExtend", gameAPI::profile::piAdvisorPremiumExtend},
    {"piSpecialOffer2StarterPack", gameAPI::profile::piSpecialOffer2StarterPack},
    {"piAdvisor", gameAPI::profile::piAdvisor},
    {"piAdvisorChief", gameAPI::profile::piAdvisorChief},
    {"piAdvisorHigh", gameAPI::profile::piAdvisorHigh},
    {"piAdvisorSpecial1", gameAPI::profile::piAdvisorSpecial1},
    {"piAdvisorSpecial2", gameAPI::profile::piAdvisorSpecial2},
    {"dblCrys1", gameAPI::profile::dblCrys1},
    {"dblCrys5", gameAPI::profile::dblCrys5},
    {"dblCrys10", gameAPI::profile::dblCrys10},
    {"dblCrys20", gameAPI::profile::dblCrys20},
    {"dblCrys50", gameAPI::profile::dblCrys50},
    {"dblCrys100", gameAPI::profile::dblCrys100},
    {"numPurchaseItems", gameAPI::profile::numPurchaseItems},
};

// ---- ResourcesShop -------------------------------------------------------------------

luaZyr::LuaClass& resourcesShopClass()
{
    static luaZyr::LuaClass sClass("ResourcesShop");
    return sClass;
}
// Argument 2 of a shop method, after the receiver is checked.
const char* shopText(lua_State* L, luaZyr::LuaClass& shopClass)
{
    // The shops have no objects behind them, so the checked pointer is dropped and the check
    // matters only for its effect. The class is a parameter because three shops share this
    // function.
    shopClass.checkOwnSelf(L);
    return textArg(L, 2);
}
// A store crystal pack: purchase items 0 to 10 and 30 to 35.
bool isStoreCrystalPack(const char* name)
{
    // A null name never reaches the lookup; numPurchaseItems stands in for it. As for real names,
    // "crys500" is item 0 and "dblCrys5" item 31, so both go to the store, while "titan_pack_10"
    // is left to the base's shop.
    const int32_t item = name ? gameAPI::profile::getPurchaseItemByName(name) : gameAPI::profile::numPurchaseItems;
    return (item >= 0 && item <= 10) || (item >= 30 && item <= 35);
}
int shop_getShopItemResourceType(lua_State* L)
{
    const char* name = shopText(L, resourcesShopClass());
    const plist::Elem root = config::getConfigByName("resource_pack_shop");
    // The type comes straight from the config and needs no base, unlike the count and the cost
    // below. A null name gives an empty element, which the check then reports like an unknown
    // pack.
    const plist::Elem attr = name ? plist::getElem(root, name) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return toLua(L, int32_t(resources::getResourceTypeByName(plist::getString(plist::getElem(attr, "resource"), ""))));
}
int shop_getShopItemResourceCount(lua_State* L)
{
    const char* name = shopText(L, resourcesShopClass());
    const gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->getShopItemResourceCount(name) : 0);
}
int shop_getShopItemCrystalCost(lua_State* L)
{
    const char* name = shopText(L, resourcesShopClass());
    const gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->getShopItemCrystalCost(name) : 0);
}
int shop_canBuyResource(lua_State* L)
{
    const char* name = shopText(L, resourcesShopClass());
    // Store packs are decided before the base is looked up, so they can be answered without one.
    // What counts for them is whether the purchase queue can take another purchase, not what the
    // base could pay.
    if (isStoreCrystalPack(name))
        return toLua(L, purchase::isReady());
    const gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->canBuyShopItem(name) : false);
}
int shop_buyResource(lua_State* L)
{
    const char* name = shopText(L, resourcesShopClass());
    // Must branch exactly as shop_canBuyResource does, or a name could be approved by one route
    // and bought by the other. For a store pack, true means that the purchase has started; the
    // store's own answer comes later.
    if (isStoreCrystalPack(name))
        return toLua(L, gameAPI::profile::startPurchaseByName(name));
    gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->buyShopItem(name) : false);
}
int shop_getInAppPurchasePrice(lua_State* L)
{
    const char* productId = shopText(L, resourcesShopClass());
    const char* price = productId ? purchase::getItemPrice(productId) : "";
    // Turned into nil because an empty string counts as true in Lua; with nil a script can write a
    // plain "if price".
    if (!*price)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, price);
}
// An integer of the product's "custom" dictionary in the items config; 0
// when missing or while the store has told nothing of the product.
int customAmount(const char* productId, const char* key)
{
    if (!productId)
        return 0;
    // Despite its name, productId is the key of an entry in the items config. The store's product
    // is found in a second step, through the productId field of that entry.
    const purchase::ItemInfo* item = purchase::getItemInfo(productId);
    const purchase::ProductInfo* product = item ? purchase::getProductInfo(item->productId.c_str()) : nullptr;
    // Holds the amount back until the store has described the product, so scripts do not show an
    // amount for something without store information: crys500 gives 0 before the store's answer
    // and 500 after it.
    if (!product || !product->known)
        return 0;
    // The default of 0 covers an item with no "custom" dictionary as well as one whose dictionary
    // lacks the key.
    return plist::getInt(plist::getElem(plist::Elem(purchase::getItemCustom(productId)), key), 0);
}
int shop_getInAppPurchaseAmount(lua_State* L)
{
    return toLua(L, customAmount(shopText(L, resourcesShopClass()), "amount"));
}
int shop_getInAppPurchaseOldAmount(lua_State* L)
{
    return toLua(L, customAmount(shopText(L, resourcesShopClass()), "old_amount"));
}
int shop_getResourceTypeByName(lua_State* L)
{
    // Looks the name up through resources, whereas the global resourceWS_getResourceTypeByName
    // goes through ResourceWS; do not mix the numbers of the two.
    return toLua(L, int32_t(resources::getResourceTypeByName(shopText(L, resourcesShopClass()))));
}
int shop_getCrystalTypeName(lua_State* L)
{
    resourcesShopClass().checkOwnSelf(L);
    return toLua(L, resources::getCrystalTypeName());
}

const luaL_Reg kResourcesShopMethods[] = {
    {"getShopItemResourceType", shop_getShopItemResourceType},
    {"getShopItemResourceCount", shop_getShopItemResourceCount},
    {"getShopItemCrystalCost", shop_getShopItemCrystalCost},
    {"canBuyResource", shop_canBuyResource},
    {"buyResource", shop_buyResource},
    {"getInAppPurchasePrice", shop_getInAppPurchasePrice},
    {"getInAppPurchaseAmount", shop_getInAppPurchaseAmount},
    {"getInAppPurchaseOldAmount", shop_getInAppPurchaseOldAmount},
    {"getResourceTypeByName", shop_getResourceTypeByName},
    {"getCrystalTypeName", shop_getCrystalTypeName},
};

// ---- CorporationCrystalsShop -------------------------------------------------------------

luaZyr::LuaClass& corpShopClass()
{
    static luaZyr::LuaClass sClass("CorporationCrystalsShop");
    return sClass;
}
int corp_getPacksCount(lua_State* L)
{
    corpShopClass().checkOwnSelf(L);
    // The pack list and the pack values come from static config readers and need no base; just
    // canBuyPack and buyPack go through the base's corporation info.
    return toLua(L, gameAPI::CorporationCrystalPacks::getPacksCount());
}
int corp_getPackName(lua_State* L)
{
    corpShopClass().checkOwnSelf(L);
    return toLua(L, gameAPI::CorporationCrystalPacks::getPackName(fromLua<int>(L, 2)));
}
template <int32_t (*Get)(const char*)>
int corpPackValue(lua_State* L)
{
    return toLua(L, Get(shopText(L, corpShopClass())));
}
int corp_canBuyPack(lua_State* L)
{
    const char* name = shopText(L, corpShopClass());
    const gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->getCorporationInfo().canBuyPack(name) : false);
}
int corp_buyPack(lua_State* L)
{
    const char* name = shopText(L, corpShopClass());
    gameAPI::StarBase* base = currentBase();
    return toLua(L, base ? base->getCorporationInfo().buyPack(name) : false);
}

const luaL_Reg kCorpShopMethods[] = {
    {"getPacksCount", corp_getPacksCount},
    {"getPackName", corp_getPackName},
    {"getPackCost", corpPackValue<&gameAPI::CorporationCrystalPacks::getPackCost>},
    {"getPackAmount", corpPackValue<&gameAPI::CorporationCrystalPacks::getPackAmount>},
    {"getPackFreeAmount", corpPackValue<&gameAPI::CorporationCrystalPacks::getPackFreeAmount>},
    {"canBuyPack", corp_canBuyPack},
    {"buyPack", corp_buyPack},
};

// ---- ModulesSupplyPacksShop ----------------------------------------------------------------

luaZyr::LuaClass& supplyShopClass()
{
    static luaZyr::LuaClass sClass("ModulesSupplyPacksShop");
    return sClass;
}
int supply_getPacksCount(lua_State* L)
{
    supplyShopClass().checkOwnSelf(L);
    return toLua(L, ModulesSupplyPacks::getPacksCount());
}
int supply_getPackName(lua_State* L)
{
    supplyShopClass().checkOwnSelf(L);
    return toLua(L, ModulesSupplyPacks::getPackName(fromLua<int>(L, 2)));
}
// R is a parameter here, unlike in corpPackValue, because some getters return bool. They must
// reach Lua as booleans: a number 0 would count as true in a script's "if".
template <class R, R (*Get)(const char*)>
int supplyPackValue(lua_State* L)
{
    return toLua(L, Get(shopText(L, supplyShopClass())));
}
template <int32_t (*Get)(const char*, int32_t)>
int supplySlotValue(lua_State* L)
{
    // Read into a local first because C++ leaves the order of call arguments open: nested in the
    // call, the slot index could be converted before shopText has checked the receiver.
    const char* name = shopText(L, supplyShopClass());
    return toLua(L, Get(name, fromLua<int>(L, 3)));
}
int supply_getPackModuleType(lua_State* L)
{
    const char* type = ModulesSupplyPacks::getPackModuleType(shopText(L, supplyShopClass()));
    // A pack need not name a module type; a script sees nil for one that does not.
    if (!type)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, type);
}

const luaL_Reg kSupplyShopMethods[] = {
    {"getPacksCount", supply_getPacksCount},
    {"getPackName", supply_getPackName},
    {"isPackVisible", supplyPackValue<bool, &ModulesSupplyPacks::isPackVisible>},
    {"getPackTier", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackTier>},
    {"getPackOrder", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackOrder>},
    {"getPackTimestamp", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackTimestamp>},
    {"getPackModuleType", supply_getPackModuleType},
    {"isPackByCrystals", supplyPackValue<bool, &ModulesSupplyPacks::isPackByCrystals>},
    {"getPackCostType", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackCostType>},
    {"getPackCost", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackCost>},
    {"getPackSlotsNum", supplyPackValue<int32_t, &ModulesSupplyPacks::getPackSlotsNum>},
    {"getPackSlotType", supplySlotValue<&ModulesSupplyPacks::getPackSlotType>},
    {"getPackSlotRarestTier", supplySlotValue<&ModulesSupplyPacks::getPackSlotRarestTier>},
    {"getPackSlotSimplestTier", supplySlotValue<&ModulesSupplyPacks::getPackSlotSimplestTier>},
    {"getPackSlotHeroCardCountMin", supplySlotValue<&ModulesSupplyPacks::getPackSlotHeroCardCountMin>},
    {"getPackSlotHeroCardCountMax", supplySlotValue<&ModulesSupplyPacks::getPackSlotHeroCardCountMax>},
};

// ---- RewardForChooseOffer --------------------------------------------------------------------

template <int (*Body)(lua_State*, RewardForChooseOffer&)>
int choiceMethod(lua_State* L)
{
    // Wraps the bodies below so that fetching the receiver and answering nil for a null one is
    // written once; a Body can then take a reference and skip the test.
    // choiceMethod<choiceValue<bool, &RFCO::isActive>> shows the two layers.
    RewardForChooseOffer* self = baseSelf<RewardForChooseOffer>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
template <class R, R (RewardForChooseOffer::*Get)() const>
int choiceValue(lua_State* L, RewardForChooseOffer& choice)
{
    return toLua(L, (choice.*Get)());
}
int choice_collectReward(lua_State* L, RewardForChooseOffer& choice)
{
    // Takes the reward's type, not its place in the list. With artifacts 4, 7 and 9 on offer,
    // collectReward(7) takes the second one, and getRewardIndex(9) is 2.
    return toLua(L, choice.collectReward(luaZyr::readNumberArg(L, 2)));
}
int choice_getRewardIndex(lua_State* L, RewardForChooseOffer& choice)
{
    return toLua(L, choice.getRewardIndex(luaZyr::readNumberArg(L, 2)));
}
int choice_getReward(lua_State* L, RewardForChooseOffer& choice)
{
    // From here on the argument is a place counted from 0, so a script holding a type has to go
    // through getRewardIndex first.
    const gameAPI::PlayerRewardItem* item = choice.getReward(fromLua<int>(L, 2));
    // The cast is there because script objects hold a non-const pointer; the item still belongs to
    // the offer. A place outside the list gives nil.
    return pushBaseObject<gameAPI::PlayerRewardItem>(L, const_cast<gameAPI::PlayerRewardItem*>(item));
}
int choice_isCollected(lua_State* L, RewardForChooseOffer& choice)
{
    // A place outside the list counts as collected, so a script does not offer it for taking.
    return toLua(L, choice.isCollected(fromLua<int>(L, 2)));
}
int choice_getCost(lua_State* L, RewardForChooseOffer& choice)
{
    return toLua(L, choice.getCost(fromLua<int>(L, 2)));
}

using RFCO = RewardForChooseOffer;
const luaL_Reg kChoiceMethods[] = {
    {"isActive", choiceMethod<choiceValue<bool, &RFCO::isActive>>},
    {"isForCrystals", choiceMethod<choiceValue<bool, &RFCO::isForCrystals>>},
    {"collectReward", choiceMethod<choice_collectReward>},
    {"getRewardIndex", choiceMethod<choice_getRewardIndex>},
    {"getRewardsCount", choiceMethod<choiceValue<uint32_t, &RFCO::getRewardsCount>>},
    {"getReward", choiceMethod<choice_getReward>},
    {"isCollected", choiceMethod<choice_isCollected>},
    {"isAnyCollected", choiceMethod<choiceValue<bool, &RFCO::isAnyCollected>>},
    {"getCost", choiceMethod<choice_getCost>},
    {"getDuration", choiceMethod<choiceValue<uint32_t, &RFCO::getDuration>>},
    {"getExpiredTimestamp", choiceMethod<choiceValue<uint32_t, &RFCO::getExpiredTimestamp>>},
};

// Borrowed from the caller of appendStarBaseHelperShopsRows, so the class object has to live as
// long as scripts can call the row. It is null until then, but the row is added by that same
// function.
luaZyr::LuaClass* gHelperClass = nullptr;

int sb_getRewardForChooseOffer(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    // Asks the profile directly instead of through currentBase, so calling this without a base is
    // not reported as a failed check.
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return pushBaseObject<RewardForChooseOffer>(L, base ? &base->getRewardForChooseOffer() : nullptr);
}
}  // namespace

int pushShopOfferReward(lua_State* L, ShopOfferReward* reward)
{
    // The script object only points at the reward, so the reward must outlive its use by scripts.
    // Use the copying variant for a reward that nothing else keeps.
    return pushBaseObject<ShopOfferReward>(L, reward);
}

int pushShopOfferRewardCopy(lua_State* L, const ShopOfferReward& reward)
{
    return toLua(L, reward);
}

void addShopsFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::addLuaConstants("PurchaseItem", kPurchaseItems);
}

void appendStarBaseHelperShopsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Has to happen before the collected rows are registered, since sb_getRewardForChooseOffer
    // uses this pointer without testing it. The rows themselves are registered by the caller, not
    // here.
    gHelperClass = &helperClass;
    rows.push_back({"getRewardForChooseOffer", sb_getRewardForChooseOffer});
}

void addResourcesShopClass()
{
    // Classes without a C++ type behind them are passed as the object and a row count; the reward
    // classes below are registered by their type instead.
    luaZyr::addLuaClass(resourcesShopClass(), kResourcesShopMethods, uint32_t(std::size(kResourcesShopMethods)));
}

void addCorporationCrystalsShopClass()
{
    luaZyr::addLuaClass(corpShopClass(), kCorpShopMethods, uint32_t(std::size(kCorpShopMethods)));
}

void addAchievementsHelperClass()
{
    luaZyr::addLuaClass(achievementsClass(), kAchievementsMethods, uint32_t(std::size(kAchievementsMethods)));
}

void addShopOfferRewardClasses()
{
    // Registered together because reward_getItem gives its results the item class's metatable: the
    // reward class depends on the item class being there.
    luaZyr::addLuaClass<ShopOfferRewardItem>(kItemMethods);
    luaZyr::addLuaClass<ShopOfferReward>(kRewardMethods);
}

void addModulesSupplyPacksShopClass()
{
    luaZyr::addLuaClass(supplyShopClass(), kSupplyShopMethods, uint32_t(std::size(kSupplyShopMethods)));
}

void addRewardForChooseOfferClass()
{
    luaZyr::addLuaClass<RewardForChooseOffer>(kChoiceMethods);
}
}  // namespace lua_support
