#pragma once

#include "gameAPI/logic/advisors/BaseAdvisor.h"

#include <cstdint>

namespace game_logic::advisers
{
class PremiumAdviser;
}

namespace gameAPI
{
// A bought advisor of the player's base, premium (levels 1 to 3) or special
// (two special levels), with its level's settings from "advisor_premium":
// while it has time left the mines yield more, units build faster, the loot
// grows, titan, energy and antimatter exchange at a fixed ratio, and the
// base has one drone more. Each factor is neutral while it is inactive.
class PremiumAdvisor : public BaseAdvisor
{
public:
    enum Level : int32_t
    {
        alLevel1,
        alLevel2,
        alLevel3,
        alSpecial1,
        alSpecial2,
        numAdvisorLevels,
    };
    enum BonusType : int32_t
    {
        btDron = 1,
        btMining,
        btUnits,
        btExchange,
        btLoot,
        numBonusTypes,
    };
    // Seconds an enabled advisor without a finish time has, and a bought
    // one when "buy_extend_time" gives none.
    static constexpr int32_t kUnlimitedTime = 7776000;    // 90 days
    static constexpr int32_t kDefaultFullTime = 2592000;  // 30 days
    // The time a developer's purchase lasts.
    static constexpr int32_t kDebugBuyTime = 120;

    PremiumAdvisor(StarBase* starBase, int32_t type) : BaseAdvisor(starBase, type) {}

    // The advisers record of the profile; the sale window from the configs
    // when it is not enabled. Always true: a bad level is reported and kept.
    bool load(const game_logic::advisers::PremiumAdviser& record);

    // The level the record gave (alLevel1 .. alSpecial2); numAdvisorLevels
    // while none was given or it was no level of this kind.
    int32_t getLevel() const override;
    bool isCanBuy() const { return mCanBuy; }
    bool isHasFinishTime() const { return mHasFinishTime; }
    bool isEnabled() const { return mEnabled; }
    int32_t canBuyTimeLeft() const;
    // Seconds of "buy_extend_time"; 30 days when it gives none.
    static int32_t getFullTime();

    // The level's exchange ratio while active, else 0.
    double getExchangeRatio() const;
    // Neutral values (1, 1, 1) while inactive.
    double getMiningRatio() const;
    double getUnitsBuildTimeModifier() const;
    double getLootMultiplier() const;

    // How much of the source the destination's free capacity takes now.
    int32_t getMaxNumResourceForExchange(int32_t resourceTypeSrc, int32_t resourceTypeDest) const;
    // The count it would give, rounded up (the exchange itself drops the fraction).
    int32_t getNumDestResourceAfterExchange(int32_t resourceTypeSrc, int32_t resourceTypeDest, int32_t count) const;
    bool canExchangeResource(int32_t resourceTypeSrc, int32_t count, int32_t resourceTypeDest) const;
    // Spends the source first, then adds the destination; tells the server.
    bool exchangeResource(int32_t resourceTypeSrc, int32_t count, int32_t resourceTypeDest);

    bool isActiveBonus(int32_t bonusType) const;

    // A level's settings as the panels show them (two decimals for the ratios).
    static float getInfo_MiningRation(int32_t level);
    static float getInfo_UnitsBuildTimeModifier(int32_t level);
    static float getInfo_LootIncreaseCoeff(int32_t level);
    static bool getInfo_ExchangeResourcesEnbaled(int32_t level);
    static int32_t getInfo_DailyCrystalsCount(int32_t level);
    static int32_t getInfo_DailyResourceWSCount(int32_t level, int32_t resourceWSType);

    // A completed store purchase of an advisor item (`purchaseKey` is its
    // product id): the level it buys, the server told, the time added.
    bool buy(const char* transaction, bool extend, const char* purchaseKey);
    // The developer's purchase of item offset + 25 without a receipt; only
    // with the developer setting on, and then for 120 seconds.
    bool debugBuy(int32_t offset);

    // The config key of a level ("level_1" ... "special_2"); "" outside them.
    static const char* getLevelKey(int32_t level);
    // v to two decimals: whole part of (v * 100 + 0.5), times 0.01.
    static double cents(double value);

protected:
    void updateActive(float) override {}
    void updateInactive(float) override {}

private:
    void loadLevelSettings(int32_t level);

    int32_t mLevel = numAdvisorLevels;
    double mExchangeRatio = 1.0;
    double mMiningRatio = 1.0;
    double mUnitsBuildTimeSpeedup = 0;
    double mLootIncreaseCoeff = 0;
    bool mCanBuy = false;
    int32_t mBuyUntil = 0;  // server seconds
    bool mEnabled = false;
    bool mHasFinishTime = false;
};

// The drone bonuses of "advisor_premium"."drones" at an entry index (the
// number of drones): percentages, 0 without an entry.
int32_t getDroneBuildingUpgradeCostBonus(int32_t droneCount);
int32_t getDroneBuildingUpgradeTimeBonus(int32_t droneCount);
int32_t getDroneUnitResearchCostBonus(int32_t droneCount);
int32_t getDroneUnitResearchTimeBonus(int32_t droneCount);
}  // namespace gameAPI
