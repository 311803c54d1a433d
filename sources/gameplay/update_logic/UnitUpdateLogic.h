#pragma once

#include "common/SimpleArray.h"
#include "gameplay/update_logic/HeldSprite.h"
#include "gameplay/update_logic/UnitBuff.h"
#include "gameplay/update_logic/UpdateLogic.h"
#include "math/Vec2.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BuildingUpdateLogic;
class GameLuaObject;
class Sprite;
class UnitPath;
struct GamePosition;

// The native half of a battle unit: it walks the unit along its path and
// reports arrival or failure, counts down its life time, shield and buffs,
// takes damage through shields, buffs and artifacts before the script sees
// it, keeps its sprites on its position, and answers the target queries over
// every listed unit and every building. Registered units take battle ids
// from a counter that each new star base sets back to the first id.
class UnitUpdateLogic : public UpdateLogic
{
public:
    enum State : int32_t
    {
        stateAlive = 0,
        stateDead = 1,
        stateRising = 2,
        stateDurability = 3,
        statePaused = 4,
        stateNumStates = 5,
    };
    enum TargetType : int32_t
    {
        ttGround = 0,
        ttAir = 1,
        ttAll = 2,
    };

    static constexpr int32_t kFirstUnitId = 10000;
    static constexpr uint32_t kMaxSprites = 24;
    static constexpr uint32_t kMaxTriedPositions = 128;
    // Damage, healing and absorbed remainders at or below this reach no script.
    static constexpr float kMinAmount = 0.001f;
    // The healer unit type, and the robomine's.
    static constexpr int32_t kHealerType = 7;
    static constexpr int32_t kRoboMineType = 4;
    // The unit type before the script was asked.
    static constexpr int32_t kNoUnitType = 10;
    // Cells around a point searched for another place near a target.
    static constexpr int32_t kNearTargetScan = 10;

    // With `registered`, the unit takes the next id and joins the unit list.
    static std::unique_ptr<UnitUpdateLogic> create(GamePosition* position, UnitPath* path, bool registered);
    // Leaves the unit list (the others keep their order) and drops the buffs.
    ~UnitUpdateLogic() override;
    void leaveRegistries() override;

    bool update(float dt) override;
    int32_t getLogicType() const override { return ltUnit; }
    virtual bool isHero() const { return false; }
    virtual void setState(int32_t state) { mState = state; }
    virtual void updateView(float dt);
    // The chosen target's script reference, -1 when none.
    virtual int32_t findClosestTarget(float range);
    virtual void onMoved() {}

    // ---- The unit list and ids
    // Each new star base starts the numbering again.
    static void resetIdCounter();
    static int32_t peekNextId();
    static int32_t getCount();
    // None (reported, logged) outside the list.
    static UnitUpdateLogic* getUnit(int32_t index);
    static UnitUpdateLogic* getUnitByUID(int32_t id);
    // In list order until fn answers false.
    static void forEachUnit(const std::function<bool(UnitUpdateLogic*)>& fn);
    // Every unit logic that follows `path` (listed or not) lets go of it.
    static void forgetPath(const UnitPath* path);

    // ---- State and queries
    int32_t getState() const { return mState; }
    bool isAlive() const { return mState == stateAlive; }
    bool isRising() const { return mState == stateRising; }
    bool isDurability() const { return mState == stateDurability; }
    bool isEmpBlocked() const { return mEmpBlockTime > 0.0f; }
    bool isHacked() const { return mHackingTime > 0.0f; }
    bool isRemoved() const { return mRemoved != 0; }
    bool isReplay() const { return mIsReplay != 0; }
    int32_t getUnitCType();
    float getRoboMineDeadZone();
    int32_t getPriorityBuildingGroup();
    float getHealth() const { return callFloat("getHealth"); }
    float getMaxHealth() const { return callFloat("getMaxHealth"); }
    void setLifeTime(float seconds) { mLifeTime = seconds; }
    float getLifeTime() const { return mLifeTime; }
    // Seconds until the logic ends itself (its scene object goes with it);
    // 0 or less runs none.
    void setRemovalCountdown(float seconds) { mRemovalCountdown = seconds; }
    float getRemovalCountdown() const { return mRemovalCountdown; }
    UnitPath* getPath() const { return mPath; }
    GamePosition* getPosition() const { return mPosition; }
    int32_t getUID() const { return mUnitID; }
    bool isRegistered() const { return mRegistered; }
    bool isEnemy() const { return mIsEnemy != 0; }
    void setIsEnemy(bool on) { mIsEnemy = on ? 1 : 0; }
    bool isFlying() const { return mIsFlying != 0; }
    void setIsFlying(bool on) { mIsFlying = on ? 1 : 0; }
    int32_t getTargetType() const { return mTargetType; }
    void setTargetType(int32_t type) { mTargetType = type; }
    bool canBeAttackedBy(int32_t targetType) const;
    void setHasQuantumArtifact(bool on) { mHasQuantumArtifact = on ? 1 : 0; }
    void setHasReflectionArtifact(bool on) { mHasReflectionArtifact = on ? 1 : 0; }
    void setEmpBlockTime(float seconds) { mEmpBlockTime = seconds; }
    void setHackingTime(float seconds) { mHackingTime = seconds; }
    float getEmpBlockTime() const { return mEmpBlockTime; }
    float getHackingTime() const { return mHackingTime; }
    void setHackingPerformance(float performance) { mHackingPerformance = performance; }
    float getHackingPerformance() const { return mHackingPerformance; }
    int32_t getRotationIndex() const { return mRotationIndex; }

