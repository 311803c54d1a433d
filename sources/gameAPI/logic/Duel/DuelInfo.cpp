/*
 * Keeps the player's duel standing and current duel in step with the server. The request methods
 * go through post, which stores the returned handle; onEvent matches a finished response to that
 * handle, frees it and hands a state or history body to its parser. A state or search answer loads
 * the current duel first, then copies the counters from the player's own entry in it. A completed
 * clear asks for the state again. load has to run before answers can arrive through onEvent,
 * because it registers the listener.
 */
#include "gameAPI/logic/Duel/DuelInfo.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "gs_protocol.pb.h"
#include "pvp_duel.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
constexpr const char* kStatePath = "proto_gs_api/pvp_duel/state";
constexpr const char* kSearchPath = "proto_gs_api/pvp_duel/search";
constexpr const char* kHistoryPath = "proto_gs_api/pvp_duel/history";
constexpr const char* kClearPath = "proto_gs_api/pvp_duel/clear";

// Posts `path` into `handle` unless that kind is in flight; `flushFirst`
// sends the pending player actions before it.
void post(GSProtocol::Handle& handle, const char* path, bool flushFirst, const char* check, const char* name)
{
    // The reference is to the caller's handle member, so the assignment below is what marks the
    // kind busy; onEvent puts the invalid value back when the answer comes.
    if (handle != GSProtocol::GS_HANDLE_INVALID)
        return;
    const gs_protocol::KeyValues keys;
    handle = flushFirst ? protocol::makeRequest(path, keys, GSProtocol::getDefaultQueue())
                        : GSProtocol::makeRequest(path, keys, GSProtocol::getDefaultQueue());
    if (handle == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_REPORT(check);
        ZYR_LOG_INFO("%s():error in request \"/%s\".\n", name, path);
    }
}

// Null while there is no star base; onEvent then stores the answer without notifying.
GameAPIEventHandler* handler()
{
    StarBase* base = profile::getStarBase();
    return base ? base->getEventHandler() : nullptr;
}

void addMissionProgress(int32_t type)
{
    if (StarBase* base = profile::getStarBase())
        getMissions(*base).addProgress(type, 0);
}
}  // namespace

