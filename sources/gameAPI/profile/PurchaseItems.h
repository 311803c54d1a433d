#pragma once

#include <cstdint>

namespace purchase
{
struct PurchaseFinished;
}

// The game's purchase items: a fixed list of store products with their
// reference prices in dollars and their analytics kinds.
namespace gameAPI::profile
{
enum PurchaseItem : int32_t
{
    piCrystal500,
    piCrystal1200,
    piCrystal2500,
    piCrystal6500,
    piCrystal14000,
    piCrystal28000,
    piDoubleCrystals500,
    piDoubleCrystals1200,
    piDoubleCrystals2500,
    piDoubleCrystals6500,
    piDoubleCrystals14000,
    piAdvisorPremium = 11,
    piAdvisorPremiumExtend = 12,
    piSpecialOffer2StarterPack = 14,
    piAdvisor = 25,  // the premium advisor's levels 1 to 3
    piAdvisorChief = 26,
    piAdvisorHigh = 27,
    piAdvisorSpecial1 = 28,  // the special advisor's two levels
    piAdvisorSpecial2 = 29,
    dblCrys1 = 30,  // the dollar-priced double crystal packs
    dblCrys5 = 31,
    dblCrys10 = 32,
    dblCrys20 = 33,
    dblCrys50 = 34,
    dblCrys100 = 35,
    piRedCredits5 = 36,
    piGreenCredits5 = 41,
    numPurchaseItems = 46,
};

struct PurchaseItemInfo
{
    const char* productId;
    double price;  // dollars, when the store gives none
    int32_t kind;  // the analytics kind
};

// numPurchaseItems for an unknown product id; a null id is reported.
int32_t getPurchaseItemByName(const char* productId);
// "" for an item outside the list, reported.
const char* getPurchaseItemName(int32_t item);
// Null for an item outside the list.
const PurchaseItemInfo* getPurchaseItemInfo(int32_t item);

// Starts the store purchase of an item on the own base: the scripts hear
// "onPurchaseStart" with the product id, and an advisor or special-advisor
// level bought while one of its levels runs replaces the running
// subscription. False for an item outside the list (reported), another
// base mode (reported) or a store that refuses.
bool startPurchase(int32_t item);
// The same by product id; false for an unknown one.
bool startPurchaseByName(const char* productId);

// Event 67 on the own base: a completed purchase sets the payer flag, is
// reported to analytics and delivered to the advisor or the shop offer
// that owns its product, adds its VIP experience once the base has started
// and is told to the scripts ("onPurchaseSuccess"), the pending actions
// going out at once; a failed one gives the offer's purchase up and is
// told as "onPurchaseFailed". Restored and already consumed results end at
// the log line. Other bases ignore results.
void onItemPurchased(const purchase::PurchaseFinished& result);
}  // namespace gameAPI::profile
