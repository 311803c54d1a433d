/*
 * Checks the flight curves, the turn along them and their ending, using small positions that can
 * be worked out by hand. The first test calls the curve functions directly. The others attach
 * affectors to a game sprite, advance the time with step and compare the sprite's centre or angle.
 * Several move a target between steps to tell the kinds that follow it from the one that does not.
 */
#include "affectors/TrajectoryAffectors.h"

#include "affectors/AffectorTestFixture.h"

#include <cmath>

namespace
{
using qor_test::AffectorTest;

constexpr float kTrajectoryEps = 2e-3f;

TEST_F(AffectorTest, TheRocketCurveBowsHalfTheChordTowardItsAngle)
{
    const struct
    {
        float angle;
        Vec2 control;  // from (0, 0) to (10, 0)
        Vec2 half;     // the curve at t = 0.5
    } cases[] = {
        {0, Vec2(5, 0), Vec2(5, 0)},  // a straight flight along the axis
        {90, Vec2(0, 5), Vec2(2.5f, 2.5f)},
        {-90, Vec2(0, -5), Vec2(2.5f, -2.5f)},
    };
    // Makes the base curve constructible on its own and exposes its control point. Nothing here
    // clones it, so a null clone is enough.
    struct Probe : RocketTrajectoryAffector
    {
        using RocketTrajectoryAffector::RocketTrajectoryAffector;
        GameSprite::Affector* clone() override { return nullptr; }
        Vec2 control() const { return mP1; }
    };
    for (const auto& c : cases)
    {
        // The chord is 10 long, so the control point lies 5 from the origin. At angle 0 it falls
        // on the chord and the flight is straight; at 90 and -90 the middle of the curve is 2.5
        // off the chord, half the control point's distance.
        Probe rocket(TimeRange(0, 1), Vec2(0, 0), Vec2(10, 0), c.angle);
        EXPECT_VEC_NEAR(rocket.control(), c.control, 1e-4f);
        EXPECT_VEC_NEAR(rocket.pointAt(0), Vec2(0, 0), 0);
        EXPECT_VEC_NEAR(rocket.pointAt(0.5f), c.half, 1e-4f);
        EXPECT_VEC_NEAR(rocket.pointAt(1), Vec2(10, 0), 1e-4f);
    }
    EXPECT_FLOAT_EQ(RocketTrajectoryAffector::kDegToRad, 0.017453292f);
    EXPECT_FLOAT_EQ(RotateOnTrajectoryAffector::kRadToDeg, 57.295826f);
}

TEST_F(AffectorTest, RocketsShowTheStartFirstAndFollowMovingObjects)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    GameLuaObject* mine = objectAt("mine", Vec2(40, 20));
    const Vec2 fromOffset(0, -10);
    const Vec2 toOffset(4, 0);
    for (bool multi : {false, true})
    {
        SCOPED_TRACE(multi);
        // The return type is spelled out because the two branches create different classes.
        auto make = [&](float start, float end) -> GameSprite::Affector* {
            if (multi)
                return MultiRocketTrajectoryAffector::create(TimeRange(start, end), 0.0f, hq, fromOffset, mine,
                                                             toOffset);
            return AdvancedRocketTrajectoryAffector::create(TimeRange(start, end), 0.0f, hq, fromOffset, mine,
                                                            toOffset);
        };
        const Vec2 start = map::cellToPos(Vec2(20, 20)) + fromOffset;
        // Starting at 0: the start on attach, half way at half time (a
        // straight flight: bow 0 along the cell axis, height 0), the target
        // in the finishing step.
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(make(0, 2)));
        EXPECT_VEC_NEAR(centreOf(gs), start, kTrajectoryEps);
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), map::cellToPos(Vec2(30, 20)) + (fromOffset + toOffset) * 0.5f, kTrajectoryEps);
        // The target moves while the rocket is in flight. The finishing step has to reach cell 60,
        // which works only if the curve is rebuilt from the object's current position.
        mine->getGamePosition()->setPosFromCenter(Vec2(60, 20));
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), map::cellToPos(Vec2(60, 20)) + toOffset, kTrajectoryEps);
        EXPECT_EQ(affectorsOf(gs), 0u);
        // Put back for the second kind, whose half-way point is expected at cell 30.
        mine->getGamePosition()->setPosFromCenter(Vec2(40, 20));

        // A step from before the start past the end: the start, and done.
        GameSprite* jump = gameSprite();
        ASSERT_TRUE(jump->addAffector(make(1, 2)));
        // The time goes from 0 to 5, past the whole window of 1 to 2. The step still shows the
        // start, since it did not begin inside the window, and then the affector is removed.
        step(5.0f);
        EXPECT_VEC_NEAR(centreOf(jump), start, kTrajectoryEps);
        EXPECT_EQ(affectorsOf(jump), 0u);
    }
}

