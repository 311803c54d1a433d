/*
 * Emits sprites from a template at drawn intervals while a time range is active. Both update()
 * methods add the step's time to an accumulator, then spend it one interval at a time, trying to
 * spawn a sprite for each. EmitterAffector places its sprites between its last recorded point and
 * its sprite's current centre; RectEmitterAffector scatters them in a rectangle about an anchor
 * and can make them follow it. An interval of 0 or less would never use up the accumulator, so it
 * ends the loop after one pass.
 */
#include "affectors/EmitterAffectors.h"

#include "affectors/AffectorRandom.h"
#include "affectors/AffectorSupport.h"
#include "affectors/MotionAffectors.h"
#include "core/Log.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/Sprite.h"
#include "math/Random.h"

#include <cmath>

using affector_support::layerAtHeight;
using affector_support::placeCentre;
using affector_support::sceneCentreOf;
using affector_support::spriteOf;

namespace
{
// The flag belongs to the caller, so an emitter that meets such intervals step after step warns
// once.
void reportEndless(const char* kind, bool& reported)
{
    if (reported)
        return;
    reported = true;
    ZYR_LOG_WARNING("%s: an interval of 0 or less: one sprite a step\n", kind);
}
}  // namespace

float EmitterAffector::drawInterval() const
{
    return mInterval + affector_random::unit() * mIntervalSpread;
}

bool EmitterAffector::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    const Vec2 centre = sprite ? sprite->getCenter() : Vec2();
    mTimeRange.update(dt);
    if (mTimeRange.isActive())
    {
        // On the first active step the path starts at the current centre, so movement before the
        // range opened leaves no sprites behind.
        if (mFirstFrame)
        {
            mLastPoint = centre;
            mCurrentInterval = drawInterval();
            mFirstFrame = false;
        }
        mAccumulated += dt;
        while (mAccumulated >= mCurrentInterval)
        {
            // With 0.5 accumulated and an interval of 0.4 the sprite goes 80% of the way to the
            // centre. The test avoids dividing by zero when a step of 0 meets an interval of 0.
            const float f = mAccumulated > 0 ? mCurrentInterval / mAccumulated : 1.0f;
            const Vec2 point = mLastPoint + (centre - mLastPoint) * f;
            if (GameSprite* spawned = mTemplate ? mTemplate->obtain() : nullptr)
            {
                Sprite& s = *spawned->getSprite();
                placeCentre(s, point);
                s.setLayer(layerAtHeight(point.y, mLayerOffset));
            }
            mAccumulated -= mCurrentInterval;
            // Read before the next draw replaces the interval, because it must describe the one
            // just spent.
            const bool endless = mCurrentInterval <= 0;
            mCurrentInterval = drawInterval();
            if (mAccumulated < mCurrentInterval)
                mLastPoint = point;
            if (endless)
            {
                reportEndless("EmitterAffector", mReported);
                break;
            }
        }
    }
    return !mTimeRange.isFinished();
}

RectEmitterAffector::RectEmitterAffector(const TimeRange& range, GameSpriteTemplate* spriteTemplate,
                                         const Params& params)
    : PooledAffector(range), mTemplate(spriteTemplate), mMinimumInterval(params.minimumInterval),
      mIntervalSpread(params.intervalSpread), mCurrentInterval(0), mOffset(params.offset), mSize(params.size),
      mLayer(params.layer), mLayerSpread(params.layerSpread), mAngle(params.angle), mAngleSpread(params.angleSpread),
      mObject(params.object), mFollowStart(params.followStart), mFollowEnd(params.followEnd), mFollow(params.follow)
{
    // The layer draw stops the program on a reversed range.
    if (mLayerSpread < 0)
    {
        ZYR_LOG_WARNING("RectEmitterAffector: layer spread %d is negative: 0 used\n", int(mLayerSpread));
        mLayerSpread = 0;
    }
    // Drawn in the body, once the members drawInterval() reads are set; a current interval left at
    // 0 would count as endless.
    mCurrentInterval = drawInterval();
}

float RectEmitterAffector::drawInterval() const
{
    return math::randomFloatRange(mMinimumInterval, mMinimumInterval + mIntervalSpread);
}

void RectEmitterAffector::emit(Sprite& emitter)
{
    GameSprite* spawned = mTemplate ? mTemplate->obtain() : nullptr;
    if (!spawned)
        return;
    GameLuaObject* object = mObject.get();
    const Vec2 anchor = object ? sceneCentreOf(*object) : emitter.getCenter();
    // The size is split evenly about the offset anchor: a width of 40 gives x from -20 to 20.
    const Vec2 point =
        anchor + mOffset +
        Vec2(math::randomFloatRange(-mSize.x / 2, mSize.x / 2), math::randomFloatRange(-mSize.y / 2, mSize.y / 2));
    Sprite& s = *spawned->getSprite();
    placeCentre(s, point);
    if (mFollow)
    {
        // Holds the offset and the random scatter, so each follower keeps its own place: anchor
        // (100, 50) and point (112, 45) give (12, -5).
        const Vec2 rel = point - anchor;
        const TimeRange window(mFollowStart, mFollowEnd);
        if (object)
            spawned->addAffector(FollowPositionAffector::create(window, object, rel, mLayer));
        else
        {
            spawned->addAffector(FollowSpriteAffector::create(window, rel, &emitter, false));
            spawned->addAffector(FollowLayerAffector::create(window, mLayer, &emitter, nullptr));
        }
        // Followers leave here, so the layer spread and the angle settings below apply only to
        // sprites that stay where they spawned.
        return;
    }
    float angle = mAngle;
    if (mAngleSpread != 0)
        angle += math::randomFloat() * mAngleSpread;
    s.setLayer(math::randomInt(mLayer, mLayer + mLayerSpread));
    s.setAngle(angle);
}

// isSet() tells a lost object from one that was never given; without one the emitter's own sprite
// is the anchor.
bool RectEmitterAffector::update(GameSprite* gameSprite, float dt)
{
    // A followed object that has ended ends the emitter.
    if (mObject.isSet() && !mObject.get())
    {
        affector_support::reportTargetGone("RectEmitterAffector");
        return false;
    }
    mTimeRange.update(dt);
    Sprite* sprite = spriteOf(gameSprite);
    // Without a sprite the range still runs down but no time accumulates, so the gap is not made
    // up later.
    if (mTimeRange.isActive() && sprite)
    {
        mAccumulated += dt;
        while (mAccumulated >= mCurrentInterval)
        {
            emit(*sprite);
            // The rest carries over: at a fixed interval of 0.25, a step of 0.625 emits twice and
            // leaves 0.125.
            mAccumulated -= mCurrentInterval;
            const bool endless = mCurrentInterval <= 0;
            mCurrentInterval = drawInterval();
            if (endless)
            {
                reportEndless("RectEmitterAffector", mReported);
                break;
            }
        }
    }
    return !mTimeRange.isFinished();
}
