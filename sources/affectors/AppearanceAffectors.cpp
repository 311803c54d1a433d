/*
 * Drives a sprite's alpha, scale, angle, colour, frame and visibility over time. An update moves
 * its time range on by dt, writes the value for the new time to the sprite and returns false once
 * the window is over; the one-shot kinds at the end only write a stored value when applied. The
 * range-and-final kinds share one stepping helper, and the two stretchers share one that lays a
 * sprite between two points. The sprite is fetched again on each step and a missing one is
 * skipped, so the timed kinds other than brightness run out their window without it.
 */
#include "affectors/AppearanceAffectors.h"

#include "affectors/AffectorRandom.h"
#include "affectors/AffectorSupport.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "math/Random.h"
#include "ui/elems/props/SpriteColorMatrix.h"

#include <cmath>
#include <new>

using affector_support::placeCentre;
using affector_support::sceneCentreOf;
using affector_support::spriteOf;
using appearance::kToDegrees;
using appearance::kToRadians;

namespace
{
// One range-and-final step: `inRange` with the progress inside the window,
// `final` once it is over. False once over.
template <class InRange, class Final>
bool stepRangeAndFinal(TimeRange& range, float dt, InRange inRange, Final final)
{
    // The range moves on first, so the tests and the progress below belong to the end of this
    // step. The final call comes last, so its value stands even when a long step jumps over the
    // whole window.
    range.update(dt);
    if (range.inRange())
        inRange(range.getProgress());
    if (range.isFinished())
    {
        final();
        return false;
    }
    return true;
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// The sprite's colour matrix, made when it has another kind or none; null
// when the sprite can have none.
SSISpriteColorMatrix* colorMatrixOf(Sprite* sprite)
{
    SpriteShaderInfo* info = sprite ? getSpriteColorMatrix(sprite) : nullptr;
    return info ? static_cast<SSISpriteColorMatrix*>(info) : nullptr;
}

// Stretches `sprite` from `a` to `b`.
void stretch(Sprite& sprite, const Vec2& a, const Vec2& b)
{
    // With a = (40, 20), b = (0, 20) and a width of 10, d is (40, 0): x scale 4, angle 0, centre
    // (20, 20). A width of 0 gives scale 0 instead of a division by zero.
    const Vec2 d = a - b;
    const float width = sprite.getSize().x;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    sprite.setScale(Vec2(width != 0 ? length / width : 0.0f, sprite.getScale().y));
    sprite.setAngle(std::atan2(d.y, d.x) * kToDegrees);
    placeCentre(sprite, a + (b - a) * 0.5f);
}

Vec2 rotated(const Vec2& v, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}
}  // namespace

bool AlphaAffector::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    return stepRangeAndFinal(
        mTimeRange, dt,
        [&](float p) {
            if (sprite)
                sprite->setAlpha(lerp(mFrom, mTo, p));
        },
        [&] {
            if (sprite)
                sprite->setAlpha(mTo);
        });
}

bool AlphaAffectorSineStyle::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    return stepRangeAndFinal(
        mTimeRange, dt,
        [&](float) {
            // The range has already moved on when this runs, so the local time is the one at the
            // end of the step.
            if (sprite)
                sprite->setAlpha(mAmplitude + mAmplitude * std::sin(mTimeRange.getLocalTime() * mFrequency));
        },
        [&] {
            if (sprite)
                sprite->setAlpha(mAmplitude + mAmplitude * std::sin(mTimeRange.getEnd()));
        });
}

bool BlinkAffector::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    mTimeRange.update(dt);
    const float time = mTimeRange.getTime();
    if (mTimeRange.inRange() && time - mLastToggle >= mPeriod)
    {
        // The clock restarts from the current time, not from the last toggle plus a period, so a
        // step several periods long causes one toggle and no catching up.
        mLastToggle = time;
        mPhase = !mPhase;
        if (sprite)
            sprite->setAlpha(mPhase ? mAlphaA : mAlphaB);
    }
    if (mTimeRange.isFinished())
    {
        if (sprite)
            sprite->setAlpha(mAlphaB);
        return false;
    }
    return true;
}

bool ScaleAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float p) {
        if (Sprite* sprite = spriteOf(gameSprite))
            sprite->setScale(affector_support::lerp(mFrom, mTo, p));
    });
}

RandomScaleAffector::RandomScaleAffector(const TimeRange& range, const Vec2& minimum, const Vec2& maximum,
                                         const Vec2& multiplier, bool proportional)
    : ScaleAffector(range, Vec2(), Vec2()), mMinimum(minimum), mMaximum(maximum), mMultiplier(multiplier),
      mProportional(proportional)
{
    // Two statements fix the order of the draws, and both are made even when proportional, so each
    // construction moves the shared sequence on by two.
    const float r1 = affector_random::unit();
    const float r2 = affector_random::unit();
    mFrom = Vec2(minimum.x + r1 * (maximum.x - minimum.x), minimum.y + r2 * (maximum.y - minimum.y));
    mTo = Vec2(multiplier.x * mFrom.x, multiplier.y * mFrom.y);
    // Taking y from x here drops both the second draw and the multiplier's y.
    if (proportional)
    {
        mFrom.y = mFrom.x;
        mTo.y = mTo.x;
    }
}

RandomScaleAffector* RandomScaleAffector::create(const TimeRange& range, const Vec2& minimum, const Vec2& maximum,
                                                 const Vec2& multiplier, bool proportional)
{
    void* memory = affector_buffer::getFromBuffer<RandomScaleAffector>();
    return memory ? new (memory) RandomScaleAffector(range, minimum, maximum, multiplier, proportional) : nullptr;
}

