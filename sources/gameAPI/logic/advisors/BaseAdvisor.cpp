/*
 * Counts an advisor's time down from elapsed seconds and tells the star base's event handler when
 * it is hired or finished. update picks the active or inactive hook, which subclasses supply, by
 * the time left.
 */
#include "gameAPI/logic/advisors/BaseAdvisor.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include <cmath>

namespace gameAPI
{
BaseAdvisor::BaseAdvisor(StarBase* starBase, int32_t type) : mStarBase(starBase), mAdvisorType(type)
{
    ZYR_CHECK_TEXT(type >= 0 && type < atNum, "mAdvisorType < atNum");
}

void BaseAdvisor::update(float seconds)
{
    if (mTimeLeft < 1)
    {
        updateInactive(seconds);
        return;
    }
    updateActive(seconds);
    mAccumulator += seconds;
    // With 0.4 held over, 1.7 seconds make 2.1: 2 come off mTimeLeft and 0.1 waits for the next
    // call.
    const float whole = mAccumulator >= 1.0f ? std::floor(mAccumulator) : 0.0f;
    mAccumulator -= whole;
    mTimeLeft -= int32_t(whole);
    if (mTimeLeft < 1)
        finished();
}

void BaseAdvisor::setAdvisorTimeLeft(int32_t seconds)
{
    if (seconds <= 0)
    {
        mAccumulator = 0;
        finished();
    }
    mTimeLeft = seconds;
    hired();
}

void BaseAdvisor::finished()
{
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onFinishAdvisor(mAdvisorType);
}

void BaseAdvisor::hired()
{
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onHireAdvisor(mAdvisorType);
}
}  // namespace gameAPI
