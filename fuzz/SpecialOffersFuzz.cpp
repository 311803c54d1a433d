// The server's special offers: any bytes parsed as each slot kind's offer
// message and set up on a slot of that kind, then read through every
// accessor; the same bytes as a sync-action list, applied without a base.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "special_offers.pb.h"

namespace
{
using gameAPI::SpecialOffers;
namespace so = game_logic::special_offers;

int64_t readAll(const SpecialOffers& slot)
{
    int64_t sum = slot.getOfferTimeLeft() + slot.getPurchaseType() + slot.crystalsCountForBuy() +
                  int64_t(slot.isOfferActive()) + slot.getDiscountBackgroundType();
    // The items and winners held, and one index past each end: every index
    // past the end takes the same refusal, and its report took most of the
    // run when all of them up to the capacity were asked.
    for (int32_t i = -1; i <= slot.getFortuneItemsNum(); ++i)
        sum += slot.getFortuneItemType(i) + slot.getFortuneItemResourceType(i) + slot.getFortuneItemCount(i) +
               slot.getFortuneItemModuleTier(i);
    for (int32_t i = -1; i <= slot.getJackpotWinnersNum(); ++i)
        sum += int64_t(slot.getJackpotWinnerName(i)[0]) + slot.getJackpotWinnerTimestamp(i);
    for (int32_t i = -1; i <= int32_t(SpecialOffers::kMaxPurchases); ++i)
        if (const char* product = slot.getPurchase(i))
            sum += slot.getPurchaseCrystalsV2(product, true) + int64_t(product[0]);
    sum += int64_t(slot.getMonetizerName()[0]) + slot.getMonetizerCrystalsReward() + slot.getBuildingsBuildingUID();
    return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    int64_t sum = 0;
    for (int32_t kind = 0; kind < SpecialOffers::SOT_END; ++kind)
    {
        SpecialOffers slot(nullptr, kind);
        so::SpecialOfferDiscount discount;
        so::SpecialOffer offer;
        so::SpectiaOfferFortune fortune;
        so::SpecialOfferMonetizer monetizer;
        so::SpecialOfferBuildings buildings;
        if (discount.ParsePartialFromArray(data, int(size)))
        {
            slot.setupOfferDiscount(discount);
            slot.setupOfferDiscountV2(discount);
        }
        if (offer.ParsePartialFromArray(data, int(size)))
            slot.setupOffer(offer);
        if (fortune.ParsePartialFromArray(data, int(size)))
            slot.setupOfferFortune(fortune);
        if (monetizer.ParsePartialFromArray(data, int(size)))
            slot.setupOfferMonetizer(monetizer);
        if (buildings.ParsePartialFromArray(data, int(size)))
            slot.setupOfferBuildingFinishNow(buildings);
        sum += readAll(slot);
    }
    so::SyncActions actions;
    if (actions.ParsePartialFromArray(data, int(size)))
        SpecialOffers::applyActions(actions);
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
