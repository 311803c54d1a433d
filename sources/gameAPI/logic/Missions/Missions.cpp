/*
 * Keeps the mission slots of one base in step with the server. Profile data and update answers
 * both end in loadLevels(), which rebuilds the slots, sorts them by level and tells the base's
 * event handler. From then on addProgress() moves active slots towards complete, claimReward() and
 * abortMission() send a slot back to waiting, and update() counts waiting slots down until
 * requestMissions() asks for a new set. mIsLoaded gates the countdown and the progress, and the
 * request handle allows one request at a time.
 */
#include "gameAPI/logic/Missions/Missions.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "missions.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gameAPI
{
namespace
{
// The two building types whose upgrades a mission does not count.
static_assert(buildings::btWall == 22 && buildings::btHelicopterPlatform == 33);

// Null without a base; callers test the result before they notify.
GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}

// A protocol count as a signed number; 2^31 and above read as negative.
int32_t asSigned(uint32_t value)
{
    return int32_t(value);
}
}  // namespace

Missions::Missions(StarBase* starBase) : mStarBase(starBase)
{
    // The event covers finished requests in general; onEvent() picks out its own by the handle.
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

Missions::~Missions()
{
    // An answer must not reach a base that is gone.
    if (mMissionsRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mMissionsRequestHandle);
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

const char* Missions::getLevelName(int32_t level)
{
    switch (level)
    {
    case 1:
        return "simple";
    case 2:
        return "middle";
    case 3:
        return "hard";
    default:
        ZYR_CHECK_TEXT(false, "unhandled level");
        return "";
    }
}

int32_t Missions::getUpdateTime(int32_t level)
{
    const plist::Elem root = config::getConfigByName("missions");
    const plist::Elem attr = plist::getElem(plist::getElem(root, getLevelName(level)), "update_time");
    // Used when the level or its attribute is missing from the config.
    const char* text = kDefaultUpdateTime;
    if (ZYR_CHECK_TEXT(bool(attr), "attr.isValid()"))
        text = plist::getString(attr, kDefaultUpdateTime);
    // Capped before the cast: a longer time would turn negative, and update() would take the slot
    // as due at once.
    return int32_t(std::min<uint32_t>(game_tools::parseConfigTimeStr(text), INT32_MAX));
}

bool Missions::load(const game_logic::profile_data::ProfileData* profile)
{
    // A refused load also clears mIsLoaded, so update() and addProgress() stand still until a
    // later load succeeds.
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "data && mStarBase"))
    {
        mIsLoaded = false;
        return false;
    }
    return loadLevels(profile->missions());
}

bool Missions::load(const game_logic::missions::Missions* missions)
{
    if (!ZYR_CHECK_TEXT(missions && mStarBase, "data && mStarBase"))
    {
        mIsLoaded = false;
        return false;
    }
    return loadLevels(missions->mission_levels());
}

bool Missions::loadLevels(const google::protobuf::RepeatedPtrField<game_logic::missions::MissionLevel>& levels)
{
    // Reads mStarBase without a test, so both load() forms check it first.
    if (mStarBase->getTutorial().isActive())
    {
        mIsLoaded = false;
        return false;
    }
    mCount = 0;
    for (const game_logic::missions::MissionLevel& level : levels)
    {
        // Surplus levels are cut in message order, before the sort: of five, the fifth is dropped
        // whatever its level.
        if (mCount == kMaxSlots)
            break;
        MissionInfo& slot = mMissions[mCount++];
        // Clears what the previous mission left, because loadSlot() skips the fields that a
        // message lacks.
        slot = MissionInfo();
        loadSlot(slot, level);
    }
    // Stable, so two missions of one level keep the order they were sent in. The indices taken by
    // claimReward(), abortMission() and the getters refer to the sorted order.
    std::stable_sort(mMissions, mMissions + mCount,
                     [](const MissionInfo& a, const MissionInfo& b) { return a.mLevel < b.mLevel; });
    // An empty list still returns true, but the missions count as not loaded and the handler hears
    // nothing.
    mIsLoaded = mCount > 0;
    if (mIsLoaded)
        if (GameAPIEventHandler* handler = handlerOf(mStarBase))
            handler->onMissionsLoaded();
    return true;
}

