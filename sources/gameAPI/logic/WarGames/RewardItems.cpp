/*
 * Reads single fields of one reward item by its index, so that callers need neither a null check
 * nor the item's own class. Each accessor looks the item up with getItem and answers a null with a
 * neutral value; WarGames::takeStateAnswer names the entries of a reward this way.
 */
#include "gameAPI/logic/WarGames/RewardItems.h"

#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/protocol/ProtocolKinds.h"

namespace gameAPI::rewardItems
{
int32_t itemKind(const PlayerReward& reward, int32_t index)
{
    const PlayerRewardItem* item = reward.getItem(index);
    return item ? item->getType() : int32_t(PlayerRewardItem::RewardItemType_END);
}

int32_t itemCount(const PlayerReward& reward, int32_t index)
{
    const PlayerRewardItem* item = reward.getItem(index);
    return item ? item->getCount() : 0;
}

int32_t itemResource(const PlayerReward& reward, int32_t index)
{
    const PlayerRewardItem* item = reward.getItem(index);
    return item ? item->getResourceType() : int32_t(ResourceWS::numResourceWSTypes);
}

bool itemModule(const PlayerReward& reward, int32_t index, ModuleData& out)
{
    const PlayerRewardItem* item = reward.getItem(index);
    const Module* module = item ? item->getModule() : nullptr;
    // Two cases end here: no item, and an item that carries no module. `out` is written only past
    // this test.
    if (!module)
        return false;
    out.type = module->getType();
    out.tier = module->getTier();
    out.level = module->getLevel();
    return true;
}

MiniBoost::Key itemMiniBoost(const PlayerReward& reward, int32_t index)
{
    const PlayerRewardItem* item = reward.getItem(index);
    return item ? item->getMiniBoost() : MiniBoost::Key();
}
}  // namespace gameAPI::rewardItems
