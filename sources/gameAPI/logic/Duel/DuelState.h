#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"

#include <cstdint>

namespace game_logic::pvp_duel
{
class DuelStateInfo;
}

namespace gameAPI
{
// One duel as the server last described it: its status, up to four
// participants (the player and the opponent), what its configuration
// promises, what its reward really gives and the units it asks for. A plain
// record: the player's duel info holds the current one and the history.
class DuelState
{
public:
    enum Status : int32_t
    {
        dsNo,
        dsStarted,
        dsFinished,
        numDuelStatus,  // not loaded yet; never the result of a load
    };

    static constexpr uint32_t kMaxPlayers = 4;
    static constexpr uint32_t kMaxUnits = 6;
    using Text = SimpleString<64>;

    struct Player
    {
        Text id;
        Text name;
        Text corporationId;
        Text corporationName;
        Text country;
        int32_t opponentWins = 0;
        int32_t wins = 0;
        int32_t losses = 0;
        int32_t streak = 0;
        bool value12 = false;  // the server's field 12, kept unread
        uint32_t matchId = 0;
        uint32_t finishTimestamp = 0;
        uint32_t destroyPercent = 0;
        uint32_t value7 = 0;  // the server's field 7, kept unread
        bool isWinner = false;
        bool isLooser = false;
        bool goldNick = false;
    };

    // What a duel gives, as counts by kind; the module and mini-boost
    // fields hold their "none" values unless the reward has one.
    struct Reward
    {
        int32_t redCredits = 0;
        int32_t duelTickets = 0;
        int32_t crystals = 0;
        int32_t antimatter = 0;
        int32_t speedup = 0;
        bool isModule = false;
        int32_t moduleType = 35;  // no module
        int32_t moduleTier = 3;   // no tier
        int32_t moduleLevel = 0;
        int32_t medals = 0;
        int32_t miniBoostType = 7;  // no mini boost
        int32_t miniBoostTarget = -1;
        int32_t resourceType = 3;  // none; 0 titan, 1 energy
        int32_t resourceCount = 0;
    };

    struct UnitEntry
    {
        int32_t type = 0;  // the game's unit type
        int32_t level = 0;
        int32_t count = 0;
    };

    // DuelStatus 1, 4 and 5 give dsNo, dsStarted and dsFinished; any other
    // value is reported and gives dsNo.
    static int32_t statusFromProto(int32_t protoStatus);

    // Fills the record from a state answer; the own player is the current
    // star base's. A finished duel's result is counted into the players'
    // wins, losses and streaks on its first load only. False for null.
    bool load(const game_logic::pvp_duel::DuelStateInfo* info);
    // Reported when not below numDuelStatus; stored anyway.
    void setStatus(int32_t status);

    bool isValid() const { return mIsValid; }
    int32_t getStatus() const { return mStatus; }
    int32_t getRank() const { return mRank; }
    int32_t getFinishTimestamp() const { return mFinishTimestamp; }
    int32_t getWinToNextLevel() const { return mWinToNextLevel; }
    int32_t getUpdatePeriodState() const { return mUpdatePeriodState; }
    int32_t getNextDuelTime() const { return mNextDuelTime; }
    bool isFake() const { return mIsFake; }
    bool isPlayersChanged() const { return mPlayersChanged; }
    bool isResultApplied() const { return mResultApplied; }
    const Reward& getConfigReward() const { return mConfigReward; }
    const Reward& getRealReward() const { return mRealReward; }
    PlayerReward& getReward() { return mReward; }
    const PlayerReward& getReward() const { return mReward; }

    int32_t getPlayersNum() const { return int32_t(mPlayers.size()); }
    // By player index; an index outside the list is reported and answers
    // the empty text, 0 or false.
    const char* getPlayerId(int32_t index) const;
    const char* getPlayerName(int32_t index) const;
    const char* getPlayerCorporationId(int32_t index) const;
    const char* getPlayerCorporationName(int32_t index) const;
    const char* getPlayerCountry(int32_t index) const;
    int32_t getPlayerOpponentWins(int32_t index) const;
    int32_t getPlayerWins(int32_t index) const;
    int32_t getPlayerLosses(int32_t index) const;
    int32_t getPlayerStreak(int32_t index) const;
    uint32_t getPlayerMatchId(int32_t index) const;
    uint32_t getPlayerFinishTimestamp(int32_t index) const;
    uint32_t getPlayerDestroyPercent(int32_t index) const;
    bool getPlayerIsWinner(int32_t index) const;
    bool getPlayerIsLooser(int32_t index) const;
    bool getPlayerGoldNick(int32_t index) const;

    int32_t getRequiredUnitsNum() const { return int32_t(mRequiredUnits.size()); }
    int32_t getConfigUnitsNum() const { return int32_t(mConfigUnits.size()); }
    // 10 (no unit type) and 0 for an index outside the list, reported.
    int32_t requiredUnitType(int32_t index) const;
    int32_t requiredUnitLevel(int32_t index) const;

    // The first player with the own id, the first with another; -1 without one.
    int32_t ownPlayerIndex() const;
    int32_t opponentIndex() const;

private:
    const Player* player(int32_t index) const;
    const UnitEntry* requiredUnit(int32_t index) const;
    void loadRealReward();
    void applyResult();

    int32_t mStatus = numDuelStatus;
    SimpleArray<Player, kMaxPlayers> mPlayers;
    int32_t mRank = 0;
    int32_t mFinishTimestamp = 0;
    int32_t mValue6 = 0;  // the server's field 6, kept unread
    int32_t mWinToNextLevel = 0;
    int32_t mUpdatePeriodState = 0;
    int32_t mNextDuelTime = 0;  // server seconds
    Reward mConfigReward;
    Reward mRealReward;
    SimpleArray<UnitEntry, kMaxUnits> mRequiredUnits;
    SimpleArray<UnitEntry, kMaxUnits> mConfigUnits;  // kept unread
    bool mIsValid = false;
    bool mResultApplied = false;
    bool mIsFake = false;
    bool mPlayersChanged = false;
    PlayerReward mReward;  // the duel's reward in claimable form
};
}  // namespace gameAPI
