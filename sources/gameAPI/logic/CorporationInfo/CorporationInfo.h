#pragma once

#include "common/SimpleString.h"

#include <cstdint>

namespace game_logic::profile_data
{
class CorporationInfo;
}

namespace gameAPI
{
class StarBase;

// The player's membership of a corporation: which one (an empty id means
// none), its name, level, experience, trophies and crystal balance, the
// player's position in it, and the bonuses its level gives from the
// corporation-levels config ("corporation_bonuces", one dictionary per
// level). Changes are the own base's only; a bad value or a change outside
// the own base is reported and ignored whole. Main thread only.
class CorporationInfo
{
public:
    static constexpr uint32_t kTextSize = 128;     // id and name: 127 characters
    static constexpr uint32_t kPositionSize = 16;  // 15 characters

    explicit CorporationInfo(StarBase* starBase) : mStarBase(starBase) {}

    // Takes the profile's record: a level of 0 counts as 1, and the loaded
    // level is the one the building and mining bonuses keep using.
    bool load(const game_logic::profile_data::CorporationInfo& record);
    bool isLoaded() const { return mLoaded; }

    const char* getId() const { return mId.c_str(); }
    const char* getName() const { return mName.c_str(); }
    int32_t getLevel() const { return mLevel; }
    int32_t getBonusLevel() const { return mBonusLevel; }
    int32_t getExp() const { return mExp; }
    int32_t getTrophies() const { return mTrophies; }
    const char* getPlayerPosition() const { return mPlayerPosition.c_str(); }
    int32_t getCorporationCrystals() const { return mCorporationCrystals; }
    int32_t getIsInWar() const { return mIsInWar; }
    int32_t getCorporationWarpoints() const { return mWarpoints; }
    bool hasCorporation() const { return !mId.empty(); }

    // On the own base the chat's custom information follows the id ("corpId").
    void setId(const char* corporationId);
    void setName(const char* name);
    // 0 counts as 1; the capacity bonus follows at once, the level bonuses
    // keep the loaded level.
    void setLevel(int32_t level);
    void setTrophies(int32_t trophies) { mTrophies = trophies; }
    void setIsInWar(int32_t isInWar) { mIsInWar = isInWar; }
    void setCorporationWarpoints(int32_t warpoints) { mWarpoints = warpoints; }
    void setPlayerPosition(const char* position);
    void setExp(int32_t exp);
    void setCorporationCrystals(int32_t crystals);
    // A positive amount is earned, a negative one spent; a balance that would
    // go below 0 is refused.
    void addCorporationCrystals(int32_t crystals);

    // Seconds until troops may be asked for again (server time); 0 once due.
    float getTimeToNextRequestTroopsAvailable() const;
    // The moment as a base-10 number of server seconds.
    void updateTimeToNextRequestTroopsFromString(const char* text);

    // Bonuses of the loaded level (a missing key is reported and counts 0).
    double buildsDefenseFactor() const;  // never below 1
    float buildsAttackFactor() const;
    // 1 without a corporation.
    float titanMiningFactor() const;
    float energyMiningFactor() const;
    // Extra unit places of the current level; 0 without a corporation.
    int32_t getPlayerCapacityBonus() const;

    // The corporation config's war rewards: the reward kind ("crystals" by
    // default), a war group's reward for a place group, and that group's size.
    const char* getInfo_warRewardType() const;
    uint32_t getInfo_warGroupReward(int32_t warGroupIndex, const char* forPlace) const;
    int32_t getInfo_warGroupSize(const char* forPlace) const;

    // Corporation-crystal packs, bought with the player's crystals on the own
    // base: the crystals are spent ("buy_corporation_crystals"), the pack's
    // amount joins the balance and the server hears "buy_corp_crystals".
    int32_t getPacksCount() const;
    bool canBuyPack(const char* packName) const;
    bool buyPack(const char* packName);

private:
    bool canChange() const;
    // The level's value of `key` in the corporation-levels config.
    int32_t levelValue(int32_t level, const char* key) const;

    bool mLoaded = false;
    SimpleString<kTextSize> mId;
    SimpleString<kTextSize> mName;
    int32_t mLevel = 0;
    int32_t mBonusLevel = 0;  // the loaded level
    int32_t mTrophies = 0;
    SimpleString<kPositionSize> mPlayerPosition;
    uint32_t mFirstExtraValue = 0;       // profile field 7, kept
    uint32_t mSecondExtraValue = 0;      // profile field 8, kept
    int64_t mNextRequestTroopsTime = 0;  // server seconds
    int32_t mExp = 0;
    int32_t mExpN1 = 0;  // "exp_formula_vars", kept
    int32_t mExpN2 = 0;
    int32_t mIsInWar = 0;
    int32_t mWarpoints = 0;
    int32_t mCorporationCrystals = 0;  // never below 0
    StarBase* mStarBase;               // the owner; its mode allows changes
};
}  // namespace gameAPI
