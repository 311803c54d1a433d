#pragma once

#include "core/Event.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}
namespace game_logic::daily_rewards
{
class DailyReward;
}
namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class Module;
class StarBase;

// The calendar of daily login rewards of the own base: up to 30 days, one of
// them current. The current day is claimed once; the next one comes
// "daily_rewards"."update_time" after the claim or the last day change;
// after the last day the server renews the table. A day whose reward is a
// building pays when that building is built, not when it is claimed.
class DailyRewards : public event::Listener
{
public:
    // The kinds of item a day's reward holds; there is no kind 0.
    enum RewardType : int32_t
    {
        drResources = 1,
        drModule,
        drUnits,
        drBuilding,
        drUnitProductionAccelerate,
        drBoost,
        drTypes,
    };

    enum DayState : int32_t
    {
        dsCanTake,
        dsTaken,
        dsProcessing,  // claimed, being applied
        dsNotAvailable,
        numDayStates,
    };

    static constexpr uint32_t kMaxDays = 30;
    static constexpr uint32_t kMaxItems = 3;
    static constexpr const char* kUpdatePath = "/proto_gs_api/star_base/owner/update_daily_rewards";
    // The day timer without "update_time".
    static constexpr int32_t kDefaultUpdateSeconds = 22 * 3600;

    // One reward item; the fields a kind does not use keep their start values.
    struct Item
    {
        uint32_t kind = 0;
        int32_t type = 0;                // resource, unit, building or power-up type
        std::unique_ptr<Module> module;  // kind 2
        int32_t target = 0;              // power-up target
        int32_t moduleTier = 0;
        int32_t count = 0;    // units or extra forced units
        int32_t percent = 0;  // of the storage capacity
    };

    struct Day
    {
        Item items[kMaxItems];
        uint32_t itemCount = 0;
        int32_t crystals = 0;
        int32_t antimatter = 0;
        int32_t advisorCrystals = 0;
        ResourceWSList advisorResources;
        int32_t state = dsNotAvailable;
        bool current = false;
    };

    explicit DailyRewards(StarBase* starBase);
    ~DailyRewards() override;
    DailyRewards(const DailyRewards&) = delete;
    DailyRewards& operator=(const DailyRewards&) = delete;

    // The profile's table; reported ("false") for null.
    void load(const game_logic::profile_data::ProfileData* profile);
    // Replaces the whole table; tells the scripts when it has a day.
    void loadTable(const google::protobuf::RepeatedPtrField<game_logic::daily_rewards::DailyReward>& days,
                   uint32_t currentDay, uint32_t resetTime);
    // The body of an update answer; false, the table kept, when it does not parse.
    bool takeUpdateAnswer(const uint8_t* data, int32_t size);
    void onEvent(unsigned char id, void* data) override;

    // The day timer, by the elapsed seconds.
    void update(float elapsed);
    void claimReward(uint32_t day);
    // A building of the type reached level 1: pays the claimed building day.
    void onBuildBuilding(int32_t buildingType);
    // Asks the server for a new table; nothing while one is asked for.
    void requestDailyRewards();
    bool isRequesting() const { return mRequestHandle != GSProtocol::GS_HANDLE_INVALID; }
    uint32_t getPendingModuleRewardsCount() const { return uint32_t(mPendingModuleRewards.size()); }

    bool isValid() const { return mValid; }
    uint32_t getDaysCount() const { return uint32_t(mDays.size()); }
    uint32_t getCurrentDay() const { return mCurrentDay; }
    bool checkCanTakeCurrentDay() const;
    // Whole seconds until the next day; a reset time from the server beyond
    // what 32 bits hold saturates instead of wrapping.
    int32_t getUpdateTableRemainingTime() const
    {
        if (!(mRemaining < 2147483647.0))
            return INT32_MAX;
        if (!(mRemaining > -2147483648.0))
            return INT32_MIN;
        return int32_t(mRemaining);
    }
    uint32_t getResetRewardsTime() const { return mResetRewardsTime; }

    // A bad day answers state 3, false or 0; a bad item the defaults given.
    int32_t getDayState(uint32_t day) const;
    bool isCurrentDay(uint32_t day) const;
    uint32_t getRewardsCount(uint32_t day) const;
    int32_t getCrystalsCount(uint32_t day) const;
    int32_t getAntimatterCount(uint32_t day) const;
    int32_t getAdvisorCrystalsCount(uint32_t day) const;
    int32_t getAdvisorResourceWSCount(uint32_t day, int32_t resourceWSType) const;
    int32_t getRewardType(uint32_t day, uint32_t item) const;         // 0
    int32_t getResourceType(uint32_t day, uint32_t item) const;       // 2
    int32_t getUnitType(uint32_t day, uint32_t item) const;           // 0
    int32_t getRewardItemCount(uint32_t day, uint32_t item) const;    // 0
    int32_t getRewardItemPercent(uint32_t day, uint32_t item) const;  // 0
    Module* getModule(uint32_t day, uint32_t item) const;             // null
    int32_t getModuleTier(uint32_t day, uint32_t item) const;         // 0
    int32_t getBuildingType(uint32_t day, uint32_t item) const;       // 57
    int32_t getPowerUpType(uint32_t day, uint32_t item) const;        // 7
    int32_t getPowerUpTarget(uint32_t day, uint32_t item) const;      // -1

    // "update_time" in seconds; reported, 22 h, without it.
    static int32_t getUpdateSeconds();

private:
    void clear();
    void fillDay(Day& day, const game_logic::daily_rewards::DailyReward& message);
    const Day* day(uint32_t index) const;
    const Item* item(uint32_t day, uint32_t index) const;
    // The first building item of the day, or null.
    static const Item* buildingItem(const Day& day);
    void pay(uint32_t day);
    void advanceDay();
    // Asks for the player's modules unless the inventory is asking already.
    bool requestModuleRefresh();

    std::vector<Day> mDays;  // at most kMaxDays
    StarBase* mStarBase;
    uint32_t mResetRewardsTime = 0;  // server seconds
    double mRemaining = 0;           // seconds; the fraction carries over frames
    uint32_t mCurrentDay = 0;
    bool mValid = false;
    bool mDayReachedPending = false;
    GSProtocol::Handle mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    std::vector<uint32_t> mPendingModuleRewards;  // kinds of the items waiting for a module refresh
};
}  // namespace gameAPI
