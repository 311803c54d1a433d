#include "gameplay/update_logic/towers/TowerKinds.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"

#include <vector>

namespace towers_logic
{
namespace
{
// Seconds a bullet flies from the tower to `target` at `speed` cells a
// second; a speed of 0 or less hits at once.
float flightTime(const Vec2& from, const Vec2& target, float speed)
{
    return speed > 0.0f ? (target - from).length() / speed : 0.0f;
}

// The units other than `except` that are valid targets of `tower` around `at`.
std::vector<std::pair<UnitUpdateLogic*, int32_t>> unitsAround(TowerLogicBase& tower, const UnitUpdateLogic* except,
                                                              const Vec2& at, float radius)
{
    std::vector<std::pair<UnitUpdateLogic*, int32_t>> found;
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        if (unit != except && tower.isValidUnitTarget(unit, at, radius, 0.0f))
            found.emplace_back(unit, unit->getUID());
        return true;
    });
    return found;
}

UpdateLogic::LuaObjArg objectOf(const UpdateLogic* logic)
{
    return UpdateLogic::LuaObjArg{logic ? logic->getLuaObj() : -1};
}

gameAPI::AttackInfo* attackInfo()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? &base->getAttackInfo() : nullptr;
}
}  // namespace

// ---- Anti-air

std::unique_ptr<AntiAirUpdateLogic> AntiAirUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<AntiAirUpdateLogic>(canCreate() ? new AntiAirUpdateLogic(footprint) : nullptr);
}

void AntiAirUpdateLogic::createSprites()
{
    TowerLogicBase::createSprites();
    if (mTurret)
        mTurret->setFrame(0);
}

void AntiAirUpdateLogic::fire()
{
    UnitUpdateLogic* unit = mTarget.isBuildingKind() ? nullptr : mTarget.getUnit();
    if (!unit || !unit->getPosition())
        return;
    const Vec2 at = unit->getPosition()->getCenterPosition();
    turnTo(at);
    if (mTurret)
        mTurret->setFrame(0);
    mAnimating = true;
    const float flight = flightTime(getCenter(), at, mBulletSpeed);
    addBullet(new LogicalBullet(this, unit, flight, shotDamage(unit)));
    callProc("spawnBulletEffects", flight, objectOf(unit), getRotation());
    resetIdleTime();
    if (mSplashRange > 0.001f)
        for (auto [other, uid] : unitsAround(*this, unit, at, mSplashRange))
        {
            if (!liveUnit(other, uid))
                continue;
            addBullet(new LogicalBullet(this, other, flight, shotDamage(other)));
            ++mTargetsSum;
        }
    ++mTargetsSum;
    ++mShotsCount;
}

bool AntiAirUpdateLogic::update(float dt)
{
    advanceBullets(dt);
    if (mShotDelay > 0.0f)
    {
        mShotDelay -= dt;
        if (mShotDelay <= 0.0f)
        {
            if (targetCanBeShot())
            {
                fire();
                playAttackSound();
            }
            else
                mShotDelay = kWaitingDelay;
        }
    }
    if (canAct())
    {
        // The anti-air chooses its targets even while the replay drives the
        // towers; its cooldown and shots are its own only outside a replay.
        selectTarget(getAttackRange(), getDeadZone());
        if (!isReplayDriving() && mCooldown >= 0.0f)
            mCooldown -= dt;
        if (isEmpBlocking())
            resetTarget();
        if (!isReplayDriving() && mTarget.hasTarget() && mCooldown < 0.0f)
        {
            mShotDelay = kShotDelay;
            while (mCooldown < 0.0f)
                mCooldown += mAttackCycleTime;
        }
    }
    idleTurning(dt);
    showDirection(mShownDirection);
    if (mTurret)
    {
        if (mTurret->getCurFrame() >= mTurret->getNumFrames() - 1)
            mAnimating = false;
        else if (mAnimating)
            mTurret->update(dt);
    }
    plateStep();
    return towerCommonStep(dt);
}

// ---- Plasma

std::unique_ptr<PlasmaUpdateLogic> PlasmaUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<PlasmaUpdateLogic>(canCreate() ? new PlasmaUpdateLogic(footprint) : nullptr);
}

