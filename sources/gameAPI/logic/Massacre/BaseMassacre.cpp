/*
 * Keeps the state that both massacre kinds share and sends their requests. Each request has its
 * own handle, which doubles as the "in flight" mark: post fills it, finished() frees it when the
 * answer arrives, and until then a repeated request is dropped. The getters compute from fields
 * that the derived kind fills from the profile or an answer, comparing stored server times with
 * the current server time and adding the VIP bonus to base rewards on reading.
 */
#include "gameAPI/logic/Massacre/BaseMassacre.h"

#include "common/config/Config.h"
#include "core/EventIds.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/RequestHandles.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "gs_protocol.pb.h"

#include <cmath>
#include <cstdio>

namespace gameAPI
{
namespace
{
constexpr const char* kRatingPath = "proto_gs_api/corporation_massacre/massacre_rating";
constexpr int32_t kDefaultHQRequired = 15;

using requests::cancel;
using requests::post;

}  // namespace

BaseMassacre::BaseMassacre(StarBase* starBase, const char* startPath, const char* statusPath)
    : mStarBase(starBase), mStartPath(startPath), mStatusPath(statusPath)
{
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

BaseMassacre::~BaseMassacre()
{
    // By now the derived part is already destroyed, so the listener is removed before anything
    // else, and no finished request can be delivered to it. Cancelling then ends the requests that
    // still refer to these handles.
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    cancel(mStartWarHandle);
    cancel(mRatingHandle);
    cancel(mStatusHandle);
}

int32_t BaseMassacre::getLastWarResult(int32_t index) const
{
    return index >= 0 && uint32_t(index) < mLastWarResults.size() ? mLastWarResults.begin()[index] : 0;
}

int32_t BaseMassacre::getCantJoinTimer() const
{
    // The subtraction is done in 64 bits and is not clamped: with joining barred until 100 and a
    // server time of 130 the answer is -30.
    return mCanJoin ? 0 : int32_t(int64_t(mCantJoinUntil) - GSProtocol::getServerTimeCurrent());
}

uint32_t BaseMassacre::getResetProgressRemainedTime() const
{
    const int64_t left = int64_t(mResetProgressTime) - GSProtocol::getServerTimeCurrent();
    // Clamped before the cast, because -30 as an unsigned value would read as 4294967266 seconds.
    return left > 0 ? uint32_t(left) : 0;
}

void BaseMassacre::selectBaseForAttack(int32_t index)
{
    if (index >= 0 && index < MASSACRE_BASE_COUNT)
        mSelectedBase = index;
}

// The range test here alone decides; `check` and `what` are only text for the report and the log.
// Index 10 is therefore refused for every getter, whatever its text says, and the null returned
// makes the getter answer 0.
const BaseMassacre::Base* BaseMassacre::baseAt(int32_t index, const char* check, const char* what) const
{
    if (index >= 0 && index < MASSACRE_BASE_COUNT)
        return &mBases[index];
    ZYR_REPORT(check);
    ZYR_LOG_INFO("%s():index > base count.\n", what);
    return nullptr;
}

uint32_t BaseMassacre::getDestroyPercent(int32_t index) const
{
    const Base* base = baseAt(index, "index < MASSACRE_BASE_COUNT && index >= 0", "getDestroyPercent");
    return base ? base->destroyPercent : 0;
}

uint32_t BaseMassacre::getPrevReward(int32_t index) const
{
    const Base* base = baseAt(index, "index <= MASSACRE_BASE_COUNT && index >= 0", "getPrevReward");
    return base ? withVipBonus(base->prevReward) : 0;
}

uint32_t BaseMassacre::getMaxReward(int32_t index) const
{
    const Base* base = baseAt(index, "index <= MASSACRE_BASE_COUNT && index >= 0", "getMaxReward");
    return base ? withVipBonus(base->maxReward) : 0;
}

uint32_t BaseMassacre::getBaseNumber(int32_t index) const
{
    const Base* base = baseAt(index, "index <= MASSACRE_BASE_COUNT && index >= 0", "getBaseNumber");
    return base ? base->baseNumber : 0;
}

uint32_t BaseMassacre::getTotalDestroyPercent() const
{
    // This is a sum and not an average: ten bases at 50 percent give 500.
    uint32_t total = 0;
    for (const Base& base : mBases)
        total += base.destroyPercent;
    return total;
}

uint32_t BaseMassacre::withVipBonus(uint32_t value) const
{
    // The bonus works on 32-bit signed values; larger rewards stay as they are.
    if (!mStarBase || value > uint32_t(INT32_MAX))
        return value;
    int32_t raised = int32_t(value);
    mStarBase->getVip().getAbilityBonus(raised, Vip::atBlueCreditsBonus);
    // getAbilityBonus changes the number in place. A result below zero is discarded and the reward
    // is returned without the bonus.
    return raised < 0 ? value : uint32_t(raised);
}

void BaseMassacre::requestStartWar()
{
    if (mStartWarHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    post(mStartWarHandle, mStartPath, gs_protocol::KeyValues(), "mStartWarHandle != GS_HANDLE_INVALID",
         "requestStartWar");
}

void BaseMassacre::requestWarStatus(int32_t resetProgress)
{
    if (mStatusHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValueBytes(keys, "reset_progress", &resetProgress, sizeof(resetProgress));
    post(mStatusHandle, mStatusPath, keys, "mStatusHandle != GS_HANDLE_INVALID", "requestWarStatus");
}

void BaseMassacre::requestMassacreRating(const char* corporationId)
{
    if (mRatingHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "corporation_id", corporationId ? corporationId : "");
    post(mRatingHandle, kRatingPath, keys, "mRatingHandle != GS_HANDLE_INVALID", "requestMassacreRating");
}

// Gives null when the event does not belong to this handle, so a caller can try its handles one
// after another with the same event.
const GSProtocol::Response* BaseMassacre::finished(unsigned char id, void* data, GSProtocol::Handle& handle)
{
    return GSProtocol::takeFinished(id, data, handle);
}

GameAPIEventHandler* BaseMassacre::handler() const
{
    return mStarBase ? mStarBase->getEventHandler() : nullptr;
}

// For notifications that must wait until the game is initialised; handler() needs only the star
// base.
GameAPIEventHandler* BaseMassacre::readyHandler() const
{
    return game::isInited() ? handler() : nullptr;
}

int32_t BaseMassacre::minHQLevel(const char* configName)
{
    return plist::getInt(plist::getElem(config::getConfigByName(configName), "hq_required"), kDefaultHQRequired);
}

int32_t BaseMassacre::rewardBonus(const char* configName, int32_t place)
{
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes 11 and the
    // terminator one more.
    char key[16];
    snprintf(key, sizeof(key), "%d", place);
    const float coeff = plist::getFloat(
        plist::getElem(plist::getElem(config::getConfigByName(configName), "reward_coeff_from_place"), key), 1.0f);
    // Rounding before the subtraction keeps float error from costing a percent: a product just
    // below 115 gives 15, where truncation would give 14. A coefficient below 1 gives a negative
    // bonus, so 0.8 answers -20.
    return int32_t(std::lround(coeff * 100.0f)) - 100;
}
}  // namespace gameAPI
