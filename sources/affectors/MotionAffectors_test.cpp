/*
 * Checks the motion affectors by attaching them to game sprites from the fixture, stepping the
 * time by hand and comparing the sprite's centre, angle, layer and the number of affectors left.
 * Attaching already runs a first update that takes no time, so a window or delay starting at 0
 * shows its effect before any step. The first tests cover timing, order and copying; the later
 * ones take the kinds' own arithmetic case by case. Random draws are pinned or seeded so that the
 * expected places can be worked out.
 */
#include "affectors/MotionAffectors.h"

#include "affectors/AffectorTestFixture.h"
#include "graphics/2d/GameSpriteTemplate.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;

// Tolerance for places that pass through float arithmetic; the test that adds a cosine and a drift
// to a map position uses a wider one.
constexpr float kMotionEps = 1e-3f;

// ---- Time-range rules

TEST_F(AffectorTest, ActiveKindsActFromTheStartToTheEndStepAndThenLeave)
{
    // One step and what must hold right after it; the steps of a case build on each other, so
    // their dt values add up.
    struct Step
    {
        float dt;
        float x;  // the centre's x after the step; the slide is 0 -> 100 over [1, 3]
        bool kept;
    };
    const struct
    {
        const char* name;
        // For the window 1 to 3 the clock reads 0.5, 1, 2, 2.5 and 3.1 after the steps, hence
        // progress none, 0, 0.5, 0.75 and 1.
        float start, end;
        std::vector<Step> steps;
    } cases[] = {
        // Untouched before the start (the sprite's centre is 5), then the progress.
        {"window", 1, 3, {{0.5f, 5, true}, {0.5f, 0, true}, {1.0f, 50, true}, {0.5f, 75, true}, {0.6f, 100, false}}},
        // One step past the whole window applies the end value.
        {"jump", 1, 3, {{5.0f, 100, false}}},
        // A start of 0 acts on attach; an empty window ends on attach.
        {"at once", 0, 2, {{1.0f, 50, true}, {1.0f, 100, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(PositionAffector::create(TimeRange(c.start, c.end), Vec2(0, 10), Vec2(100, 10))));
        // Checked before any step: a start of 0 has already put the sprite at the slide's first
        // point, while a later start leaves it at 5.
        EXPECT_NEAR(centreOf(gs).x, c.start == 0 ? 0 : 5, kMotionEps);
        for (const Step& s : c.steps)
        {
            step(s.dt);
            EXPECT_NEAR(centreOf(gs).x, s.x, kMotionEps);
            EXPECT_EQ(affectorsOf(gs), s.kept ? 1u : 0u);
        }
    }
    // An empty window applies its end value on attach and is released at once.
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(PositionAffector::create(TimeRange(0, 0), Vec2(0, 10), Vec2(100, 10))));
    EXPECT_NEAR(centreOf(gs).x, 100, kMotionEps);
    EXPECT_EQ(affectorsOf(gs), 0u);
    // The full buffer shows that the finished slides went back to their pool, which the count on
    // the sprite alone would not prove.
    EXPECT_TRUE(affector_buffer::gBuffer<PositionAffector>.isFull());
}

TEST_F(AffectorTest, OneShotKindsApplyOnceWhenTheirDelayIsSpent)
{
    const struct
    {
        // The parts 0.25, 0.125 and 0.125 are exact in binary, so their sum meets 0.5 without a
        // rounding error that could shift the move by a step.
        float delay;
        std::vector<float> dts;
        size_t appliedAfter;  // steps before the move; 0: on attach
    } cases[] = {
        {0, {0.1f}, 0},
        {0.5f, {0.25f, 0.125f, 0.125f, 0.25f}, 3},  // the summed dt reaches 0.5 in the third step
        {1.0f, {2.0f}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.delay);
        GameSprite* gs = gameSprite();
        // A range of 0 cancels the random part whatever is drawn, leaving the offset: 5 + 7 = 12.
        ASSERT_TRUE(gs->addAffector(RandomPositionOffsetAffector::create(c.delay, Vec2(7, 0), Vec2(0, 0))));
        // Here i counts the steps already taken, so i = 0 checks the state on attach and the last
        // round checks without stepping again. Steps after the move show that it is not applied
        // twice.
        for (size_t i = 0; i <= c.dts.size(); ++i)
        {
            const bool applied = i >= c.appliedAfter;
            EXPECT_NEAR(centreOf(gs).x, applied ? 12 : 5, kMotionEps) << "after step " << i;
            EXPECT_EQ(affectorsOf(gs), applied ? 0u : 1u) << "after step " << i;
            if (i < c.dts.size())
                step(c.dts[i]);
        }
    }
}

TEST_F(AffectorTest, AnEndlessWindowKeepsTheAffectorAtProgressZero)
{
    GameSprite* gs = gameSprite();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(gs->addAffector(PositionAffector::create(TimeRange(1, inf), Vec2(0, 10), Vec2(100, 10))));
    // The clock passes the start at 1 in the first step and goes on to 500, yet the centre stays
    // at the slide's first point.
    for (int i = 0; i < 5; ++i)
        step(100.0f);
    EXPECT_EQ(affectorsOf(gs), 1u);
    EXPECT_NEAR(centreOf(gs).x, 0, kMotionEps);
    // The window has no end to remove the affector, so the test does it.
    gs->clearAffectors();
}

// ---- Order and clones

TEST_F(AffectorTest, LaterAffectorsSeeWhatEarlierOnesDidInTheSameStep)
{
    GameLuaObject* mine = objectAt("mine", Vec2(20, 20));
    const Vec2 anchor = map::cellToPos(Vec2(20, 20));
    const float inf = std::numeric_limits<float>::infinity();

    // Follow, then float: the bob is added to the followed point each step,
    // never summed over steps.
    GameSprite* bob = gameSprite();
    // A layer offset of -1 keeps the follower off the layer; it rewrites the centre each step,
    // which is what the affector after it relies on.
    ASSERT_TRUE(bob->addAffector(FollowPositionAffector::create(TimeRange(0, inf), mine, Vec2(0, -30), -1)));
    ASSERT_TRUE(bob->addAffector(FloatAffector::create(TimeRange(0, inf), 2.0f, 0.0f, 10.0f)));
    // Follow, then the accumulating velocity: the drift grows with the time.
    GameSprite* drift = gameSprite();
    VelocityAffector::Params p;
    p.velocity = Vec2(10, 0);
    // Without this flag the follower would wipe out earlier movement and the drift would read 5,
    // 5, 10 instead of 5, 10, 20.
    p.accumulate = true;
    ASSERT_TRUE(drift->addAffector(FollowPositionAffector::create(TimeRange(0, inf), mine, Vec2(), -1)));
    ASSERT_TRUE(drift->addAffector(VelocityAffector::create(TimeRange(0, inf), p)));

    // The clock reads 0.5, 1 and 2 after the steps. With period 2 that is a quarter, a half and a
    // whole turn, so the cosine is 0, -1 and 1, times half the amplitude of 10.
    const struct
    {
        float dt;
        float bobY;    // 0.5 * amplitude * cos(t / period * 2 pi), over the anchor - 30
        float driftX;  // 10 * t
    } steps[] = {{0.5f, 0.0f, 5}, {0.5f, -5.0f, 10}, {1.0f, 5.0f, 20}};
    for (const auto& s : steps)
    {
        step(s.dt);
        EXPECT_VEC_NEAR(centreOf(bob), anchor + Vec2(0, -30 + s.bobY), 1e-2f);
        EXPECT_VEC_NEAR(centreOf(drift), anchor + Vec2(s.driftX, 0), 1e-2f);
    }
    bob->clearAffectors();
    drift->clearAffectors();
}

TEST_F(AffectorTest, RemovalKeepsTheOrderOnlyWithTheOrderedFlag)
{
    for (bool ordered : {false, true})
    {
        SCOPED_TRACE(ordered);
        GameSprite* gs = gameSprite();
        gs->setFlag(GAME_SPRITE_FLAG_ORDERED_AFFECTORS, ordered);
        // A short slide first; then two set-layer steps that a third overrides.
        ASSERT_TRUE(gs->addAffector(PositionAffector::create(TimeRange(0, 0.5f), Vec2(), Vec2(1, 1))));
        ASSERT_TRUE(gs->addAffector(FollowLayerAffector::create(TimeRange(0, 10), 1, keptSprite(), nullptr)));
        ASSERT_TRUE(gs->addAffector(UpdateLayerAffector::create(TimeRange(0, 10), 0)));
        // One second is past the slide's end at 0.5 but well inside the other two windows, so
        // exactly the first entry is taken out.
        step(1.0f);  // the slide ends
        ASSERT_EQ(affectorsOf(gs), 2u);
        // Two affectors remain in both runs, so the type at index 0 tells whether their order
        // survived the removal.
        const bool followFirst = dynamic_cast<FollowLayerAffector*>(gs->getAffector(0)) != nullptr;
        EXPECT_EQ(followFirst, ordered);
        gs->clearAffectors();
    }
}

TEST_F(AffectorTest, ClonesCopyTheRunStateAndTheObjectSlideStartsAgain)
{
    GameLuaObject* a = objectAt("a", Vec2(10, 10));
    GameLuaObject* b = objectAt("b", Vec2(30, 10));
    VelocityAffector::Params p;
    p.velocity = Vec2(10, 0);
    p.acceleration = Vec2(10, 0);
    VelocityAffector* moving = VelocityAffector::create(TimeRange(0, 10), p);
    MoveFromObjectToObjectAffector* slide =
        MoveFromObjectToObjectAffector::create(TimeRange(0, 2), PositionRef(a), PositionRef(b), Vec2(), Vec2(), false);
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(moving));
    ASSERT_TRUE(gs->addAffector(slide));
    // Attaching took no time, so after this step the velocity is 10 + 10 x 1 = 20 and the slide is
    // half way. The copies are made from this state.
    step(1.0f);

    auto* movingCopy = static_cast<VelocityAffector*>(moving->clone());
    auto* slideCopy = static_cast<MoveFromObjectToObjectAffector*>(slide->clone());
    EXPECT_FLOAT_EQ(movingCopy->getTimeRange().getTime(), 1.0f);
    EXPECT_FLOAT_EQ(movingCopy->getVelocity().x, 20.0f);
    EXPECT_FLOAT_EQ(slideCopy->getTimeRange().getTime(), 0.0f);
    EXPECT_FLOAT_EQ(slideCopy->getTimeRange().getEnd(), 2.0f);
    // The slide's copy is at its start on attach.
    GameSprite* other = gameSprite();
    // The copy shares the original's ends but not its progress: it stands on the footprint of a,
    // while the original is half way to b.
    ASSERT_TRUE(other->addAffector(slideCopy));
    EXPECT_VEC_NEAR(centreOf(other), map::cellToPos(Vec2(10, 10)), kMotionEps);
    // This copy was not attached to a game sprite, so clearing the sprites would not give it back.
    movingCopy->release();
    gs->clearAffectors();
    other->clearAffectors();
}

