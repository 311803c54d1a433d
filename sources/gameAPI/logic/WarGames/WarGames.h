#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <vector>

namespace game_logic::pvp_duel_tournament
{
class TournamentPlayerAttackInfo;
}

namespace gameAPI
{
class StarBase;

// The war games, the duel tournament: the client's copy of its state for the
// star base that owns it, the state and skip-countdown requests, and the
// tournament's reward as a short list of named entries. After every state
// answer the scripts' global "onWarGamesLoaded" runs. Main thread only.
class WarGames : public event::Listener
{
public:
    // The protocol's status minus 1; numWarGameStatus until the first answer.
    enum Status : int32_t
    {
        wgsInactive,
        wgsStarted,
        wgsActive,
        wgsCountdown,
        wgsBuffering,
        wgsFinished,
        numWarGameStatus,
    };

    static constexpr uint32_t kMaxRewards = 8;
    static constexpr int32_t kDefaultMinHQLevel = 15;
    static constexpr int32_t kDefaultSkipCoefficient = 10;
    using Text = SimpleString<128>;

    struct AttackInfo
    {
        uint32_t destroyPercent = 0;
        uint32_t destroyDuration = 0;
        Text matchId;
        void load(const game_logic::pvp_duel_tournament::TournamentPlayerAttackInfo& message);
    };
    struct ScoreboardEntry
    {
        Text id;
        Text name;
        Text corporationName;
        int32_t rewardType = 0;
        AttackInfo bestAttack;
        AttackInfo lastAttack;
        bool isAttacking = false;
        bool goldNick = false;
    };
    struct RewardEntry
    {
        SimpleString<64> name;
        int32_t count = 0;
        int32_t tier = 0;  // a module's tier; 0 for the others
    };

    // Registers for event 80 at once.
    explicit WarGames(StarBase* starBase);
    ~WarGames() override;
    WarGames(const WarGames&) = delete;
    WarGames& operator=(const WarGames&) = delete;

    // Protocol value v (1..6) gives v - 1; anything else is reported and gives -1.
    static int32_t statusFromProto(int32_t protoStatus);

    void requestCurrentState();
    // Only in the countdown with the crystals for it (otherwise reported and
    // nothing is sent or spent): posts the skip and spends its price.
    void requestSkipCountdown();
    // Claims the tournament's reward for the owning base.
    void requestClaimReward();
    bool isStateRequesting() const { return mStateHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isSkipRequesting() const { return mHandle != GSProtocol::GS_HANDLE_INVALID; }

    // An event tournament's own price as the server gave it, else the
    // crystal price of the rest of the countdown over
    // "countdown_skip_coefficient", never below 1.
    int32_t getCrystalsNumForFinishCountdown() const;
    bool canSkipCountdown() const;

    int32_t getStatus() const { return mStatus; }
    int32_t getFinishTimestamp() const { return mFinishTimestamp; }
    int32_t getCountdownTimestamp() const { return mCountdownTimestamp; }
    const char* getCurrentPlayerName() const { return mCurrentPlayerName.c_str(); }
    const char* getCurrentPlayerId() const { return mCurrentPlayerId.c_str(); }
    const char* getCurrentPlayerCorporationName() const { return mCurrentPlayerCorporationName.c_str(); }
    bool getIsEvent() const { return mIsEvent; }
    int32_t getCrystalsReward() const { return mCrystalsReward; }
    int32_t getMaxPlayersNum() const { return mMaxPlayersNum; }
    PlayerReward& getReward() { return mReward; }

    int32_t getScoreboardSize() const { return int32_t(mScoreboard.size()); }
    // Null, reported, outside the scoreboard.
    const ScoreboardEntry* getScoreboardEntry(int32_t index) const;
    int32_t getRewardsCount() const { return int32_t(mRewards.size()); }
    // Null, reported, outside the list.
    const RewardEntry* getRewardEntry(int32_t index) const;

    // Shared by every instance, outliving star bases: the player's best
    // attack of the last state answer, and the HUD's flag.
    static const AttackInfo& getLastAttack();
    static void setNeedShowInHUD(bool value);
    static bool isNeedShowInHUD();

    // "pvp_duel_tournament" "hq_required"; 15, reported, without the key.
    static int32_t getInfo_minHQLevel();

    // A state answer's body as event 80 takes it; false when it does not
    // parse (the claimable reward is cleared either way).
    bool takeStateAnswer(const void* data, int32_t size);

    void onEvent(unsigned char id, void* data) override;

private:
    void addRewardEntry(const char* name, int32_t count, int32_t tier);

    StarBase* mStarBase;
    std::vector<ScoreboardEntry> mScoreboard;
    GSProtocol::Handle mStateHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mHandle = GSProtocol::GS_HANDLE_INVALID;  // the skip
    int32_t mStatus = numWarGameStatus;
    int32_t mFinishTimestamp = 0;     // server seconds
    int32_t mCountdownTimestamp = 0;  // server seconds
    Text mCurrentPlayerName;
    Text mCurrentPlayerId;
    Text mCurrentPlayerCorporationName;
    SimpleArray<RewardEntry, kMaxRewards> mRewards;
    PlayerReward mReward;
    bool mIsEvent = false;
    int32_t mCrystalsReward = 0;
    int32_t mSkipPrice = 0;  // the server's price for an event tournament
    int32_t mMaxPlayersNum = 0;
};
}  // namespace gameAPI
