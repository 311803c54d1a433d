/*
 * Runs a timed unlock research whose research type doubles as the idle marker. Either start fills
 * it from local values or load converts a server record and passes it through start, so both obey
 * the same range checks. Updates then run the inherited countdown, and onFinish hands the process
 * to the owner building.
 */
#include "gameAPI/logic/processes/ResearchUnlockProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include "builds.pb.h"

#include <climits>

namespace gameAPI
{
namespace
{
bool validResearchType(int32_t type)
{
    return type > researchedUnlocks::tInvalid && type < researchedUnlocks::numResearchedUnlockTypes;
}
}  // namespace

ResearchUnlockProcess::ResearchUnlockProcess(StarBase* starBase, BaseObject* owner)
    : CountdownProcess(starBase, owner, true)
{
}

bool ResearchUnlockProcess::isIdle() const
{
    return !validResearchType(mResearchType);
}

bool ResearchUnlockProcess::update(float seconds)
{
    // Idle returns false without calling onFinish, so the building hears nothing of a research
    // that was not set up.
    if (isIdle())
        return false;
    return CountdownProcess::update(seconds);
}

bool ResearchUnlockProcess::canFinishNow() const
{
    return !isIdle() && mTargetType >= 0;
}

void ResearchUnlockProcess::onFinish()
{
    if (Building* building = ownerBuilding())
        building->onProcessFinished(this);
}

bool ResearchUnlockProcess::start(int32_t researchType, int32_t targetType, int32_t level)
{
    // The three checks come before the first write, so a refused call leaves the earlier state
    // untouched. An accepted one replaces it, elapsed time included.
    if (!validResearchType(researchType))
        return false;
    if (!ZYR_CHECK_TEXT(targetType >= 0, "targetType >= 0"))
        return false;
    if (!ZYR_CHECK_TEXT(level >= 0, "level >= 0"))
        return false;
    mResearchType = researchType;
    mTargetType = targetType;
    mLevel = level;
    mElapsed = 0;
    // Without a star base the duration is 0.
    mDuration = mStarBase ? mStarBase->getResearchUnlockTime(researchType, targetType, level) : 0;
    return true;
}

bool ResearchUnlockProcess::load(const game_logic::builds::ResearchUnlockProcess& record)
{
    // Values past int32 read as negative, which start refuses.
    const int32_t researchType = record.research_type() <= uint32_t(INT32_MAX) ? int32_t(record.research_type()) : -1;
    // The target's meaning depends on the research type, so both raw protocol values go into the
    // conversion.
    const int32_t target = researchedUnlocks::targetFromProto(record.research_type(), record.target_type());
    const int32_t level = record.level() <= uint32_t(INT32_MAX) ? int32_t(record.level()) : -1;
    if (!start(researchType, target, level))
        return false;
    // Must follow start, which resets the elapsed time and sets the configured duration; the other
    // way round the recorded times would be lost.
    loadTimes(record.process_data());
    return true;
}
}  // namespace gameAPI
