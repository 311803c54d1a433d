/*
 * Takes a finished store purchase and carries it through to the loaded own base. A bought item
 * first raises the payer flag and is logged to analytics, then goes to the one manager that claims
 * it, then to VIP and the scripts, and last the pending actions are sent. A failed one is handed
 * back to the offer that started it. The item number found from the product id picks the fixed
 * items, while offers are asked by product id.
 */
#include "gameAPI/profile/PurchaseItems.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/purchase/Purchase.h"
#include "tools/game_analytics/GameAnalytics.h"

namespace gameAPI::profile
{
namespace
{
// The analytics kind every completed purchase is reported under first.
constexpr int32_t kPurchaseAnalyticsKind = 10;

// The special-offer slot whose offer sells the product, asked in this order; null when none.
SpecialOffers* specialOfferSlotOf(StarBase& base, const char* productId, bool withDiscountV2)
{
    // Cuts a longer id to 63 characters, which with the terminator fills the 64-character string.
    const SimpleString<64> product = SimpleString<64>::fromFormat("%.63s", productId);
    for (int32_t kind : {SpecialOffers::SOT_CONSTRUCTOR, SpecialOffers::SOT_CRYSTALS_DISCOUNT,
                         SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2})
    {
        // Delivery passes true and asks all three slots; the failure path passes false, so a
        // product of the last slot goes on to the shop offers there.
        if (kind == SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2 && !withDiscountV2)
            break;
        SpecialOffers* slot = SpecialOffers::of(&base, kind);
        if (slot && slot->isValidPurchase(product))
            return slot;
    }
    return nullptr;
}

// The first taker wins and ends the delivery, so the order of the tests is part of the behaviour.
// Offers are asked before the fixed items, which lets an offer claim a product that also has its
// own branch below.
void deliver(StarBase& base, int32_t item, const purchase::PurchaseFinished& result)
{
    const char* productId = result.productId.c_str();
    const char* transaction = result.transactionId.c_str();
    if (item == piAdvisorPremium || item == piAdvisorPremiumExtend)
    {
        base.getPremiumAdvisor().buy(transaction, item == piAdvisorPremiumExtend, productId);
        return;
    }
    if (SpecialOffers* slot = specialOfferSlotOf(base, productId, true))
    {
        slot->onSpecialOfferPurchased();
        return;
    }
    ShopOffers& offers = base.getShopOffers();
    if (offers.isValidPurchase(productId))
    {
        offers.onOfferPurchased(productId, result.info);
        return;
    }
    // Reached when no offer claimed the starter pack; returning here keeps it from being reported
    // as unknown.
    if (item == piSpecialOffer2StarterPack)
        return;
    if (item >= piAdvisor && item <= piAdvisorHigh)
    {
        ZYR_LOG_INFO("Advisor '%s' purchased!\n", productId);
        base.getPremiumAdvisor().buy(transaction, base.getPremiumAdvisor().getLevel() < 3, productId);
        return;
    }
    if (item >= piAdvisorSpecial1 && item <= piAdvisorSpecial2)
    {
        ZYR_LOG_INFO("Advisor '%s' purchased!\n", productId);
        base.getSpecialAdvisor().buy(transaction, false, productId);
        return;
    }
    if (item == piRedCredits5 || item == piGreenCredits5)
        return;
    // A listed product can end here too: "qorpromo499" has a table row, but without an offer that
    // claims it nobody takes it.
    ZYR_REPORT("!\"Unknown purchased game item!\"");
    ZYR_LOG_ERROR("game item: %d, item name: '%s'\n", item, productId);
}

void onPurchased(StarBase& base, int32_t item, const purchase::PurchaseFinished& result)
{
    const char* productId = result.productId.c_str();
    setPurchasedInSession();
    const PurchaseItemInfo* info = getPurchaseItemInfo(item);
    double price = 0;
    // The store's own price counts when it parses as a positive dollar amount. Otherwise the
    // table's price is used, and 0 for a product outside the table.
    if (!purchase::parseDollarPrice(purchase::getItemPrice(result.itemName.c_str()), price) || price <= 0)
        price = info ? info->price : 0;
    ZYR_LOG_INFO("Price for '%s' is %lf\n", productId, price);
    // Adding a half rounds instead of cutting: 19.99 * 100 is slightly below 1999 in binary and
    // would otherwise become 1998.
    const int32_t cents = int32_t(price * 100 + 0.5);
    game_analytics::logPurchase(productId, price);
    game_analytics::logGameEvent(kPurchaseAnalyticsKind, productId, cents);
    if (info)
        game_analytics::logGameEvent(info->kind, productId, cents);
    deliver(base, item, result);
    // Before the base has started the purchase is delivered but earns no VIP experience.
    if (base.isStarted())
        base.getVip().onItemPurchased(productId);
    if (GameAPIEventHandler* handler = base.getEventHandler())
        handler->onPurchaseSuccess(productId);
    gameAPI::protocol::sendActionsForced(false);
}
}  // namespace

void onItemPurchased(const purchase::PurchaseFinished& result)
{
    StarBase* base = getStarBase();
    if (!base || base->getMode() != StarBase::modeOwn)
        return;
    const char* productId = result.productId.c_str();
    const int32_t item = getPurchaseItemByName(productId);
    // The check only reports. An unknown product goes on with item equal to numPurchaseItems,
    // still sets the payer flag when bought and can still be claimed by an offer through its id.
    ZYR_CHECK_TEXT(item < numPurchaseItems, "gameItem < numPurchaseItems");
    ZYR_LOG_INFO("Purchase result for item '%s' is '%s'.\n", productId, purchase::resultName(result.result));
    switch (result.result)
    {
    case purchase::rRestored:
    case purchase::rAlreadyConsumed:
        return;
    case purchase::rPurchased:
        onPurchased(*base, item, result);
        return;
    // Every other result counts as a failure and is handled below the switch.
    default:
        break;
    }
    if (result.unconfirmed)
    {
        // The store may have charged, yet the server never gave its verdict:
        // nothing is granted and nothing cancelled; the next profile carries
        // what the server granted.
        ZYR_LOG_WARNING("The purchase of '%s' was never confirmed by the server: nothing is granted\n", productId);
        base->getShopOffers().onOfferPurchaseUnconfirmed(productId);
    }
    else if (SpecialOffers* slot = specialOfferSlotOf(*base, productId, false))
    {
        slot->onSpecialOfferPurchaseFailed();
    }
    else
    {
        base->getShopOffers().onOfferPurchaseFailed(productId);
    }
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onPurchaseFailed(productId);
}
}  // namespace gameAPI::profile
