#pragma once

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The base shield: protects the base from attacks for a time. Three kinds
// are bought for crystals, the fourth is granted by the server after a
// battle; each kind reloads before it can be bought again, and when the
// shield runs out every kind starts its reload. Lives inside its star base,
// which loads it and counts it down on every update. The protocol's shield
// type is the kind + 1. Main thread only.
class Shield
{
public:
    enum Type : int32_t
    {
        stOneDay,       // "one_day"
        stTwoDays,      // "two_days"
        stWeek,         // "week"
        stAfterBattle,  // "after_battle": given after a battle, never sold
        numShieldTypes,
    };

    explicit Shield(StarBase* starBase);

    bool isActive() const { return mRemaining > 0; }
    int32_t getRemainedTime() const { return mRemaining; }
    int32_t getFullTime() const { return mFull; }
    // -1, reported, past the kinds.
    int32_t getReloadTime(int32_t type) const;
    int32_t getRemainedTimeByType(int32_t type) const;

    bool canPurchase(int32_t type) const;
    // Adds the kind's duration to what remains, starts its reload, tells the
    // server and pays.
    bool purchase(int32_t type);

    // The profile's shield records (outside input): the longest active one
    // gives the remaining and full time; a kind past the table is skipped.
    bool load(const game_logic::profile_data::ProfileData* profile);
    // Counts one whole second a call once a second has gathered; at 0 every
    // kind starts its configured reload.
    void update(float seconds);

    // The configuration "shield", in seconds and crystals.
    static int32_t getDuration(int32_t type);
    static int32_t getConfigReloadTime(int32_t type);
    static int32_t getCrystalCost(int32_t type);
    static const char* getTypeName(int32_t type);  // "" with a report past the kinds

private:
    void activate(int32_t type);

    StarBase* mStarBase;
    int32_t mRemaining = 0;  // seconds the shield still protects; 0 none
    int32_t mFull = 0;       // the remaining time as it was last set
    int32_t mReload[numShieldTypes] = {};
    int32_t mRemainingByType[numShieldTypes] = {};
    float mAccumulator = 0;  // part of a second not counted yet
};
}  // namespace gameAPI