// Expects a freshly reset slot. A message with a mission makes it active or complete; one without
// makes it inactive with a countdown. onMissionComplete() can fire from here, before the remaining
// slots are filled and sorted and before onMissionsLoaded(), so the level it passes is the usable
// key at that point, not an index.
void Missions::loadSlot(MissionInfo& slot, const game_logic::missions::MissionLevel& message)
{
    slot.mLevel = int32_t(message.level());
    slot.mIsNew = message.is_new();
    slot.mStarBase = mStarBase;
    if (message.has_mission())
    {
        const game_logic::missions::Mission& mission = message.mission();
        slot.mType = int32_t(mission.type());
        // Only reports: an unknown type is still stored, and addProgress() has no case that would
        // move its counter.
        ZYR_CHECK_TEXT(slot.mType >= dmAttackAlienBase && slot.mType < dmTypes, "unhandled daily mission type");
        slot.mRequired = asSigned(mission.required());
        // A count that reads as negative starts from 0, and one past the goal stops at it: 7 sent
        // for 5 required is stored as 5.
        const int32_t sent = std::max(0, asSigned(mission.counter()));
        slot.mCounter = std::min(sent, slot.mRequired);
        if (mission.has_optional_target())
            slot.mOptionalTarget = asSigned(mission.optional_target());
        if (slot.mRequired == 0)
            slot.mCounter = slot.mRequired = 1;
        // Complete at the required count; a mission that requires nothing is done at 1 of 1.
        if (slot.mRequired > slot.mCounter)
            slot.mState = msActive;
        else
        {
            slot.mState = msComplete;
            if (GameAPIEventHandler* handler = handlerOf(mStarBase))
                handler->onMissionComplete(slot.mLevel);
        }
        // Capped at the goal like the counter. An old count of 2 beside a counter of 5 makes
        // setMissionsSeen() report a change; without an old count the two are equal and nothing is
        // unseen.
        slot.mOldCounter = mission.has_old_counter()
                               ? int32_t(std::min(mission.old_counter(), uint32_t(slot.mRequired)))
                               : slot.mCounter;
    }
    else
    {
        slot.mState = msInactive;
        // The timestamp is absolute server time: 1030 read at 1000 leaves 30 s. The difference is
        // taken in 64 bits because it can leave the int32_t range. An overdue slot gets a negative
        // count, which update() treats as due.
        const int64_t left = int64_t(message.update_timestamp()) - game_tools::getServerTime();
        slot.mUpdateCounter = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    }
    if (message.has_reward_crystals())
        slot.mRewardCrystals = message.reward_crystals();
    if (message.has_hero_cards())
    {
        slot.mRewardHeroCardsType = Hero::typeFromProto(int32_t(message.hero_cards().hero_type()));
        slot.mRewardHeroCardsCount = message.hero_cards().count();
    }
}

void Missions::requestMissions()
{
    // update() can call in here on every step while a slot is due, so a pending request must stop
    // the next one.
    if (mMissionsRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    // The server counts from the actions: everything the player did goes first.
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    mMissionsRequestHandle = GSProtocol::makeRequest(kUpdatePath, keys, profile::getGameAPIQueue());
    // A request that could not be made leaves the handle invalid, so the next update() with a due
    // slot tries again.
    if (!ZYR_CHECK_TEXT(mMissionsRequestHandle != GSProtocol::GS_HANDLE_INVALID,
                        "mMissionsRequestHandle != GS_HANDLE_INVALID"))
        ZYR_LOG_ERROR("requestMissions():error in request \"%s\".\n", kUpdatePath);
}

void Missions::onEvent(unsigned char id, void* data)
{
    // Nothing else here resets the handle after an answer, so this call must leave it invalid;
    // otherwise requestMissions() would keep returning early.
    const GSProtocol::Response* finished = GSProtocol::takeFinished(id, data, mMissionsRequestHandle);
    if (!finished)
        return;
    // A failed request changes no slot. A due slot stays at 0 or below, and update() asks again.
    if (!GSProtocol::isAnswered(*finished))
    {
        ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                     "mMissionsRequestHandle.\n");
        return;
    }
    // A broken body keeps the slots: loading what little parsed would empty
    // them and stop the countdown.
    game_logic::missions::Missions message;
    if (finished->dataSize < 0 || !message.ParseFromArray(finished->data, finished->dataSize))
    {
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                        "mMissionsRequestHandle.\n");
        return;
    }
    load(&message);
}

