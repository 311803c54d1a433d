/*
 * Runs a reward offer in which the first choice is free and later ones are paid. Load copies the
 * items in message order, and an item's place in that list is the index sent with the action. A
 * choice passes its checks for activity, a matching item and crystals before anything changes;
 * then it pays, queues the action, adds the artifact part and marks the item. The first choice
 * also fixes the expiry, which from then on decides how long the offer stays active.
 */
#include "gameAPI/logic/RewardForChooseOffer/RewardForChooseOffer.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "tools/game_tools/GameTools.h"

#include "rewards.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
void RewardForChooseOffer::load(const game_logic::rewards::RewardForChooseOffer& message)
{
    mDuration = message.duration();
    mExpiredTimestamp = message.expired_timestamp();
    for (const game_logic::rewards::RewardForChooseOfferItem& entry : message.items())
    {
        Item item;
        item.reward.load(entry.reward_item(), nullptr);
        item.cost = entry.cost();
        item.collected = entry.collected();
        mItems.push_back(item);
    }
}

bool RewardForChooseOffer::isAllCollected() const
{
    // True for an empty list as well, so isActive tests for emptiness itself.
    return std::all_of(mItems.begin(), mItems.end(), [](const Item& item) { return item.collected; });
}

bool RewardForChooseOffer::isAnyCollected() const
{
    return std::any_of(mItems.begin(), mItems.end(), [](const Item& item) { return item.collected; });
}

bool RewardForChooseOffer::isActive() const
{
    if (mItems.empty() || isAllCollected())
        return false;
    // With an expiry set, the time decides; without one, the offer is active only while nothing
    // has been taken.
    if (mExpiredTimestamp != 0)
        return game_tools::getServerTime() < int64_t(mExpiredTimestamp);
    return !isAnyCollected();
}

bool RewardForChooseOffer::collectReward(int32_t artifactType)
{
    if (!isActive())
        return false;
    int32_t index = -1;
    for (size_t i = 0; i < mItems.size() && index < 0; ++i)
        if (!mItems[i].collected && mItems[i].reward.getArtifactType() == artifactType)
            index = int32_t(i);
    if (index < 0)
        return false;
    Item& item = mItems[size_t(index)];
    // Asked before this item is marked as collected; marking it earlier would make the first
    // choice cost crystals.
    if (isAnyCollected())
    {
        // The cost is unsigned and gets negated below, so it is capped at INT32_MAX to stay within
        // int32_t.
        const int32_t cost = int32_t(std::min<uint32_t>(item.cost, uint32_t(INT32_MAX)));
        if (!ZYR_CHECK_TEXT(mStarBase.hasCrystals(cost), "mStarBase.hasCrystals(mItems[index].cost)"))
            return false;
        mStarBase.addCrystals(-cost, "buy artifacts in offer.");
    }
    protocol::sendStarBaseAction(protocol::sbaChooseReward, {protocol::NamedUniParam("reward_item_id", index)});
    mStarBase.getArtifacts().addArtifactParts(artifactType, 1);
    item.collected = true;
    if (mExpiredTimestamp == 0)
    {
        // Added in 64 bits and clamped, so that a huge duration cannot wrap the 32-bit timestamp
        // into the past.
        const int64_t end = game_tools::getServerTime() + int64_t(mDuration);
        mExpiredTimestamp = uint32_t(std::clamp<int64_t>(end, 0, UINT32_MAX));
    }
    return true;
}

int32_t RewardForChooseOffer::getRewardIndex(int32_t artifactType) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].reward.getArtifactType() == artifactType)
            return int32_t(i);
    return -1;
}

const PlayerRewardItem* RewardForChooseOffer::getReward(int32_t index) const
{
    return validIndex(index) ? &mItems[size_t(index)].reward : nullptr;
}

bool RewardForChooseOffer::isCollected(int32_t index) const
{
    return validIndex(index) ? mItems[size_t(index)].collected : true;
}

uint32_t RewardForChooseOffer::getCost(int32_t index) const
{
    return validIndex(index) ? mItems[size_t(index)].cost : 0;
}
}  // namespace gameAPI
