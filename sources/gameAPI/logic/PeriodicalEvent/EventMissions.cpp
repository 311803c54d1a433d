/*
 * Keeps the event base's missions and the points they pay, from the loaded profile to the spending
 * of points on the reward ladder. load fills the list and activates the first unfinished missions,
 * up to kMaxActive. addProgress then moves the active ones; when one finishes, complete pays its
 * points, refresh activates waiting missions and collectRewards buys the rungs the points reach.
 * useSavedPoints joins at that last step. Results go out as protocol actions and as calls to the
 * base's event handler, which may be absent.
 */
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"

#include "core/Assert.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "missions.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
// The header spells the number out, so this ties it to the building list: kNoBuilding must stay
// one past the last type, which buildingCount rejects.
static_assert(EventMissions::kNoBuilding == buildings::numBuildingTypes);

GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}

// Larger values would turn negative in an int32_t: 3000000000 becomes 2147483647 instead.
int32_t clampToInt(uint32_t value)
{
    return int32_t(std::min<uint32_t>(value, INT32_MAX));
}
}  // namespace

// Rebuilds the missions, points and notifications from the profile. Missions that arrive finished
// are marked complete without paying their points.
void EventMissions::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "data && mStarBase"))
        return;
    const PlayerInfo& player = mStarBase->getPlayerInfo();
    // The player's values are signed; a negative one would wrap to a huge unsigned number, so it
    // counts as 0.
    mPoints = uint32_t(std::max(player.getEventPoints(), 0));
    mSavedPoints = uint32_t(std::max(player.getRemainingEventPoints(), 0));
    mMissions.clear();
    GameAPIEventHandler* handler = handlerOf(mStarBase);
    for (const game_logic::missions::EventMission& message : profile->event_missions())
    {
        EventMissionInfo& info = mMissions.emplace_back();
        info.mStarBase = mStarBase;
        info.mIsNew = message.is_new();
        info.mType = int32_t(message.type());
        // The result is not used: a mission of an unknown type is reported but stays in the list,
        // so the indices still match the server's order.
        ZYR_CHECK_TEXT(info.mType >= Missions::dmAttackAlienBase && info.mType < Missions::dmTypes,
                       "unhandled daily mission type");
        info.mRequired = clampToInt(message.required());
        // Capping keeps the counter within 0..mRequired, so completion can be tested by equality:
        // 40 of 20 is stored as 20 of 20.
        info.mCounter = std::min(clampToInt(message.counter()), info.mRequired);
        // A mission that requires nothing becomes 1 of 1 and so counts as complete below.
        if (info.mRequired == 0)
            info.mCounter = info.mRequired = 1;
        // Without this message the building type and level both stay 0.
        if (message.has_upgrade_build_mission_info())
        {
            const auto& target = message.upgrade_build_mission_info();
            if (target.has_build_type())
                info.mBuildingType = buildings::typeFromProto(int64_t(target.build_type()));
            if (target.has_build_level())
                info.mBuildingLevel = clampToInt(target.build_level());
        }
        info.mState = Missions::msInactive;
        if (info.mCounter == info.mRequired)
        {
            info.mState = Missions::msComplete;
            if (handler)
                handler->onMissionComplete(0);
        }
        // Needs the final mRequired and mCounter, so it comes after the adjustments above. With no
        // old counter sent, both are equal and the mission shows no movement.
        info.mOldCounter = message.has_old_counter()
                               ? int32_t(std::min(message.old_counter(), uint32_t(info.mRequired)))
                               : info.mCounter;
        info.mRewardPoints = clampToInt(message.reward_points());
    }
    // Finished missions take no slot. The slots go out in list order, so no waiting mission stands
    // before an active one, which refresh relies on.
    int32_t active = 0;
    for (EventMissionInfo& info : mMissions)
        if (info.mState != Missions::msComplete && active < kMaxActive)
        {
            info.mState = Missions::msActive;
            ++active;
        }
    mNotifications.clear();
    // The protocol numbers the kinds from 1 and NotificationType from 0, so a sent 1 becomes
    // NOTIFICATION_NEW.
    for (const game_logic::missions::EventMissionNotification& note : profile->event_mission_notifications())
        mNotifications.emplace_back(int32_t(note.type()) - 1, int32_t(note.mission_id()));
    if (handler)
        handler->onMissionsLoaded();
}

