#pragma once

#include "affectors/SetValueAffector.h"
#include "affectors/affector_buffer.h"
#include "graphics/2d/GameSprite.h"

namespace composition
{
// `prototype` taken over by a composition: null when it is null or already
// has an owner.
GameSprite::Affector* adopt(GameSprite::Affector* prototype);
}  // namespace composition

// Affectors made of other affectors: their prototypes are owned and released
// with them, and copies of them are attached to the sprite the composition
// runs on. A copy attached during the sprite's step runs again in that step.

// After the first delay attaches a copy of the first prototype; after the
// second delay, counted from then, a copy of the second, and is done. A
// missing prototype skips its step. Its own copy starts from the beginning.
class SequenceAffector final : public GameSprite::Affector
{
public:
    // Takes both prototypes (either may be null); one that already has an
    // owner stays with it (logged) and counts as missing.
    SequenceAffector(float firstDelay, GameSprite::Affector* first, float secondDelay, GameSprite::Affector* second);
    ~SequenceAffector() override;
    // In the kind's pool; null only when general memory fails.
    static SequenceAffector* create(float firstDelay, GameSprite::Affector* first, float secondDelay,
                                    GameSprite::Affector* second);
    void release() override;
    SequenceAffector(const SequenceAffector&) = delete;
    SequenceAffector& operator=(const SequenceAffector&) = delete;

    bool update(GameSprite* gameSprite, float dt) override;
    GameSprite::Affector* clone() override;

private:
    float mRemaining;
    float mFirstDelay;
    float mSecondDelay;
    bool mFirstLaunched = false;
    GameSprite::Affector* mFirst;   // owned
    GameSprite::Affector* mSecond;  // owned
};

// Attaches a copy of its prototype when its first delay is spent and then
// every delay + math::randomFloat x random delay, at most once a step (the
// overshoot of a step is dropped). It never ends by itself. A loop whose
// delays are all 0 or less is reported, and attaches a copy every step.
class LoopAnotherAffector final : public SetValueAffector
{
public:
    // Takes the prototype (null attaches nothing; one that already has an
    // owner stays with it, logged, and counts as null).
    LoopAnotherAffector(float firstDelay, float delay, float randomDelay, GameSprite::Affector* prototype);
    ~LoopAnotherAffector() override;
    static LoopAnotherAffector* create(float firstDelay, float delay, float randomDelay,
                                       GameSprite::Affector* prototype);
    void release() override;
    LoopAnotherAffector(const LoopAnotherAffector&) = delete;
    LoopAnotherAffector& operator=(const LoopAnotherAffector&) = delete;

    bool update(GameSprite* gameSprite, float dt) override;
    // Attaches one copy of the prototype.
    void apply(GameSprite* gameSprite) override;
    GameSprite::Affector* clone() override;

private:
    float mDellay;
    float mRandomDellay;
    GameSprite::Affector* mPrototype;  // owned
};
