#pragma once

#include "core/Event.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}
namespace game_logic::missions
{
class MissionLevel;
class Missions;
}
namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The daily missions of the own base: up to four slots, one per mission
// level, each waiting for its next mission or carrying one with a type, a
// progress counter and a reward. The server hands out the missions and keeps
// its own count from the player's actions; the client advances what it can
// see, pays a claimed reward and asks for the next missions when a slot's
// countdown ends ("update_missions"). The event missions share the
// enumerations. Main thread only.
class Missions : public event::Listener
{
public:
    enum State : int32_t
    {
        msInactive,
        msActive,
        msComplete,
        numStates,
    };

    // The protocol's mission types; there is no type 0.
    enum Type : int32_t
    {
        dmAttackAlienBase = 1,
        dmDestroyAlienBase,
        dmStealTitan,
        dmStealEnergy,
        dmCollectTitan,
        dmCollectEnergy,
        dmWarGamesPositionUpperOrEqual,
        dmDuelVictory,
        dmDuelParticipate,
        dmAnyBuildingBuildOrUpgrade,
        dmTypes,
    };

    // Levels 1 "simple", 2 "middle", 3 "hard": the slot's identity.
    static constexpr uint32_t kMaxSlots = 4;
    static constexpr const char* kUpdatePath = "/proto_gs_api/star_base/owner/update_missions";
    // A level's "update_time" when the config has none.
    static constexpr const char* kDefaultUpdateTime = "24h";
    static constexpr int32_t kNoHeroCards = 3;

    struct MissionInfo
    {
        int32_t mLevel = 0;
        int32_t mUpdateCounter = 0;  // seconds until the level's next mission; inactive slots
        int32_t mCounter = 0;        // 0..mRequired
        int32_t mOldCounter = 0;     // what the player saw last
        int32_t mRequired = 0;
        int32_t mOptionalTarget = 0;  // the worst war-games place that counts
        int32_t mType = 0;
        int32_t mState = msInactive;
        bool mIsNew = false;
        uint32_t mRewardCrystals = 0;
        int32_t mRewardHeroCardsType = kNoHeroCards;  // hero type; 3: none
        uint32_t mRewardHeroCardsCount = 0;
        StarBase* mStarBase = nullptr;  // not owned
    };

    explicit Missions(StarBase* starBase);
    ~Missions() override;
    Missions(const Missions&) = delete;
    Missions& operator=(const Missions&) = delete;

    // Both forms replace the slots; false without data, without a base, or
    // during the tutorial (the slots then stay as they were).
    bool load(const game_logic::profile_data::ProfileData* profile);
    bool load(const game_logic::missions::Missions* missions);
    // Asks for the current missions; nothing while a request is in flight.
    void requestMissions();
    bool isRequesting() const { return mMissionsRequestHandle != GSProtocol::GS_HANDLE_INVALID; }
    void onEvent(unsigned char id, void* data) override;

    // The countdown of the inactive slots, by the elapsed seconds.
    void update(float dt);
    // What other subsystems report: `amount` is the amount, the place or
    // the building type, by type.
    void addProgress(int32_t type, int32_t amount);

    void claimReward(uint32_t index);
    void abortMission(uint32_t index);
    void setMissionsSeen();

    // By slot index in level order; past the slots 0, 3 for the hero-card
    // type, false for the new flag.
    int32_t getMissionCounter(uint32_t index) const;
    int32_t getMissionOldCounter(uint32_t index) const;
    int32_t getMissionRequired(uint32_t index) const;
    int32_t getMissionState(uint32_t index) const;
    int32_t getMissionType(uint32_t index) const;
    int32_t getMissionUpdateCounter(uint32_t index) const;
    int32_t getMissionOptionalTarget(uint32_t index) const;
    uint32_t getMissionRewardCrystals(uint32_t index) const;
    int32_t getMissionRewardHeroCardsType(uint32_t index) const;
    uint32_t getMissionRewardHeroCardsCount(uint32_t index) const;
    bool isNewMission(uint32_t index) const;
    uint32_t missionsCount() const { return mCount; }
    bool isValid() const { return mIsLoaded; }

    // The level's config key; empty, reported, for another level.
    static const char* getLevelName(int32_t level);
    // Seconds of the level's "update_time"; 24 hours, reported, without it.
    static int32_t getUpdateTime(int32_t level);

private:
    bool loadLevels(const google::protobuf::RepeatedPtrField<game_logic::missions::MissionLevel>& levels);
    void loadSlot(MissionInfo& slot, const game_logic::missions::MissionLevel& message);
    // Back to waiting for the level's next mission; the seen counter and the
    // new flag stay.
    static void resetSlot(MissionInfo& slot);
    const MissionInfo* slot(uint32_t index) const { return index < mCount ? &mMissions[index] : nullptr; }

    MissionInfo mMissions[kMaxSlots];
    uint32_t mCount = 0;
    StarBase* mStarBase;  // not owned
    GSProtocol::Handle mMissionsRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    bool mIsLoaded = false;
};
}  // namespace gameAPI
