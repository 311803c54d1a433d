#pragma once

#include "graphics/2d/GameSprite.h"

// The base of the one-shot kinds: the value is applied once, in the step in
// which the summed time reaches the delay, and the affector is then done. A
// delay of 0 applies it on attach (the game sprite's step with dt 0).
class SetValueAffector : public GameSprite::Affector
{
public:
    explicit SetValueAffector(float delay) : mDelay(delay), mRemaining(delay) {}

    void release() override { delete this; }
    bool update(GameSprite* gameSprite, float dt) override
    {
        mRemaining -= dt;
        if (mRemaining <= 0)
            apply(gameSprite);
        return mRemaining > 0;
    }
    // The one-shot effect.
    virtual void apply(GameSprite* gameSprite) = 0;

    float getDelay() const { return mDelay; }
    float getRemaining() const { return mRemaining; }

protected:
    float mDelay;      // seconds
    float mRemaining;  // seconds left before the value is applied
};