void PlasmaUpdateLogic::createSprites()
{
    TowerLogicBase::createSprites();
    const bool shown = hasAppeared();
    if (mTurret)
        mTurret->setAlpha(shown ? 1.0f : 0.0f);
    if (mShadow)
        mShadow->setAlpha(shown ? mShadowAlpha : 0.0f);
}

void PlasmaUpdateLogic::setAppearDelay(float seconds)
{
    mAppearStart = 0.0f;
    mAppearEnd = seconds;
    mAppearTime = 0.0f;
}

void PlasmaUpdateLogic::setAppeared()
{
    mAppearing = true;
    mAppearTime = mAppearEnd;
    showAppeared();
}

void PlasmaUpdateLogic::showAppeared()
{
    if (mTurret)
    {
        mTurret->setAlpha(1.0f);
        mTurret->setFrame(int16_t(mTurret->getNumFrames() - 1));
    }
    if (mShadow)
        mShadow->setAlpha(mShadowAlpha);
}

void PlasmaUpdateLogic::fire()
{
    Vec2 at;
    if (!ZYR_CHECK_TEXT(mTarget.hasTarget(), "mTarget.hasTarget()") || !mTarget.getPosition(at))
        return;
    const float flight = flightTime(getCenter(), at, mBulletSpeed);
    if (mTarget.isBuildingKind())
        addBullet(new LogicalBullet(this, mTarget.getBuilding(), flight, shotDamage(nullptr)));
    else
        addBullet(new LogicalBullet(this, mTarget.getUnit(), flight, shotDamage(mTarget.getUnit())));
    callProc("spawnBulletEffects", flight, LuaObjArg{mTarget.getLuaObj()});
    callProc("startShootFx", mTurret);
}

bool PlasmaUpdateLogic::update(float dt)
{
    advanceBullets(dt);
    const bool alive = towerCommonStep(dt);
    if (hasAppeared())
    {
        attackStep(dt);
        idleTurning(dt);
        if (mTurret)
            mTurret->setFrame(int16_t(mTurret->getNumFrames() - 1));
    }
    else
    {
        if (!isReplayDriving())
            selectTarget(getAttackRange(), getDeadZone());
        if (isEmpBlocking())
            resetTarget();
        if (!mAppearing)
        {
            gameAPI::AttackInfo* info = attackInfo();
            if (mTarget.hasTarget() || (info && info->getDestroyedPercent() >= kAppearPercent))
            {
                mAppearing = true;
                callProc("startAppearAnimation", mTurret, mShadow);
                if (mTurret)
                    mTurret->setFrame(0);
            }
        }
        if (mAppearing)
        {
            mAppearTime += dt;
            if (mAppearTime >= mAppearEnd)
                setAppeared();
        }
        if (mAppearAnimation && mTurret && !hasAppeared())
            mTurret->update(dt);
    }
    plateStep();
    return alive;
}

// ---- Tesla

std::unique_ptr<TeslaUpdateLogic> TeslaUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<TeslaUpdateLogic>(canCreate() ? new TeslaUpdateLogic(footprint) : nullptr);
}

void TeslaUpdateLogic::fire()
{
    if (!ZYR_CHECK_TEXT(mTarget.hasTarget(), "mTarget.hasTarget()"))
        return;
    if (mTurret)
        mTurret->setFrame(0);
    callProc("startedAttack", mTurret);
    if (mTarget.isBuildingKind())
        addBullet(new LightningBullet(this, mTarget.getBuilding(), mFirstLightningDelay, shotDamage(nullptr)));
    else
        addBullet(new LightningBullet(this, mTarget.getUnit(), mFirstLightningDelay, shotDamage(mTarget.getUnit())));
}

void TeslaUpdateLogic::onMainLightningHit(const LightningBullet& lightning)
{
    playAttackSound();
    if (!lightning.isUnitBullet())
    {
        callProc("startFirstLightningFx", objectOf(lightning.getBuilding()));
        return;
    }
    UnitUpdateLogic* unit = lightning.getUnit();
    callProc("startFirstLightningFx", objectOf(unit));
    if (!unit || !unit->getPosition())
        return;
    const float damage = shotDamage(unit);
    for (auto [other, uid] : unitsAround(*this, unit, unit->getPosition()->getCenterPosition(), mAdditionalAttackRange))
        if (liveUnit(other, uid))
            addBullet(new ChildLightningBullet(this, unit, other, mChildLightningDelay, damage));
}

