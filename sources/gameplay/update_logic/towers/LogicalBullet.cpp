#include "gameplay/update_logic/towers/LogicalBullet.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "gameplay/update_logic/towers/TowerLogicBase.h"

namespace towers_logic
{
namespace
{
gameAPI::AttackInfo* attackInfo()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? &base->getAttackInfo() : nullptr;
}
}  // namespace

LogicalBullet::LogicalBullet(TowerLogicBase* tower, UnitUpdateLogic* unit, float timeToHit, float damage)
    : mTimeToHit(timeToHit), mDamage(damage), mUnit(unit), mUnitUid(unit ? unit->getUID() : -1), mTower(tower)
{
    if (!ZYR_CHECK_TEXT(mUnit, "mUnit"))
        ZYR_LOG_ERROR("created bullet with target unit == NULL!\n");
}

LogicalBullet::LogicalBullet(TowerLogicBase* tower, BuildingUpdateLogic* building, float timeToHit, float damage)
    : mTimeToHit(timeToHit), mDamage(damage), mBuilding(building), mTower(tower)
{
    if (!ZYR_CHECK_TEXT(mBuilding, "mBuilding"))
        ZYR_LOG_ERROR("created bullet with target building == NULL!\n");
}

UnitUpdateLogic* LogicalBullet::getUnit() const
{
    return liveUnit(mUnit, mUnitUid);
}

BuildingUpdateLogic* LogicalBullet::getBuilding() const
{
    return liveBuilding(mBuilding);
}

bool LogicalBullet::update(float dt)
{
    mTimeToHit -= dt;
    if (mTimeToHit > 0.0f)
        return true;
    hit();
    return false;
}

bool LogicalBullet::hit()
{
    if (!mTower)
        return false;
    gameAPI::AttackInfo* info = attackInfo();
    if (mUnit)
    {
        UnitUpdateLogic* unit = getUnit();
        if (!unit || !unit->isAlive() || !unit->isEnemy() || (unit->isHero() && unit->isHacked()) || !info ||
            !info->inBattle())
            return false;
        bool critical = false;
        const float factor = mTower->rollCritical(critical);
        UpdateLogic::callGlobalProc(nullptr, "onAnalyticsReceiveDamage", mDamage, mTower->getProtoBuildType());
        const int32_t uid = unit->getUID();
        unit->receiveDamage(mTower->getLuaObj(), mDamage * factor);
        if (critical && (unit = getUnit()) != nullptr)
        {
            unit->callProc("onCritDamage");
            info->towerTargetCrit(mTower->towerUid(), uid);
        }
        return true;
    }
    BuildingUpdateLogic* building = getBuilding();
    if (!building || building->isStateDestroyed())
        return false;
    bool critical = false;
    const float dealt = mDamage * mTower->rollCritical(critical);
    UpdateLogic::callGlobalProc(nullptr, "onAnalyticsReceiveDamage", dealt, mTower->getProtoBuildType());
    const int32_t uid = building->getBuildingUID();
    building->receiveDamage(mTower->getLuaObj(), dealt);
    if (critical && (building = getBuilding()) != nullptr)
    {
        building->callProc("onCritDamage");
        if (info)
            info->towerTargetCrit(mTower->towerUid(), uid);
    }
    return true;
}

// ---- The Tesla's lightnings

LightningBullet::LightningBullet(TeslaUpdateLogic* tesla, UnitUpdateLogic* unit, float timeToHit, float damage)
    : LogicalBullet(tesla, unit, timeToHit, damage), mTesla(tesla)
{
}

LightningBullet::LightningBullet(TeslaUpdateLogic* tesla, BuildingUpdateLogic* building, float timeToHit, float damage)
    : LogicalBullet(tesla, building, timeToHit, damage), mTesla(tesla)
{
}

bool LightningBullet::update(float dt)
{
    if (LogicalBullet::update(dt))
        return true;
    if (mTesla)
        mTesla->onMainLightningHit(*this);
    return false;
}

ChildLightningBullet::ChildLightningBullet(TeslaUpdateLogic* tesla, UnitUpdateLogic* mainUnit, UnitUpdateLogic* unit,
                                           float timeToHit, float damage)
    : LogicalBullet(tesla, unit, timeToHit, damage), mTesla(tesla), mMainUnit(mainUnit),
      mMainUid(mainUnit ? mainUnit->getUID() : -1)
{
}

bool ChildLightningBullet::update(float dt)
{
    if (LogicalBullet::update(dt))
        return true;
    if (mTesla)
        mTesla->onChildLightningHit(liveUnit(mMainUnit, mMainUid), getUnit());
    return false;
}

// ---- The multi-rocket's rockets

MultiRocketBullet::MultiRocketBullet(MultiRocketUpdateLogic* tower, UnitUpdateLogic* unit, float timeToHit,
                                     float damage)
    : LogicalBullet(tower, unit, timeToHit, damage), mRocketTower(tower)
{
}

MultiRocketBullet::MultiRocketBullet(MultiRocketUpdateLogic* tower, BuildingUpdateLogic* building, float timeToHit,
                                     float damage)
    : LogicalBullet(tower, building, timeToHit, damage), mRocketTower(tower)
{
}

bool MultiRocketBullet::update(float dt)
{
    if (LogicalBullet::update(dt))
        return true;
    if (mRocketTower)
        mRocketTower->splash(mUnit ? getUnit() : nullptr, mUnit ? nullptr : getBuilding());
    return false;
}
}  // namespace towers_logic
