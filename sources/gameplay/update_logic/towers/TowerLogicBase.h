#pragma once

#include "common/SimpleArray.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/towers/LogicalBullet.h"
#include "gameplay/update_logic/towers/TowerTarget.h"
#include "math/Vec2.h"

#include <cstdint>
#include <map>
#include <memory>

class AnimSprite;
class GameSound;
class GameSoundTemplate;
class Sprite;

namespace gameAPI
{
class Artifact;
class BaseTower;
class Building;
class StarBase;
}  // namespace gameAPI

namespace towers_logic
{
// What every defensive tower shares in battle: it picks a target among the
// attacking units (or, while hacked, among the defender's own buildings),
// turns its turret toward it, fires on a fixed cycle through its kind's
// fire(), flies its bullets and applies their damage, and plays the tower
// artifacts. While the replay drives the towers they choose neither targets
// nor shots: the replay sets both through the operations at the end.
class TowerLogicBase : public BuildingUpdateLogic
{
public:
    static constexpr uint32_t kMaxTowers = 64;
    static constexpr uint32_t kMaxBullets = 300;
    static constexpr uint32_t kNameSize = 64;  // 63 characters and the end
    static constexpr int32_t kDirections = 8;
    static constexpr int32_t kNoFavourite = 10;
    // Seconds without a target before the turret turns idly.
    static constexpr float kIdleTime = 10.0f;
    static constexpr int32_t kShadowLayer = 1010;
    // A cleared target (-1) as the record's 16-bit target field carries it.
    static constexpr int32_t kStreamNoTarget = 0xFFFF;

    ~TowerLogicBase() override;
    void leaveRegistries() override;

    // ---- The building logic's operations, as towers answer them
    bool IsAttackUnitShieldDeactivated() override { return mAttackUnitShieldDeactivated; }
    // The artifacts first; a quantum roll cancels the whole hit.
    bool receiveDamage(int32_t attackerRef, float damage) override;
    bool canUseDurabilityArtifact() override;
    bool isUsingArtifact(int32_t artifactType) override;
    int32_t getDurabilityDuration() override { return int32_t(mDurabilityDuration); }
    bool canDeactivateUnitShield() override { return mAttackUnitShieldDeactivated; }
    bool isEmpBlocking() override { return mEmpBlockTime > 0.0f; }
    bool isHacking() override { return mHackingTime > 0.0f; }
    void onBuildingSet() override;
    // Each kind fires at the current target.
    virtual void fire() = 0;

    // ---- Configuration, from the tower's script
    void pause();
    bool isActive() const;
    void setDestroyed();
    bool isDestroyed() const { return mDestroyed; }
    void setAttackRange(float range) { mAttackRange = range; }
    float getAttackRange() const { return mAttackRange; }
    void setDeadZone(float zone) { mDeadZone = zone; }
    float getDeadZone() const { return mDeadZone; }
    void setDPS(float dps) { mDPS = dps; }
    float getDPS() const { return mDPS; }
    // A cycle of 0 or less would owe shots without end: refused (reported),
    // the previous cycle stays.
    bool setAttackCycleTime(float seconds);
    float getAttackCycleTime() const { return mAttackCycleTime; }
    void setTargetType(int32_t type) { mTarget.setTargetType(type); }
    void setAttackUnitShieldDeactivated(bool on) { mAttackUnitShieldDeactivated = on; }
    // A null name is reported; an unknown one leaves the tower silent.
    void configureAttackSound(const char* templateName, bool looped);
    void configureAnimation(const char* turretFormat, const char* shadowFormat, const Vec2& offset, float frameRate,
                            int32_t frameCount, float shadowAlpha);
    void setSpriteNames(const char* turretFormat, const char* shadowFormat);
    void setCanRotate(bool on) { mCanRotate = on; }
    bool canRotate() const { return mCanRotate; }
    // Binds the game-state tower of `uid` (only a tower) and takes its
    // favourite unit and factor.
    void setGameAPIBaseObjectUniqueID(uint32_t uid);
    // The game-state tower, looked up in the loaded base each time: null once
    // that base is gone (a new search releases it while the scene still runs).
    gameAPI::BaseTower* getTowerBuilding() const;
    int32_t getFavouriteUnit() const { return mFavouriteUnit; }
    float getFavouriteFactor() const { return mFavouriteFactor; }

    // ---- Sprites
    virtual void createSprites();
    void destroySprites();
    AnimSprite* getSprite() const { return mTurret; }
    Sprite* getShadowSprite() const { return mShadow; }
    int32_t getFrameStorageId(int32_t direction) const;
    void setVisible(bool visible);
    void updateSpritePosition(int32_t layer);

    // ---- State
    float getRotation() const { return mRotation; }
    void setRotation(float radians);
    // The turret's sector 0..7 of the rotation.
    int32_t getDirection() const;
    float getTargetsAvg() const { return mShotsCount > 0 ? float(mTargetsSum) / float(mShotsCount) : 0.0f; }
    int32_t getTargetsSum() const { return mTargetsSum; }
    int32_t getShotsCount() const { return mShotsCount; }
    float getCooldown() const { return mCooldown; }
    void setCooldown(float seconds) { mCooldown = seconds; }
    float getIdleTime() const { return mIdleTime; }
    float getRampageFactor() const { return mRampageFactor; }
    bool isQuantumEnabled() const { return mQuantumEnabled; }
    const Target& getTarget() const { return mTarget; }
    uint32_t getNumBullets() const { return mBullets.size(); }
    const LogicalBullet* getBullet(uint32_t index) const { return index < mBullets.size() ? mBullets[index] : nullptr; }
    GameSound* getAttackSound() const { return mAttackSound; }

