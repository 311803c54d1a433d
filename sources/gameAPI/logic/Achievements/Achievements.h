#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"

#include <cstdint>
#include <memory>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The player's achievements: long-running goals of up to three stars. The
// server counts the progress and sends it with the profile; the
// "achievements" config gives, per achievement and star, the progress
// target and the crystals and experience paid when the star is claimed.
// Claiming pays on the device and queues "achievement_claim_reward". Reached
// achievements are reported to the platform's game services once their list
// is loaded (event 101). Main thread only.
class Achievements : public event::Listener
{
public:
    static constexpr int32_t kMaxStars = 3;
    static constexpr uint32_t kNameSize = 32;  // 31 characters
    static constexpr int32_t kNumGameServicesIds = 15;

    struct AchievementInfo
    {
        SimpleString<kNameSize> name;
        int32_t stars = 0;     // claimed, 0..3
        int32_t progress = 0;  // the server's counter
    };

    explicit Achievements(StarBase* starBase);
    ~Achievements() override;

    // Keeps the profile's achievements that the config knows, in order.
    bool load(const game_logic::profile_data::ProfileData* profile);

    int32_t getNumInfos() const { return mNumInfos; }
    // Null, reported, for a bad index.
    const AchievementInfo* getItem(int32_t index) const;
    // "" and 0 for a bad index.
    const char* getName(int32_t index) const;
    int32_t getNumStars(int32_t index) const;
    int32_t getProgress(int32_t index) const;
    // Percent of the next star's target, 0..100; 0 for a target of 0 or less.
    int32_t getCompletePercent(int32_t index) const;
    bool canClaimReward(int32_t index) const;
    bool claimReward(int32_t index);

    // The config's values of an achievement's star; 0, reported, when absent.
    static int32_t getInfo_target(const char* name, int32_t star);
    static int32_t getInfo_crystals(const char* name, int32_t star);
    static int32_t getInfo_exp(const char* name, int32_t star);

    // The game services' identifier of each of the fifteen reported
    // achievements is a setting of the game-services account; without one
    // the achievement is not reported. False for a name outside the table.
    static bool setGameServicesId(const char* name, const char* identifier);
    // "" when unset or for a name outside the table.
    static const char* getGameServicesId(const char* name);
    // The table's achievement names, in order.
    static const char* getGameServicesName(int32_t index);

    void onEvent(unsigned char id, void* data) override;

private:
    void reportToGameServices() const;

    StarBase* mStarBase;  // the owner
    std::unique_ptr<AchievementInfo[]> mInfos;
    int32_t mNumInfos = 0;
    bool mWaitingForGameServices = false;
};
}  // namespace gameAPI