void TeslaUpdateLogic::onChildLightningHit(UnitUpdateLogic* mainUnit, UnitUpdateLogic* unit)
{
    callProc("startSmallChildLightningFx", objectOf(mainUnit), objectOf(unit));
}

bool TeslaUpdateLogic::update(float dt)
{
    advanceBullets(dt);
    if (canAct())
    {
        if (!isReplayDriving())
            selectTarget(getAttackRange(), getDeadZone());
        if (mCooldown >= 0.0f)
            mCooldown -= dt;
        if (isEmpBlocking())
            resetTarget();
        if (mTarget.hasTarget())
        {
            turnToTarget();
            auto canShoot = [this] {
                if (mTarget.isBuildingKind())
                    return targetCanBeShot();
                const UnitUpdateLogic* unit = mTarget.getUnit();
                return unit &&
                       (unit->isAlive() || (isReplayDriving() && unit->getState() == UnitUpdateLogic::stateDurability));
            };
            // Its own test: a cooldown of exactly 0 fires too.
            while (mCooldown <= 0.0f && canShoot())
            {
                mCooldown += mAttackCycleTime;
                fire();
            }
        }
    }
    if (mTurret)
        mTurret->update(dt);
    plateStep();
    idleTurning(dt);
    return towerCommonStep(dt);
}

// ---- Rocket launcher

std::unique_ptr<RocketLauncherUpdateLogic> RocketLauncherUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<RocketLauncherUpdateLogic>(canCreate() ? new RocketLauncherUpdateLogic(footprint) : nullptr);
}

void RocketLauncherUpdateLogic::createSprites()
{
    TowerLogicBase::createSprites();
    if (mTurret)
    {
        mTurret->setFlag(SPRITE_FLAG_ANIM_LOOP, true);
        mTurret->setFrame(0);
    }
}

void RocketLauncherUpdateLogic::fire()
{
    Vec2 at;
    if (!ZYR_CHECK_TEXT(mTarget.hasTarget(), "mTarget.hasTarget()") || !mTarget.getPosition(at))
        return;
    const float flight = flightTime(getCenter(), at, mBulletSpeed);
    if (mTarget.isBuildingKind())
        addBullet(new LogicalBullet(this, mTarget.getBuilding(), flight, shotDamage(nullptr)));
    else
        addBullet(new LogicalBullet(this, mTarget.getUnit(), flight, shotDamage(mTarget.getUnit())));
    callProc("spawnBulletEffects", flight, LuaObjArg{mTarget.getLuaObj()}, getRotation());
}

bool RocketLauncherUpdateLogic::update(float dt)
{
    advanceBullets(dt);
    attackStep(dt);
    idleTurning(dt);
    showDirection(mShownDirection);
    if (mTurret)
    {
        if (mTarget.hasTarget() && mShootingAnimationTotalTime > mAttackCycleTime - mCooldown)
            mTurret->update(dt);
        else
            mTurret->setFrame(0);
    }
    plateStep();
    return towerCommonStep(dt);
}

// ---- Multi-rocket

std::unique_ptr<MultiRocketUpdateLogic> MultiRocketUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<MultiRocketUpdateLogic>(canCreate() ? new MultiRocketUpdateLogic(footprint) : nullptr);
}

void MultiRocketUpdateLogic::setPrepareForAttackState(int32_t prepareState)
{
    ZYR_CHECK_TEXT(prepareState == psPreparing || (prepareState == psIdle && mPreparedForAttackState == psPreparing) ||
                       (prepareState == psPrepared && mPreparedForAttackState == psPreparing),
                   "prepareState==1 || (prepareState==0 && mPreparedForAttackState==1) || (prepareState==2 && "
                   "mPreparedForAttackState==1)");
    mPreparedForAttackState = prepareState;
}

void MultiRocketUpdateLogic::fire()
{
    if (mTurret)
        mTurret->setFrame(0);
    if (!ZYR_CHECK_TEXT(mTarget.hasTarget(), "mTarget.hasTarget()"))
        return;
    if (mTarget.isBuildingKind())
        addBullet(new MultiRocketBullet(this, mTarget.getBuilding(), mTimeToTarget, shotDamage(nullptr)));
    else
        addBullet(new MultiRocketBullet(this, mTarget.getUnit(), mTimeToTarget, shotDamage(mTarget.getUnit())));
    callProc("spawnBulletEffects", mTimeToTarget, LuaObjArg{mTarget.getLuaObj()}, getRotation());
}