    // ---- Targets and positions
    // The nearest attackable hero within `range`: its script reference, -1 when none.
    int32_t findNearestHero(float range);
    // The wall on the chosen lines from the unit's first cell, or null.
    GameLuaObject* findTargetOnAttackLines(bool lowerY, bool higherY, bool lowerX, bool higherX) const;
    // At least two other listed units stand exactly here.
    bool hasCompanionAtSamePosition() const;
    // A free cell near `p` from which `target` is in range, not handed out
    // before for that target; (-1, -1) when none or when the best one was.
    Vec2 gotoAnotherPointNearTarget(const Vec2& p, GameLuaObject* target, float range);
    // A random free cell around the unit, reachable in a line, between the
    // two ranges; the unit's own cell when none.
    Vec2 getFreePosNearInRange(float maxRange, float minRange, float step) const;
    uint32_t getNumTriedPositions() const { return uint32_t(mTriedPositions.size()); }

    // ---- Sprites kept on the unit
    // False (reported) when the list is full or the sprite is none.
    bool addSpriteToUpdateList(Sprite* sprite, const Vec2& offset, int16_t layerOffset, bool keepLayer, bool animate);
    void removeSpriteFromUpdateList(Sprite* sprite);
    // Ends the unit's native activity for good.
    void removeAllSpritesFromUpdateList();
    uint32_t getNumSprites() const { return mSprites.size(); }
    // Null outside the list and for a listed sprite destroyed since.
    Sprite* getSprite(uint32_t index) const { return index < mSprites.size() ? mSprites[index].sprite.get() : nullptr; }

    // ---- Buffs, shield and damage
    bool addBuff(int32_t kind, float value, float time);
    bool removeBuff(int32_t kind);
    bool hasBuff(int32_t kind) const;
    const UnitBuff& getBuff(int32_t kind) const { return mBuffs[kind < 0 || kind >= BuffType::NUM ? 0 : kind]; }
    // `attacker` is the attacker's script reference, -1 for none.
    bool receiveDamage(int32_t attacker, float damage);
    bool receiveDamageForTechs(float damage) { return receiveDamage(-1, damage); }
    // While on, every hit on an enemy unit that reaches its script counts
    // toward the defense wave's damage.
    static void setDefenseDamageTally(bool on);
    static bool isDefenseDamageTally();
    bool heal(float amount);
    void setupShield(float seconds);
    void activateShield();
    void endShield();
    bool isShieldArmed() const { return mShieldArmed != 0; }
    bool isShieldActive() const { return mShieldActive != 0; }
    float getShieldTime() const { return mShieldTime; }