    // ---- Targets and damage
    // Drops the target and records the reset for the replay.
    void resetTarget();
    void clearTarget() { resetTarget(); }
    // The damage of one shot at `unit`, or at a building for null.
    float shotDamage(UnitUpdateLogic* unit);
    // Whether a unit is a valid target within `range` of `from`, outside
    // `deadZone` and the unit's own minimum distance.
    bool isValidUnitTarget(UnitUpdateLogic* unit, const Vec2& from, float range, float deadZone);
    bool isValidBuildingTarget(BuildingUpdateLogic* building, const Vec2& from, float range, float deadZone);
    // Keeps the target while valid, else takes the nearest valid one.
    void selectTarget(float range, float deadZone);
    // Owns `bullet`; a null one, or one past the limit, is refused (reported).
    bool addBullet(LogicalBullet* bullet);
    // The instant hit at the current target (the gatling's shot).
    void instantHit(float damage);
    // The critical roll of the towers_destruction artifact: the factor.
    float rollCritical(bool& critical);
    // The footprint's centre, in cells.
    Vec2 getCenter() const;
    Vec2 getScenePosition() const;
    int32_t getProtoBuildType() const;
    // The tower's building UID, 0 without one.
    int32_t towerUid() const;

    // ---- Battle technologies
    void addEmpBlock(float duration);
    void addHacking(float duration, float damageFactor);
    float getEmpBlockTime() const { return mEmpBlockTime; }
    float getHackingTime() const { return mHackingTime; }

    void playAttackSound();
    void stopAttackSound();

    // ---- The replay
    static void setReplayDriving(bool on);
    static bool isReplayDriving();
    // Each reports an unknown tower ("tower") or target ("unit", "building");
    // a negative target, or the record's form of -1, clears the target.
    static bool replaySetUnitTarget(int32_t towerUid, int32_t unitUid);
    static bool replaySetBuildingTarget(int32_t towerUid, int32_t buildingUid);
    static bool replayResetTarget(int32_t towerUid);
    static bool replayFire(int32_t towerUid);

    // ---- The tower registry
    static int32_t getTowerCount();
    static TowerLogicBase* getTowerAt(int32_t index);
    static TowerLogicBase* getTowerByBuildingUID(int32_t uid);
    static bool canAddTower();
    // Room in the tower registry and the building registry; reported when not.
    static bool canCreate();

protected:
    explicit TowerLogicBase(GamePosition* footprint);

    // The attack step of the plasma, rocket-launcher and gatling towers;
    // `fireAllowed` gates the shots (the multi-rocket's prepared state).
    void attackStep(float dt, bool fireAllowed = true);
    void advanceBullets(float dt);
    void idleTurning(float dt);
    void turnTo(const Vec2& position);
    bool turnToTarget();
    // EMP and hacking timers, then the building logic's step.
    bool towerCommonStep(float dt);
    // Moves the shadow with the building and tells the plate.
    void plateStep();
    void resetIdleTime() { mIdleTime = 0.0f; }
    // The target still alive (a unit) or standing (a building).
    bool targetCanBeShot() const;
    // Switches the turret to the current direction's frames when it changed.
    void showDirection(int32_t& shownDirection);
    void releaseAttackSound();
    // Not upgrading, not paused, not destroyed.
    bool canAct() const;
    bool isTowerUpgrading() const;
    // The game-state tower once bound to one (null when its base is gone),
    // else the building the logic was given.
    const gameAPI::Building* towerOrBuilding() const;
    void recordTarget(int32_t targetUid, bool isUnit);

    Target mTarget;
    float mAttackCycleTime = 1.0f;
    float mCooldown = 0.0f;  // negative: a shot is due
    float mFrameRate = 10.0f;
    int32_t mFrameCount = 0;
    float mShadowAlpha = 1.0f;
    AnimSprite* mTurret = nullptr;  // owned
    Sprite* mShadow = nullptr;      // owned
    int32_t mTargetsSum = 0;
    int32_t mShotsCount = 0;

private:
    // The shadow of `direction` (0 without rotation) at visual level `level`.
    Sprite* makeShadow(int32_t level, int32_t direction);
    void copyName(char* to, const char* from);

    int32_t mPauseCount = 0;
    bool mDestroyed = false;
    float mAttackRange = 1.0f;
    float mDeadZone = 0.0f;
    float mRotation = 0.0f;  // radians in [0, 2 pi)
    float mDPS = 0.0f;
    float mIdleTime = 0.0f;
    char mTurretFormat[kNameSize] = {};
    char mShadowFormat[kNameSize] = {};
    Vec2 mOffset;  // scene units
    bool mCanRotate = false;
    GameSound* mAttackSound = nullptr;  // one reference, or null
    int32_t mFrameStorageIds[kDirections] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const gameAPI::StarBase* mTowerBase = nullptr;  // compared only, never read
    uint32_t mTowerUid = 0;
    int32_t mFavouriteUnit = kNoFavourite;
    float mFavouriteFactor = 1.0f;
    GameSoundTemplate* mAttackSoundTemplate = nullptr;  // not owned
    SimpleArray<LogicalBullet*, kMaxBullets> mBullets;  // owned
    bool mQuantumEnabled = false;
    float mRampageFactor = 1.0f;
    // By type, so that rolls and records keep the same order every run.
    std::map<int32_t, std::shared_ptr<gameAPI::Artifact>> mArtifacts;
    float mDurabilityDuration = 0.0f;
    bool mAttackUnitShieldDeactivated = false;
    float mEmpBlockTime = 0.0f;
    float mHackingTime = 0.0f;
    float mHackedDamageFactor = 1.0f;
};
}  // namespace towers_logic
