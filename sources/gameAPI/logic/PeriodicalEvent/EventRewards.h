#pragma once

#include "gameAPI/logic/RewardForChooseOffer/RewardForChooseOffer.h"
#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The ladder of rewards that the event points buy on the event's own base:
// rungs in order, each one reward item or one choose-one offer, taken
// strictly in order as the points cover them. Main thread only.
class EventRewards
{
public:
    struct EventRewardInfo
    {
        std::unique_ptr<PlayerRewardItem> mRewardItem;  // null for a choose-one rung
        bool mIsCollected = false;
        uint32_t mPoints = 0;  // what the rung costs
        bool mIsHighlighted = false;
        std::unique_ptr<RewardForChooseOffer> mRewardForChooseOffer;  // null for an item rung
    };

    explicit EventRewards(StarBase* starBase) : mStarBase(starBase) {}
    EventRewards(const EventRewards&) = delete;
    EventRewards& operator=(const EventRewards&) = delete;

    void load(const game_logic::profile_data::ProfileData* profile);

    int32_t getNum() const { return int32_t(mRewards.size()); }
    // By rung; null, false or 0 out of range (a negative index is out of range).
    const PlayerRewardItem* getRewardItem(int32_t index) const;
    const RewardForChooseOffer* getRewardForChooseOffer(int32_t index) const;
    bool isCollected(int32_t index) const;
    bool isHighlighted(int32_t index) const;
    uint32_t getPoints(int32_t index) const;
    int32_t getNumCollected() const;
    // The first rung not collected; -1 when none.
    int32_t getCurrentRewardIndex() const;
    // Marks the rung collected; a crystals item pays at once, the server
    // grants the rest. Nothing out of range.
    void collect(int32_t index);

private:
    const EventRewardInfo* rung(int32_t index) const
    {
        return index >= 0 && size_t(index) < mRewards.size() ? &mRewards[size_t(index)] : nullptr;
    }

    std::vector<EventRewardInfo> mRewards;
    StarBase* mStarBase;  // not owned
};
}  // namespace gameAPI
