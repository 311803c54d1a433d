#pragma once

#include "core/Event.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "network/GSProtocol/GSProtocol.h"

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

// The star base's rewards: NEW, the unclaimed rewards of the profile, and
// EVENTS, the rewards that reward-list requests brought, gathered over every
// event type asked for. One list request is in flight at a time; after
// every answer, failed or not, the scripts hear "onRewardsLoaded".
class PlayerRewards : public event::Listener
{
public:
    enum RewardsListType : int32_t
    {
        NEW = 1,
        EVENTS,
        RewardsListType_END,
    };
    static constexpr const char* kListPath = "/proto_gs_api/star_base/rewards/player_rewards";

    explicit PlayerRewards(StarBase* starBase);
    ~PlayerRewards() override;
    PlayerRewards(const PlayerRewards&) = delete;
    PlayerRewards& operator=(const PlayerRewards&) = delete;

    // NEW from the profile's rewards, sorted by event type: every type but
    // 11, 8 and 13 first, then those three in that order (not stable).
    void load(const game_logic::profile_data::ProfileData& profile);
    void setPlayerSee(bool seen) { mPlayerSee = seen; }
    // False when the seen flag is; otherwise every EVENTS reward claimed.
    bool isPlayerSee() const;
    // Asks the server for the rewards of one event type; true also while a
    // request is in flight (nothing more is sent).
    bool loadEventsRewardsList(int32_t eventType);
    bool isListRequesting() const { return mListHandle != GSProtocol::GS_HANDLE_INVALID; }

    // The first reward of the id in the list; null for another kind.
    PlayerReward* getReward(int32_t kind, int32_t id) const;
    PlayerReward* getRewardByIndex(int32_t kind, int32_t index) const;
    int32_t getCount(int32_t kind) const;
    // Claims the reward; a NEW record then leaves its list, claimed before or not.
    void applyReward(int32_t kind, int32_t id);
    int32_t getChipsCount(int32_t kind, int32_t id, int32_t tier) const;
    int32_t getChipsModulesCount(int32_t kind, int32_t id, int32_t tier) const;
    // Null without the reward or the corporation.
    const PlayerReward::LogoInfo* getCorpMassacreCorporationLogo(int32_t kind, int32_t id, int32_t index) const;

    // Takes an answer body to the list request: known ids take their claimed
    // flag, new ones join EVENTS. False when it does not parse.
    bool takeListAnswer(const uint8_t* data, int32_t size);

    void onEvent(unsigned char id, void* data) override;

    // The sort rank of an event type in NEW.
    static int32_t sortPriority(int32_t eventType);

private:
    using List = std::vector<std::unique_ptr<PlayerReward>>;
    const List* list(int32_t kind) const;

    StarBase* mStarBase;
    List mNew;
    List mEvents;
    GSProtocol::Handle mListHandle = GSProtocol::GS_HANDLE_INVALID;
    bool mPlayerSee = true;
};
}  // namespace gameAPI
