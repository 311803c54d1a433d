#pragma once

#include "common/SimpleString.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"
#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game_logic::rewards
{
class PlayerReward;
}

namespace gameAPI
{
class StarBase;

// One reward the server granted: its items and the event information the
// reward screens show. Claimed once: the claim tells the server and gives
// the items to the star base. Every event information present in the
// message is read, whatever the event type.
class PlayerReward
{
public:
    enum RewardEventType : int32_t
    {
        COMPENSATION,
        WAR_REWARD,
        TOURNAMENT_REWARD,
        LEAGUE_REWARD,
        PVP_DUEL_REWARD,
        CHIPS_REMOVE,
        RATINGS_SEASON,
        RAID,
        WAR_TUTORIAL,
        CORPORATION_WAR_REWARD,
        MONETIZER_REWARD,
        LEAGUE_TUTORIAL,
        RATE_GAME_REWARD,
        VALUABLE_CARGO,
        PERIODIC_EVENT,
        SPLASHSCREEN,
        HQ_LEVEL,
        CORPORATION_MASSACRE_REWARD,
        MASSACRE_REWARD,
        STRONGEST_TOP,
        VIP_LEVELUP,
        CORPORATION_LEAGUE_REWARD,
        RewardEventType_END,  // no event
    };
    static constexpr uint32_t kMaxItems = 11;
    static constexpr int32_t kNumChipTiers = 3;
    // Texts of the massacre tables hold at most 127 bytes.
    static constexpr size_t kMaxTextLength = 127;
    using Text = SimpleString<kMaxTextLength + 1>;

    struct LogoInfo
    {
        uint32_t bg = 0;
        uint32_t fg = 0;
        uint32_t shape = 0;
        Text bgColor;
        Text fgColor;
        Text shapeColor;
    };
    struct PlayerMassacreInfo
    {
        Text name;
        PlayerRank rank;
        uint32_t damage = 0;
    };
    struct CorpMassacreInfo
    {
        Text corporationId;
        Text name;
        LogoInfo logo;
        uint32_t damage = 0;
    };
    struct StrongestTopInfo
    {
        std::string date;
        uint32_t position = 0;
    };

    // Fills the reward; a star base, when given, supplies the VIP credit bonuses.
    void load(const game_logic::rewards::PlayerReward& message, const StarBase* starBase);
    // Claims the reward: "claim_reward", then every item to the base.
    // A claimed reward is logged and left as it is.
    void apply(StarBase& starBase);
    void clear();

    int32_t getId() const { return mId; }
    int32_t getEventType() const { return mEventType; }
    bool isClaimed() const { return mClaimed; }
    void setClaimed(bool claimed) { mClaimed = claimed; }
    uint32_t getAddTimestamp() const { return mAddTimestamp; }
    uint32_t getItemsCount() const { return uint32_t(mItems.size()); }
    // Null outside 0..count-1.
    const PlayerRewardItem* getItem(int32_t index) const;
    const std::string& getTitle() const { return mTitle; }
    const std::string& getDescription() const { return mDescription; }
    // 0 for a tier outside 0..2.
    int32_t getChipsCount(int32_t tier) const;
    int32_t getChipsModulesCount(int32_t tier) const;

    int32_t getSeasonMedals() const { return mSeasonMedals; }
    int32_t getSeasonRank() const { return mSeasonRank; }
    int32_t getSeasonYear() const { return mSeasonYear; }
    int32_t getSeasonMonth() const { return mSeasonMonth; }
    int32_t getLeagueRewardGroup() const { return mLeagueRewardGroup; }
    int32_t getLeaguePlace() const { return mLeaguePlace; }
    int32_t getLeague() const { return mLeague; }
    const std::string& getLeagueGroupId() const { return mLeagueGroupId; }
    int32_t getTournamentRewardGroup() const { return mTournamentRewardGroup; }
    int32_t getTournamentPlace() const { return mTournamentPlace; }
    int32_t getTournamentWinCriteria() const { return mTournamentWinCriteria; }
    int32_t getTournamentCriteriaValue() const { return mTournamentCriteriaValue; }
    bool isTournamentForTopPlayer() const { return mTournamentForTopPlayer; }
    const std::string& getTournamentGroupId() const { return mTournamentGroupId; }
    int32_t getTournamentId() const { return mTournamentId; }
    int32_t getWarPlayerPlace() const { return mWarPlayerPlace; }
    int32_t getWarCorporationPlace() const { return mWarCorporationPlace; }
    int32_t getOldWarRewardGroup() const { return mOldWarRewardGroup; }
    int32_t getOldWarPlace() const { return mOldWarPlace; }
    int32_t getOldWarId() const { return mOldWarId; }
    const std::string& getOldWarCorporationId() const { return mOldWarCorporationId; }

