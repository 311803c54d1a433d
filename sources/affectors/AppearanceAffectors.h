#pragma once

#include "affectors/PooledAffector.h"
#include "affectors/SceneRef.h"
#include "affectors/SetValueAffector.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>

class Sprite;

// Affectors that change how a sprite looks: alpha fades and blinks, scales
// and pulses, brightness, turns, one-shot colour, hue, frame and visibility,
// and stretching a sprite between two points like a beam. Alpha is in [0, 1],
// sprite angles in degrees, hue in radians.
//
// "Range-and-final" kinds apply the value for the progress while inside the
// window and their final value once it is over; nothing before the start.
// "Active" kinds apply from the start on, the end step with progress 1.

namespace appearance
{
// Radians to degrees and back, as the effects' data was tuned with.
inline constexpr float kToDegrees = 57.295826f;
inline constexpr float kToRadians = 0.017453292f;
}  // namespace appearance

// Range-and-final: alpha from `from` to `to`.
class AlphaAffector : public PooledAffector<AlphaAffector, TimeRangeAffector>
{
public:
    AlphaAffector(const TimeRange& range, float from, float to) : PooledAffector(range), mFrom(from), mTo(to) {}
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mFrom;
    float mTo;
};

// Range-and-final: alpha = d + d sin(local time x frequency), d = second
// level - first level; once over the sine is taken of the end time itself.
class AlphaAffectorSineStyle : public PooledAffector<AlphaAffectorSineStyle, TimeRangeAffector>
{
public:
    AlphaAffectorSineStyle(const TimeRange& range, float firstLevel, float secondLevel, float frequency)
        : PooledAffector(range), mAmplitude(secondLevel - firstLevel), mFrequency(frequency)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mAmplitude;  // second level - first level
    float mFrequency;  // radians per second
};

// Inside the window, toggles at most once a step when a period has passed
// since the last toggle (the clock starts at time 0): A after the first
// toggle, then B, A, ...; B once the window is over.
class BlinkAffector : public PooledAffector<BlinkAffector, TimeRangeAffector>
{
public:
    BlinkAffector(const TimeRange& range, float alphaA, float alphaB, float period)
        : PooledAffector(range), mAlphaA(alphaA), mAlphaB(alphaB), mPeriod(period)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mAlphaA;
    float mAlphaB;
    float mPeriod;
    bool mPhase = false;
    float mLastToggle = 0;
};

// Active: scale from `from` to `to`.
class ScaleAffector : public PooledAffector<ScaleAffector, TimeRangeAffector>
{
public:
    ScaleAffector(const TimeRange& range, const Vec2& from, const Vec2& to)
        : PooledAffector(range), mFrom(from), mTo(to)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

protected:
    Vec2 mFrom;
    Vec2 mTo;
};

// A scale affector whose start scale is drawn at construction (r1 for x,
// then r2 for y, from affector_random::unit) between minimum and maximum,
// and whose end scale is multiplier x start. Proportional: x is used for
// both axes. A copy draws anew and starts at time 0.
class RandomScaleAffector final : public ScaleAffector
{
public:
    RandomScaleAffector(const TimeRange& range, const Vec2& minimum, const Vec2& maximum, const Vec2& multiplier,
                        bool proportional);

    static RandomScaleAffector* create(const TimeRange& range, const Vec2& minimum, const Vec2& maximum,
                                       const Vec2& multiplier, bool proportional);
    void release() override;
    GameSprite::Affector* clone() override;

    const Vec2& getFrom() const { return mFrom; }
    const Vec2& getTo() const { return mTo; }

private:
    Vec2 mMinimum;
    Vec2 mMaximum;
    Vec2 mMultiplier;
    bool mProportional;
};

// Inside the window: scale = A + (B - A) cos(2 pi f), f the phase within
// the period; it starts at B and swings through 2A - B. No final value.
class ScalePulseAffector : public PooledAffector<ScalePulseAffector, TimeRangeAffector>
{
public:
    ScalePulseAffector(const TimeRange& range, const Vec2& scaleA, const Vec2& scaleB, float period)
        : PooledAffector(range), mScaleA(scaleA), mScaleB(scaleB), mPeriod(period)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    Vec2 mScaleA;
    Vec2 mScaleB;
    float mPeriod;
    float mCycleTime = 0;
};

// Range-and-final on the sprite's colour matrix (made when it has none),
// rebuilt with that brightness. A sprite that can have no colour matrix is
// left alone and the affector stays until its owner lets it go.
class BrightnessAffector : public PooledAffector<BrightnessAffector, TimeRangeAffector>
{
public:
    BrightnessAffector(const TimeRange& range, float from, float to) : PooledAffector(range), mFrom(from), mTo(to) {}
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mFrom;
    float mTo;
};