// Dereferences mStarBase unchecked; addProgress, through which both calls come, has tested it.
int32_t EventMissions::buildingCount(const EventMissionInfo& info) const
{
    const std::vector<Building*>* list = info.mBuildingType >= 0 && info.mBuildingType < buildings::numBuildingTypes
                                             ? mStarBase->getBuildingsOfType(info.mBuildingType)
                                             : nullptr;
    if (!list)
        return 0;
    int32_t count = 0;
    for (const Building* building : *list)
        count += building->getLevel() >= info.mBuildingLevel ? 1 : 0;
    // Capped like the other counters: five matching buildings for a mission that requires three
    // give 3.
    return std::clamp(count, 0, info.mRequired);
}

void EventMissions::complete(EventMissionInfo& info, uint32_t index)
{
    info.mState = Missions::msComplete;
    // The sum is made in 64 bits and stops at UINT32_MAX instead of wrapping to a small number.
    mPoints = uint32_t(std::min<uint64_t>(uint64_t(mPoints) + uint32_t(std::max(info.mRewardPoints, 0)), UINT32_MAX));
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onEventMissionComplete(int32_t(index));
}

// One report moves every active mission it matches. Types other than the three handled here are
// left as the server sent them.
void EventMissions::addProgress(int32_t type, int32_t buildingType, int32_t amount)
{
    if (!mStarBase)
        return;
    bool completed = false;
    for (uint32_t i = 0; i < mMissions.size(); ++i)
    {
        EventMissionInfo& info = mMissions[i];
        if (info.mType != type || info.mState != Missions::msActive)
            continue;
        const int32_t before = info.mCounter;
        // The amount may be negative, and the 64-bit sum cannot overflow before it is clamped: 1
        // with -9 gives 0, not -8.
        if (type == Missions::dmCollectTitan || type == Missions::dmCollectEnergy)
            info.mCounter = int32_t(std::clamp<int64_t>(int64_t(info.mCounter) + amount, 0, info.mRequired));
        else if (type == Missions::dmAnyBuildingBuildOrUpgrade && buildingType == info.mBuildingType)
            info.mCounter = buildingCount(info);
        else
            continue;
        // Holds the value before the latest change; a report that changes nothing leaves it alone.
        if (info.mCounter != before)
            info.mOldCounter = before;
        if (info.mCounter == info.mRequired)
        {
            complete(info, i);
            completed = true;
        }
    }
    // Waits until the loop is over. A mission activated inside it, at a later index, would be
    // credited with the same report.
    if (completed)
        refresh();
}

// Walks the list once, filling free slots in order. A building mission that completes on
// activation takes no slot, so the walk goes on to the next one.
void EventMissions::refresh()
{
    GameAPIEventHandler* handler = handlerOf(mStarBase);
    int32_t active = 0;
    for (uint32_t i = 0; i < mMissions.size(); ++i)
    {
        EventMissionInfo& info = mMissions[i];
        if (info.mState == Missions::msInactive)
        {
            // Progress starts at activation; a counter loaded while the mission was waiting is
            // dropped.
            info.mCounter = info.mOldCounter = 0;
            info.mIsNew = true;
            info.mState = Missions::msActive;
            if (info.mType == Missions::dmAnyBuildingBuildOrUpgrade)
            {
                // The buildings may stand already: it counts them at once.
                const int32_t count = buildingCount(info);
                if (count >= info.mRequired)
                {
                    info.mCounter = info.mOldCounter = info.mRequired;
                    // It was never shown as active, so it is not marked new, and the handler hears
                    // of its completion but not of a new mission.
                    info.mIsNew = false;
                    complete(info, i);
                }
                else
                    info.mCounter = info.mOldCounter = count;
            }
            if (info.mState == Missions::msActive && handler)
                handler->onEventMissionNew(int32_t(i));
        }
        if (info.mState == Missions::msActive)
        {
            // This is the third active mission, as two were counted before it. Stopping here
            // leaves the rest inactive.
            if (active == kMaxActive - 1)
                break;
            ++active;
        }
    }
    if (handler)
        handler->onMissionComplete(0);
    collectRewards();
    clearNotifications();
}

