/*
 * Moves, turns and layers sprites step by step. A time-range update advances its clock, does its
 * work while the window is active and returns false once the window is finished; kinds that depend
 * on a scene object also return false when that object has ended. Places are worked out for the
 * sprite's centre and set through placeCentre. Several kinds add to the centre they find, so what
 * an earlier affector did in the same step is their starting point.
 */
#include "affectors/MotionAffectors.h"

#include "affectors/AffectorRandom.h"
#include "affectors/AffectorSupport.h"
#include "core/Log.h"
#include "math/Random.h"

#include <cmath>

using affector_support::centreOf;
using affector_support::layerAtHeight;
using affector_support::lerp;
using affector_support::offsetLayer;
using affector_support::placeCentre;
using affector_support::reportTargetGone;
using affector_support::sceneCentreOf;
using affector_support::spriteOf;

namespace affector_support
{
void reportTargetGone(const char* kind)
{
    ZYR_LOG_WARNING("%s: its scene object has ended, the affector ends\n", kind);
}
}  // namespace affector_support

namespace
{
constexpr float kTwoPi = 6.28318f;
constexpr float kPi = 3.14159f;
}  // namespace

// ---- FollowPositionAffector

bool FollowPositionAffector::update(GameSprite* gameSprite, float dt)
{
    // Resolved afresh each step and before the clock advances, so a target that ends while the
    // window has yet to start ends the affector too.
    GameLuaObject* target = mTarget.get();
    if (!target)
    {
        reportTargetGone("FollowPositionAffector");
        return false;
    }
    mTimeRange.update(dt);
    if (mTimeRange.isActive())
    {
        if (Sprite* sprite = spriteOf(gameSprite))
        {
            placeCentre(*sprite, sceneCentreOf(*target) + mOffset);
            if (mLayerOffset >= 0)
                sprite->setLayer(offsetLayer(target->getZ(), mLayerOffset));
        }
    }
    return !mTimeRange.isFinished();
}

// ---- FollowSpriteAffector

bool FollowSpriteAffector::update(GameSprite* gameSprite, float dt)
{
    mTimeRange.update(dt);
    Sprite* sprite = mTimeRange.isActive() ? spriteOf(gameSprite) : nullptr;
    if (sprite && mTarget)
    {
        const Vec2 base = centreOf(*mTarget);
        if (!mRotate)
            placeCentre(*sprite, base + mOffset);
        else
        {
            // The offset turns about the target's centre. With offset (10, 0) and an angle of 90
            // degrees, cos is about 0 and sin about 1, so turned is about (0, 10).
            const float angle = mTarget->getAngle();
            const float r = angle / 180.0f * kPi;
            const Vec2 turned(mOffset.x * std::cos(r) - mOffset.y * std::sin(r),
                              mOffset.x * std::sin(r) + mOffset.y * std::cos(r));
            sprite->setAngle(angle);
            placeCentre(*sprite, base + turned);
        }
    }
    return !mTimeRange.isFinished();
}

// ---- FollowLayerAffector

bool FollowLayerAffector::update(GameSprite* gameSprite, float dt)
{
    GameLuaObject* object = nullptr;
    // The object is resolved, and can end the affector, when no target sprite is given. With
    // neither set, the window runs out without touching the layer.
    if (!mTargetSprite && mTargetObject.isSet())
    {
        object = mTargetObject.get();
        if (!object)
        {
            reportTargetGone("FollowLayerAffector");
            return false;
        }
    }
    mTimeRange.update(dt);
    Sprite* sprite = mTimeRange.isActive() ? spriteOf(gameSprite) : nullptr;
    if (sprite && (mTargetSprite || object))
        sprite->setLayer(offsetLayer(mTargetSprite ? mTargetSprite->getLayer() : object->getZ(), mLayerOffset));
    return !mTimeRange.isFinished();
}

// ---- VelocityAffector

VelocityAffector::VelocityAffector(const TimeRange& range, const Params& params)
    : PooledAffector(range), mAccelerationRange(params.accelerationStart, params.accelerationEnd),
      mVelocity(params.velocity), mAcceleration(params.acceleration), mVelocitySpread(params.velocitySpread),
      mAccelerationSpread(params.accelerationSpread), mRandomise(params.randomise), mAccumulate(params.accumulate)
{
}