// Range-and-final: angle from `from` to `to` degrees.
class RotateAffector : public PooledAffector<RotateAffector, TimeRangeAffector>
{
public:
    RotateAffector(const TimeRange& range, float from, float to) : PooledAffector(range), mFrom(from), mTo(to) {}
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float mFrom;
    float mTo;
};

// Turns by a total drawn at construction (minimum + math::randomFloat x
// spread, radians): every step, started or not, angle = progress x total.
// A copy keeps the drawn total.
class RandomRotateAffector : public PooledAffector<RandomRotateAffector, TimeRangeAffector>
{
public:
    RandomRotateAffector(const TimeRange& range, float minimumAngle, float angleSpread);
    bool update(GameSprite* gameSprite, float dt) override;

    float getTotalAngle() const { return mTotalAngle; }

private:
    float mTotalAngle;  // radians
};

// Active: stretches the sprite from end A to end B: x scale = length / the
// sprite's width (y kept), angle along B -> A, centre half way. End A is a
// sprite's centre, else a scene object's, else (0, 0); end B a sprite's
// centre or (0, 0); each plus its offset.
class StretchSpriteBetweenSpritesAffector
    : public PooledAffector<StretchSpriteBetweenSpritesAffector, TimeRangeAffector>
{
public:
    StretchSpriteBetweenSpritesAffector(const TimeRange& range, Sprite* endA, GameLuaObject* endAObject,
                                        const Vec2& offsetA, Sprite* endB, const Vec2& offsetB)
        : PooledAffector(range), mEndA(endA), mEndAObject(endAObject), mOffsetA(offsetA), mEndB(endB), mOffsetB(offsetB)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    Sprite* mEndA;  // not owned
    SceneRef mEndAObject;
    Vec2 mOffsetA;
    Sprite* mEndB;  // not owned
    Vec2 mOffsetB;
};

// Active: the same between two scene objects' centres plus offsets, each end
// then moved by its overlap turned along the segment (x beyond the end,
// y across it). An object that is gone counts as (0, 0).
class StretchSpriteBetweenPointsWithOverlapAffector
    : public PooledAffector<StretchSpriteBetweenPointsWithOverlapAffector, TimeRangeAffector>
{
public:
    StretchSpriteBetweenPointsWithOverlapAffector(const TimeRange& range, GameLuaObject* objectA,
                                                  GameLuaObject* objectB, const Vec2& offsetA, const Vec2& overlapA,
                                                  const Vec2& offsetB, const Vec2& overlapB)
        : PooledAffector(range), mObjectA(objectA), mObjectB(objectB), mOffsetA(offsetA), mOverlapA(overlapA),
          mOffsetB(offsetB), mOverlapB(overlapB)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    SceneRef mObjectA;
    SceneRef mObjectB;
    Vec2 mOffsetA;
    Vec2 mOverlapA;
    Vec2 mOffsetB;
    Vec2 mOverlapB;
};

// After the delay: the sprite's colour from 0xAARRGGBB.
class SetColorAffector : public PooledAffector<SetColorAffector, SetValueAffector>
{
public:
    SetColorAffector(float delay, uint32_t argb) : PooledAffector(delay), mColor(argb) {}
    void apply(GameSprite* gameSprite) override;

private:
    uint32_t mColor;
};

// After the delay: the sprite's colour matrix rebuilt with that hue.
class SetHueAffector : public PooledAffector<SetHueAffector, SetValueAffector>
{
public:
    SetHueAffector(float delay, float hue) : PooledAffector(delay), mHue(hue) {}
    void apply(GameSprite* gameSprite) override;

private:
    float mHue;  // radians
};

// After the delay: shows that frame of an animated sprite; any other sprite
// is left as it is.
class SetFrameAffector : public PooledAffector<SetFrameAffector, SetValueAffector>
{
public:
    SetFrameAffector(float delay, int32_t frame) : PooledAffector(delay), mFrame(frame) {}
    void apply(GameSprite* gameSprite) override;

private:
    int32_t mFrame;  // shown as a 16-bit frame index
};

// After the delay: shows or hides the sprite.
class SetVisibleAffector : public PooledAffector<SetVisibleAffector, SetValueAffector>
{
public:
    SetVisibleAffector(float delay, bool visible) : PooledAffector(delay), mVisible(visible) {}
    void apply(GameSprite* gameSprite) override;

private:
    bool mVisible;
};