TEST_F(AffectorTest, TheGrenadeLiftsByItsHeightAtHalfTimeAndLandsWhereTheTargetStood)
{
    GameLuaObject* from = objectAt("from", Vec2(10, 10));
    GameLuaObject* to = objectAt("to", Vec2(30, 10));
    const Vec2 a = map::cellToPos(Vec2(10, 10));
    const Vec2 b = map::cellToPos(Vec2(30, 10)) + Vec2(0, 5);
    // With the window of 2 s, one second is p = 0.5, where the sine is 1 and the whole height is
    // added to the middle of the line. Height 0 checks the bare line.
    for (float height : {0.0f, -40.0f})
    {
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(
            GrenadeTrajectoryAffector::create(TimeRange(0, 2), height, *from, Vec2(), *to, Vec2(0, 5))));
        EXPECT_VEC_NEAR(centreOf(gs), a, kTrajectoryEps);
        to->getGamePosition()->setPosFromCenter(Vec2(50, 50));  // not followed
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), (a + b) * 0.5f + Vec2(0, height), kTrajectoryEps);
        step(1.0f);
        EXPECT_VEC_NEAR(centreOf(gs), b, 0.01f);
        // The next grenade reads the target's position when it is created, so the target must
        // stand at its first place again for b to hold.
        to->getGamePosition()->setPosFromCenter(Vec2(30, 10));
    }
}

TEST_F(AffectorTest, RotateOnTrajectoryFacesTheWayTheSpriteMoved)
{
    GameSprite* gs = gameSprite(Vec2(0, 0));  // centre (5, 10)
    // Measured from the start point on attach, then from the last centre.
    ASSERT_TRUE(gs->addAffector(RotateOnTrajectoryAffector::create(TimeRange(0, 3), 90.0f, Vec2(5, 0))));
    // From (5, 0) to the centre (5, 10) the direction is 90 degrees, and the offset adds another
    // 90.
    EXPECT_NEAR(spriteOf(gs)->getAngle(), 90 + 90, kTrajectoryEps);
    const struct
    {
        Vec2 move;
        // The offset of 90 is included. A move of (10, 0) has direction 0, no move also counts as
        // 0, and (-10, -10) has direction -135.
        float angle;
    } steps[] = {{Vec2(10, 0), 90}, {Vec2(0, 0), 90}, {Vec2(-10, -10), 90 - 135}};
    for (const auto& s : steps)
    {
        Sprite* sprite = spriteOf(gs);
        // Moving the sprite by hand before the step takes the place of a flight affector that runs
        // earlier.
        sprite->setPosition(sprite->getPosition() + s.move);
        step(1.0f);
        EXPECT_NEAR(sprite->getAngle(), s.angle, kTrajectoryEps);
    }
    // Three steps of 1 s fill the window of 3 s; the last one still turns the sprite before the
    // affector ends.
    EXPECT_EQ(affectorsOf(gs), 0u);
}

TEST_F(AffectorTest, ARocketEndsWhenOneOfItsObjectsHasEnded)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    GameLuaObject* mine = objectAt("mine", Vec2(40, 20));
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(
        gs->addAffector(AdvancedRocketTrajectoryAffector::create(TimeRange(0, 2), 30.0f, hq, Vec2(), mine, Vec2())));
    ASSERT_TRUE(
        gs->addAffector(MultiRocketTrajectoryAffector::create(TimeRange(0, 2), 30.0f, hq, Vec2(), mine, Vec2())));
    // Both affectors were attached while the object lived, so the loss is first seen in the next
    // step, well inside their window.
    map::destroyGameObject(mine);
    step(0.5f);
    EXPECT_EQ(affectorsOf(gs), 0u);
    // The text is the common ending of both class names, so each rocket accounts for one of the
    // two lines.
    EXPECT_EQ(mLogs.count("RocketTrajectoryAffector: its scene object has ended"), 2);
}
}  // namespace
