#pragma once

#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include <cstdint>
#include <vector>

namespace game_logic::rewards
{
class RewardForChooseOffer;
}

namespace gameAPI
{
class StarBase;

// A choose-one reward offer: a short list of artifact rewards of which the
// player takes one for free; after that the others cost crystals until the
// offer expires, `duration` seconds after the first choice. An item's
// artifact type identifies it. Main thread only.
class RewardForChooseOffer
{
public:
    struct Item
    {
        PlayerRewardItem reward;
        uint32_t cost = 0;  // crystals
        bool collected = false;
    };

    explicit RewardForChooseOffer(StarBase& starBase) : mStarBase(starBase) {}

    // Appends the message's items; the owners load each offer once.
    void load(const game_logic::rewards::RewardForChooseOffer& message);

    bool isActive() const;
    bool isAllCollected() const;
    bool isAnyCollected() const;
    // Once a reward is taken the rest cost crystals.
    bool isForCrystals() const { return isAnyCollected(); }
    // Takes the first uncollected reward of the type: free the first time,
    // for its crystals later. Queues "choose_reward" with its index.
    bool collectReward(int32_t artifactType);
    // The first item of the type, collected or not; -1 when none.
    int32_t getRewardIndex(int32_t artifactType) const;

    uint32_t getRewardsCount() const { return uint32_t(mItems.size()); }
    // Null out of range.
    const PlayerRewardItem* getReward(int32_t index) const;
    // True out of range.
    bool isCollected(int32_t index) const;
    // 0 out of range.
    uint32_t getCost(int32_t index) const;
    uint32_t getDuration() const { return mDuration; }
    uint32_t getExpiredTimestamp() const { return mExpiredTimestamp; }

private:
    bool validIndex(int32_t index) const { return index >= 0 && size_t(index) < mItems.size(); }

    StarBase& mStarBase;
    uint32_t mDuration = 0;          // seconds after the first choice
    uint32_t mExpiredTimestamp = 0;  // server seconds; 0 until the first choice
    std::vector<Item> mItems;
};
}  // namespace gameAPI
