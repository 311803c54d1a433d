#pragma once

#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class GameLuaObject;

// The moving part of a walking battle object: its position, destination and
// found path, advanced each frame at the object's speed, with the facing
// angle in sixteen directions. During an attack every path taken is written
// to the battle record; a replay plays the recorded paths back through it.
class UnitPath
{
public:
    // Points a path holds at most; a longer search answers no path.
    static constexpr int32_t kMaxPoints = 3072;

    // "createPath": the given position, speed, range and walker, defaults
    // for the rest and the "pathfinding" settings of the attack config.
    UnitPath(const Vec2& position, float speed, int32_t attackRange, int32_t walkerType, GameLuaObject* owner);
    ~UnitPath();
    UnitPath(const UnitPath&) = delete;
    UnitPath& operator=(const UnitPath&) = delete;

    // Every living path drops its owner, target and obstacle when they are
    // that scene object, which is ending.
    static void forgetObject(const GameLuaObject* object);

    // False when there is nothing to walk (already there, or no path); true
    // for a path set or a search that waits for a later frame.
    bool goTo(const Vec2& destination, GameLuaObject* target, bool retry);
    bool goToTarget(GameLuaObject* object);
    bool retry() { return goTo(mDestination, mTarget, true); }
    // Moves along the path; answers the position.
    Vec2 advance(float dt);
    bool isWaiting() const { return mResult == 2; }
    // A recorded path: `cells` holds x and y of each point; at most the
    // capacity is taken, the last point always `lastPoint`.
    void setFromReplay(const Vec2& position, const Vec2& lastPoint, const int8_t* cells, int32_t count, float angle);
    // The script's "clear": finished, nothing to do.
    void clear();

    // The sixteen facing sectors of an angle (radians), 0 along +x.
    static int32_t dirFromAngle(float angle);

    const Vec2& getPosition() const { return mPosition; }
    // Moves the owner's first cell there too.
    void setPosition(const Vec2& position);
    const Vec2& getDestination() const { return mDestination; }
    float getAngle() const { return mAngle; }
    void setAngle(float angle);
    int32_t getDir() const { return mDir; }
    int32_t getResult() const { return mResult; }
    bool isFinished() const { return mIsFinished != 0; }
    bool meetsAnObstacle() const { return mMeetsObstacle != 0; }
    GameLuaObject* getObstacle() const { return mObstacle; }
    GameLuaObject* getTarget() const { return mTarget; }
    const std::vector<Vec2>& getPoints() const { return mPoints; }
    int32_t getIndex() const { return mIndex; }
    float getProgress() const { return mProgress; }
    float getStepSpeed() const { return mStepSpeed; }
    float getWayProgressionCoef() const { return mWayProgressionCoef; }
    float getAttackerFactor() const { return mAttackerFactor; }
    float getRange() const { return mRange; }
    float getSpeed() const { return mSpeed; }
    int32_t getWalkerType() const { return mWalkerType; }
    int32_t getUnitID() const { return mUnitID; }
    bool doesShootOverWall() const { return mShootOverWall != 0; }
    GameLuaObject* getOwner() const { return mOwner; }
    void setOwner(GameLuaObject* owner) { mOwner = owner; }

    void setSpeed(float speed) { mSpeed = speed; }
    void setDPS(float dps) { mDps = dps; }
    void setWayProgressionCoef(float coef) { mWayProgressionCoef = coef; }
    void setAttackRange(float range) { mRange = range; }
    void setWalkerType(int32_t type) { mWalkerType = type; }
    void setShootOverWall(bool on) { mShootOverWall = on ? 1 : 0; }
    void setBypassWallsPriority(bool on) { mBypassWalls = on ? 1 : 0; }
    void setIsAfterBattle(bool on) { mAfterBattle = on ? 1 : 0; }
    void setUnitID(int32_t id) { mUnitID = id; }
    void setCanWriteToLog(bool on) { mCanWriteToLog = on ? 1 : 0; }
    // The named way-progression coefficient of the "pathfinding" settings.
    void updateWayProgressionCoef(const char* name);
    // The 2 x 2 block of wall targets from (x, y).
    static void setWallTargetsNumAt(int32_t x, int32_t y, bool add);

private:
    void setStepSpeed(const Vec2& from, const Vec2& to);
    void moveOwner();
    void recordMove(const Vec2* points, int32_t count);

    std::vector<Vec2> mPoints;  // at most kMaxPoints, grown with the path
    int32_t mResult = 0;        // 0 no path, 1 path set, 2 waiting for a search slot
    uint8_t mMeetsObstacle = 0;
    GameLuaObject* mObstacle = nullptr;
    Vec2 mPosition;
    Vec2 mDestination;
    int32_t mIndex = 0;      // the point being left
    float mProgress = 0.0f;  // 0..1 of the way to the next point
    float mSpeed;            // cells per second
    float mDps = 1.0f;
    float mWayProgressionCoef = 0.0f;
    float mAttackerFactor = 1.0f;
    int32_t mWalkerType;
    float mRange;  // attack range, cells
    uint8_t mIsFinished = 1;
    float mStepSpeed = 0.0f;  // progress per second on the current segment
    int32_t mDir = 0;         // 0..16, 16 the same as 0
    float mAngle = 0.0f;      // radians
    uint8_t mMoveUnlogged = 0;
    uint8_t mShootOverWall = 1;
    uint8_t mBypassWalls = 0;
    uint8_t mSearchedOnce = 0;
    GameLuaObject* mOwner;  // follows the position; not owned
    GameLuaObject* mTarget = nullptr;
    int32_t mUnitID = -1;
    uint8_t mAfterBattle = 0;
    uint8_t mCanWriteToLog = 1;
};