    // ---- Replay: the recorded battle drives the unit through its script.
    void replayReceiveDamage(int32_t percent) const { callProc("replay_receiveDamage", percent); }
    void replaySetHealthPercent(int32_t percent) const { callProc("replay_setHealthPercent", percent); }
    void replayRespawn() const { callProc("replay_respawn"); }
    void replayAnabiosis() const { callProc("replay_anabiosis"); }
    void replayDurability(bool value) const { callProc("replay_durability", value); }
    void replayAbsorbDamage() const { callProc("replay_absorbDamage"); }
    void replayStartReactivity(float value) const { callProc("replay_startReactivity", value); }
    void replayStartReversibility() const { callProc("replay_startReversibility"); }
    void replayAttackTarget() const { callProc("replay_attackTarget"); }
    void replayOnTargetCrit() const { callProc("replay_onTargetCrit"); }
    void replayOnUnitStartBerserkEffect() const { callProc("replay_onUnitStartBerserkEffect"); }
    void replayOnHealEffect() const { callProc("replay_onHealEffect"); }
    void replayOnUnitStartQuantumEffect() const { callProc("replay_onUnitStartQuantumEffect"); }
    void replayOnUnitReflectionDamage(int32_t value) const { callProc("replay_onUnitReflectionDamage", value); }
    // The recorded path replaces the unit's; no search runs.
    void replayMove(const Vec2& position, const Vec2& lastPoint, const int8_t* cells, int32_t count, float angle);
    // Kind 0 names a building by its object uid, any other kind a unit by
    // its battle id; the script gets the uid and that object, or nil.
    void replaySetTarget(int32_t targetUid, int32_t targetKind) const;
    void replayShield(bool on);
    void replayBuff(int32_t kind, bool added) const;
    void onHealEffect() const { callProc("onHealEffect"); }

protected:
    UnitUpdateLogic(GamePosition* position, UnitPath* path, bool registered);
    // The closer-candidate rule; on a space base (`space`, asked once by the
    // caller for its whole search) `minSteps` counts platform steps.
    static bool isCloser(bool space, const Vec2& from, const Vec2& to, float radius, float bestSoFar, float& out,
                         int32_t& minSteps);
    // An attacker's building in the registry's order, one by one: the nearest
    // of `group` (when not 0) that stands, with `bestInGroup` set, else the
    // nearest other that is no wall; on a `space` base the platform steps
    // come first. Ties go to the earlier logic.
    static const BuildingUpdateLogic* scanForTarget(const Vec2& from, int32_t group, bool space, bool& bestInGroup);
    bool passesTargetType(const UnitUpdateLogic& candidate) const;
    // Runs the removal countdown; false once it has run out.
    bool tickRemovalCountdown(float dt);
    // update() without the removal countdown, for a subclass that ticks it
    // itself before calling on.
    bool updateUnit(float dt);
    bool isEnemyHero(const UnitUpdateLogic& hero) const;
    // Path, buffs, shield and healing of an alive (or durable) unit.
    void updateAlive(float dt);
    // The draw layer of a listed sprite that does not keep its own.
    virtual int32_t spriteLayer(int32_t objectLayer, int16_t layerOffset) const { return objectLayer + layerOffset; }

    GamePosition* mPosition;  // the scene object's footprint, not owned
    UnitPath* mPath;          // not owned; null once the script destroyed it

private:
    struct SpriteEntry
    {
        HeldSprite sprite;  // not owned; skipped once destroyed
        Vec2 offset;        // screen pixels from the unit's centre
        int16_t layerOffset = 0;
        bool keepLayer = false;
        bool animate = false;
    };

    // The points answered for mTriedTarget, kMaxTriedPositions at most. On
    // the heap: few units ever ask, and the record stays small for the frame's
    // walk over every unit.
    std::vector<Vec2> mTriedPositions;
    const GameLuaObject* mTriedTarget = nullptr;  // compared only, never used
    int32_t mUnitID = -1;
    int32_t mPriorityBuildingGroup = -1;  // -1 until asked
    int32_t mTargetType = ttGround;
    int32_t mUnitCType = kNoUnitType;
    float mRoboMineDeadZone = -1.0f;
    int32_t mState = stateAlive;
    uint8_t mIsEnemy = 0;
    int32_t mRotationIndex = 0;
    SimpleArray<SpriteEntry, kMaxSprites> mSprites;
    uint8_t mIsReplay = 0;
    uint8_t mShieldArmed = 0;
    uint8_t mShieldActive = 0;
    float mShieldTime = -1.0f;
    UnitBuff mBuffs[BuffType::NUM];
    uint8_t mRemoved = 0;
    float mEmpBlockTime = 0.0f;
    float mHackingTime = 0.0f;
    float mHackingPerformance = 1.0f;
    uint8_t mIsFlying = 0;
    uint8_t mHasQuantumArtifact = 0;
    uint8_t mHasReflectionArtifact = 0;
    float mLifeTime = -1.0f;
    float mRemovalCountdown = 0.0f;  // seconds; 0 or less: none runs
    bool mRegistered;
};

// A drone: the unit record without an id or a place in the unit list, that
// only walks while alive and keeps its sprites on it.
class DronUpdateLogic : public UnitUpdateLogic
{
public:
    static std::unique_ptr<DronUpdateLogic> create(GamePosition* position, UnitPath* path);
    bool update(float dt) override;

private:
    DronUpdateLogic(GamePosition* position, UnitPath* path) : UnitUpdateLogic(position, path, false) {}
};
