#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/Log.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

class GameAPIEventHandler;

namespace gameAPI
{
class StarBase;

// The common part of the player and the corporation massacre: ten enemy
// bases with their destruction and rewards, the chosen one, the timers and
// the three requests (start, status, the corporation rating), one in flight
// per kind. Each kind answers event 80 itself. Main thread only.
class BaseMassacre : public event::Listener
{
public:
    // The protocol's status unchanged; STATUS_NUM until the first state arrives.
    enum Status : int32_t
    {
        NO_ACTIVE,
        ACTIVE,
        WAITING_RESULTS,
        STATUS_NUM,
    };

    static constexpr int32_t MASSACRE_BASE_COUNT = 10;
    static constexpr uint32_t kMaxLastResults = 3;

    struct Base
    {
        uint32_t destroyPercent = 0;
        uint32_t prevReward = 0;  // stored without the VIP bonus
        uint32_t maxReward = 0;
        uint32_t baseNumber = 0;
    };

    // Registers for event 80; the paths are the kind's.
    BaseMassacre(StarBase* starBase, const char* startPath, const char* statusPath);
    // Unregisters and cancels what is still in flight.
    ~BaseMassacre() override;

    int32_t getStatus() const { return mStatus; }
    int32_t getLastWarResultsCount() const { return int32_t(mLastWarResults.size()); }
    // 0 outside the list.
    int32_t getLastWarResult(int32_t index) const;
    uint32_t getFinishTime() const { return mFinishTime; }
    bool canJoinWar() const { return mCanJoin; }
    // 0 while joining is allowed, else the server seconds left (negative once passed).
    int32_t getCantJoinTimer() const;
    // Server seconds until the progress may be reset; never negative.
    uint32_t getResetProgressRemainedTime() const;
    int32_t selectedBase() const { return mSelectedBase; }
    // 0..9 only; other values change nothing.
    void selectBaseForAttack(int32_t index);
    // Per base 0..9; another index is reported and answers 0. The rewards
    // carry the player's VIP bonus on blue credits.
    uint32_t getDestroyPercent(int32_t index) const;
    uint32_t getPrevReward(int32_t index) const;
    uint32_t getMaxReward(int32_t index) const;
    uint32_t getBaseNumber(int32_t index) const;
    uint32_t getTotalDestroyPercent() const;
    uint32_t getCurrentDestroyPercent() const { return mCurrentDestroyPercent; }
    uint32_t getCurrentBlueCredits() const { return mCurrentBlueCredits; }

    // Each unless its kind is in flight; a post that fails is reported and
    // leaves the kind free for the next call.
    void requestStartWar();
    // "reset_progress" travels as the integer's four bytes.
    void requestWarStatus(int32_t resetProgress);
    void requestMassacreRating(const char* corporationId);
    bool isStartRequesting() const { return mStartWarHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isStatusRequesting() const { return mStatusHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isRatingRequesting() const { return mRatingHandle != GSProtocol::GS_HANDLE_INVALID; }

    // Set while the preview of a massacre attack is shown: the preview then
    // does not turn into a battle by itself. One value for the program, kept
    // from one base to the next until the game shell changes it.
    static void setMassacreAttackPreview(bool value) { msMassacreAttackPreview = value; }
    static bool isMassacreAttackPreview() { return msMassacreAttackPreview; }

    // The headquarters level the config ("hq_required", 15 without one) asks for.
    static int32_t minHQLevel(const char* configName);
    // A place's coefficient as a bonus in percent: 1.25 gives 25, none 0.
    static int32_t rewardBonus(const char* configName, int32_t place);

protected:
    // The attack profile's ten bases (another count is reported and read up
    // to ten); the last marked one is selected. `List` is either kind's
    // repeated MassacreStarBase.
    template <class List>
    void loadBases(const List& bases);
    // The blue credits with the VIP bonus.
    uint32_t withVipBonus(uint32_t value) const;
    // The answer of `handle` when `id`/`data` finish it: the handle goes free.
    static const GSProtocol::Response* finished(unsigned char id, void* data, GSProtocol::Handle& handle);
    // The scripts' handler, once the game runs; null before.
    ::GameAPIEventHandler* readyHandler() const;
    ::GameAPIEventHandler* handler() const;
    template <class Values>
    void takeLastResults(const Values& values);

    StarBase* mStarBase;
    int32_t mStatus = STATUS_NUM;
    SimpleArray<int32_t, kMaxLastResults> mLastWarResults;
    GSProtocol::Handle mStartWarHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mRatingHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mStatusHandle = GSProtocol::GS_HANDLE_INVALID;
    Base mBases[MASSACRE_BASE_COUNT];
    int32_t mSelectedBase = -1;
    uint32_t mFinishTime = 0;
    bool mCanJoin = true;
    int32_t mCantJoinUntil = 0;  // server seconds
    const char* mStartPath;
    const char* mStatusPath;
    uint32_t mCurrentDestroyPercent = 0;
    uint32_t mCurrentBlueCredits = 0;  // VIP bonus included
    uint32_t mResetProgressTime = 0;   // server seconds

private:
    // Index 0..9; else reported with `check` and the `what` line.
    const Base* baseAt(int32_t index, const char* check, const char* what) const;

    static inline bool msMassacreAttackPreview = false;
};

template <class List>
void BaseMassacre::loadBases(const List& bases)
{
    if (bases.empty())
        return;
    const int32_t baseCount = int32_t(bases.size());
    ZYR_CHECK(baseCount == MASSACRE_BASE_COUNT);
    for (int32_t i = 0; i < baseCount && i < MASSACRE_BASE_COUNT; ++i)
    {
        const auto& entry = bases.Get(i);
        mBases[i].destroyPercent = entry.destroy_percent();
        mBases[i].prevReward = entry.prev_reward();
        mBases[i].maxReward = entry.max_reward();
        mBases[i].baseNumber = entry.base_number();
        if (entry.selected())
            mSelectedBase = i;
    }
}

template <class Values>
void BaseMassacre::takeLastResults(const Values& values)
{
    mLastWarResults.clear();
    for (int32_t i = 0; i < values.size(); ++i)
    {
        if (!mLastWarResults.canAdd())
        {
            ZYR_LOG_WARNING("massacre: %d last results answered, %u kept\n", values.size(), kMaxLastResults);
            break;
        }
        mLastWarResults.pushBack(int32_t(values.Get(i)));
    }
}
}  // namespace gameAPI