void EventMissions::collectRewards()
{
    if (!mStarBase)
        return;
    EventRewards& ladder = getEventRewards(*mStarBase);
    GameAPIEventHandler* handler = handlerOf(mStarBase);
    // The index is asked for again after each collect, which moves it to the next open rung; a
    // negative one means none is left. With rungs of 20 and 30, 55 points buy both and leave 5.
    for (int32_t index = ladder.getCurrentRewardIndex(); index >= 0; index = ladder.getCurrentRewardIndex())
    {
        const uint32_t cost = ladder.getPoints(index);
        if (mPoints < cost)
            break;
        mPoints -= cost;
        // The player picks a choose-one rung's item later; the choice tells the server.
        const bool chooseOne = ladder.getRewardForChooseOffer(index) != nullptr;
        ladder.collect(index);
        if (!chooseOne)
            protocol::sendStarBaseAction(protocol::sbaClaimRewardByIndex,
                                         {protocol::NamedUniParam("reward_index", index)});
        if (handler)
            handler->onEventRewardCollected(index);
    }
    // Called even when no rung was bought, as the callers may have raised the points.
    if (handler)
        handler->onEventPointsChanged();
}

void EventMissions::setMissionsSeen()
{
    // The server is told once per change: a second call finds nothing new or moved and sends
    // nothing.
    bool changed = false;
    for (const EventMissionInfo& info : mMissions)
        changed = changed || info.mIsNew || info.mCounter != info.mOldCounter;
    if (!changed)
        return;
    for (EventMissionInfo& info : mMissions)
    {
        info.mIsNew = false;
        info.mOldCounter = info.mCounter;
    }
    protocol::sendStarBaseAction(protocol::sbaMissionPlayerSee);
}

void EventMissions::clearNotifications()
{
    mNotifications.clear();
    protocol::sendStarBaseAction(protocol::sbaClearMissionNotifications);
}

void EventMissions::useSavedPoints()
{
    mPoints = uint32_t(std::min<uint64_t>(uint64_t(mPoints) + mSavedPoints, UINT32_MAX));
    mSavedPoints = 0;
    // Sent before the rewards are collected, so the exchange precedes the claims it pays for.
    protocol::sendStarBaseAction(protocol::sbaExchangeEventPoints);
    collectRewards();
}

int32_t EventMissions::getMissionCounter(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mCounter : 0;
}
int32_t EventMissions::getMissionOldCounter(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mOldCounter : 0;
}
int32_t EventMissions::getMissionRequired(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mRequired : 0;
}
bool EventMissions::isNewMission(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found && found->mIsNew;
}
int32_t EventMissions::getMissionState(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mState : 0;
}
int32_t EventMissions::getMissionReward(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mRewardPoints : 0;
}
int32_t EventMissions::getMissionType(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mType : 0;
}
int32_t EventMissions::getBuildingType(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    // 0 is a valid building type, so it cannot mark a missing mission here as it does in the other
    // getters.
    return found ? found->mBuildingType : kNoBuilding;
}
int32_t EventMissions::getBuildingLevel(uint32_t index) const
{
    const EventMissionInfo* found = mission(index);
    return found ? found->mBuildingLevel : 0;
}
int32_t EventMissions::getNotificationType(uint32_t index) const
{
    return index < mNotifications.size() ? mNotifications[index].first : int32_t(numNotificationTypes);
}
int32_t EventMissions::getNotificationMissionId(uint32_t index) const
{
    return index < mNotifications.size() ? mNotifications[index].second : -1;
}
}  // namespace gameAPI
