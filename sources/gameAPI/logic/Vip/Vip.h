#pragma once

#include "gameAPI/logic/resources/ResourceWS.h"

#include <cstdint>

namespace game_logic::profile_data
{
class PlayerVipLevel;
}

namespace gameAPI
{
class StarBase;
}

// The player's VIP level: experience from store purchases and rewards raises
// it, each level reached accrues a reward the player collects, and the level's
// bonuses shorten durations or raise incomes. The speed-ups (up to
// atResearchingSpeedup) divide a duration, the others multiply a value.
// Lives in the star base; main thread only.
class Vip
{
public:
    enum AbilityType : int32_t
    {
        atNonBattleBuildSpeedup,   // "building_builds"
        atBattleBuildSpeedup,      // "building_towers"
        atHeroUpgradeSpeedup,      // "heroes_upgrade"
        atUnitUpgradeSpeedup,      // "units_upgrade"
        atTechUpgradeSpeedup,      // "technologies_upgrade"
        atResearchingSpeedup,      // "researching"
        atAMGenFromEnergySpeedup,  // "generate_am_from_energy"
        atAMGenFromTitanSpeedup,   // "generate_am_from_titan"
        atRedCreditsBonus,         // "receiving_red_credits"
        atBlueCreditsBonus,        // "receiving_blue_credits"
        numAbilityTypes,
    };
    // The first level of the config without a bonus of a type.
    static constexpr uint32_t kNoAbilityLevel = 123;

    explicit Vip(gameAPI::StarBase* starBase = nullptr) : mStarBase(starBase) {}

    // Level, experience and the accrued level rewards of the profile; false
    // for no message. Reward items other than crystals and resources without
    // storage are logged and skipped.
    bool load(const game_logic::profile_data::PlayerVipLevel* message);
    // Climbs as many levels as the experience reaches, accruing each level's
    // reward; a rise fires event 150 and tells the scripts once. Nothing at
    // the highest level.
    void addExp(uint32_t amount);
    // The VIP experience the product gives ("vip_exp_for_purchase").
    void onItemPurchased(const char* productName);

    bool canCollectLevelUpReward() const;
    // Pays the accrued crystals ("vip_reward") and credits, tells the server
    // ("collect_vip_level_reward") and clears them; reported and false with
    // nothing accrued.
    bool collectLevelUpReward();
    uint32_t getEarnedRewardInCrystals() const { return uint32_t(mRewardCrystals); }
    uint32_t getEarnedRewardInResourceWS(int32_t type) const { return uint32_t(mRewardResources.getCount(type)); }

    // Adjusts `value` by the level's bonus of `type`: the speed-ups give
    // value / (1 + b/100) (not on the event base), the others value + value
    // x b/100, truncated and kept within the 32-bit range. True when changed.
    bool getAbilityBonus(int32_t& value, int32_t type) const;

    uint32_t getLevel() const { return mLevel; }
    uint32_t getExp() const { return mExp; }
    uint32_t getExpToNextLevel() const { return mNextLevelExp; }

    // ---- The "vip" config ----
    static uint32_t getInfo_maxLevel();
    static uint32_t getInfo_expForLevel(uint32_t level);
    static uint32_t getInfo_levelUpRewardInCrystals(uint32_t level);
    static uint32_t getInfo_levelUpRewardInResourceWS(uint32_t level, int32_t type);
    static uint32_t getInfo_expForPurchase(const char* productName);
    static float getAbilityBonusPercent(uint32_t level, int32_t type);
    static int32_t getInfo_abilityValue(uint32_t level, int32_t type);
    static uint32_t getInfo_abilityMinLevel(int32_t type);
    // The config key of a type; "" above the last.
    static const char* getAbilityTypeName(int32_t type);

private:
    gameAPI::StarBase* mStarBase;
    uint32_t mLevel = 0;
    uint32_t mExp = 0;
    uint32_t mNextLevelExp = 0;  // "exp_required" of the next level; 0 at the highest
    int32_t mRewardCrystals = 0;
    ResourceWSList mRewardResources;  // credits of reached levels, without owner
};