void Missions::update(float dt)
{
    if (!mIsLoaded)
        return;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        MissionInfo& slot = mMissions[i];
        if (slot.mState != msInactive)
            continue;
        // One answer replaces all the slots, so the first one due is enough and the pass ends
        // here.
        if (slot.mUpdateCounter <= 0)
        {
            // Asked again on every step while the server keeps failing.
            requestMissions();
            return;
        }
        slot.mUpdateCounter = int32_t(std::trunc(float(slot.mUpdateCounter) - dt));
    }
}

// Advances each active slot of the given type, then compares its counter with the goal. Types
// without a case, such as dmStealTitan, are not counted here; their progress arrives with the next
// load.
void Missions::addProgress(int32_t type, int32_t amount)
{
    if (!mIsLoaded)
        return;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        MissionInfo& slot = mMissions[i];
        if (slot.mType != type || slot.mState != msActive)
            continue;
        const int32_t before = slot.mCounter;
        auto plusOne = [&slot] { slot.mCounter = std::min(std::max(slot.mCounter, 0) + 1, slot.mRequired); };
        switch (type)
        {
        case dmCollectTitan:
        case dmCollectEnergy:
            // Summed in 64 bits so that a large amount cannot overflow, then held to the goal: 8
            // of 10 plus 5 gives 10.
            slot.mCounter = int32_t(std::clamp<int64_t>(int64_t(slot.mCounter) + amount, 0, slot.mRequired));
            break;
        case dmWarGamesPositionUpperOrEqual:
            // A lower place is better: with a target of 3, place 2 counts and place 4 does not.
            if (amount <= slot.mOptionalTarget)
                plusOne();
            break;
        case dmDuelVictory:
            // A victory is not counted locally; the server's answer brings the new counter.
            requestMissions();
            break;
        case dmDuelParticipate:
            plusOne();
            break;
        case dmAnyBuildingBuildOrUpgrade:
            if (amount != buildings::btWall && amount != buildings::btHelicopterPlatform)
                plusOne();
            break;
        default:
            break;
        }
        GameAPIEventHandler* handler = handlerOf(mStarBase);
        // Counters stop exactly at the goal, so equality is a sufficient test. On completion the
        // handler gets onMissionComplete() first and onMissionStateChanged() after it.
        if (slot.mCounter == slot.mRequired)
        {
            slot.mState = msComplete;
            if (handler)
                handler->onMissionComplete(slot.mLevel);
        }
        if (slot.mCounter != before)
        {
            // Keeps the value from before this step, so the slot differs from its old counter
            // until setMissionsSeen() levels them.
            slot.mOldCounter = before;
            if (handler)
                handler->onMissionStateChanged(slot.mLevel);
        }
    }
}

// Keeps mLevel, which getUpdateTime() needs here and callers still read afterwards. mType stays
// too, but addProgress() passes over the slot because it is no longer active.
void Missions::resetSlot(MissionInfo& slot)
{
    slot.mState = msInactive;
    slot.mUpdateCounter = getUpdateTime(slot.mLevel);
    slot.mCounter = slot.mRequired = slot.mOptionalTarget = 0;
    slot.mRewardCrystals = 0;
    slot.mRewardHeroCardsType = kNoHeroCards;
    slot.mRewardHeroCardsCount = 0;
}

