#pragma once

#include "affectors/PooledAffector.h"
#include "affectors/SceneRef.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

// Projectile flights from one scene object to another, and the turn toward
// the direction of flight. Curves are built in cells and placed on the scene
// (map::cellToPos) before the offsets are added; angles are in degrees. The
// rocket kinds rebuild their curve from the objects every active step and
// end, with a log line, at the step after one of them has ended.

// A quadratic Bezier curve bowed to one side of its chord: the control point
// lies half the chord's length from the first point, in the direction of the
// bow angle. Only its derived kinds are made.
class RocketTrajectoryAffector : public TimeRangeAffector
{
public:
    // Degrees to radians, as the curve uses it.
    static constexpr float kDegToRad = 0.017453292f;

    RocketTrajectoryAffector(const TimeRange& range, const Vec2& first, const Vec2& last, float angle)
        : TimeRangeAffector(range)
    {
        setPoints(first, last, angle);
    }

    void setPoints(const Vec2& first, const Vec2& last, float angle);
    Vec2 pointAt(float t) const;
    // Places the sprite on the curve point of the progress.
    bool update(GameSprite* gameSprite, float dt) override;

protected:
    Vec2 mP0;
    Vec2 mP1;
    Vec2 mP2;
};

// The bowed rocket between two scene objects. The first active step shows
// the start exactly (t = 0), even when it jumps past the whole window.
class AdvancedRocketTrajectoryAffector
    : public PooledAffector<AdvancedRocketTrajectoryAffector, RocketTrajectoryAffector>
{
public:
    AdvancedRocketTrajectoryAffector(const TimeRange& range, float angle, GameLuaObject* from, const Vec2& fromOffset,
                                     GameLuaObject* to, const Vec2& toOffset);
    bool update(GameSprite* gameSprite, float dt) override;

private:
    SceneRef mFrom;
    SceneRef mTo;
    Vec2 mFromOffset;
    Vec2 mToOffset;
    float mAngle;
};

// A cubic Bezier curve on the scene between two objects, both ends lifted by
// `height` for the inner control points. First active step as above.
class MultiRocketTrajectoryAffector : public PooledAffector<MultiRocketTrajectoryAffector, TimeRangeAffector>
{
public:
    MultiRocketTrajectoryAffector(const TimeRange& range, float height, GameLuaObject* from, const Vec2& fromOffset,
                                  GameLuaObject* to, const Vec2& toOffset);
    bool update(GameSprite* gameSprite, float dt) override;

private:
    // Q0..Q3 from the objects' current centres.
    void buildControlPoints(const GameLuaObject& from, const GameLuaObject& to);

    SceneRef mFrom;
    SceneRef mTo;
    Vec2 mFromOffset;
    Vec2 mToOffset;
    Vec2 mQ[4];
    float mHeight;
};

// A straight line lifted by a half sine of `height`; both ends are fixed
// when the grenade is thrown, so it lands where the target stood.
class GrenadeTrajectoryAffector : public PooledAffector<GrenadeTrajectoryAffector, TimeRangeAffector>
{
public:
    GrenadeTrajectoryAffector(const TimeRange& range, float height, const GameLuaObject& from, const Vec2& fromOffset,
                              const GameLuaObject& to, const Vec2& toOffset);
    bool update(GameSprite* gameSprite, float dt) override;

    const Vec2& getStartPoint() const { return mStart; }
    const Vec2& getEndPoint() const { return mEnd; }

private:
    Vec2 mStart;
    Vec2 mEnd;
    float mHeight;
};

// Turns the sprite toward the way it moved since the previous step, plus an
// angle offset. It runs after the affector that moves the sprite; the attach
// step measures from the given start point.
class RotateOnTrajectoryAffector : public PooledAffector<RotateOnTrajectoryAffector, TimeRangeAffector>
{
public:
    // Radians to degrees, as the turn uses it.
    static constexpr float kRadToDeg = 57.295826f;

    RotateOnTrajectoryAffector(const TimeRange& range, float angleOffset, const Vec2& startPoint)
        : PooledAffector(range), mAngleOffset(angleOffset), mLast(startPoint)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mAngleOffset;  // degrees
    Vec2 mLast;          // the centre seen at the previous step
};
