/*
 * Runs the research of one technology's next level at a tech center. The technology type doubles
 * as the idle marker, and the time comes from the star base's configuration. A local start checks
 * the requested level against the building, while load works the level out from the building; both
 * then go through setup. The end is handed to the tech center when the owner is one.
 */
#include "gameAPI/logic/processes/UpgradeTechProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include "builds.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
bool validTechType(int32_t type)
{
    return type >= 0 && type < techs::numTechTypes;
}
}  // namespace

// numTechTypes lies just past the valid range, which makes a new process idle.
UpgradeTechProcess::UpgradeTechProcess(StarBase* starBase, BaseObject* owner)
    : CountdownProcess(starBase, owner, true), mTechType(techs::numTechTypes)
{
}

TechCenter* UpgradeTechProcess::techCenter() const
{
    return TechCenter::fromBuilding(ownerBuilding());
}

bool UpgradeTechProcess::isIdle() const
{
    return !validTechType(mTechType);
}

bool UpgradeTechProcess::update(float seconds)
{
    // An idle process returns false without reaching onFinish, so the tech center gets no call for
    // it.
    if (isIdle())
        return false;
    return CountdownProcess::update(seconds);
}

float UpgradeTechProcess::getRemainedTime() const
{
    ZYR_CHECK_TEXT(!isIdle(), "mTechType < numTechTypes");
    // Keeps fractions: duration 10 and elapsed 3.5 leave 6.5. Being idle is reported above, but a
    // value is still returned.
    return std::clamp(float(mDuration) - mElapsed, 0.0f, float(mDuration));
}

bool UpgradeTechProcess::canFinishNow() const
{
    return !isIdle() && mLevel >= 0;
}

void UpgradeTechProcess::onFinish()
{
    if (TechCenter* building = techCenter())
        building->onUpgradeTechProcessFinished(this);
}

void UpgradeTechProcess::setup(int32_t techType, int32_t level)
{
    ZYR_CHECK_TEXT(validTechType(techType) && level > 0, "techType < numTechTypes && level > 0");
    mTechType = techType;
    mLevel = level;
    // Setting up restarts the clock, so recorded times have to be applied after this call.
    mElapsed = 0;
    // A bad pair finds no config entry and lasts no time.
    mDuration =
        mStarBase && validTechType(techType) && level > 0 ? mStarBase->getTechResearchTime(techType, level - 1) : 0;
}

bool UpgradeTechProcess::start(int32_t techType, int32_t level)
{
    const TechCenter* building = techCenter();
    ZYR_CHECK_TEXT(building, "techCenter");
    ZYR_CHECK_TEXT(isIdle(), "mTechType == numTechTypes");
    if (!ZYR_CHECK_TEXT(validTechType(techType), "techType < numTechTypes"))
        return false;
    // The reports above do not stop the call; this line does, before a running research could be
    // overwritten.
    if (!isIdle() || !building)
        return false;
    // Levels cannot be skipped or repeated: with the technology at 3, 4 is the one level accepted,
    // and setup then reads the time stored under 3.
    if (!ZYR_CHECK_TEXT(level == building->getTechLevel(techType) + 1, "level == curLevel+1"))
        return false;
    setup(techType, level);
    return true;
}

bool UpgradeTechProcess::load(const game_logic::builds::ResearchTechnologyProcess& record)
{
    const TechCenter* building = techCenter();
    const int32_t type = techs::typeFromProto(int32_t(record.technology_type()));
    if (!building || !validTechType(type))
        return false;
    // The target level is taken from the building and not from the record, so the building's
    // technology levels must be in place before this runs.
    setup(type, building->getTechLevel(type) + 1);
    // A listed level of -1 would give target 0, which is refused before the times are read.
    if (isIdle() || mLevel <= 0)
        return false;
    loadTimes(record.process_data());
    return true;
}
}  // namespace gameAPI
