// The server's goods of a shop offer: any bytes parsed as an offer reward,
// loaded, copied, appended to itself and read through every item.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "gameAPI/logic/modules/Module.h"

#include "how_offers.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    game_logic::how_offers::OfferReward message;
    if (message.ParsePartialFromArray(data, int(size)))
    {
        gameAPI::ShopOfferReward reward;
        reward.load(message);
        gameAPI::ShopOfferReward copy(reward);
        copy.addReward(reward);
        int64_t sum = 0;
        for (uint32_t i = 0; i < copy.getItemsCount(); ++i)
        {
            const gameAPI::ShopOfferRewardItem* item = copy.getItem(i);
            sum += item->getType() + item->getCount() + item->getResource().type + item->getResource().mCount +
                   item->getItemType() + item->getRandomItemType() + item->getArtifactType() +
                   item->getModule()->getType();
        }
        if (sum == 0x7fffffff)
            ZYR_LOG_INFO("%u\n", copy.getItemsCount());
    }
    return 0;
}