// Pays first and resets last: resetSlot() wipes the reward fields, and the inactive state it sets
// makes a second claim fail the check.
void Missions::claimReward(uint32_t index)
{
    if (index >= mCount)
        return;
    MissionInfo& slot = mMissions[index];
    if (!ZYR_CHECK_TEXT(slot.mState == msComplete && mStarBase, "false"))
        return;
    // Cards need a type from 0 to 2 and a count above 0; anything else pays no cards.
    const bool cards =
        slot.mRewardHeroCardsType >= 0 && slot.mRewardHeroCardsType < kNoHeroCards && slot.mRewardHeroCardsCount != 0;
    // With nothing to pay the slot stays complete and no action is sent.
    if (!ZYR_CHECK_TEXT(slot.mRewardCrystals != 0 || cards, "false"))
        return;
    // Capped because a larger unsigned amount would turn negative in the cast.
    if (slot.mRewardCrystals != 0)
        mStarBase->addCrystals(int32_t(std::min<uint32_t>(slot.mRewardCrystals, INT32_MAX)), "reward_for_mission");
    if (cards)
        mStarBase->getHeroesInventory().addHeroCards(
            slot.mRewardHeroCardsType, int32_t(std::min<uint32_t>(slot.mRewardHeroCardsCount, INT32_MAX)));
    protocol::sendStarBaseAction(protocol::sbaMissionClaimReward,
                                 {protocol::NamedUniParam("mission_level", slot.mLevel)});
    resetSlot(slot);
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onMissionStateChanged(slot.mLevel);
}

void Missions::abortMission(uint32_t index)
{
    if (index >= mCount)
        return;
    MissionInfo& slot = mMissions[index];
    // A complete mission cannot be skipped, so its unclaimed reward is kept.
    if (!ZYR_CHECK_TEXT(slot.mState == msActive, "false"))
        return;
    resetSlot(slot);
    protocol::sendStarBaseAction(protocol::sbaMissionSkip, {protocol::NamedUniParam("mission_level", slot.mLevel)});
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onMissionStateChanged(slot.mLevel);
}

void Missions::setMissionsSeen()
{
    bool changed = false;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        MissionInfo& slot = mMissions[i];
        // Compared before the two lines below level the values. A second call in a row finds no
        // difference and sends no action.
        changed = changed || slot.mIsNew || slot.mCounter != slot.mOldCounter;
        slot.mIsNew = false;
        slot.mOldCounter = slot.mCounter;
    }
    if (changed)
        protocol::sendStarBaseAction(protocol::sbaMissionPlayerSee);
}

int32_t Missions::getMissionCounter(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mCounter : 0;
}
int32_t Missions::getMissionOldCounter(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mOldCounter : 0;
}
int32_t Missions::getMissionRequired(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mRequired : 0;
}
// Past the slots the result is 0, the same value as msInactive; compare with missionsCount() to
// tell them apart.
int32_t Missions::getMissionState(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mState : 0;
}
int32_t Missions::getMissionType(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mType : 0;
}
int32_t Missions::getMissionUpdateCounter(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mUpdateCounter : 0;
}
int32_t Missions::getMissionOptionalTarget(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mOptionalTarget : 0;
}
uint32_t Missions::getMissionRewardCrystals(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mRewardCrystals : 0;
}
// Falls back to kNoHeroCards rather than 0, because 0 is a valid hero type in claimReward().
int32_t Missions::getMissionRewardHeroCardsType(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mRewardHeroCardsType : kNoHeroCards;
}
uint32_t Missions::getMissionRewardHeroCardsCount(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found ? found->mRewardHeroCardsCount : 0;
}
bool Missions::isNewMission(uint32_t index) const
{
    const MissionInfo* found = slot(index);
    return found && found->mIsNew;
}
}  // namespace gameAPI