void MultiRocketUpdateLogic::attackUpdate(float dt)
{
    attackStep(dt, mPreparedForAttackState == psPrepared);
}

void MultiRocketUpdateLogic::splash(UnitUpdateLogic* unit, BuildingUpdateLogic* building)
{
    if (!canAct())
        return;
    const int32_t buildType = getProtoBuildType();
    if (unit && unit->getPosition())
    {
        // One roll for the whole splash.
        bool critical = false;
        const float factor = rollCritical(critical);
        for (auto [other, uid] : unitsAround(*this, unit, unit->getPosition()->getCenterPosition(), mSplashRange))
        {
            if (!liveUnit(other, uid))
                continue;
            const float damage = shotDamage(other) * factor;
            UpdateLogic::callGlobalProc(nullptr, "onAnalyticsReceiveDamage", damage, buildType);
            other->receiveDamage(getLuaObj(), damage);
            ++mTargetsSum;
            if (critical && liveUnit(other, uid))
            {
                other->callProc("onCritDamage");
                if (gameAPI::AttackInfo* info = attackInfo())
                    info->towerTargetCrit(towerUid(), uid);
            }
        }
    }
    else if (building && building->getFootprint())
    {
        const Vec2 at = building->getFootprint()->getCenterPosition();
        std::vector<BuildingUpdateLogic*> struck;
        const int32_t count = BuildingUpdateLogic::getCount();
        for (int32_t i = 0; i < count; ++i)
        {
            BuildingUpdateLogic* other = BuildingUpdateLogic::getAt(i);
            if (other != building && isValidBuildingTarget(other, at, mSplashRange, 0.0f))
                struck.push_back(other);
        }
        const float damage = shotDamage(nullptr);
        for (BuildingUpdateLogic* other : struck)
        {
            if (!liveBuilding(other))
                continue;
            UpdateLogic::callGlobalProc(nullptr, "onAnalyticsReceiveDamage", damage, buildType);
            other->receiveDamage(getLuaObj(), damage);
            ++mTargetsSum;
        }
    }
    ++mTargetsSum;
    ++mShotsCount;
}

bool MultiRocketUpdateLogic::update(float dt)
{
    const bool hasTarget = mTarget.hasTarget();
    if (hasTarget && mPreparedForAttackState == psIdle)
        callProc("prepareForAttack");
    else if (!hasTarget && mPreparedForAttackState == psPrepared)
        callProc("setupIdleState");
    advanceBullets(dt);
    attackUpdate(dt);
    idleTurning(dt);
    if (mTurret)
    {
        if (mTarget.hasTarget() && mShootingAnimationTotalTime > mAttackCycleTime - mCooldown)
            mTurret->update(dt);
        else
            mTurret->setFrame(0);
    }
    plateStep();
    return towerCommonStep(dt);
}

// ---- Gatling

std::unique_ptr<GatlingUpdateLogic> GatlingUpdateLogic::create(GamePosition* footprint)
{
    return std::unique_ptr<GatlingUpdateLogic>(canCreate() ? new GatlingUpdateLogic(footprint) : nullptr);
}

GatlingUpdateLogic::~GatlingUpdateLogic()
{
    releaseAttackSound();
    if (mTurret || mShadow)
        destroySprites();
}

void GatlingUpdateLogic::createSprites()
{
    TowerLogicBase::createSprites();
    if (mTurret)
        mTurret->setFlag(SPRITE_FLAG_ANIM_LOOP, true);
}

void GatlingUpdateLogic::fire()
{
    if (!ZYR_CHECK_TEXT(mTarget.hasTarget(), "mTarget.hasTarget()"))
        return;
    callProc("startHitAnimation", LuaObjArg{mTarget.getLuaObj()});
    instantHit(shotDamage(mTarget.isBuildingKind() ? nullptr : mTarget.getUnit()));
}

bool GatlingUpdateLogic::update(float dt)
{
    attackStep(dt);
    idleTurning(dt);
    showDirection(mShownDirection);
    if (mTurret)
    {
        if (mTarget.hasTarget())
            mTurret->update(dt);
        else
            mTurret->setFrame(0);
    }
    plateStep();
    return towerCommonStep(dt);
}
}  // namespace towers_logic
