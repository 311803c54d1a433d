// The "offer_reward" text of a purchase's validation answer: any bytes as
// the text, decoded strictly and, when that succeeds, parsed and loaded as
// an offer reward.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"

#include "how_offers.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    std::vector<uint8_t> bytes;
    if (!gameAPI::decodeOfferReward(reinterpret_cast<const char*>(data), size, bytes))
        return 0;
    game_logic::how_offers::OfferReward message;
    if (!message.ParseFromArray(bytes.data(), int(bytes.size())))
        return 0;
    gameAPI::ShopOfferReward reward;
    if (reward.load(message) && reward.getItemsCount() == 0x7fffffff)
        ZYR_LOG_INFO("%u\n", reward.getItemsCount());
    return 0;
}
