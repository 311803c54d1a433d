#pragma once

#include "affectors/PooledAffector.h"
#include "affectors/SceneRef.h"
#include "affectors/SetValueAffector.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>

class Sprite;

// Affectors that place a sprite: follow a scene object, a sprite or a
// sprite's layer, move with a velocity, slide between two points or two
// scene objects, bob, keep the layer in step with the height, or drop the
// sprite at a random point. The time-range kinds act while their window is
// active (from its start on, the end step included with progress 1) and are
// done once it is over. Scene objects are reached through their live check:
// one that has ended ends the affector at its next step, with a log line.

// Centres the sprite on a scene object plus an offset; a layer offset of 0 or
// more also puts the sprite at the object's draw order plus that offset.
class FollowPositionAffector : public PooledAffector<FollowPositionAffector, TimeRangeAffector>
{
public:
    FollowPositionAffector(const TimeRange& range, GameLuaObject* target, const Vec2& offset, int32_t layerOffset)
        : PooledAffector(range), mTarget(target), mOffset(offset), mLayerOffset(layerOffset)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    SceneRef mTarget;
    Vec2 mOffset;
    int32_t mLayerOffset;  // negative: the layer is left alone
};

// Centres the sprite on another sprite plus an offset; with `rotate` the
// offset turns with that sprite and the sprite takes its angle.
class FollowSpriteAffector : public PooledAffector<FollowSpriteAffector, TimeRangeAffector>
{
public:
    FollowSpriteAffector(const TimeRange& range, const Vec2& offset, Sprite* target, bool rotate)
        : PooledAffector(range), mOffset(offset), mTarget(target), mRotate(rotate)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    Vec2 mOffset;
    Sprite* mTarget;  // not owned
    bool mRotate;
};

// Puts the sprite on the layer of another sprite, or at a scene object's
// draw order, plus an offset.
class FollowLayerAffector : public PooledAffector<FollowLayerAffector, TimeRangeAffector>
{
public:
    FollowLayerAffector(const TimeRange& range, int32_t layerOffset, Sprite* targetSprite, GameLuaObject* targetObject)
        : PooledAffector(range), mLayerOffset(layerOffset), mTargetSprite(targetSprite), mTargetObject(targetObject)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    int32_t mLayerOffset;
    Sprite* mTargetSprite;  // not owned; when set, the object is not read
    SceneRef mTargetObject;
};

// Moves the sprite by velocity x dt each active step. The acceleration
// applies from its window's start on (its end has no effect). The random
// form adds spread x r1 to the velocity and spread x r2 to the acceleration
// in the first active step (r from math::randomFloat, r1 first). With
// `accumulate` the whole displacement since the start is added every step:
// meant for a sprite that an earlier affector places afresh each step.
class VelocityAffector : public PooledAffector<VelocityAffector, TimeRangeAffector>
{
public:
    struct Params
    {
        Vec2 velocity;
        Vec2 acceleration;
        Vec2 velocitySpread;
        Vec2 accelerationSpread;
        float accelerationStart = 0;
        float accelerationEnd = 0;
        bool randomise = false;
        bool accumulate = false;
    };

    VelocityAffector(const TimeRange& range, const Params& params);
    bool update(GameSprite* gameSprite, float dt) override;

    const Vec2& getVelocity() const { return mVelocity; }
    const Vec2& getAcceleration() const { return mAcceleration; }

private:
    TimeRange mAccelerationRange;
    Vec2 mVelocity;
    Vec2 mAcceleration;
    Vec2 mVelocitySpread;
    Vec2 mAccelerationSpread;
    bool mRandomise;
    bool mFirstFrame = true;
    bool mAccumulate;
    Vec2 mAccumulated;
};

// Slides the sprite's centre from one point to another.
class PositionAffector : public PooledAffector<PositionAffector, TimeRangeAffector>
{
public:
    PositionAffector(const TimeRange& range, const Vec2& from, const Vec2& to)
        : PooledAffector(range), mFrom(from), mTo(to)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    Vec2 mFrom;
    Vec2 mTo;
};

// Slides the sprite between two footprints read afresh every step, so the
// path follows moving objects; with `accelerate` the way goes with the
// square of the progress. A copy starts its window again.
class MoveFromObjectToObjectAffector : public PooledAffector<MoveFromObjectToObjectAffector, TimeRangeAffector>
{
public:
    MoveFromObjectToObjectAffector(const TimeRange& range, const PositionRef& from, const PositionRef& to,
                                   const Vec2& fromOffset, const Vec2& toOffset, bool accelerate)
        : PooledAffector(range), mFrom(from), mTo(to), mFromOffset(fromOffset), mToOffset(toOffset),
          mAccelerate(accelerate)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;
    GameSprite::Affector* clone() override;

private:
    PositionRef mFrom;
    PositionRef mTo;
    Vec2 mFromOffset;
    Vec2 mToOffset;
    bool mAccelerate;
};

// Sets the sprite's layer from its height on the screen (trunc(centre y) +
// offset + 1000) in the first active step and once more in the first one
// at half the window or later.
class UpdateLayerAffector : public PooledAffector<UpdateLayerAffector, TimeRangeAffector>
{
public:
    UpdateLayerAffector(const TimeRange& range, int32_t layerOffset) : PooledAffector(range), mLayerOffset(layerOffset)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    int32_t mLayerOffset;
    bool mFirstDone = false;
    bool mHalfDone = false;
};

// Moves the sprite each active step by a drift plus half the amplitude times
// the cosine of the phase (local time / period, whole turns) on y.
class FloatAffector : public PooledAffector<FloatAffector, TimeRangeAffector>
{
public:
    FloatAffector(const TimeRange& range, float period, float verticalOffset, float amplitude)
        : PooledAffector(range), mPeriod(period), mVerticalOffset(verticalOffset), mAmplitude(amplitude)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mPeriod;  // seconds
    float mVerticalOffset;
    float mAmplitude;
};

// The same on both axes.
class FloatVecAffector : public PooledAffector<FloatVecAffector, TimeRangeAffector>
{
public:
    FloatVecAffector(const TimeRange& range, float period, const Vec2& offset, const Vec2& amplitude)
        : PooledAffector(range), mPeriod(period), mOffsetX(offset.x), mAmplitudeX(amplitude.x), mOffsetY(offset.y),
          mAmplitudeY(amplitude.y)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mPeriod;
    float mOffsetX;
    float mAmplitudeX;
    float mOffsetY;
    float mAmplitudeY;
};

// Once its delay is over: centres the sprite at the game sprite's remembered
// position + offset + (range x r1, range y r2), r from affector_random::unit,
// r1 first.
class RandomPositionAffector : public PooledAffector<RandomPositionAffector, SetValueAffector>
{
public:
    RandomPositionAffector(float delay, const Vec2& offset, const Vec2& range)
        : PooledAffector(delay), mOffset(offset), mRange(range)
    {
    }
    void apply(GameSprite* gameSprite) override;

private:
    Vec2 mOffset;
    Vec2 mRange;
};

// Once its delay is over: moves the sprite by offset plus a displacement in
// [-range / 2, range / 2) on each axis (r1 for x first).
class RandomPositionOffsetAffector : public PooledAffector<RandomPositionOffsetAffector, SetValueAffector>
{
public:
    RandomPositionOffsetAffector(float delay, const Vec2& offset, const Vec2& range)
        : PooledAffector(delay), mOffset(offset), mRange(range)
    {
    }
    void apply(GameSprite* gameSprite) override;

private:
    Vec2 mOffset;
    Vec2 mRange;
};