// The two raw values are handed out in turn, the first for r1 and the second for r2; gNext also
// counts the draws.
uint32_t gMotionRaw[2];
uint32_t gNext = 0;
uint32_t motionPinned()
{
    return gMotionRaw[gNext++ % 2];
}

TEST_F(AffectorTest, EachCloneOfARandomPrototypeDrawsAnew)
{
    // The prototype is never run: each obtained copy draws its own spread.
    GameSpriteTemplate* t =
        GameSpriteTemplate::create("sparks", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, int32_t(game_queues::kGameEffects));
    ASSERT_NE(t, nullptr);
    t->addMaterial(mMaterial);
    VelocityAffector::Params p;
    p.velocity = Vec2(1, 1);
    p.velocitySpread = Vec2(10, 20);
    // The velocity has not taken up any of this acceleration when it is compared, because the
    // update on attach has a dt of 0.
    p.accelerationSpread = Vec2(100, 100);
    p.randomise = true;
    auto* prototype = VelocityAffector::create(TimeRange(0, 10), p);
    ASSERT_TRUE(t->addAffector(prototype));
    math::setRandomSource(motionPinned);
    const struct
    {
        // Raw 5000 stands for 0.5, so the velocity is (1 + 10 x 0.5, 1 + 20 x 0.5) = (6, 11). Raw
        // 1000 stands for 0.1 and gives (2, 3).
        uint32_t r1, r2;
        Vec2 velocity, acceleration;
    } cases[] = {
        {5000, 10000, Vec2(6, 11), Vec2(100, 100)},  // r1 0.5 for the velocity, r2 1 for the acceleration
        {1000, 0, Vec2(2, 3), Vec2(0, 0)},
    };
    for (const auto& c : cases)
    {
        gMotionRaw[0] = c.r1;
        gMotionRaw[1] = c.r2;
        // Back to an even count, so that the next copy's first draw is r1 again.
        gNext = 0;
        GameSprite* gs = t->obtain();
        ASSERT_NE(gs, nullptr);
        auto* v = static_cast<VelocityAffector*>(gs->getAffector(0));
        EXPECT_VEC_NEAR(v->getVelocity(), c.velocity, kMotionEps);
        EXPECT_VEC_NEAR(v->getAcceleration(), c.acceleration, kMotionEps);
        // Exactly two draws: one factor serves both axes of the velocity and another both axes of
        // the acceleration.
        EXPECT_EQ(gNext, 2u);
    }
    // The tolerance is 0 because the prototype must keep its values untouched; a draw made on it
    // would be carried into later copies.
    EXPECT_VEC_NEAR(prototype->getVelocity(), Vec2(1, 1), 0);
    GameSpriteTemplate::remove(t);
    vary::clearQueue(game_queues::kGameEffects);
}