    uint32_t getStrongestTopRewardsCount() const { return uint32_t(mStrongestTopInfos.size()); }
    // "" and 0, reported, for a bad index.
    const char* getStrongestTopDate(int32_t index) const;
    uint32_t getStrongestTopPosition(int32_t index) const;

    // The blue credits of a massacre reward, split by the place coefficient.
    int32_t getMassacreRewardCount() const { return mMassacreRewardCount; }
    int32_t getMassacrePlaceBonus() const { return mMassacrePlaceBonus; }
    int32_t getMassacrePlace() const { return mMassacrePlace; }
    int32_t getMassacreDamage() const { return mMassacreDamage; }
    const std::vector<PlayerMassacreInfo>& getMassacrePlayers() const { return mMassacrePlayers; }
    int32_t getCorpMassacreRewardCount() const { return mCorpMassacreRewardCount; }
    int32_t getCorpMassacrePlaceBonus() const { return mCorpMassacrePlaceBonus; }
    int32_t getCorpMassacrePlace() const { return mCorpMassacrePlace; }
    int32_t getCorpMassacrePlayerDamage() const { return mCorpMassacrePlayerDamage; }
    const std::vector<CorpMassacreInfo>& getMassacreCorporations() const { return mMassacreCorporations; }
    int32_t getCorporationLeaguePlace() const { return mCorporationLeaguePlace; }

    // The split of `blueCredits` by a place coefficient: reward count n / c
    // in single precision, truncated, and the rest as the place bonus; a
    // coefficient of 1 or less leaves it all as the reward.
    static void splitByCoefficient(int32_t blueCredits, float coefficient, int32_t& rewardCount, int32_t& placeBonus);

private:
    int32_t mId = -1;
    int32_t mEventType = RewardEventType_END;
    std::vector<PlayerRewardItem> mItems;  // at most kMaxItems
    std::string mTitle;
    std::string mDescription;
    int32_t mChipsCount[kNumChipTiers] = {};
    int32_t mChipsModulesCount[kNumChipTiers] = {};
    int32_t mSeasonMedals = 0;
    int32_t mSeasonRank = 0;  // grade / 10 - 1
    int32_t mSeasonYear = 0;
    int32_t mSeasonMonth = 0;
    int32_t mLeagueRewardGroup = 0;  // 1: a promotion
    int32_t mLeaguePlace = 0;
    int32_t mLeague = 0;
    std::string mLeagueGroupId;
    int32_t mTournamentRewardGroup = 0;
    int32_t mTournamentPlace = 0;
    int32_t mTournamentWinCriteria = 0;
    int32_t mTournamentCriteriaValue = 0;
    bool mTournamentForTopPlayer = false;
    std::string mTournamentGroupId;
    int32_t mTournamentId = 0;
    int32_t mWarPlayerPlace = 0;
    int32_t mWarCorporationPlace = 0;
    int32_t mOldWarRewardGroup = 0;
    int32_t mOldWarPlace = 0;
    int32_t mOldWarId = 0;
    std::string mOldWarCorporationId;
    std::vector<StrongestTopInfo> mStrongestTopInfos;
    int32_t mMassacreRewardCount = 0;
    int32_t mMassacrePlaceBonus = 0;
    int32_t mMassacrePlace = 0;
    int32_t mMassacreDamage = 0;
    std::vector<PlayerMassacreInfo> mMassacrePlayers;
    int32_t mCorpMassacreRewardCount = 0;
    int32_t mCorpMassacrePlaceBonus = 0;
    int32_t mCorpMassacrePlace = 0;
    int32_t mCorpMassacrePlayerDamage = 0;
    std::vector<CorpMassacreInfo> mMassacreCorporations;
    int32_t mCorporationLeaguePlace = 0;
    bool mClaimed = false;
    uint32_t mAddTimestamp = 0;  // server seconds
};
}  // namespace gameAPI
