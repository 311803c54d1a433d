/*
 * Works out where a flying sprite stands at each step and which way it faces. The rockets that
 * follow scene objects look both up first, then advance the time, rebuild the curve and place the
 * sprite's centre. The grenade keeps the two ends computed at its construction. The turning kind
 * sets no position: it compares the sprite's centre with the one it saw a step earlier, so
 * whatever moves the sprite has to run before it.
 */
#include "affectors/TrajectoryAffectors.h"

#include "affectors/AffectorSupport.h"

#include <cmath>

using affector_support::centreOf;
using affector_support::lerp;
using affector_support::placeCentre;
using affector_support::reportTargetGone;
using affector_support::sceneCentreOf;
using affector_support::spriteOf;

namespace
{
// The grenade's half sine.
constexpr float kPi = 3.14159f;

// Accepting null lets a rocket be constructed without an object; its update then finds the
// reference empty and ends before this point is used.
Vec2 cellCentre(const GameLuaObject* object)
{
    return object ? object->getCenterPosition() : Vec2();
}

Vec2 sceneCentre(const GameLuaObject* object)
{
    return object ? sceneCentreOf(*object) : Vec2();
}
}  // namespace

// ---- RocketTrajectoryAffector

void RocketTrajectoryAffector::setPoints(const Vec2& first, const Vec2& last, float angle)
{
    mP0 = first;
    // The bow angle is measured from the x axis, not from the chord. From (0, 0) to (10, 0) with
    // 90 degrees, d is 5 and the control point is (0, 5).
    const float d = (first - last).length() / 2;
    const float a = angle * kDegToRad;
    mP1 = first + Vec2(std::cos(a), std::sin(a)) * d;
    mP2 = last;
}

Vec2 RocketTrajectoryAffector::pointAt(float t) const
{
    // Repeated linear interpolation gives the quadratic curve. With the points (0, 0), (0, 5),
    // (10, 0) and t = 0.5, a is (0, 2.5), b is (5, 2.5) and the result is (2.5, 2.5).
    const Vec2 a = lerp(mP0, mP1, t);
    const Vec2 b = lerp(mP1, mP2, t);
    return lerp(a, b, t);
}

bool RocketTrajectoryAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float progress) {
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, pointAt(progress));
    });
}

// ---- AdvancedRocketTrajectoryAffector

AdvancedRocketTrajectoryAffector::AdvancedRocketTrajectoryAffector(const TimeRange& range, float angle,
                                                                   GameLuaObject* from, const Vec2& fromOffset,
                                                                   GameLuaObject* to, const Vec2& toOffset)
    : PooledAffector(range, cellCentre(from), cellCentre(to), angle), mFrom(from), mTo(to), mFromOffset(fromOffset),
      mToOffset(toOffset), mAngle(angle)
{
}

bool AdvancedRocketTrajectoryAffector::update(GameSprite* gameSprite, float dt)
{
    // Both objects are looked up again in each step, before the time moves, so a lost one ends the
    // flight without placing the sprite.
    GameLuaObject* from = mFrom.get();
    GameLuaObject* to = mTo.get();
    if (!from || !to)
    {
        reportTargetGone("AdvancedRocketTrajectoryAffector");
        return false;
    }
    // Read before the time advances: it tells a step that enters the window from one that began
    // inside it. With a window of 1 to 2 and a first step of 5, it is false, so t stays 0 and the
    // start is shown although the window is already over.
    const bool wasInRange = mTimeRange.inRange();
    mTimeRange.update(dt);
    if (mTimeRange.isActive())
    {
        const float t = wasInRange ? mTimeRange.getProgress() : 0.0f;
        setPoints(from->getCenterPosition(), to->getCenterPosition(), mAngle);
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, map::cellToPos(pointAt(t)) + lerp(mFromOffset, mToOffset, t));
    }
    return !mTimeRange.isFinished();
}

// ---- MultiRocketTrajectoryAffector