// ---- Each kind's step

TEST_F(AffectorTest, FollowingAnObjectSetsItsLayerOnlyForALayerOffsetOfZeroOrMore)
{
    GameLuaObject* target = objectAt("hq", Vec2(40, 40));
    const struct
    {
        int32_t layerOffset;
        // Expected layers are built from the target's own draw order, so the cases hold wherever
        // the object stands on the map.
        int32_t layer;  // the sprite starts on layer 1
    } cases[] = {{-1, 1}, {0, target->getZ()}, {5, target->getZ() + 5}};
    for (const auto& c : cases)
    {
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(
            gs->addAffector(FollowPositionAffector::create(TimeRange(0, 1), target, Vec2(3, 4), c.layerOffset)));
        EXPECT_VEC_NEAR(centreOf(gs), map::cellToPos(Vec2(40, 40)) + Vec2(3, 4), kMotionEps);
        EXPECT_EQ(spriteOf(gs)->getLayer(), c.layer) << c.layerOffset;
        gs->clearAffectors();
    }
}

TEST_F(AffectorTest, TheTurningFollowRotatesItsOffsetWithTheTarget)
{
    Sprite* leader = keptSprite(Vec2(100, 100));  // centre (105, 110)
    const struct
    {
        float angle;
        // The leader's centre is (105, 110) and the offset (10, 0): it points along +x at 0
        // degrees, along +y at 90 and along -x at 180.
        Vec2 at;
    } cases[] = {{0, Vec2(115, 110)}, {90, Vec2(105, 120)}, {180, Vec2(95, 110)}};
    for (bool rotate : {false, true})
        for (const auto& c : cases)
        {
            leader->setAngle(c.angle);
            GameSprite* gs = gameSprite();
            ASSERT_TRUE(gs->addAffector(FollowSpriteAffector::create(TimeRange(0, 1), Vec2(10, 0), leader, rotate)));
            // Without rotation the offset stays (10, 0) and the sprite keeps angle 0, however far
            // the leader has turned.
            EXPECT_VEC_NEAR(centreOf(gs), rotate ? c.at : Vec2(115, 110), 1e-3f);
            EXPECT_FLOAT_EQ(spriteOf(gs)->getAngle(), rotate ? c.angle : 0.0f);
            gs->clearAffectors();
        }
}

