/*
 * Turns the seconds of one timed run into the owner mine's resource. start or load sets the
 * duration; update then gathers time and hands whole seconds to produce. The run ends through
 * onFinish, which update reaches at the end and finishNow reaches early.
 */
#include "gameAPI/logic/processes/MineAntimatterProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"

#include "builds.pb.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gameAPI
{
MineAntimatterProcess::MineAntimatterProcess(StarBase* starBase, BaseObject* owner) : Process(starBase, owner, false) {}

bool MineAntimatterProcess::start(int32_t type, int32_t level)
{
    if (!ZYR_CHECK_TEXT(level >= 0, "level >= 0"))
        return false;
    mElapsed = 0;
    mAccumulated = 0;
    mDuration = mStarBase ? mStarBase->getConcentrateAMDuration(type, level) : 0;
    return true;
}

bool MineAntimatterProcess::load(const game_logic::builds::MineAntimatterProcess& record)
{
    const game_logic::processes::ProcessData& data = record.process_data();
    mElapsed = int32_t(std::min<uint32_t>(data.passed_time(), INT32_MAX));
    mDuration = int32_t(std::min<uint32_t>(data.total_time(), INT32_MAX));
    mAccumulated = 0;
    return true;
}

void MineAntimatterProcess::produce(int32_t seconds)
{
    auto* mine = dynamic_cast<SpaceConcentrateMine*>(mOwner);
    if (!ZYR_CHECK_TEXT(mine, "mine"))
        return;
    if (mine->isUpgrading() || seconds <= 0)
        return;
    // The rate is per hour: a getRPH of 7200 over 10 seconds adds 20.
    mine->addResource(mine->getResourceType(), double(mine->getRPH()) / 3600.0 * double(seconds));
}

bool MineAntimatterProcess::update(float seconds)
{
    if (mCancelled)
        return false;
    mAccumulated += seconds;
    // Only whole seconds are delivered and the fraction waits: two updates of 0.6 deliver one
    // second and keep about 0.2.
    const float whole = std::trunc(mAccumulated);
    if (whole < 1)
        return true;
    const int32_t count = int32_t(std::min<float>(whole, float(INT32_MAX - 1)));
    // A long update past the run's end delivers only the seconds the run has left.
    produce(std::min(count, std::max(mDuration - mElapsed, 0)));
    mAccumulated -= whole;
    // Must advance before onFinish, which would otherwise deliver the same seconds again. With 8
    // of 10 run, an update of 5 produces 2 and leaves 13 elapsed, so nothing is owed.
    mElapsed = int32_t(std::min<int64_t>(int64_t(mElapsed) + count, INT32_MAX));
    if (mElapsed >= mDuration)
    {
        // The owner forgets the run here; the star base then destroys it.
        onFinish();
        return false;
    }
    return true;
}

float MineAntimatterProcess::getRemainedTime() const
{
    // The elapsed time may pass the duration; the inner max keeps clamp's bounds in order for a
    // negative duration.
    return float(std::clamp(mDuration - mElapsed, 0, std::max(mDuration, 0)));
}

void MineAntimatterProcess::onFinish()
{
    // A run finished early still delivers its full output.
    if (const int32_t owed = int32_t(getRemainedTime()); owed >= 1)
    {
        produce(owed);
        mElapsed = mDuration;
    }
    if (auto* building = dynamic_cast<Building*>(mOwner))
        building->onProcessFinished(this);
}
}  // namespace gameAPI
