/*
 * Runs the research of a unit type's next level at a unit research building. An out-of-range unit
 * type means idle, which blocks both the countdown and an instant finish. Whether begun by start
 * or restored by load, the process gets its type, level and configured duration from setup; load
 * then lays the server's times over them. On completion the process passes itself to the building,
 * which can read the type and level from it.
 */
#include "gameAPI/logic/processes/UpgradeUnitProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include "builds.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
bool validUnitType(int32_t type)
{
    return type >= 0 && type < units::numUnitTypes;
}
}  // namespace

// Starts with the first value past the valid unit types, so isIdle holds until setup stores a
// valid one.
UpgradeUnitProcess::UpgradeUnitProcess(StarBase* starBase, BaseObject* owner)
    : CountdownProcess(starBase, owner, true), mUnitType(units::numUnitTypes)
{
}

BaseUnitResearch* UpgradeUnitProcess::researcher() const
{
    // Gives null when the owner is no unit research building; start, load and onFinish test for
    // that before using it.
    return BaseUnitResearch::fromBuilding(ownerBuilding());
}

bool UpgradeUnitProcess::isIdle() const
{
    return !validUnitType(mUnitType);
}

bool UpgradeUnitProcess::update(float seconds)
{
    // Ends the process without onFinish, since there is no unit type to report to the building.
    if (isIdle())
        return false;
    return CountdownProcess::update(seconds);
}

float UpgradeUnitProcess::getRemainedTime() const
{
    ZYR_CHECK_TEXT(!isIdle(), "mUnitType < numUnitTypes");
    // Elapsed time past the duration reads as 0 and not as a negative remainder: duration 60 with
    // elapsed 61.5 gives 0.
    return std::clamp(float(mDuration) - mElapsed, 0.0f, float(mDuration));
}

bool UpgradeUnitProcess::canFinishNow() const
{
    return !isIdle() && mLevel >= 0;
}

void UpgradeUnitProcess::onFinish()
{
    if (BaseUnitResearch* building = researcher())
        building->onUpgradeUnitProcessFinished(this);
}

void UpgradeUnitProcess::setup(int32_t unitType, int32_t level)
{
    // The check reports and does not return, so a bad type is stored too and leaves the process
    // idle.
    ZYR_CHECK_TEXT(validUnitType(unitType) && level > 0, "unitType < numUnitTypes && level > 0");
    mUnitType = unitType;
    mLevel = level;
    mElapsed = 0;
    // A bad pair finds no config entry and lasts no time.
    mDuration =
        mStarBase && validUnitType(unitType) && level > 0 ? mStarBase->getUnitResearchTime(unitType, level - 1) : 0;
}

bool UpgradeUnitProcess::start(int32_t unitType, int32_t level)
{
    const BaseUnitResearch* building = researcher();
    ZYR_CHECK_TEXT(building, "researcher");
    ZYR_CHECK_TEXT(isIdle(), "mUnitType == numUnitTypes");
    if (!ZYR_CHECK_TEXT(validUnitType(unitType), "unitType < numUnitTypes"))
        return false;
    // Needs an idle process and a real research building; both were reported above if absent, and
    // nothing has been written yet.
    if (!isIdle() || !building)
        return false;
    // For a unit at level 2 just level 3 passes, and its time is looked up under level 2.
    if (!ZYR_CHECK_TEXT(level == building->getUnitLevel(unitType) + 1, "level == curLevel+1"))
        return false;
    setup(unitType, level);
    return true;
}

bool UpgradeUnitProcess::load(const game_logic::builds::ResearchUnitProcess& record)
{
    const BaseUnitResearch* building = researcher();
    const int32_t type = units::typeFromProto(int32_t(record.unit_type()));
    if (!building || !validUnitType(type))
        return false;
    // The record supplies the unit type, while the level comes from the building, whose unit
    // levels therefore have to be loaded first.
    setup(type, building->getUnitLevel(type) + 1);
    if (isIdle() || mLevel <= 0)
        return false;
    // Comes after setup, which zeroes the elapsed time and fills in the configured duration.
    loadTimes(record.process_data());
    return true;
}
}  // namespace gameAPI
