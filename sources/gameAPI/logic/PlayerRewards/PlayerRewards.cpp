/*
 * Keeps a star base's rewards in two lists and claims them by id. The profile fills NEW, while
 * EVENTS grows from list requests: the request handle is stored, the finished event leads to the
 * parser, and the scripts are then told. The handle doubles as the busy flag, so it must be
 * invalid whenever no request is open. A claimed NEW reward is removed, but a claimed EVENTS
 * reward stays, because later answers and the seen state are checked against it.
 */
#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"

#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"

#include "profile_data.pb.h"
#include "rewards.pb.h"

#include <algorithm>

namespace gameAPI
{
PlayerRewards::PlayerRewards(StarBase* starBase) : mStarBase(starBase)
{
    // The registration is paired with the one undone in the destructor; in between, onEvent can be
    // called for any finished request, not just this object's.
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

PlayerRewards::~PlayerRewards()
{
    // An answer must not reach a base that is gone.
    if (mListHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mListHandle);
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

// Lower ranks come first. Types without a case share rank 0, so their order among themselves is
// left open by the sort.
int32_t PlayerRewards::sortPriority(int32_t eventType)
{
    switch (eventType)
    {
    case PlayerReward::LEAGUE_TUTORIAL:
        return 1;
    case PlayerReward::WAR_TUTORIAL:
        return 2;
    case PlayerReward::VALUABLE_CARGO:
        return 3;
    default:
        return 0;
    }
}

void PlayerRewards::load(const game_logic::profile_data::ProfileData& profile)
{
    for (const game_logic::rewards::PlayerReward& message : profile.player_rewards())
    {
        auto reward = std::make_unique<PlayerReward>();
        // The star base's VIP state is read during this call, so it must be loaded before the
        // rewards for the credit bonus to count.
        reward->load(message, mStarBase);
        mNew.push_back(std::move(reward));
    }
    // The whole list is sorted, not just the added part, so a second load still leaves NEW in rank
    // order.
    std::sort(mNew.begin(), mNew.end(), [](const auto& a, const auto& b) {
        return sortPriority(a->getEventType()) < sortPriority(b->getEventType());
    });
}

bool PlayerRewards::isPlayerSee() const
{
    if (!mPlayerSee)
        return false;
    // An empty EVENTS list counts as seen, since all_of is true for no elements.
    return std::all_of(mEvents.begin(), mEvents.end(), [](const auto& reward) { return reward->isClaimed(); });
}

bool PlayerRewards::loadEventsRewardsList(int32_t eventType)
{
    // The type is not compared: asking for another event type during a request also returns true
    // without being sent, so the caller has to ask again after the answer.
    if (mListHandle != GSProtocol::GS_HANDLE_INVALID)
        return true;
    // Waiting actions, such as a claim, are posted ahead of this request. They travel on another
    // queue, so this does not fix the order of arrival.
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    uint8_t bytes[4];
    // The type is written as four bytes, lowest first, whatever the machine's byte order: 18
    // becomes 12 00 00 00 in hex.
    for (int32_t i = 0; i < 4; ++i)
        bytes[i] = uint8_t((uint32_t(eventType) >> (8 * i)) & 0xff);
    gs_protocol::addKeyValueBytes(keys, "event_type", bytes, 4);
    mListHandle = GSProtocol::makeRequest(kListPath, keys, GSProtocol::getDefaultQueue());
    if (mListHandle == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_LOG_WARNING("mListHandle == GS_HANDLE_INVALID.\n");
        return false;
    }
    return true;
}

const PlayerRewards::List* PlayerRewards::list(int32_t kind) const
{
    if (kind == NEW)
        return &mNew;
    if (kind == EVENTS)
        return &mEvents;
    return nullptr;
}

// Rewards are held by unique_ptr, so the returned pointer survives growth and sorting of the list,
// but not the removal of its reward.
PlayerReward* PlayerRewards::getReward(int32_t kind, int32_t id) const
{
    const List* rewards = list(kind);
    if (!rewards)
        return nullptr;
    for (const auto& reward : *rewards)
        if (reward->getId() == id)
            return reward.get();
    return nullptr;
}

PlayerReward* PlayerRewards::getRewardByIndex(int32_t kind, int32_t index) const
{
    const List* rewards = list(kind);
    if (!rewards || index < 0 || size_t(index) >= rewards->size())
        return nullptr;
    return (*rewards)[size_t(index)].get();
}

int32_t PlayerRewards::getCount(int32_t kind) const
{
    const List* rewards = list(kind);
    return rewards ? int32_t(rewards->size()) : 0;
}

void PlayerRewards::applyReward(int32_t kind, int32_t id)
{
    PlayerReward* reward = getReward(kind, id);
    if (!reward || !mStarBase)
        return;
    reward->apply(*mStarBase);
    if (kind != NEW)
        return;
    // The position is looked up after apply, in the list as it is by then. Erasing destroys the
    // object, so reward must not be used past this point.
    const auto at = std::find_if(mNew.begin(), mNew.end(), [id](const auto& r) { return r->getId() == id; });
    if (at != mNew.end())
        mNew.erase(at);
}

int32_t PlayerRewards::getChipsCount(int32_t kind, int32_t id, int32_t tier) const
{
    const PlayerReward* reward = getReward(kind, id);
    return reward ? reward->getChipsCount(tier) : 0;
}

int32_t PlayerRewards::getChipsModulesCount(int32_t kind, int32_t id, int32_t tier) const
{
    const PlayerReward* reward = getReward(kind, id);
    return reward ? reward->getChipsModulesCount(tier) : 0;
}

const PlayerReward::LogoInfo* PlayerRewards::getCorpMassacreCorporationLogo(int32_t kind, int32_t id,
                                                                            int32_t index) const
{
    const PlayerReward* reward = getReward(kind, id);
    if (!reward || index < 0 || size_t(index) >= reward->getMassacreCorporations().size())
        return nullptr;
    return &reward->getMassacreCorporations()[size_t(index)].logo;
}

bool PlayerRewards::takeListAnswer(const uint8_t* data, int32_t size)
{
    game_logic::rewards::PlayerRewards message;
    // Parsing comes before any change, so an unreadable body leaves EVENTS as it was. An empty
    // body with a valid pointer parses as a message without rewards and succeeds.
    if (!data || size < 0 || !message.ParseFromArray(data, size))
        return false;
    ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):rewards is ok: count - %d.\n", message.rewards_size());
    for (const game_logic::rewards::PlayerReward& entry : message.rewards())
    {
        bool known = false;
        // The search includes rewards added earlier in this same answer, so an id listed twice is
        // stored once and its second entry just sets the flag.
        for (const auto& reward : mEvents)
            if (reward->getId() == int32_t(entry.reward_id()))
            {
                // The server's flag replaces the local one; the items and event data of a known
                // reward are not read again.
                reward->setClaimed(entry.claimed());
                known = true;
            }
        if (known)
            continue;
        auto reward = std::make_unique<PlayerReward>();
        reward->load(entry, mStarBase);
        mEvents.push_back(std::move(reward));
    }
    return true;
}

void PlayerRewards::onEvent(unsigned char id, void* data)
{
    // Null means the event belongs to another request. Otherwise takeFinished has also released
    // mListHandle, so the scripts can ask for the next list from within onRewardsLoaded.
    const GSProtocol::Response* finished = GSProtocol::takeFinished(id, data, mListHandle);
    if (!finished)
        return;
    const GSProtocol::Response& response = *finished;
    if (!GSProtocol::isAnswered(response))
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mListHandle.\n");
    else if (!takeListAnswer(response.data, response.dataSize))
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mListHandle.\n");
    // The handler gets true after a failed answer too, so the outcome shows in the lists and the
    // log, not in the argument.
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onRewardsLoaded(true);
}
}  // namespace gameAPI