bool VelocityAffector::update(GameSprite* gameSprite, float dt)
{
    mTimeRange.update(dt);
    mAccelerationRange.update(dt);
    if (mTimeRange.isActive())
    {
        if (mFirstFrame)
        {
            // The flag is copied with the rest of the state: a copy made before the first active
            // step draws its own spread, a later copy keeps the values already drawn.
            mFirstFrame = false;
            if (mRandomise)
            {
                const float r1 = math::randomFloat();
                const float r2 = math::randomFloat();
                mVelocity += mVelocitySpread * r1;
                mAcceleration += mAccelerationSpread * r2;
            }
        }
        // Velocity changes before the move, so the new speed counts for the whole step: velocity
        // 10, acceleration 10 and dt 1 move the sprite by 20.
        if (mAccelerationRange.isActive())
            mVelocity += mAcceleration * dt;
        Vec2 step = mVelocity * dt;
        if (mAccumulate)
        {
            mAccumulated += step;
            step = mAccumulated;
        }
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, centreOf(*sprite) + step);
    }
    return !mTimeRange.isFinished();
}

// ---- PositionAffector

bool PositionAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float progress) {
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, lerp(mFrom, mTo, progress));
    });
}

// ---- MoveFromObjectToObjectAffector

bool MoveFromObjectToObjectAffector::update(GameSprite* gameSprite, float dt)
{
    const GamePosition* from = mFrom.get();
    const GamePosition* to = mTo.get();
    if (!from || !to)
    {
        reportTargetGone("MoveFromObjectToObjectAffector");
        return false;
    }
    return stepActive(dt, [&](float progress) {
        // One value drives both the cells and the offsets, so they arrive together: at progress
        // 0.5 the squared form gives 0.25 of each.
        const float a = mAccelerate ? progress * progress : progress;
        const Vec2 cell = lerp(from->getCenterPosition(), to->getCenterPosition(), a);
        if (Sprite* sprite = spriteOf(gameSprite))
            placeCentre(*sprite, map::cellToPos(cell) + lerp(mFromOffset, mToOffset, a));
    });
}

GameSprite::Affector* MoveFromObjectToObjectAffector::clone()
{
    MoveFromObjectToObjectAffector* copy = create(*this);
    // Setting the same start and end puts the copied clock back to 0; otherwise the copy would go
    // on from the original's time.
    if (copy)
        copy->mTimeRange.set(mTimeRange.getStart(), mTimeRange.getEnd());
    return copy;
}

// ---- UpdateLayerAffector

bool UpdateLayerAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float progress) {
        Sprite* sprite = spriteOf(gameSprite);
        if (!sprite)
            return;
        const int32_t layer = layerAtHeight(centreOf(*sprite).y, mLayerOffset);
        if (!mFirstDone)
        {
            mFirstDone = true;
            sprite->setLayer(layer);
        }
        // Not an else branch: if the first active step already lies at half the window or later,
        // both flags are set in that step and no refresh follows.
        if (!mHalfDone && progress >= 0.5f)
        {
            mHalfDone = true;
            sprite->setLayer(layer);
        }
    });
}

// ---- FloatAffector, FloatVecAffector

bool FloatAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float) {
        Sprite* sprite = spriteOf(gameSprite);
        if (!sprite)
            return;
        // The shift is added to the centre found, so shifts sum up unless an earlier affector
        // places the sprite each step. With period 2 and amplitude 10, local time 1 gives a cosine
        // of -1 and a shift of -5 plus the drift.
        const float phase = mTimeRange.getLocalTime() / mPeriod * kTwoPi;
        const Vec2 c = centreOf(*sprite);
        placeCentre(*sprite, Vec2(c.x, c.y + mVerticalOffset + std::cos(phase) * mAmplitude * 0.5f));
    });
}

bool FloatVecAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float) {
        Sprite* sprite = spriteOf(gameSprite);
        if (!sprite)
            return;
        const float c = std::cos(mTimeRange.getLocalTime() / mPeriod * kTwoPi);
        placeCentre(*sprite,
                    centreOf(*sprite) + Vec2(mOffsetX + 0.5f * mAmplitudeX * c, mOffsetY + 0.5f * mAmplitudeY * c));
    });
}

// ---- The random positions

void RandomPositionAffector::apply(GameSprite* gameSprite)
{
    // Drawn before the sprite is looked up, so the sequence moves on by two even without a sprite.
    // Separate statements fix which draw goes to x.
    const float r1 = affector_random::unit();
    const float r2 = affector_random::unit();
    if (Sprite* sprite = spriteOf(gameSprite))
        placeCentre(*sprite, gameSprite->getPosition() + mOffset + Vec2(mRange.x * r1, mRange.y * r2));
}

void RandomPositionOffsetAffector::apply(GameSprite* gameSprite)
{
    // The displacement is centred on the offset: with a range of 100, r1 = 0 gives -50 on x and r1
    // = 0.5 gives 0.
    const float r1 = affector_random::unit();
    const float r2 = affector_random::unit();
    if (Sprite* sprite = spriteOf(gameSprite))
        placeCentre(*sprite,
                    centreOf(*sprite) + mOffset + Vec2(-mRange.x / 2 + mRange.x * r1, -mRange.y / 2 + mRange.y * r2));
}
