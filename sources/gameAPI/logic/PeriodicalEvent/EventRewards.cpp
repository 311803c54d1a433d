/*
 * Rebuilds the event's reward ladder from the profile and answers questions about it by index. The
 * getters that take an index share the bounds check in rung(), so a bad one yields null, false or
 * 0. Collecting sets a rung's flag, which the count and the current index then read straight from
 * the ladder, as no separate progress value is kept.
 */
#include "gameAPI/logic/PeriodicalEvent/EventRewards.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"
#include "rewards.pb.h"

#include <climits>

namespace gameAPI
{
void EventRewards::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "data && mStarBase"))
        return;
    // A second load replaces the rungs instead of adding to them. The check above comes first, so
    // a null profile leaves the old ladder in place.
    mRewards.clear();
    for (const game_logic::rewards::EventReward& message : profile->event_rewards())
    {
        EventRewardInfo& info = mRewards.emplace_back();
        // Just one of the two pointers is filled for a rung. A message with neither reward set
        // takes the else branch and loads an item from protobuf's default message.
        if (message.has_reward_for_choose_offer())
        {
            info.mRewardForChooseOffer = std::make_unique<RewardForChooseOffer>(*mStarBase);
            info.mRewardForChooseOffer->load(message.reward_for_choose_offer());
        }
        else
        {
            info.mRewardItem = std::make_unique<PlayerRewardItem>();
            info.mRewardItem->load(message.reward_item(), mStarBase);
        }
        info.mIsCollected = message.collected();
        info.mPoints = message.points();
        info.mIsHighlighted = message.highlighted();
    }
}

const PlayerRewardItem* EventRewards::getRewardItem(int32_t index) const
{
    const EventRewardInfo* found = rung(index);
    return found ? found->mRewardItem.get() : nullptr;
}

const RewardForChooseOffer* EventRewards::getRewardForChooseOffer(int32_t index) const
{
    const EventRewardInfo* found = rung(index);
    return found ? found->mRewardForChooseOffer.get() : nullptr;
}

bool EventRewards::isCollected(int32_t index) const
{
    const EventRewardInfo* found = rung(index);
    return found && found->mIsCollected;
}

bool EventRewards::isHighlighted(int32_t index) const
{
    const EventRewardInfo* found = rung(index);
    return found && found->mIsHighlighted;
}

uint32_t EventRewards::getPoints(int32_t index) const
{
    const EventRewardInfo* found = rung(index);
    return found ? found->mPoints : 0;
}

int32_t EventRewards::getNumCollected() const
{
    int32_t count = 0;
    for (const EventRewardInfo& info : mRewards)
        count += info.mIsCollected ? 1 : 0;
    return count;
}

int32_t EventRewards::getCurrentRewardIndex() const
{
    // The first gap wins: with the flags true, false, true this returns 1, while getNumCollected
    // returns 2.
    for (size_t i = 0; i < mRewards.size(); ++i)
        if (!mRewards[i].mIsCollected)
            return int32_t(i);
    return -1;
}

void EventRewards::collect(int32_t index)
{
    if (index < 0 || size_t(index) >= mRewards.size())
        return;
    EventRewardInfo& info = mRewards[size_t(index)];
    info.mIsCollected = true;
    const PlayerRewardItem* item = info.mRewardItem.get();
    // A choose-one rung has no item, so it is marked collected and pays nothing here.
    if (item && item->getType() == PlayerRewardItem::CRYSTALS && item->getCount() > 0 && mStarBase)
        mStarBase->addCrystals(item->getCount(), "event reward");
}
}  // namespace gameAPI