// Overridden together with create() and clone() so that the object goes back to the buffer of its
// own type, not to ScaleAffector's.
void RandomScaleAffector::release()
{
    affector_buffer::returnToBuffer(this);
}

GameSprite::Affector* RandomScaleAffector::clone()
{
    // The range is built anew from its two ends, as copying mTimeRange would carry over the time
    // already elapsed.
    return create(TimeRange(mTimeRange.getStart(), mTimeRange.getEnd()), mMinimum, mMaximum, mMultiplier,
                  mProportional);
}

bool ScalePulseAffector::update(GameSprite* gameSprite, float dt)
{
    mTimeRange.update(dt);
    // Tested before anything is drawn, so the scale of the last step inside the window is the one
    // that stays.
    if (mTimeRange.isFinished())
        return false;
    if (mTimeRange.inRange())
    {
        mCycleTime += dt;
        // One subtraction is enough for a step longer than the period too: the cosine has the same
        // value a whole cycle later.
        if (mCycleTime >= mPeriod)
            mCycleTime -= mPeriod;
        // A period of 0 holds the phase at 0, which is scale B.
        const float f = mPeriod != 0 ? mCycleTime / mPeriod : 0.0f;
        if (Sprite* sprite = spriteOf(gameSprite))
            sprite->setScale(affector_support::lerp(mScaleA, mScaleB, std::cos(2 * f * 3.14159f)));
    }
    return true;
}

bool BrightnessAffector::update(GameSprite* gameSprite, float dt)
{
    SSISpriteColorMatrix* matrix = colorMatrixOf(spriteOf(gameSprite));
    // Leaves before the range is stepped, so time stands still for such a sprite and the window
    // cannot run out.
    if (!matrix)
        return true;
    return stepRangeAndFinal(
        mTimeRange, dt, [&](float p) { matrix->adjustColor(0, -1, lerp(mFrom, mTo, p)); },
        [&] { matrix->adjustColor(0, -1, mTo); });
}

bool RotateAffector::update(GameSprite* gameSprite, float dt)
{
    Sprite* sprite = spriteOf(gameSprite);
    return stepRangeAndFinal(
        mTimeRange, dt,
        [&](float p) {
            if (sprite)
                sprite->setAngle(lerp(mFrom, mTo, p));
        },
        [&] {
            if (sprite)
                sprite->setAngle(mTo);
        });
}

RandomRotateAffector::RandomRotateAffector(const TimeRange& range, float minimumAngle, float angleSpread)
    : PooledAffector(range), mTotalAngle(minimumAngle + math::randomFloat() * angleSpread)
{
}

bool RandomRotateAffector::update(GameSprite* gameSprite, float dt)
{
    mTimeRange.update(dt);
    if (Sprite* sprite = spriteOf(gameSprite))
        sprite->setAngle(mTimeRange.getProgress() * mTotalAngle * kToDegrees);
    return !mTimeRange.isFinished();
}

bool StretchSpriteBetweenSpritesAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float) {
        Sprite* sprite = spriteOf(gameSprite);
        if (!sprite)
            return;
        Vec2 a = mOffsetA;
        // The end sprites are read through plain pointers on each step, so they must outlive this
        // affector.
        if (mEndA)
            a = a + mEndA->getCenter();
        else if (GameLuaObject* object = mEndAObject.get())
            a = a + sceneCentreOf(*object);
        const Vec2 b = mOffsetB + (mEndB ? mEndB->getCenter() : Vec2());
        stretch(*sprite, a, b);
    });
}

bool StretchSpriteBetweenPointsWithOverlapAffector::update(GameSprite* gameSprite, float dt)
{
    return stepActive(dt, [&](float) {
        Sprite* sprite = spriteOf(gameSprite);
        if (!sprite)
            return;
        const GameLuaObject* objectA = mObjectA.get();
        const GameLuaObject* objectB = mObjectB.get();
        const Vec2 pa = (objectA ? sceneCentreOf(*objectA) : Vec2()) + mOffsetA;
        const Vec2 pb = (objectB ? sceneCentreOf(*objectB) : Vec2()) + mOffsetB;
        // Each angle points outward at its own end, so a positive x overlap lengthens the beam at
        // both ends, and equal y overlaps go to opposite sides because the two angles are half a
        // turn apart.
        const float angleA = std::atan2(pa.y - pb.y, pa.x - pb.x) * kToDegrees * kToRadians;
        const float angleB = std::atan2(pb.y - pa.y, pb.x - pa.x) * kToDegrees * kToRadians;
        stretch(*sprite, pa + rotated(mOverlapA, angleA), pb + rotated(mOverlapB, angleB));
    });
}

void SetColorAffector::apply(GameSprite* gameSprite)
{
    if (Sprite* sprite = spriteOf(gameSprite))
        sprite->setColorARGB(mColor);
}

void SetHueAffector::apply(GameSprite* gameSprite)
{
    // The rebuild starts afresh, so a brightness set earlier is lost.
    if (SSISpriteColorMatrix* matrix = colorMatrixOf(spriteOf(gameSprite)))
        matrix->adjustColor(mHue, -1, 0);
}

void SetFrameAffector::apply(GameSprite* gameSprite)
{
    // The cast gives null for a missing sprite as well as for one that is not animated.
    if (auto* anim = dynamic_cast<AnimSprite*>(spriteOf(gameSprite)))
        anim->setFrame(int16_t(mFrame));
}

void SetVisibleAffector::apply(GameSprite* gameSprite)
{
    if (Sprite* sprite = spriteOf(gameSprite))
        sprite->setVisible(mVisible);
}
