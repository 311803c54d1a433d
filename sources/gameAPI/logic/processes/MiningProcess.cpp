/*
 * Adds a mine's resource for the whole seconds update has gathered, keeping the fraction for the
 * next call, and counts the mine's boost down by the same seconds.
 */
#include "gameAPI/logic/processes/MiningProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/buildings/BaseMine.h"

#include <cmath>

namespace gameAPI
{
MiningProcess::MiningProcess(StarBase* starBase, BaseObject* owner) : Process(starBase, owner, false) {}

bool MiningProcess::update(float seconds)
{
    mAccumulated += seconds;
    const float whole = std::trunc(mAccumulated);
    if (whole < 1)
        return true;
    auto* mine = dynamic_cast<BaseMine*>(mOwner);
    if (!ZYR_CHECK_TEXT(mine, "mine"))
    {
        // Dropped, so that time does not pile up while the owner is no mine.
        mAccumulated -= whole;
        return true;
    }
    // An upgrading mine mines nothing, but its seconds and its boost still pass.
    if (!mine->isUpgrading())
    {
        double factor = 1.0;
        if (mine->isBoosting())
        {
            ZYR_CHECK(mBoostTimeRemained > 0);
            factor = mine->getBoostMiningCoef();
        }
        const int32_t resourceType = mine->getResourceType();
        // With a getRPH of 3600, a factor of 2, 3 seconds and a coefficient of 1 this is 6.
        const double amount = factor * double(mine->getRPH()) / 3600.0 * double(whole) *
                              double(BaseMine::getProductionCoef(mStarBase, resourceType));
        mine->addResource(resourceType, amount);
    }
    mAccumulated -= whole;
    // Counted after mining, so the last boosted second still gets the factor.
    if (mine->isBoosting())
    {
        mBoostTimeRemained -= int32_t(whole);
        if (mBoostTimeRemained <= 0)
            mine->stopBoost();
    }
    return true;
}

bool MiningProcess::cancel()
{
    // Process::cancel would refuse this kind silently; here the attempt is reported.
    ZYR_REPORT("!\"WTF!? Can't cancel mining process!\"");
    return false;
}
}  // namespace gameAPI
