// The game server's answers about the player: any bytes as the answer's
// property list, read as the set_name answer (the name the scripts are
// told), as the player search's answer (the player found) and as a
// purchase's validation answer (the copy and transaction the purchase keeps,
// and the reward of a shop offer it carries, read through every item).
#include "FuzzSupport.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/profile/profile.h"
#include "network/purchase/Purchase.h"

#include <google/protobuf/stubs/logging.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startFileModules();
        // Protobuf's own line for a reward that does not parse goes beside
        // the game's: the log stays as quiet as the engine's.
        google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
        return true;
    }();
    (void)started;
    plist::Element* info = zyr_fuzz::loadPlist(data, size);
    if (!info)
        return 0;
    const plist::Elem answer(info);

    const std::string name = gameAPI::profile::readSetNameAnswer(answer);
    if (name != plist::getString(plist::getElem(answer, "player_name"), ""))
        abort();
    const gameAPI::profile::SearchAnswer found = gameAPI::profile::readSearchAnswer(answer);
    if (found.playerId != plist::getString(plist::getElem(answer, "player_id"), ""))
        abort();

    // The purchase keeps the answer whole, after the answer itself is gone.
    purchase::ValidationAnswer validation = purchase::readValidationAnswer(answer);
    uint32_t answerLength = 0;
    uint8_t* original = plist::save(info, true, &answerLength);
    plist::destroyElement(info);
    if (!validation.info)
        abort();
    uint32_t copyLength = 0;
    uint8_t* copy = plist::save(validation.info, true, &copyLength);
    if (copyLength != answerLength || (copy && original && memcmp(copy, original, copyLength) != 0))
        abort();
    zyr_free(copy);
    zyr_free(original);
    if (validation.transactionId !=
        plist::getString(plist::getElem(plist::Elem(validation.info), "transaction_id"), ""))
        abort();

    gameAPI::ShopOfferReward reward;
    if (gameAPI::readOfferReward(validation.info, "fuzz.product", reward))
    {
        int64_t sum = 0;
        for (uint32_t i = 0; i < reward.getItemsCount(); ++i)
        {
            const gameAPI::ShopOfferRewardItem* item = reward.getItem(i);
            sum += item->getType() + item->getCount() + item->getResource().type + item->getResource().mCount +
                   item->getItemType() + item->getRandomItemType() + item->getArtifactType() +
                   item->getModule()->getType();
        }
        if (sum == 0x7fffffff)
            ZYR_LOG_INFO("%u\n", reward.getItemsCount());
    }
    plist::destroyElement(validation.info);
    return 0;
}
