#pragma once

#include "common/SimpleArray.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gameAPI
{
// When the scripts may offer to hire an advisor: four offer kinds, each
// with a cool-down that grows along a configured list of delays in days
// ("offer_for_advisor"), the last delay repeating. Once any kind was shown
// in a run, none is offered again until the game restarts. The state goes
// with the scripts' server profile. Main thread only.
class OfferForAdvisor
{
public:
    enum Type : int32_t
    {
        oatUnits,
        oatDron,
        oatResouces,
        oatMine,
        numOfferForAdvisorTypes,
    };
    static constexpr uint32_t kMaxDelays = 20;

    // Reads the settings; a 21st delay is reported and left out.
    void loadSettings();
    // Adds the four kinds' dictionaries; false for an invalid dictionary.
    bool saveState(plist::Elem dictionary) const;
    // Reads them back (0 where missing); false for an invalid dictionary.
    bool loadState(plist::Elem dictionary);

    // False once any kind was scheduled in this run; else whether the
    // kind's countdown is 0 or past. A kind of 4 or more is refused.
    bool isActive(int32_t type) const;
    // The kind's next showing: now plus its next delay.
    void setCountdown(int32_t type);
    // Every cool-down shortened to the first delay, every delay index 0.
    void clearCountdowns();
    void setNeedShow(int32_t type) { mNeedShow = type; }
    int32_t getNeedShow() const { return mNeedShow; }
    bool isEnabled() const { return mEnabled; }
    int32_t getMinePercent() const { return mMinePercent; }
    int32_t getResoucesPercent() const { return mResourcesPercent; }
    int32_t getOnScreenTime() const { return mOnScreenTime; }

    int32_t getCountdown(int32_t type) const;
    int32_t getDelayIndex(int32_t type) const;
    uint32_t getNumDelays() const { return mDelays.size(); }
    // The constant name a kind is saved under ("oatUnits", ...); "" outside them.
    static const char* getTypeName(int32_t type);

private:
    static bool validType(int32_t type);
    // Whole seconds of the delay at `index`; 0 outside the list.
    int32_t delaySeconds(int32_t index) const;

    int32_t mCountdown[numOfferForAdvisorTypes] = {};   // server seconds; 0 at once
    int32_t mDelayIndex[numOfferForAdvisorTypes] = {};  // the next cool-down's delay
    int32_t mNeedShow = numOfferForAdvisorTypes;
    bool mShownSinceStart = false;
    SimpleArray<float, kMaxDelays> mDelays;  // days
    bool mEnabled = false;
    int32_t mMinePercent = 0;
    int32_t mResourcesPercent = 0;
    int32_t mOnScreenTime = 0;
};
}  // namespace gameAPI
