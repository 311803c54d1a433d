/*
 * Turns a tower's stored target pointers into objects that still exist before anything is read
 * through them. The getters look the pointer up afresh on each call, and the position and script
 * reference go through those getters, with mBuildingKind choosing which of the two stored targets
 * counts.
 */
#include "gameplay/update_logic/towers/TowerTarget.h"

#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"

namespace towers_logic
{
UnitUpdateLogic* liveUnit(UnitUpdateLogic* unit, int32_t uid)
{
    if (!unit || uid < 0)
        return nullptr;
    // The lookup goes by uid and only compares addresses, so a different unit reusing this address
    // under another uid gives null.
    return UnitUpdateLogic::getUnitByUID(uid) == unit ? unit : nullptr;
}

BuildingUpdateLogic* liveBuilding(BuildingUpdateLogic* building)
{
    if (!building)
        return nullptr;
    const int32_t count = BuildingUpdateLogic::getCount();
    // Compares addresses without reading through `building`, which may point to an ended object.
    for (int32_t i = 0; i < count; ++i)
        if (BuildingUpdateLogic::getAt(i) == building)
            return building;
    return nullptr;
}

UnitUpdateLogic* Target::getUnit() const
{
    return liveUnit(mUnit, mUnitUid);
}

BuildingUpdateLogic* Target::getBuilding() const
{
    return liveBuilding(mBuilding);
}

void Target::setUnit(UnitUpdateLogic* unit)
{
    mUnit = unit;
    // Null stores -1, which liveUnit() rejects.
    mUnitUid = unit ? unit->getUID() : -1;
}

bool Target::getPosition(Vec2& out) const
{
    if (mBuildingKind)
    {
        const BuildingUpdateLogic* building = getBuilding();
        if (!building || !building->getFootprint())
            return false;
        out = building->getFootprint()->getCenterPosition();
        return true;
    }
    const UnitUpdateLogic* unit = getUnit();
    if (!unit || !unit->getPosition())
        return false;
    out = unit->getPosition()->getCenterPosition();
    return true;
}

int32_t Target::getLuaObj() const
{
    if (mBuildingKind)
    {
        const BuildingUpdateLogic* building = getBuilding();
        return building ? building->getLuaObj() : -1;
    }
    const UnitUpdateLogic* unit = getUnit();
    return unit ? unit->getLuaObj() : -1;
}
}  // namespace towers_logic
