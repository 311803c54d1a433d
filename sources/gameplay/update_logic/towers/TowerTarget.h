#pragma once

#include "math/Vec2.h"

#include <cstdint>

class BuildingUpdateLogic;
class UnitUpdateLogic;

namespace towers_logic
{
// What a tower aims at: an attacking unit, or, while the tower is hacked, one
// of the defender's own buildings. The pointers are not owned; every use
// checks first that the unit is still listed under the uid it had (and the
// building logic still registered), so an object that ended is never reached.
class Target
{
public:
    virtual ~Target() = default;

    bool isBuildingKind() const { return mBuildingKind; }
    void setBuildingKind(bool on) { mBuildingKind = on; }
    int32_t getTargetType() const { return mTargetType; }
    void setTargetType(int32_t type) { mTargetType = type; }

    // The target of the current kind, null when none or when it has ended.
    UnitUpdateLogic* getUnit() const;
    BuildingUpdateLogic* getBuilding() const;
    bool hasTarget() const { return mBuildingKind ? getBuilding() != nullptr : getUnit() != nullptr; }
    void setUnit(UnitUpdateLogic* unit);
    void setBuilding(BuildingUpdateLogic* building) { mBuilding = building; }
    // What was taken, whether or not it still exists (compared only).
    bool holdsUnit() const { return mUnit != nullptr; }
    bool holdsBuilding() const { return mBuilding != nullptr; }
    UnitUpdateLogic* heldUnit() const { return mUnit; }
    BuildingUpdateLogic* heldBuilding() const { return mBuilding; }
    // The unit's position, or the building's footprint centre; false without one.
    bool getPosition(Vec2& out) const;
    // The target's script reference, -1 without one.
    int32_t getLuaObj() const;

private:
    bool mBuildingKind = false;                // false: a unit target
    UnitUpdateLogic* mUnit = nullptr;          // not owned
    int32_t mUnitUid = -1;                     // the unit's battle id when taken
    int32_t mTargetType = 2;                   // 0 ground, 1 flying, 2 both
    BuildingUpdateLogic* mBuilding = nullptr;  // not owned
};

// A unit still listed under `uid` at `unit`, else null.
UnitUpdateLogic* liveUnit(UnitUpdateLogic* unit, int32_t uid);
// A building logic still in the registry, else null.
BuildingUpdateLogic* liveBuilding(BuildingUpdateLogic* building);
}  // namespace towers_logic
