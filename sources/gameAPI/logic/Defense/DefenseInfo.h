#pragma once

#include "gameAPI/logic/resources/ResourceWS.h"

#include <cstdint>
#include <vector>

namespace game_logic::defense_mode
{
class DefenseModeData;
}

namespace gameAPI
{
class StarBase;

// The player's standing in the defense mode as the server reports it with
// the profile: whether the mode is open, the current run's end time, wave,
// damage and earned red credits, the rewards of earlier runs, the health the
// heroes kept and when the run may be reset. Every star base owns one.
// Times are server seconds. Main thread only.
class DefenseInfo
{
public:
    // Remaining health of one hero after defense battles (1 = full).
    struct HeroHealth
    {
        uint32_t heroId;  // the hero's type
        float health;
    };

    explicit DefenseInfo(StarBase* starBase) : mStarBase(starBase) {}
    virtual ~DefenseInfo() = default;

    // False for null. Hero health is taken only on a defense-mode base, whose
    // pads let go of the heroes that fell.
    bool load(const game_logic::defense_mode::DefenseModeData* data);
    // Marks the run finished once its end time has come.
    void update();

    // "defense_mode" "hq_level_required"; a value of 0 or less is reported
    // and used as it is.
    static int32_t getInfo_minHQLevel();
    void checkHQLevel();
    bool isEnabled() const { return mEnabled; }
    uint32_t getWaveNumber() const { return mWaveNumber; }
    uint64_t getTotalDamage() const { return mTotalDamage; }
    int64_t getEndTime() const { return mEndTime; }
    int32_t getRemainedTime() const;
    int32_t getBattleRemainedTime() const;
    bool isFinished() const { return mFinished; }
    bool isRewardCollected() const { return mRewardCollected; }
    uint32_t getBattleDuration() const { return mBattleDuration; }
    const ResourceWSList& getEarnedRewards() const { return mEarnedRewards; }
    // The earned red credits, raised by the VIP level's red-credits bonus.
    int32_t getEarnedRedCredits() const;
    bool canCollectReward() const;
    // Tells the server, adds the red credits to the base and keeps them as
    // the last result; refused (reported) unless canCollectReward.
    bool collectReward();
    int32_t getNumLastResults() const { return int32_t(mLastResults.size()); }
    int32_t getLastResultRedCreditsCount(int32_t index) const;
    int32_t getResetProgressRemainedTime() const;
    // Tells the server and zeroes the record.
    void resetProgress();
    // 1 for a hero without a record.
    float getHeroHealth(uint32_t heroId) const;
    int32_t getNumHeroHealth() const { return int32_t(mHeroHealth.size()); }

private:
    StarBase* mStarBase;
    bool mEnabled = false;
    int64_t mEndTime = 0;  // 0: none
    bool mFinished = false;
    uint32_t mWaveNumber = 0;
    uint64_t mTotalDamage = 0;
    ResourceWSList mEarnedRewards;
    bool mRewardCollected = false;
    std::vector<ResourceWSList> mLastResults;  // oldest first
    uint32_t mBattleDuration = 0;              // seconds
    std::vector<HeroHealth> mHeroHealth;
    uint32_t mResetProgressTime = 0;
};
}  // namespace gameAPI