TEST_F(AffectorTest, VelocityAcceleratesFromItsWindowStartOnly)
{
    const struct
    {
        float accelStart, accelEnd;
        // In the first case the speeds are 20, 30 and 40, so x goes 5, 25, 55, 95. In the second,
        // the step that crosses 1.5 s gets the full acceleration for its whole length: speeds 10,
        // 20, 30.
        std::vector<float> x;  // after each 1 s step, from the centre 5; velocity 10, acceleration 10
    } cases[] = {
        {0, 0, {25, 55, 95}},        // a finished window is active: every step
        {1.5f, 1.6f, {15, 35, 65}},  // from 2 s on, past the window's end too
        {20, 30, {15, 25, 35}},      // never
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.accelStart);
        VelocityAffector::Params p;
        p.velocity = Vec2(10, 0);
        p.acceleration = Vec2(10, 0);
        p.accelerationStart = c.accelStart;
        p.accelerationEnd = c.accelEnd;
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(VelocityAffector::create(TimeRange(0, 10), p)));
        for (float x : c.x)
        {
            step(1.0f);
            EXPECT_NEAR(centreOf(gs).x, x, kMotionEps);
        }
        gs->clearAffectors();
    }
}

TEST_F(AffectorTest, TheObjectSlideFollowsItsEndsAndAcceleratesWithTheSquare)
{
    GameLuaObject* a = objectAt("a", Vec2(10, 10));
    GameLuaObject* b = objectAt("b", Vec2(30, 10));
    const struct
    {
        bool accelerate;
        // The fraction applies to the cells and to the end offset: 0.25 means cell x 15 and 2 of
        // the 8 units of offset.
        float fraction;  // of the way at half the time
    } cases[] = {{false, 0.5f}, {true, 0.25f}};
    for (const auto& c : cases)
    {
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(MoveFromObjectToObjectAffector::create(
            TimeRange(0, 2), PositionRef(a), PositionRef(b), Vec2(0, 0), Vec2(8, 0), c.accelerate)));
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), map::cellToPos(Vec2(10 + 20 * c.fraction, 10)) + Vec2(8 * c.fraction, 0),
                        kMotionEps);
        // The target moves: the path follows it.
        b->getGamePosition()->setPosFromCenter(Vec2(50, 10));
        // The clock reaches the end at 2, where the progress and its square are both 1, so the two
        // cases share one expected place.
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), map::cellToPos(Vec2(50, 10)) + Vec2(8, 0), kMotionEps);
        EXPECT_EQ(affectorsOf(gs), 0u);
        // The next case uses the same object and expects it at its first place.
        b->getGamePosition()->setPosFromCenter(Vec2(30, 10));
    }
}

