/*
 * Times the removal of a garbage object and reports its end to that garbage, doing nothing there
 * when the owner is of another kind.
 */
#include "gameAPI/logic/processes/RemoveGarbageProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/Garbage/Garbage.h"

#include "garbage.pb.h"

#include <algorithm>
#include <cmath>

namespace gameAPI
{
RemoveGarbageProcess::RemoveGarbageProcess(StarBase* starBase, BaseObject* owner)
    : CountdownProcess(starBase, owner, true)
{
    // A fresh removal takes its length from the garbage type; load later replaces it with the
    // recorded one.
    if (const Garbage* garbage = ownerGarbage())
        mDuration = Garbage::getRemoveTimeOfType(garbage->getGarbageType());
}

Garbage* RemoveGarbageProcess::ownerGarbage() const
{
    // The object type is tested first because the static_cast itself checks nothing.
    if (!mOwner || mOwner->getObjectType() != otGarbage)
        return nullptr;
    return static_cast<Garbage*>(mOwner);
}

float RemoveGarbageProcess::getRemainedTime() const
{
    // With duration 10 and elapsed 3.7 this gives 10 - 3 = 7; at elapsed 12 the -2 becomes 0.
    const int32_t left = mDuration - int32_t(std::trunc(mElapsed));
    return float(std::clamp(left, 0, std::max(mDuration, 0)));
}

void RemoveGarbageProcess::onFinish()
{
    if (Garbage* garbage = ownerGarbage())
        garbage->onRemoveProcessFinished(this);
}

bool RemoveGarbageProcess::load(const game_logic::garbage::RemoveGarbageProcess* info)
{
    if (!ZYR_CHECK(info))
        return false;
    loadTimes(info->process_data());
    return true;
}
}  // namespace gameAPI
