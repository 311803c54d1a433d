#pragma once

#include "common/SimpleArray.h"
#include "core/Event.h"
#include "gameAPI/logic/Duel/DuelState.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

namespace game_logic::pvp_duel
{
class PlayerDuelInfo;
}

namespace gameAPI
{
// The player's duel standing (rank, wins, losses, streak), the current duel,
// the past duels and the four duel requests, one in flight per kind. Every
// player record owns one; it listens for answers once the profile brought
// its part. Main thread only.
class DuelInfo : public event::Listener
{
public:
    static constexpr uint32_t kMaxHistory = 24;
    static constexpr int32_t kDefaultMinHQLevel = 15;

    DuelInfo() = default;
    ~DuelInfo() override;

    // The profile's part: the standing; the first load registers for answers.
    // A second load is reported and carried out.
    void load(const game_logic::pvp_duel::PlayerDuelInfo* info);

    bool isValid() const { return mLoaded; }
    int32_t getRank() const { return mRank; }
    int32_t getCurrentWins() const { return mCurrentWins; }
    int32_t getTotalWins() const { return mTotalWins; }
    int32_t getWinsStreak() const { return mWinsStreak; }
    int32_t getLosses() const { return mLosses; }
    DuelState& getCurrentDuelState() { return mCurrent; }
    const DuelState& getCurrentDuelState() const { return mCurrent; }
    bool isHistoryLoaded() const { return mHistoryLoaded; }
    int32_t getDuelHistoryNum() const { return int32_t(mDuelHistory.size()); }
    // Null, reported, outside the history.
    DuelState* getDuelHistory(int32_t index);

    // Each posts its path on the default queue unless its kind is in flight;
    // the state, search and clear send the pending player actions first.
    void requestCurrentDuelState();
    void requestSearch();
    void requestDuelHistory();
    // Clears the finished duel on the server; shows no duel at once. Does
    // nothing while a clear is in flight.
    void requestClear();
    // Claims the current duel's reward when it has an unclaimed one, with
    // its mission progress, then clears a finished duel.
    void requestClaimReward();

    bool isStateRequesting() const { return mCurrentDuelStateHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isSearchRequesting() const { return mSearchHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isHistoryRequesting() const { return mDuelHistoryHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isClearRequesting() const { return mClearHandle != GSProtocol::GS_HANDLE_INVALID; }

    int32_t getCurrentDuelStatus() const { return mCurrentDuelStatus; }
    void setCurrentDuelStatus(int32_t status);
    // Server seconds until the next duel may start; never below 0.
    int32_t getWaitTime() const;
    // "pvp_duel" "hq_required"; 15, reported, without the key.
    static int32_t getInfo_minHQLevel();

    // The bodies of the state (or search) and history answers, taken as
    // event 80 takes them; false, changing nothing, when they do not parse.
    bool takeStateAnswer(const void* data, int32_t size, bool search);
    bool takeHistoryAnswer(const void* data, int32_t size);

    void onEvent(unsigned char id, void* data) override;

private:
    bool mLoaded = false;
    bool mRegistered = false;
    int32_t mRank = 0;
    int32_t mCurrentWins = 0;
    int32_t mTotalWins = 0;
    int32_t mWinsStreak = 0;
    int32_t mLosses = 0;
    DuelState mCurrent;
    SimpleArray<DuelState, kMaxHistory> mDuelHistory;
    bool mHistoryLoaded = false;
    int32_t mCurrentDuelStatus = DuelState::numDuelStatus;
    GSProtocol::Handle mCurrentDuelStateHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mDuelHistoryHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mSearchHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mClearHandle = GSProtocol::GS_HANDLE_INVALID;
};
}  // namespace gameAPI