TEST_F(AffectorTest, TheLayerFollowsTheHeightAtMostTwice)
{
    const struct
    {
        float start, end;
        // Layer = centre y + 2 + 1000. In the first case y is 10 on attach and 210 at half time,
        // giving 1012 and 1212; the height of 110 in between is not picked up.
        std::vector<int32_t> layers;  // after attach, then after each 1 s step; the sprite moves down 100 a step
    } cases[] = {
        {0, 4, {1012, 1012, 1212, 1212, 1212}},  // attach, then at half time (2 s)
        {1, 1, {1, 1112, 1112}},                 // one step sets it twice; later moves are not followed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        GameSprite* gs = gameSprite(Vec2(0, 0));  // centre y 10
        ASSERT_TRUE(gs->addAffector(UpdateLayerAffector::create(TimeRange(c.start, c.end), 2)));
        EXPECT_EQ(spriteOf(gs)->getLayer(), c.layers[0]);
        for (size_t i = 1; i < c.layers.size(); ++i)
        {
            Sprite* s = spriteOf(gs);
            // Moved before the step, so that the update sees the new height.
            s->setPosition(s->getPosition() + Vec2(0, 100));
            step(1.0f);
            EXPECT_EQ(s->getLayer(), c.layers[i]) << i;
        }
        // Clearing is meant for a game sprite that is still queued, which is checked first.
        if (isQueued(gs))
            gs->clearAffectors();
    }
}

