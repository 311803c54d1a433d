/*
 * Exercises the fixed-size pools affectors are created from: their order and capacities, what a
 * drained pool does, and making or releasing pools while they exist or are in use. create takes an
 * element and release gives it back, and the pool's own counters show the effect. The pools are
 * global and shared by the tests, so each test ends with its elements returned and the pools made.
 */
#include "affectors/affector_buffer.h"

#include "affectors/AffectorTestFixture.h"
#include "affectors/MotionAffectors.h"

#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;

TEST_F(AffectorTest, PoolsAreMadeInRegistrationOrderWithTheirCapacities)
{
    // The position of a row counts: row i is compared with creator i, so a new kind needs its row
    // at the place where it is registered.
    const struct
    {
        const char* kind;
        uint32_t capacity;
    } expected[] = {
        {"PositionAffector", 4096},
        {"ScaleAffector", 2048},
        {"ScalePulseAffector", 256},
        {"AlphaAffector", 8192},
        {"AlphaAffectorSineStyle", 128},
        {"BlinkAffector", 128},
        {"BrightnessAffector", 128},
        {"RotateAffector", 64},
        {"EmitterAffector", 320},
        {"SetFrameAffector", 1024},
        {"SetVisibleAffector", 1024},
        {"UpdateLayerAffector", 1536},
        {"FollowLayerAffector", 4096},
        {"FollowSpriteAffector", 4096},
        {"AdvancedRocketTrajectoryAffector", 256},
        {"RotateOnTrajectoryAffector", 1024},
        {"MultiRocketTrajectoryAffector", 1024},
        {"RandomPositionOffsetAffector", 32},
        {"RandomScaleAffector", 1024},
        {"StretchSpriteBetweenSpritesAffector", 64},
        {"FollowPositionAffector", 256},
        {"FloatAffector", 256},
        {"FloatVecAffector", 32},
        {"LoopAnotherAffector", 512},
        {"RandomPositionAffector", 128},
        {"SequenceAffector", 192},
        {"RandomRotateAffector", 2048},
        {"GrenadeTrajectoryAffector", 1024},
        {"StretchSpriteBetweenPointsWithOverlapAffector", 160},
        {"RectEmitterAffector", 1024},
        {"VelocityAffector", 1024},
        {"SetHueAffector", 32},
        {"MoveFromObjectToObjectAffector", 256},
        {"SetColorAffector", 192},
        {"FollowShadeAffector", 256},
    };
    // Asserted, because the loop indexes the table by the number of creators and would read past
    // its end if there were more of them than rows.
    ASSERT_EQ(affector_buffer::getNumCreators(), std::size(expected));
    for (uint32_t i = 0; i < affector_buffer::getNumCreators(); ++i)
    {
        const affector_buffer::CreatorEntry& e = affector_buffer::getCreator(i);
        EXPECT_EQ(std::string(e.kind), expected[i].kind) << i;
        EXPECT_EQ(e.capacity, expected[i].capacity) << e.kind;
        EXPECT_TRUE(e.hasStorage()) << e.kind;
        EXPECT_TRUE(e.isFull()) << e.kind;
    }
    EXPECT_EQ(affector_buffer::gBuffer<PositionAffector>.getCapacity(), 4096u);
    EXPECT_EQ(affector_buffer::gBuffer<FloatVecAffector>.getCapacity(), 32u);

    // Given back, every pool is without storage; made again, full again.
    affector_buffer::releaseBuffers();
    for (uint32_t i = 0; i < affector_buffer::getNumCreators(); ++i)
        EXPECT_FALSE(affector_buffer::getCreator(i).hasStorage()) << affector_buffer::getCreator(i).kind;
    // Also leaves the global pools made for whatever runs next.
    affector_buffer::initBuffers();
    EXPECT_EQ(affector_buffer::gBuffer<PositionAffector>.getNumFree(), 4096u);
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(AffectorTest, AnEmptyPoolLendsGeneralMemoryAndTakesOnlyItsOwnBack)
{
    auto& pool = affector_buffer::gBuffer<FloatVecAffector>;
    std::vector<FloatVecAffector*> taken;
    // 32 is this pool's whole capacity, so the loop takes its last free element and the next
    // create finds none.
    for (uint32_t i = 0; i < 32; ++i)
        taken.push_back(FloatVecAffector::create(TimeRange(0, 1), 1.0f, Vec2(), Vec2()));
    EXPECT_EQ(pool.getNumFree(), 0u);
    FloatVecAffector* extra = FloatVecAffector::create(TimeRange(0, 1), 1.0f, Vec2(), Vec2());
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(pool.own(extra));
    // A clone of a pooled one comes from general memory as well while the pool is empty.
    GameSprite::Affector* copy = taken[0]->clone();
    EXPECT_FALSE(pool.own(static_cast<FloatVecAffector*>(copy)));
    // Neither of these two belongs to the pool, so releasing them must leave its free count at 0.
    extra->release();
    copy->release();
    EXPECT_EQ(pool.getNumFree(), 0u);
    taken.back()->release();
    // Dropped from the list so that the last loop does not release it a second time.
    taken.pop_back();
    EXPECT_EQ(pool.getNumFree(), 1u);
    // The freed element is the next one handed out.
    FloatVecAffector* again = FloatVecAffector::create(TimeRange(0, 1), 1.0f, Vec2(), Vec2());
    EXPECT_TRUE(pool.own(again));
    taken.push_back(again);
    // 31 elements from the first loop and the one taken again make 32 releases, which fills the
    // pool.
    for (FloatVecAffector* a : taken)
        a->release();
    EXPECT_TRUE(pool.isFull());
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(AffectorTest, MakingAPoolTwiceIsReportedAndAPoolInUseIsKept)
{
    // Creator 0 is PositionAffector, the first row of the table above. Its pool exists already, so
    // the call is reported and the pool keeps its 4096 elements.
    affector_buffer::getCreator(0).creator->createBuffer();
    EXPECT_EQ(mAsserts.countExpression("!mPool && !mFreeStack"), 1);
    EXPECT_EQ(affector_buffer::gBuffer<PositionAffector>.getCapacity(), 4096u);

    PositionAffector* out = PositionAffector::create(TimeRange(0, 1), Vec2(), Vec2());
    ASSERT_TRUE(affector_buffer::gBuffer<PositionAffector>.own(out));
    EXPECT_FALSE(affector_buffer::allBuffersFull());
    // Release decides pool by pool: the one with an element out keeps its storage, while
    // FloatAffector's, with none out, loses it.
    affector_buffer::releaseBuffers();
    EXPECT_EQ(mLogs.count("kept at its release: 1 still in use"), 1);
    EXPECT_TRUE(affector_buffer::gBuffer<PositionAffector>.hasStorage());
    EXPECT_FALSE(affector_buffer::gBuffer<FloatAffector>.hasStorage());
    // The kept element still goes back to its pool.
    out->release();
    // Pools already without storage do not stop this from being true.
    EXPECT_TRUE(affector_buffer::allBuffersFull());
    affector_buffer::releaseBuffers();
    EXPECT_FALSE(affector_buffer::gBuffer<PositionAffector>.hasStorage());
    affector_buffer::initBuffers();
}
}  // namespace
