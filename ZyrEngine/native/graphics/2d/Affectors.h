#pragma once

#include "graphics/2d/AffectorPool.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>

class Sprite;

// Affectors that move one sprite value from `from` to `to` across their time
// window: the start value from the window's start, the end value once it is
// over, after which they finish. Before the window the sprite is untouched.
// Every kind lives in its own pool, made when the kind is first used. These
// are the engine's own linear kinds; games name theirs as they like.
template <typename Derived, typename Value>
class InterpolateAffector : public TimeRangeAffector
{
public:
    static constexpr uint32_t kPoolCapacity = 64;

    // Null only when memory runs out.
    static Derived* create(const Value& from, const Value& to, const TimeRange& range)
    {
        return pool().obtain(from, to, range);
    }

    static AffectorPool<Derived>& pool()
    {
        static AffectorPool<Derived> sPool(Derived::kPoolName);
        static const bool sCreated = sPool.create(kPoolCapacity);
        (void)sCreated;
        return sPool;
    }

    InterpolateAffector(const Value& from, const Value& to, const TimeRange& range)
        : TimeRangeAffector(range), mFrom(from), mTo(to)
    {
    }

    void release() override { pool().release(static_cast<Derived*>(this)); }

    bool update(GameSprite* gameSprite, float dt) override
    {
        Sprite* sprite = gameSprite ? gameSprite->getSprite() : nullptr;
        return stepWindow(dt, [&](float progress) {
            if (sprite)
                Derived::apply(*sprite, lerp(mFrom, mTo, progress));
        });
    }

    GameSprite::Affector* clone() override { return create(mFrom, mTo, mTimeRange); }

    const Value& getFrom() const { return mFrom; }
    const Value& getTo() const { return mTo; }

private:
    static float lerp(float a, float b, float t) { return a + (b - a) * t; }
    static Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return Vec2(lerp(a.x, b.x, t), lerp(a.y, b.y, t)); }

    Value mFrom;
    Value mTo;
};

// Fades the sprite's alpha.
class LinearAlphaAffector : public InterpolateAffector<LinearAlphaAffector, float>
{
public:
    static constexpr const char* kPoolName = "LinearAlphaAffector";
    using InterpolateAffector::InterpolateAffector;
    static void apply(Sprite& sprite, float alpha);
};

// Scales the sprite.
class LinearScaleAffector : public InterpolateAffector<LinearScaleAffector, Vec2>
{
public:
    static constexpr const char* kPoolName = "LinearScaleAffector";
    using InterpolateAffector::InterpolateAffector;
    static void apply(Sprite& sprite, const Vec2& scale);
};

// Turns the sprite (the sprite's angle units).
class LinearRotateAffector : public InterpolateAffector<LinearRotateAffector, float>
{
public:
    static constexpr const char* kPoolName = "LinearRotateAffector";
    using InterpolateAffector::InterpolateAffector;
    static void apply(Sprite& sprite, float angle);
};
