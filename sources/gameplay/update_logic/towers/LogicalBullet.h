#pragma once

#include <cstdint>

class BuildingUpdateLogic;
class UnitUpdateLogic;

namespace towers_logic
{
class TowerLogicBase;
class TeslaUpdateLogic;
class MultiRocketUpdateLogic;

// A shot in flight: it counts down its time to hit and then applies its
// damage once to its unit or building, if that is still a valid target.
// Exactly one of unit and building is set; the tower owns its bullets and
// deletes each after its hit.
class LogicalBullet
{
public:
    LogicalBullet(TowerLogicBase* tower, UnitUpdateLogic* unit, float timeToHit, float damage);
    LogicalBullet(TowerLogicBase* tower, BuildingUpdateLogic* building, float timeToHit, float damage);
    virtual ~LogicalBullet() = default;
    LogicalBullet(const LogicalBullet&) = delete;
    LogicalBullet& operator=(const LogicalBullet&) = delete;

    // True while still flying; false once it has hit (the tower deletes it).
    virtual bool update(float dt);

    float getTimeToHit() const { return mTimeToHit; }
    float getDamage() const { return mDamage; }
    // The target when it still exists (ended ones answer null).
    UnitUpdateLogic* getUnit() const;
    BuildingUpdateLogic* getBuilding() const;
    TowerLogicBase* getTower() const { return mTower; }
    bool isUnitBullet() const { return mUnit != nullptr; }

protected:
    // The ordinary hit on the target; true when damage was applied.
    bool hit();

    float mTimeToHit;
    float mDamage;
    UnitUpdateLogic* mUnit = nullptr;          // not owned
    int32_t mUnitUid = -1;                     // the unit's battle id at the shot
    BuildingUpdateLogic* mBuilding = nullptr;  // not owned
    TowerLogicBase* mTower;
};

// The Tesla's main lightning: after its hit it plays the tower's sound and
// chains to every other valid unit near the struck one.
class LightningBullet : public LogicalBullet
{
public:
    LightningBullet(TeslaUpdateLogic* tesla, UnitUpdateLogic* unit, float timeToHit, float damage);
    LightningBullet(TeslaUpdateLogic* tesla, BuildingUpdateLogic* building, float timeToHit, float damage);
    bool update(float dt) override;

private:
    TeslaUpdateLogic* mTesla;
};

// A chained lightning from the main lightning's unit to another.
class ChildLightningBullet : public LogicalBullet
{
public:
    ChildLightningBullet(TeslaUpdateLogic* tesla, UnitUpdateLogic* mainUnit, UnitUpdateLogic* unit, float timeToHit,
                         float damage);
    bool update(float dt) override;

private:
    TeslaUpdateLogic* mTesla;
    UnitUpdateLogic* mMainUnit;  // not owned; checked before use
    int32_t mMainUid;
};

// The multi-rocket's rocket: the ordinary hit, then its splash.
class MultiRocketBullet : public LogicalBullet
{
public:
    MultiRocketBullet(MultiRocketUpdateLogic* tower, UnitUpdateLogic* unit, float timeToHit, float damage);
    MultiRocketBullet(MultiRocketUpdateLogic* tower, BuildingUpdateLogic* building, float timeToHit, float damage);
    bool update(float dt) override;

private:
    MultiRocketUpdateLogic* mRocketTower;
};
}  // namespace towers_logic
