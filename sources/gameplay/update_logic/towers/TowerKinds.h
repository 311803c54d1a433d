#pragma once

#include "gameplay/update_logic/towers/TowerLogicBase.h"

#include <cstdint>
#include <memory>

namespace towers_logic
{
// Each creator answers null (reported) when the tower registry is full.

// Bullets after a short delay, with splash bullets; it keeps choosing
// targets while the replay drives the towers and records no shots.
class AntiAirUpdateLogic : public TowerLogicBase
{
public:
    static std::unique_ptr<AntiAirUpdateLogic> create(GamePosition* footprint);
    bool update(float dt) override;
    void fire() override;
    void createSprites() override;

    void setBulletSpeed(float speed) { mBulletSpeed = speed; }
    // Stored only: the anti-air turret animates over its frames.
    void setShootingAnimationTotalTime(float seconds) { mShootingAnimationTotalTime = seconds; }
    void setSplashRange(float range) { mSplashRange = range; }
    float getShotDelay() const { return mShotDelay; }

    static constexpr float kShotDelay = 0.3f;
    // A due shot whose target went waits for the next one this long a step.
    static constexpr float kWaitingDelay = 0.0001f;

private:
    using TowerLogicBase::TowerLogicBase;
    float mBulletSpeed = 1.0f;
    float mShotDelay = 0.0f;
    float mSplashRange = 0.0f;
    float mShootingAnimationTotalTime = 1.0f;
    bool mAnimating = false;
    int32_t mShownDirection = -1;
};

// Hidden until it appears: when it holds a target or the base is half
// destroyed its appear timer runs; then it fights with bullets.
class PlasmaUpdateLogic : public TowerLogicBase
{
public:
    static std::unique_ptr<PlasmaUpdateLogic> create(GamePosition* footprint);
    bool update(float dt) override;
    void fire() override;
    void createSprites() override;
    bool hasAppeared() override { return mAppearTime >= mAppearEnd; }

    void setAppeared();
    void setAppearDelay(float seconds);
    void setBulletSpeed(float speed) { mBulletSpeed = speed; }
    void startAppearTowerSprite() { mAppearAnimation = true; }
    bool isAppearing() const { return mAppearing; }

    // The destroyed percent from which it appears without a target.
    static constexpr int32_t kAppearPercent = 51;

private:
    using TowerLogicBase::TowerLogicBase;
    void showAppeared();
    float mAppearTime = 0.0f;
    float mAppearStart = 0.0f;
    float mAppearEnd = 0.0f;
    float mBulletSpeed = 1.0f;
    bool mAppearing = false;
    bool mAppearAnimation = false;
};

// Lightnings: the main one at the target, chained ones to every valid unit
// near it; its own cooldown test fires at exactly 0 too.
class TeslaUpdateLogic : public TowerLogicBase
{
public:
    static std::unique_ptr<TeslaUpdateLogic> create(GamePosition* footprint);
    bool update(float dt) override;
    void fire() override;

    void setLightningsDelays(float first, float child)
    {
        mFirstLightningDelay = first;
        mChildLightningDelay = child;
    }
    void setAdditionalAttackRange(float range) { mAdditionalAttackRange = range; }

    // After the main lightning's ordinary hit: the sound, the effect, the chain.
    void onMainLightningHit(const LightningBullet& lightning);
    void onChildLightningHit(UnitUpdateLogic* mainUnit, UnitUpdateLogic* unit);

private:
    using TowerLogicBase::TowerLogicBase;
    float mFirstLightningDelay = 1.0f;
    float mChildLightningDelay = 1.0f;
    float mAdditionalAttackRange = 1.0f;
};

// Rockets flying at the bullet speed; the turret animates for a while
// after each shot.
class RocketLauncherUpdateLogic : public TowerLogicBase
{
public:
    static std::unique_ptr<RocketLauncherUpdateLogic> create(GamePosition* footprint);
    bool update(float dt) override;
    void fire() override;
    void createSprites() override;

    void setBulletSpeed(float speed) { mBulletSpeed = speed; }
    void setShootingAnimationTotalTime(float seconds) { mShootingAnimationTotalTime = seconds; }

private:
    using TowerLogicBase::TowerLogicBase;
    float mBulletSpeed = 1.0f;
    float mShootingAnimationTotalTime = 1.0f;
    int32_t mShownDirection = -1;
};

// Rockets with splash damage, fired only once the script has prepared the
// launcher (state 2).
class MultiRocketUpdateLogic : public TowerLogicBase
{
public:
    enum PrepareState : int32_t
    {
        psIdle = 0,
        psPreparing = 1,
        psPrepared = 2,
    };

    static std::unique_ptr<MultiRocketUpdateLogic> create(GamePosition* footprint);
    bool update(float dt) override;
    void fire() override;
    // The attack step that shoots only while prepared.
    virtual void attackUpdate(float dt);

    void setTimeToTarget(float seconds) { mTimeToTarget = seconds; }
    void setShootingAnimationTotalTime(float seconds) { mShootingAnimationTotalTime = seconds; }
    void setSplashRange(float range) { mSplashRange = range; }
    float getSplashRange() const { return mSplashRange; }
    // Reports a change other than to 1, or from 1 to 0 or 2; stores it anyway.
    void setPrepareForAttackState(int32_t state);
    int32_t getPrepareForAttackState() const { return mPreparedForAttackState; }

    // The splash around a struck unit or building.
    void splash(UnitUpdateLogic* unit, BuildingUpdateLogic* building);

private:
    using TowerLogicBase::TowerLogicBase;
    float mTimeToTarget = 1.0f;
    float mShootingAnimationTotalTime = 1.0f;
    float mSplashRange = 0.0f;
    int32_t mPreparedForAttackState = psIdle;
};

// The instant hit; its turret animates while it has a target.
class GatlingUpdateLogic : public TowerLogicBase
{
public:
    static std::unique_ptr<GatlingUpdateLogic> create(GamePosition* footprint);
    ~GatlingUpdateLogic() override;
    bool update(float dt) override;
    void fire() override;
    void createSprites() override;

private:
    using TowerLogicBase::TowerLogicBase;
    int32_t mShownDirection = -1;
};
}  // namespace towers_logic
