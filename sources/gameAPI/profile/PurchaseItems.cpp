/*
 * Turns a product id or item number into a row of one fixed table and starts the store purchase
 * for it. Starting by name resolves the id first and then follows the same path as starting by
 * number: row lookup, check for a loaded own base, notice to the scripts, then the call into the
 * purchase module. For advisor levels the running subscription is looked up on the base, which
 * decides between a plain start and a subscription update. Nothing is granted here; the outcome
 * arrives later through onItemPurchased.
 */
#include "gameAPI/profile/PurchaseItems.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/purchase/Purchase.h"

#include <cstring>

namespace gameAPI::profile
{
namespace
{
// The row index is the item number, so rows must stay in step with PurchaseItem: row 25 is
// "advisor" because piAdvisor is 25. A missing row would be zero-filled, and its null product id
// would reach strcmp in getPurchaseItemByName.
const PurchaseItemInfo kItems[numPurchaseItems] = {
    {"crys500", 4.99, 16},
    {"crys1200", 9.99, 11},
    {"crys2500", 19.99, 13},
    {"crys6500", 49.99, 17},
    {"crys14000", 99.99, 12},
    {"crys28000", 199.99, 14},
    {"dblCrys500", 4.99, 36},
    {"dblCrys1200", 9.99, 33},
    {"dblCrys2500", 19.99, 35},
    {"dblCrys6500", 49.99, 37},
    {"dblCrys14000", 99.99, 34},
    {"advisor_premium", 0.99, 39},
    {"advisor_premium_extend", 0.99, 39},
    {"special_offer_1", 19.99, 15},
    {"special_offer_2_starter_pack", 1.99, 38},
    {"qorpromo099", 0.99, 23},
    {"qorpromo199", 1.99, 25},
    {"qorpromo299", 2.99, 27},
    {"qorpromo499", 4.99, 29},
    {"qorpromo999", 9.99, 31},
    {"qorpromo1499", 14.99, 24},
    {"qorpromo1999", 19.99, 26},
    {"qorpromo3499", 34.99, 28},
    {"qorpromo4999", 49.99, 30},
    {"qorpromo9999", 99.99, 32},
    {"advisor", 0.99, 18},
    {"advisor_chief", 4.99, 19},
    {"advisor_high", 9.99, 20},
    {"advisor_special_1", 4.99, 21},
    {"advisor_special_2", 19.99, 22},
    {"dblCrys1", 1.00, 23},
    {"dblCrys5", 5.00, 36},
    {"dblCrys10", 10.00, 33},
    {"dblCrys20", 20.00, 35},
    {"dblCrys50", 50.00, 37},
    {"dblCrys100", 100.00, 34},
    {"redCredits5", 5.00, 16},
    {"redCredits10", 10.00, 16},
    {"redCredits20", 20.00, 16},
    {"redCredits50", 50.00, 16},
    {"redCredits100", 100.00, 16},
    {"greenCredits5", 5.00, 16},
    {"greenCredits10", 10.00, 16},
    {"greenCredits20", 20.00, 16},
    {"greenCredits50", 50.00, 16},
    {"greenCredits100", 100.00, 16},
};
}  // namespace

int32_t getPurchaseItemByName(const char* productId)
{
    if (!ZYR_CHECK_TEXT(productId, "name"))
        return numPurchaseItems;
    for (int32_t item = 0; item < numPurchaseItems; ++item)
        if (strcmp(kItems[item].productId, productId) == 0)
            return item;
    return numPurchaseItems;
}

const char* getPurchaseItemName(int32_t item)
{
    const PurchaseItemInfo* info = getPurchaseItemInfo(item);
    ZYR_CHECK_TEXT(info, "item < numPurchaseItems");
    return info ? info->productId : "";
}

const PurchaseItemInfo* getPurchaseItemInfo(int32_t item)
{
    // Both bounds matter: callers pass raw numbers, and numPurchaseItems itself is the "not found"
    // answer of getPurchaseItemByName.
    return item >= 0 && item < numPurchaseItems ? &kItems[item] : nullptr;
}

namespace
{
// The running level's product of a subscription whose levels are the items
// first..first + count - 1; null, reported, when the level is outside them.
const char* runningLevelProduct(const PremiumAdvisor& advisor, int32_t firstItem, int32_t firstLevel, int32_t count)
{
    // The special advisor's levels count on from the premium ones. Level 4 with firstItem 28 and
    // firstLevel 3 gives row 28 + 4 - 3 = 29, "advisor_special_2".
    const int32_t level = advisor.getLevel();
    if (level < firstLevel || level >= firstLevel + count)
    {
        ZYR_REPORT("!\"Fail to cancel advisor prev subscription!\"");
        return nullptr;
    }
    return kItems[firstItem + level - firstLevel].productId;
}
}  // namespace

bool startPurchase(int32_t item)
{
    const PurchaseItemInfo* info = getPurchaseItemInfo(item);
    if (!ZYR_CHECK_TEXT(info, "item < numPurchaseItems"))
        return false;
    StarBase* base = getStarBase();
    if (!ZYR_CHECK_TEXT(base && base->getMode() == StarBase::modeOwn,
                        "gStarBase && gStarBase->getMode() == StarBase::modeOwn"))
        return false;
    // The scripts are told before the store is asked, so they hear of a start that the store then
    // refuses.
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onPurchaseStart(info->productId);

    // A new level of a running subscription replaces the running one.
    const char* running = nullptr;
    // Only an advisor of the same family is replaced: buying a premium level while just the
    // special advisor runs is a plain start. A running level out of range leaves running null and
    // also ends in a plain start.
    if (item >= piAdvisor && item <= piAdvisorHigh && base->getPremiumAdvisor().isActive())
        running = runningLevelProduct(base->getPremiumAdvisor(), piAdvisor, 0, 3);
    else if (item >= piAdvisorSpecial1 && item <= piAdvisorSpecial2 && base->getSpecialAdvisor().isActive())
        running = runningLevelProduct(base->getSpecialAdvisor(), piAdvisorSpecial1, 3, 2);
    return running ? purchase::startUpdate(info->productId, running) : purchase::start(info->productId);
}

bool startPurchaseByName(const char* productId)
{
    const int32_t item = getPurchaseItemByName(productId);
    // An unknown id stops here, so startPurchase does not report it as an item outside the list.
    return item < numPurchaseItems && startPurchase(item);
}
}  // namespace gameAPI::profile