// A height or an offset from a script gives a layer within the int range: not
// a number counts as height 0, far heights and offsets are held at the limits.
TEST_F(AffectorTest, TheLayerOfAnyHeightAndOffsetIsAnInt)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        // Fractions are cut towards zero, so -10.5 counts as -10 and gives 990. Values such as 3e9
        // do not fit an int32_t, and converting them directly would be undefined behaviour in C++.
        float centreY;
        int32_t offset;
        int32_t layer;
    } cases[] = {
        {10, 2, 1012},
        {-10.5f, 0, 990},
        {std::nanf(""), 5, 1005},
        {inf, 0, (1 << 30) + 1000},
        {-inf, 0, -(1 << 30) + 1000},
        {3e9f, INT32_MAX, INT32_MAX},
        {-3e9f, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centreY << " + " << c.offset);
        GameSprite* gs = gameSprite(Vec2(0, 0));
        Sprite* s = spriteOf(gs);
        // The position is the sprite's corner, so half the size is taken off to bring the centre
        // to the wanted height.
        s->setPosition(Vec2(0, c.centreY) - s->getSize() * 0.5f);
        ASSERT_TRUE(gs->addAffector(UpdateLayerAffector::create(TimeRange(0, 10), c.offset)));
        EXPECT_EQ(s->getLayer(), c.layer);
        gs->clearAffectors();
    }
}

TEST_F(AffectorTest, RandomPositionsDrawXThenY)
{
    // The draws of seed 7, scaled to [0, 1).
    affector_random::seed(7);
    const float r1 = affector_random::unit();
    const float r2 = affector_random::unit();
    // Equal draws would hide a swap of x and y, so the seed has to give two different ones.
    EXPECT_NE(r1, r2);
    EXPECT_GE(r1, 0.0f);
    EXPECT_LT(r1, 1.0f);

    const struct
    {
        bool offsetKind;
        Vec2 range;
        Vec2 at;  // from a sprite centred on (5, 10) whose game sprite remembers (5, 10)
    } cases[] = {
        {false, Vec2(100, 50), Vec2(5 + 1 + 100 * r1, 10 + 2 + 50 * r2)},
        {true, Vec2(100, 50), Vec2(5 + 1 - 50 + 100 * r1, 10 + 2 - 25 + 50 * r2)},
        {true, Vec2(0, 0), Vec2(6, 12)},  // the offset alone
    };
    for (const auto& c : cases)
    {
        // Seeding again replays the pair read above, which makes r1 and r2 valid for each case.
        affector_random::seed(7);
        GameSprite* gs = gameSprite();
        // The two pointer types have no conversion to each other, so one branch is cast to the
        // common base to give the conditional a type.
        GameSprite::Affector* a =
            c.offsetKind
                ? static_cast<GameSprite::Affector*>(RandomPositionOffsetAffector::create(0.0f, Vec2(1, 2), c.range))
                : RandomPositionAffector::create(0.0f, Vec2(1, 2), c.range);
        ASSERT_TRUE(gs->addAffector(a));
        EXPECT_VEC_NEAR(centreOf(gs), c.at, 1e-3f);
    }
}

TEST_F(AffectorTest, AFollowerEndsWithALineWhenItsObjectHasEnded)
{
    GameLuaObject* target = objectAt("gone", Vec2(20, 20));
    GameSprite* gs = gameSprite();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(gs->addAffector(FollowPositionAffector::create(TimeRange(0, inf), target, Vec2(), 0)));
    ASSERT_TRUE(gs->addAffector(FollowLayerAffector::create(TimeRange(0, inf), 1, nullptr, target)));
    // The affectors were attached while the object was alive; their windows have no end, so its
    // loss is what ends them.
    map::destroyGameObject(target);
    step(0.1f);
    EXPECT_EQ(affectorsOf(gs), 0u);
    // Each kind logs one line under its own name, and the ended object must not raise an
    // assertion.
    EXPECT_EQ(mLogs.count("FollowPositionAffector: its scene object has ended"), 1);
    EXPECT_EQ(mLogs.count("FollowLayerAffector: its scene object has ended"), 1);
    EXPECT_TRUE(mAsserts.reports().empty());
}
}  // namespace
