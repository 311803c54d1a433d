/*
 * Lists the sprite-affector kinds that have a pool, with the capacity of each, and makes, gives
 * back and checks all the pools by walking one table. The first macro list ties a kind to its
 * capacity in a creator class. The second turns those classes into table entries, which the
 * functions at the end loop over. Creating and releasing single affectors does not go through the
 * table: it uses the kind's gBuffer directly.
 */
#include "affectors/affector_buffer.h"

#include "affectors/AppearanceAffectors.h"
#include "affectors/CompositionAffectors.h"
#include "affectors/EmitterAffectors.h"
#include "affectors/FollowShadeAffector.h"
#include "affectors/MotionAffectors.h"
#include "affectors/TrajectoryAffectors.h"

#include <iterator>

namespace affector_buffer
{
// One creator class per pooled kind.
#define ZYR_AFFECTOR_CREATOR(Kind, capacity)                                                                           \
    class CreatorForBufferFor##Kind final : public CreatorForBuffer<Kind, capacity>                                    \
    {                                                                                                                  \
    };
// The number is how many affectors of the kind the pool holds at once. With 8192 for
// AlphaAffector, one more while all of those are out comes from general memory. A new kind needs a
// line here and an entry in kCreators: without the entry initBuffers never makes its pool, and its
// affectors work from general memory alone.
ZYR_AFFECTOR_CREATOR(PositionAffector, 4096)
ZYR_AFFECTOR_CREATOR(ScaleAffector, 2048)
ZYR_AFFECTOR_CREATOR(ScalePulseAffector, 256)
ZYR_AFFECTOR_CREATOR(AlphaAffector, 8192)
ZYR_AFFECTOR_CREATOR(AlphaAffectorSineStyle, 128)
ZYR_AFFECTOR_CREATOR(BlinkAffector, 128)
ZYR_AFFECTOR_CREATOR(BrightnessAffector, 128)
ZYR_AFFECTOR_CREATOR(RotateAffector, 64)
ZYR_AFFECTOR_CREATOR(EmitterAffector, 320)
ZYR_AFFECTOR_CREATOR(SetFrameAffector, 1024)
ZYR_AFFECTOR_CREATOR(SetVisibleAffector, 1024)
ZYR_AFFECTOR_CREATOR(UpdateLayerAffector, 1536)
ZYR_AFFECTOR_CREATOR(FollowLayerAffector, 4096)
ZYR_AFFECTOR_CREATOR(FollowSpriteAffector, 4096)
ZYR_AFFECTOR_CREATOR(AdvancedRocketTrajectoryAffector, 256)
ZYR_AFFECTOR_CREATOR(RotateOnTrajectoryAffector, 1024)
ZYR_AFFECTOR_CREATOR(MultiRocketTrajectoryAffector, 1024)
ZYR_AFFECTOR_CREATOR(RandomPositionOffsetAffector, 32)
ZYR_AFFECTOR_CREATOR(RandomScaleAffector, 1024)
ZYR_AFFECTOR_CREATOR(StretchSpriteBetweenSpritesAffector, 64)
ZYR_AFFECTOR_CREATOR(FollowPositionAffector, 256)
ZYR_AFFECTOR_CREATOR(FloatAffector, 256)
ZYR_AFFECTOR_CREATOR(FloatVecAffector, 32)
ZYR_AFFECTOR_CREATOR(LoopAnotherAffector, 512)
ZYR_AFFECTOR_CREATOR(RandomPositionAffector, 128)
ZYR_AFFECTOR_CREATOR(SequenceAffector, 192)
ZYR_AFFECTOR_CREATOR(RandomRotateAffector, 2048)
ZYR_AFFECTOR_CREATOR(GrenadeTrajectoryAffector, 1024)
ZYR_AFFECTOR_CREATOR(StretchSpriteBetweenPointsWithOverlapAffector, 160)
ZYR_AFFECTOR_CREATOR(RectEmitterAffector, 1024)
ZYR_AFFECTOR_CREATOR(VelocityAffector, 1024)
ZYR_AFFECTOR_CREATOR(SetHueAffector, 32)
ZYR_AFFECTOR_CREATOR(MoveFromObjectToObjectAffector, 256)
ZYR_AFFECTOR_CREATOR(SetColorAffector, 192)
ZYR_AFFECTOR_CREATOR(FollowShadeAffector, 256)
#undef ZYR_AFFECTOR_CREATOR

namespace
{
// Builds the table entry of one kind. The capacity is read from the creator class, so the table
// cannot disagree with the size the pool is made with.
template <class Creator>
CreatorEntry entry(const char* kind)
{
    // Each creator class has its own instance of this template and so its own static object. It
    // outlives the call, which keeps the pointer stored in the entry valid.
    static Creator sCreator;
    using Kind = typename Creator::Kind;
    // The lambdas capture nothing, because gBuffer is a global template variable; that is what
    // lets them convert to the plain function pointers of CreatorEntry. They read the pool's state
    // at the time they are called, not when the table is built.
    return {kind, Creator::kCapacity, &sCreator, [] { return gBuffer<Kind>.hasStorage(); },
            [] { return gBuffer<Kind>.isFull(); }};
}

// The kind's name is made from the same token as its creator class, so the two always match.
#define ZYR_ENTRY(Kind) entry<CreatorForBufferFor##Kind>(#Kind)

// The registration order: the pools are made and given back in it. Kinds
// that are not built yet join at their places.
const CreatorEntry kCreators[] = {
    ZYR_ENTRY(PositionAffector),
    ZYR_ENTRY(ScaleAffector),
    ZYR_ENTRY(ScalePulseAffector),
    ZYR_ENTRY(AlphaAffector),
    ZYR_ENTRY(AlphaAffectorSineStyle),
    ZYR_ENTRY(BlinkAffector),
    ZYR_ENTRY(BrightnessAffector),
    ZYR_ENTRY(RotateAffector),
    ZYR_ENTRY(EmitterAffector),
    ZYR_ENTRY(SetFrameAffector),
    ZYR_ENTRY(SetVisibleAffector),
    ZYR_ENTRY(UpdateLayerAffector),
    ZYR_ENTRY(FollowLayerAffector),
    ZYR_ENTRY(FollowSpriteAffector),
    ZYR_ENTRY(AdvancedRocketTrajectoryAffector),
    ZYR_ENTRY(RotateOnTrajectoryAffector),
    ZYR_ENTRY(MultiRocketTrajectoryAffector),
    ZYR_ENTRY(RandomPositionOffsetAffector),
    ZYR_ENTRY(RandomScaleAffector),
    ZYR_ENTRY(StretchSpriteBetweenSpritesAffector),
    ZYR_ENTRY(FollowPositionAffector),
    ZYR_ENTRY(FloatAffector),
    ZYR_ENTRY(FloatVecAffector),
    ZYR_ENTRY(LoopAnotherAffector),
    ZYR_ENTRY(RandomPositionAffector),
    ZYR_ENTRY(SequenceAffector),
    ZYR_ENTRY(RandomRotateAffector),
    ZYR_ENTRY(GrenadeTrajectoryAffector),
    ZYR_ENTRY(StretchSpriteBetweenPointsWithOverlapAffector),
    ZYR_ENTRY(RectEmitterAffector),
    ZYR_ENTRY(VelocityAffector),
    ZYR_ENTRY(SetHueAffector),
    ZYR_ENTRY(MoveFromObjectToObjectAffector),
    ZYR_ENTRY(SetColorAffector),
    ZYR_ENTRY(FollowShadeAffector),
};
#undef ZYR_ENTRY
}  // namespace

// Taken from the array itself, so it follows the table when entries are added or removed.
uint32_t getNumCreators()
{
    return uint32_t(std::size(kCreators));
}

// The index must be below getNumCreators(); it is used without a check. The reference is to the
// table's own entry, not a copy.
const CreatorEntry& getCreator(uint32_t index)
{
    return kCreators[index];
}

// The result of making a pool is not passed on. A kind whose pool could not be made still works,
// since its affectors then come from general memory.
void initBuffers()
{
    for (const CreatorEntry& e : kCreators)
        e.creator->createBuffer();
}

void releaseBuffers()
{
    for (const CreatorEntry& e : kCreators)
        e.creator->destroyBuffer();
}

// Stops at the first pool that still has an element out, so it tells whether one is missing but
// not which; for that, call isFull on the single entries.
bool allBuffersFull()
{
    for (const CreatorEntry& e : kCreators)
        if (!e.isFull())
            return false;
    return true;
}
}  // namespace affector_buffer
