/*
 * Schedules when each kind of advisor offer may be shown again, with waits taken from a configured
 * list of days. The settings and the saved state are loaded separately: the first gives the
 * delays, the second each kind's countdown and its place in the list. Scheduling a kind moves it
 * one delay further and blocks every kind for the rest of the run, a block that is not saved.
 */
#include "gameAPI/logic/OfferForAdvisor/OfferForAdvisor.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "network/GSProtocol/ServerTime.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigOfferForAdvisor = 43;
constexpr int64_t kSecondsPerDay = 86400;

// These are the keys of the saved state, in the order of the enum. Changing a spelling, even
// "oatResouces", would make stored countdowns read as 0.
const char* const kTypeNames[OfferForAdvisor::numOfferForAdvisorTypes] = {"oatUnits", "oatDron", "oatResouces",
                                                                          "oatMine"};

int32_t clampSeconds(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
}  // namespace

void OfferForAdvisor::loadSettings()
{
    const plist::Elem root(config::getConfig(kConfigOfferForAdvisor));
    mEnabled = plist::getInt(plist::getElem(root, "is_enabled"), 0) == 1;
    mMinePercent = plist::getInt(plist::getElem(root, "offer_mine_percent"), 0);
    mResourcesPercent = plist::getInt(plist::getElem(root, "offer_resources_percent"), 0);
    mOnScreenTime = plist::getInt(plist::getElem(root, "onscreen_time"), 0);
    // Emptied first, so loading the settings again replaces the delays and does not append to
    // them.
    mDelays.clear();
    const plist::Elem delays = plist::getElem(root, "delay");
    for (uint32_t index = 0; index < plist::getNumElems(delays); ++index)
    {
        if (!ZYR_CHECK_TEXT(mDelays.canAdd(), "canAdd()"))
            break;
        mDelays.pushBack(plist::getFloat(plist::getElemByIndex(delays, index), 0));
    }
}

bool OfferForAdvisor::saveState(plist::Elem dictionary) const
{
    if (!dictionary)
        return false;
    for (int32_t type = 0; type < numOfferForAdvisorTypes; ++type)
    {
        plist::Elem kind = plist::addDict(dictionary, kTypeNames[type]);
        plist::addInt(kind, "countdown", mCountdown[type]);
        plist::addInt(kind, "delayIndex", mDelayIndex[type]);
    }
    return true;
}

bool OfferForAdvisor::loadState(plist::Elem dictionary)
{
    if (!dictionary)
        return false;
    for (int32_t type = 0; type < numOfferForAdvisorTypes; ++type)
    {
        const plist::Elem kind = plist::getElem(dictionary, kTypeNames[type]);
        // A kind missing from the state reads as 0, which means it may be offered at once,
        // starting from the first delay.
        mCountdown[type] = plist::getInt(plist::getElem(kind, "countdown"), 0);
        mDelayIndex[type] = plist::getInt(plist::getElem(kind, "delayIndex"), 0);
    }
    return true;
}

bool OfferForAdvisor::validType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < numOfferForAdvisorTypes, "index < mNumElems");
}

int32_t OfferForAdvisor::delaySeconds(int32_t index) const
{
    if (index < 0 || index >= int32_t(mDelays.size()))
        return 0;
    // Fractions of a day count: 0.5 gives 43200 seconds. The product is clamped because a long
    // delay can exceed 32 bits.
    return clampSeconds(int64_t(std::trunc(double(mDelays[uint32_t(index)]) * kSecondsPerDay)));
}

bool OfferForAdvisor::isActive(int32_t type) const
{
    if (!validType(type) || mShownSinceStart)
        return false;
    // The countdown has to be strictly in the past; in the very second it is reached the kind
    // still waits.
    return mCountdown[type] == 0 || mCountdown[type] < GSProtocol::getServerTimeCurrent();
}

void OfferForAdvisor::setCountdown(int32_t type)
{
    if (!validType(type))
        return;
    const int32_t index = mDelayIndex[type];
    mCountdown[type] = clampSeconds(GSProtocol::getServerTimeCurrent() + delaySeconds(index));
    // With delays 1, 3, 7 the index goes 0, 1, 2 and then stays at 2. The size is cast to signed
    // before the subtraction, so an empty list gives -1 and the index does not move.
    if (index < int32_t(mDelays.size()) - 1)
        mDelayIndex[type] = index + 1;
    mShownSinceStart = true;
}

void OfferForAdvisor::clearCountdowns()
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    for (int32_t type = 0; type < numOfferForAdvisorTypes; ++type)
    {
        // Taking the smaller value means that clearing never lengthens a wait: 5 days become 2
        // with a first delay of 2, while 1 day or 0 stays.
        mCountdown[type] = mDelays.empty() ? 0 : std::min(mCountdown[type], clampSeconds(now + delaySeconds(0)));
        mDelayIndex[type] = 0;
    }
}

int32_t OfferForAdvisor::getCountdown(int32_t type) const
{
    return type >= 0 && type < numOfferForAdvisorTypes ? mCountdown[type] : 0;
}

int32_t OfferForAdvisor::getDelayIndex(int32_t type) const
{
    return type >= 0 && type < numOfferForAdvisorTypes ? mDelayIndex[type] : 0;
}

const char* OfferForAdvisor::getTypeName(int32_t type)
{
    return type >= 0 && type < numOfferForAdvisorTypes ? kTypeNames[type] : "";
}
}  // namespace gameAPI
