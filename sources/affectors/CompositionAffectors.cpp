/*
 * Builds affectors out of other affectors: a composition owns prototypes, and when a delay runs
 * out it clones one and hands the clone to the sprite it is running on. Constructors take
 * prototypes through adopt(), destructors release whatever was adopted, and clone() feeds cloned
 * prototypes back through create(), so an original and its clone hold separate prototypes. Objects
 * come from create() and go back to their pool through release().
 */
#include "affectors/CompositionAffectors.h"

#include "affectors/affector_buffer.h"
#include "core/Assert.h"
#include "math/Random.h"

#include <new>

namespace
{
// Attaches a copy of `prototype` to the game sprite, which reports and
// releases one it cannot take.
void attachCopy(GameSprite* gameSprite, GameSprite::Affector* prototype)
{
    if (!prototype || !gameSprite)
        return;
    if (GameSprite::Affector* copy = prototype->clone())
        gameSprite->addAffector(copy);
}

GameSprite::Affector* copyOf(GameSprite::Affector* prototype)
{
    return prototype ? prototype->clone() : nullptr;
}
}  // namespace

GameSprite::Affector* composition::adopt(GameSprite::Affector* prototype)
{
    // A refused prototype becomes null here, which keeps the destructors from releasing an
    // affector that another owner still holds.
    return prototype && prototype->takeOwnership() ? prototype : nullptr;
}

SequenceAffector::SequenceAffector(float firstDelay, GameSprite::Affector* first, float secondDelay,
                                   GameSprite::Affector* second)
    : mRemaining(firstDelay), mFirstDelay(firstDelay), mSecondDelay(secondDelay), mFirst(composition::adopt(first)),
      mSecond(composition::adopt(second))
{
}

SequenceAffector* SequenceAffector::create(float firstDelay, GameSprite::Affector* first, float secondDelay,
                                           GameSprite::Affector* second)
{
    void* memory = affector_buffer::getFromBuffer<SequenceAffector>();
    return memory ? new (memory) SequenceAffector(firstDelay, first, secondDelay, second) : nullptr;
}

void SequenceAffector::release()
{
    affector_buffer::returnToBuffer(this);
}

SequenceAffector::~SequenceAffector()
{
    if (mFirst)
        mFirst->release();
    if (mSecond)
        mSecond->release();
}

bool SequenceAffector::update(GameSprite* gameSprite, float dt)
{
    mRemaining -= dt;
    if (mRemaining > 0)
        return true;
    if (!mFirstLaunched)
    {
        mFirstLaunched = true;
        // Assigned, not added, so the overshoot is dropped: with delays 1 and 2, a first step of
        // 1.5 still leaves the full 2 to wait.
        mRemaining = mSecondDelay;
        attachCopy(gameSprite, mFirst);
        return true;
    }
    attachCopy(gameSprite, mSecond);
    return false;
}

GameSprite::Affector* SequenceAffector::clone()
{
    return create(mFirstDelay, copyOf(mFirst), mSecondDelay, copyOf(mSecond));
}

LoopAnotherAffector::LoopAnotherAffector(float firstDelay, float delay, float randomDelay,
                                         GameSprite::Affector* prototype)
    : SetValueAffector(firstDelay), mDellay(delay), mRandomDellay(randomDelay),
      mPrototype(composition::adopt(prototype))
{
    // The name `time` is part of the expression text that the test looks up, so renaming it breaks
    // that test.
    const float time = firstDelay;
    ZYR_CHECK(time > 0 || mDellay > 0 || mRandomDellay > 0);
}

LoopAnotherAffector* LoopAnotherAffector::create(float firstDelay, float delay, float randomDelay,
                                                 GameSprite::Affector* prototype)
{
    void* memory = affector_buffer::getFromBuffer<LoopAnotherAffector>();
    return memory ? new (memory) LoopAnotherAffector(firstDelay, delay, randomDelay, prototype) : nullptr;
}

void LoopAnotherAffector::release()
{
    affector_buffer::returnToBuffer(this);
}

LoopAnotherAffector::~LoopAnotherAffector()
{
    if (mPrototype)
        mPrototype->release();
}

bool LoopAnotherAffector::update(GameSprite* gameSprite, float dt)
{
    mRemaining -= dt;
    if (mRemaining <= 0)
    {
        // With delay 1, random delay 2 and a draw of 0.5 the next wait is 2.
        mRemaining = mDellay + math::randomFloat() * mRandomDellay;
        apply(gameSprite);
    }
    return true;
}

void LoopAnotherAffector::apply(GameSprite* gameSprite)
{
    attachCopy(gameSprite, mPrototype);
}

GameSprite::Affector* LoopAnotherAffector::clone()
{
    // mDelay is the inherited first delay, while mDellay is this class's repeat delay; swapping
    // them would still compile.
    return create(mDelay, mDellay, mRandomDellay, copyOf(mPrototype));
}