MultiRocketTrajectoryAffector::MultiRocketTrajectoryAffector(const TimeRange& range, float height, GameLuaObject* from,
                                                             const Vec2& fromOffset, GameLuaObject* to,
                                                             const Vec2& toOffset)
    : PooledAffector(range), mFrom(from), mTo(to), mFromOffset(fromOffset), mToOffset(toOffset), mHeight(height)
{
    // Same points as buildControlPoints, but tolerant of null objects.
    mQ[0] = sceneCentre(from) + fromOffset;
    mQ[1] = mQ[0] + Vec2(0, height);
    mQ[3] = sceneCentre(to) + toOffset;
    mQ[2] = mQ[3] + Vec2(0, height);
}

void MultiRocketTrajectoryAffector::buildControlPoints(const GameLuaObject& from, const GameLuaObject& to)
{
    mQ[0] = sceneCentreOf(from) + mFromOffset;
    mQ[1] = mQ[0] + Vec2(0, mHeight);
    mQ[3] = sceneCentreOf(to) + mToOffset;
    mQ[2] = mQ[3] + Vec2(0, mHeight);
}

bool MultiRocketTrajectoryAffector::update(GameSprite* gameSprite, float dt)
{
    GameLuaObject* from = mFrom.get();
    GameLuaObject* to = mTo.get();
    if (!from || !to)
    {
        reportTargetGone("MultiRocketTrajectoryAffector");
        return false;
    }
    const bool wasInRange = mTimeRange.inRange();
    mTimeRange.update(dt);
    if (mTimeRange.isActive())
    {
        const float t = wasInRange ? mTimeRange.getProgress() : 0.0f;
        // The passes below overwrite the control points, so they have to be built afresh in each
        // active step, even if neither object moved. Going upward in i matters too, since each
        // result needs the next point's value from the previous pass. With ends at y = 0, height 8
        // and t = 0.5, the y values go 0, 8, 8, 0, then 4, 8, 4, then 6, 6, then 6: the path peaks
        // at three quarters of the height.
        buildControlPoints(*from, *to);
        // Three passes of linear interpolation on the stored points.
        for (int pass = 3; pass > 0; --pass)
            for (int i = 0; i < pass; ++i)
                mQ[i] = lerp(mQ[i], mQ[i + 1], t);
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, mQ[0]);
    }
    return !mTimeRange.isFinished();
}

// ---- GrenadeTrajectoryAffector

GrenadeTrajectoryAffector::GrenadeTrajectoryAffector(const TimeRange& range, float height, const GameLuaObject& from,
                                                     const Vec2& fromOffset, const GameLuaObject& to,
                                                     const Vec2& toOffset)
    : PooledAffector(range), mStart(sceneCentreOf(from) + fromOffset), mEnd(sceneCentreOf(to) + toOffset),
      mHeight(height)
{
}

bool GrenadeTrajectoryAffector::update(GameSprite* gameSprite, float dt)
{
    // The lift is 0 at p = 0, the full height at p = 0.5 and practically 0 again at p = 1. A
    // negative height moves the sprite toward negative y.
    return stepActive(dt, [&](float p) {
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, lerp(mStart, mEnd, p) + Vec2(0, std::sin(p * kPi) * mHeight));
    });
}

// ---- RotateOnTrajectoryAffector

bool RotateOnTrajectoryAffector::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    // Without a sprite the last centre is kept, so mLast does not change.
    const Vec2 c = sprite ? centreOf(*sprite) : mLast;
    mTimeRange.update(dt);
    if (mTimeRange.isActive() && sprite)
        sprite->setAngle(std::atan2(c.y - mLast.y, c.x - mLast.x) * kRadToDeg + mAngleOffset);
    // The centre is also recorded before the window opens, so the first turn reflects one step's
    // movement and not the whole wait. A sprite that stood still gives atan2(0, 0) = 0, which
    // leaves just the angle offset.
    if (!mTimeRange.isFinished())
        mLast = c;
    return !mTimeRange.isFinished();
}