DuelInfo::~DuelInfo()
{
    // Only load registers, so a record that never got its profile part has nothing to remove. A
    // registered one must leave the list, or the event system would keep a pointer to a destroyed
    // object.
    if (mRegistered)
        event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

void DuelInfo::load(const game_logic::pvp_duel::PlayerDuelInfo* info)
{
    ZYR_CHECK_TEXT(!mLoaded, "!mLoaded");
    if (!ZYR_CHECK_TEXT(info, "info"))
        return;
    mRank = int32_t(info->rank());
    mCurrentWins = int32_t(info->current_wins());
    mTotalWins = int32_t(info->total_wins());
    mWinsStreak = int32_t(info->wins_streak());
    mLosses = int32_t(info->losses());
    // Kept apart from mLoaded so that a repeated load refreshes the numbers without registering
    // the listener twice.
    if (!mRegistered)
    {
        event::regListener(EVENT_GS_REQUEST_FINISHED, this);
        mRegistered = true;
    }
    mLoaded = true;
}

DuelState* DuelInfo::getDuelHistory(int32_t index)
{
    // The pointer goes into mDuelHistory, which the next parsed history answer clears and refills,
    // so callers should not keep it across answers.
    if (index >= 0 && uint32_t(index) < mDuelHistory.size())
        return &mDuelHistory[uint32_t(index)];
    ZYR_REPORT("index >= 0 && index < mDuelHistory.size()");
    return nullptr;
}

void DuelInfo::requestCurrentDuelState()
{
    post(mCurrentDuelStateHandle, kStatePath, true, "mCurrentDuelStateHandle != GS_HANDLE_INVALID",
         "requestCurrentDuelState");
}

void DuelInfo::requestSearch()
{
    post(mSearchHandle, kSearchPath, true, "mSearchHandle != GS_HANDLE_INVALID", "requestSearch");
}

void DuelInfo::requestDuelHistory()
{
    post(mDuelHistoryHandle, kHistoryPath, false, "mDuelHistoryHandle != GS_HANDLE_INVALID", "requestDuelHistory");
}

void DuelInfo::requestClear()
{
    // post would skip the request by itself; returning here also leaves the local status alone, so
    // a state that arrived during the clear is not overwritten.
    if (mClearHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    post(mClearHandle, kClearPath, true, "mClearHandle != GS_HANDLE_INVALID", "requestClear");
    setCurrentDuelStatus(DuelState::dsNo);
}

void DuelInfo::requestClaimReward()
{
    PlayerReward& reward = mCurrent.getReward();
    StarBase* base = profile::getStarBase();
    // A negative id counts as no reward. The claimed flag keeps a second call from applying the
    // same reward again.
    if (base && reward.getId() >= 0 && !reward.isClaimed())
    {
        reward.apply(*base);
        protocol::sendActionsForced(false);
        // The index is -1 when the player is not in the list; testing it first avoids the report
        // that getPlayerIsWinner makes for a bad index.
        const int32_t own = mCurrent.ownPlayerIndex();
        if (own >= 0 && mCurrent.getPlayerIsWinner(own))
            addMissionProgress(Missions::dmDuelVictory);
        addMissionProgress(Missions::dmDuelParticipate);
    }
    // Stands outside the reward block, so a finished duel is cleared even when there was nothing
    // to claim.
    if (mCurrent.getStatus() == DuelState::dsFinished)
    {
        ZYR_LOG_WARNING("Duel state has claimed reward and status finished, clearing it...\n");
        requestClear();
    }
}

void DuelInfo::setCurrentDuelStatus(int32_t status)
{
    // The status lives both here and in mCurrent; changing it through this method keeps the two
    // equal.
    mCurrentDuelStatus = status;
    mCurrent.setStatus(status);
}

int32_t DuelInfo::getWaitTime() const
{
    // Subtracted in 64 bits and clamped to the int32_t range: a next duel at 1000 with the server
    // at 940 gives 60, and at 1005 gives 0.
    const int64_t left = int64_t(mCurrent.getNextDuelTime()) - GSProtocol::getServerTimeCurrent();
    return left > 0 ? int32_t(std::min<int64_t>(left, INT32_MAX)) : 0;
}

int32_t DuelInfo::getInfo_minHQLevel()
{
    const plist::Elem elem = plist::getElem(config::getConfigByName("pvp_duel"), "hq_required");
    ZYR_CHECK_TEXT(elem, "elem.isValid()");
    return plist::getInt(elem, kDefaultMinHQLevel);
}

bool DuelInfo::takeStateAnswer(const void* data, int32_t size, bool search)
{
    game_logic::pvp_duel::DuelStateInfo message;
    // A null body is accepted only with size 0. Parsing goes into a local message, so a rejected
    // body leaves the current duel and counters as they were.
    if (size < 0 || (!data && size > 0) || !message.ParseFromArray(data, size))
        return false;
    mCurrent.load(&message);
    // mCurrent.load sets only its own status; this copies it into mCurrentDuelStatus, which the
    // checks below read.
    setCurrentDuelStatus(mCurrent.getStatus());
    const int32_t own = mCurrent.ownPlayerIndex();
    // Without an own entry the standing keeps its previous values.
    if (own >= 0)
    {
        if (mCurrentDuelStatus == DuelState::dsFinished && mCurrent.getPlayerIsWinner(own))
            addMissionProgress(Missions::dmDuelVictory);
        // The old total must be saved before it is overwritten, because current wins grow by the
        // difference. With 3 current wins, an old total of 10 and a new one of 11, the result is 3
        // + 11 - 10 = 4. A falling total lowers it, but not below 0.
        const int32_t old = mTotalWins;
        mTotalWins = mCurrent.getPlayerWins(own);
        mWinsStreak = mCurrent.getPlayerStreak(own);
        mLosses = mCurrent.getPlayerLosses(own);
        mCurrentWins = int32_t(std::max<int64_t>(0, int64_t(mCurrentWins) + mTotalWins - old));
    }
    // The search that found the opponent costs a ticket; the state of the
    // same duel costs nothing.
    if (search && mCurrentDuelStatus == DuelState::dsStarted && !mCurrent.isFake())
        if (StarBase* base = profile::getStarBase())
            base->spendResourceWS(ResourceWS::DUEL_TICKET, 1);
    return true;
}

bool DuelInfo::takeHistoryAnswer(const void* data, int32_t size)
{
    game_logic::pvp_duel::DuelHistory message;
    if (size < 0 || (!data && size > 0) || !message.ParseFromArray(data, size))
        return false;
    // Cleared only after a successful parse, so a bad answer leaves the earlier history in place.
    mDuelHistory.clear();
    for (const game_logic::pvp_duel::DuelStateInfo& entry : message.duel_states())
    {
        // Entries are kept in message order; those past kMaxHistory are left out.
        if (!mDuelHistory.canAdd())
            break;
        // A fresh record for each entry starts with no result applied, so one finished duel does
        // not stop the next from counting its own.
        DuelState duel;
        duel.load(&entry);
        mDuelHistory.pushBack(duel);
    }
    mHistoryLoaded = true;
    return true;
}

void DuelInfo::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    // Idle handle members hold this same invalid value, so without the check such a response would
    // match a kind that has no request in flight.
    if (response.request == GSProtocol::GS_HANDLE_INVALID)
        return;
    const bool completed = response.status == GSProtocol::sCompleted;
    if (response.request == mCurrentDuelStateHandle || response.request == mSearchHandle)
    {
        // Worked out before the reset below, which would make the comparison fail. The handle is
        // freed before the status is examined, so a failed request can be sent again.
        const bool search = response.request == mSearchHandle;
        (search ? mSearchHandle : mCurrentDuelStateHandle) = GSProtocol::GS_HANDLE_INVALID;
        if (!completed)
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                         "mDuelStateHandle.\n");
            return;
        }
        if (!takeStateAnswer(response.data, response.dataSize, search))
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                         "mCurrentDuelStateHandle.\n");
            return;
        }
        if (GameAPIEventHandler* h = handler())
            h->onCurrentDuelStateLoaded(mCurrent.isPlayersChanged());
    }
    else if (response.request == mDuelHistoryHandle)
    {
        mDuelHistoryHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!completed)
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                         "mDuelHistoryHandle.\n");
            return;
        }
        if (!takeHistoryAnswer(response.data, response.dataSize))
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                         "mDuelHistoryHandle.\n");
            return;
        }
        if (GameAPIEventHandler* h = handler())
            h->onDuelHistoryLoaded();
    }
    else if (response.request == mClearHandle)
    {
        mClearHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!completed)
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                         "mClearHandle.\n");
            return;
        }
        // mClearHandle is already free here; the new state answer replaces the dsNo that
        // requestClear set locally.
        requestCurrentDuelState();
    }
}
}  // namespace gameAPI
