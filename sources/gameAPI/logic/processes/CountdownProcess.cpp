/*
 * Counts timed building work up to its duration and then tells the owning building that it is
 * over. update() adds the passed seconds and calls onFinish() once the duration is reached; the
 * upgrade and limited-time processes differ in where their duration comes from and which building
 * callback they call. Loading replaces the duration set by the constructor with the saved times.
 */
#include "gameAPI/logic/processes/CountdownProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/resources/resources.h"

#include "processes.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
bool CountdownProcess::update(float seconds)
{
    if (mCancelled)
        return false;
    mElapsed += seconds;
    if (mElapsed >= float(mDuration))
    {
        // The finish effect may delete the owner and with it this process:
        // nothing here is touched after it.
        onFinish();
        return false;
    }
    return true;
}

float CountdownProcess::getRemainedTime() const
{
    // The last step may overshoot the duration, so the difference is held at 0.
    return std::clamp(float(mDuration) - mElapsed, 0.0f, float(mDuration));
}

void CountdownProcess::loadTimes(const game_logic::processes::ProcessData& data)
{
    mElapsed = float(data.passed_time());
    // The saved total is unsigned; the cap keeps large values from turning negative in the signed
    // field.
    mDuration = int32_t(std::min<uint32_t>(data.total_time(), INT32_MAX));
    if (data.has_drone_uid())
        mDroneUID = int32_t(data.drone_uid());
    else
        mNeedDrone = false;
}

Building* CountdownProcess::ownerBuilding() const
{
    // The type check is what makes the cast below valid; other owners get null and no finish
    // callback.
    if (!mOwner || mOwner->getObjectType() != otBuilding)
        return nullptr;
    return static_cast<Building*>(mOwner);
}

UpgradeProcess::UpgradeProcess(StarBase* starBase, BaseObject* owner) : CountdownProcess(starBase, owner, true)
{
    const Building* building = ownerBuilding();
    if (building && starBase && starBase->isStarted())
        mDuration = starBase->getBuildingUpgradeTime(building->getBuildingType(), building->getLevel());
}

int32_t UpgradeProcess::getNumCrystalsForFinish() const
{
    const int32_t price = CountdownProcess::getNumCrystalsForFinish();
    // A negative price is passed on, so that the free-time rule cannot turn it into 0.
    if (price < 0)
        return price;
    // The whole duration counts, not the time left: with 5 free minutes, an upgrade of up to 300
    // seconds costs nothing.
    return getTotalTime() <= float(resources::getFreeTimeForUpgrade() * 60) ? 0 : price;
}

void UpgradeProcess::onFinish()
{
    if (Building* building = ownerBuilding())
        building->onUpgradeProcessFinished(this);
}

bool UpgradeProcess::load(const game_logic::processes::ProcessData& data)
{
    loadTimes(data);
    return true;
}

LimitedTimeProcess::LimitedTimeProcess(StarBase* starBase, BaseObject* owner) : CountdownProcess(starBase, owner, false)
{
    if (const Building* building = ownerBuilding())
        mDuration = Building::getBuildingLimitedTime(building->getBuildingType());
}

void LimitedTimeProcess::onFinish()
{
    if (Building* building = ownerBuilding())
        building->onLimitedTimeProcessFinished(this);
}

bool LimitedTimeProcess::load(const game_logic::processes::ProcessData& data)
{
    loadTimes(data);
    // Must follow loadTimes(), which may have taken a drone from the data.
    mNeedDrone = false;
    mDroneUID = -1;
    return true;
}
}  // namespace gameAPI
