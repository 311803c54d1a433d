/*
 * Checks the shade affector from its creation to its end: the look it copies, the path it walks,
 * the ways its owner can die, the dropping of old waypoints and the refused or failed uses. The
 * fixture builds one unit with a target sprite and one game sprite with a sprite for the shade.
 * Tests then move the owner, advance time with step and compare the shade's sprite with the
 * waypoints. Adding the affector already runs its first active step, so the first waypoint exists
 * before any call of step.
 */
#include "affectors/FollowShadeAffector.h"

#include "affectors/AffectorTestFixture.h"
#include "affectors/CompositionAffectors.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"

#include <cmath>
#include <limits>

namespace
{
using qor_test::AffectorTest;

// With an endless window the affector cannot run out of time, so whatever a test sees has another
// cause.
constexpr float kForever = std::numeric_limits<float>::infinity();

// A unit scene object "u" whose animated sprite is the target, and a game
// sprite on an animated sprite of its own for the shade. Two frames
// storages tell the owner's animations apart.
class FollowShadeTest : public AffectorTest
{
protected:
    void SetUp() override
    {
        AffectorTest::SetUp();
        Material* frames[] = {mMaterial, mMaterial, mMaterial};
        // The storages differ in length, so frame 2, set on the target below, is valid in mWalk
        // only.
        mWalk = AnimSprite::addFramesStorage(frames, 3);
        mFire = AnimSprite::addFramesStorage(frames, 2);
        ASSERT_GE(mWalk, 0);
        ASSERT_GE(mFire, 0);
        mOwner = objectAt("u", Vec2(20, 20));
        eval("answers['u'] = {getHealth = 1}");
        auto logic = UnitUpdateLogic::create(mOwner->getGamePosition(), nullptr, false);
        logic->setLuaObj(mOwner->getLuaObj());
        mTarget = anim(mWalk, 300);
        mTarget->setFrame(2);
        // Size, scale, colour and flags get distinctive values, so a property that takeShade
        // failed to copy would show in the comparison.
        mTarget->setSize(Vec2(30, 40));
        mTarget->setScale(Vec2(1.5f, 0.5f));
        mTarget->setColorARGB(0x80ff2040u);
        mTarget->setFlags(SPRITE_FLAG_NEAREST);
        logic->addSpriteToUpdateList(mTarget, Vec2(), 0, true, false);
        // The raw pointer is taken before the logic moves into the owner; it is valid only while
        // the owner keeps that logic.
        mUnit = logic.get();
        mOwner->setLogic(std::move(logic));
        mShadeSprite = anim(mFire, 1);
        mGameSprite = GameSprite::createFromSprite(mShadeSprite, 0, nullptr, -1);
        // Reports raised while setting up are dropped, so the counts in a test cover its own
        // actions.
        mAsserts.clear();
    }
    void TearDown() override
    {
        // The game sprites go first and the frames storages last, so no storage is removed while a
        // queued game sprite may still show it.
        vary::clearQueue(game_queues::kGameEffects);
        AffectorTest::TearDown();
        AnimSprite::removeFramesStorage(mWalk);
        AnimSprite::removeFramesStorage(mFire);
    }

    AnimSprite* anim(int32_t slot, int32_t layer)
    {
        AnimSprite* s = AnimSprite::create(slot, layer);
        // The test holds on to each sprite it makes, so it can still look at one whose game sprite
        // is gone.
        mKept.push_back(s);
        return s;
    }
    FollowShadeAffector* attach(const Vec2& speed, const Vec2& offset = Vec2(), float end = kForever)
    {
        FollowShadeAffector* shade = FollowShadeAffector::create(TimeRange(0, end), mTarget, speed, mOwner, offset);
        EXPECT_NE(shade, nullptr);
        EXPECT_TRUE(mGameSprite->addAffector(shade));
        return shade;
    }
    void moveOwner(const Vec2& cell) { mOwner->getGamePosition()->setPosFromCenter(cell); }
    static Vec2 scene(const Vec2& cell) { return map::cellToPos(cell); }

public:
    // These are public because the kill and revive functions reach them through a FollowShadeTest
    // reference, which C++ does not allow a derived test class to do with protected members.
    int32_t mWalk = -1;
    int32_t mFire = -1;
    GameLuaObject* mOwner = nullptr;
    UnitUpdateLogic* mUnit = nullptr;
    AnimSprite* mTarget = nullptr;
    AnimSprite* mShadeSprite = nullptr;
    GameSprite* mGameSprite = nullptr;
};

TEST_F(FollowShadeTest, TheFirstActiveStepRecordsAWaypointAndDressesTheShadeAsTheTarget)
{
    const Vec2 offset(3, -4);
    FollowShadeAffector* shade = attach(Vec2(50, 50), offset);
    ASSERT_EQ(shade->getNumWaypointsAhead(), 1u);
    EXPECT_VEC_NEAR(shade->getWaypointAhead(0).position, scene(Vec2(20, 20)) + offset, 1e-3f);
    // One below the target's layer of 300.
    EXPECT_EQ(shade->getWaypointAhead(0).layer, 299);
    EXPECT_EQ(shade->getWaypointAhead(0).framesStorage, mWalk);
    EXPECT_EQ(mShadeSprite->getFrameStorageId(), mWalk);
    EXPECT_EQ(mShadeSprite->getFlags(), mTarget->getFlags());
    EXPECT_EQ(mShadeSprite->getColorARGB(), 0x80ff2040u);
    EXPECT_EQ(mShadeSprite->getCurFrame(), 2);
    EXPECT_VEC_NEAR(mShadeSprite->getSize(), Vec2(30, 40), 1e-6f);
    EXPECT_VEC_NEAR(mShadeSprite->getScale(), Vec2(1.5f, 0.5f), 1e-6f);
    EXPECT_EQ(mShadeSprite->getLayer(), 299);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), scene(Vec2(20, 20)) + offset, 1e-3f);
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(FollowShadeTest, TheShadeWalksTheRecordedPathAtItsSpeedAndTakesEachWaypointsAnimation)
{
    FollowShadeAffector* shade = attach(Vec2(100, 100));
    const Vec2 a = scene(Vec2(20, 20));
    moveOwner(Vec2(24, 20));
    mTarget->changeFrames(mFire, false);
    const Vec2 b = scene(Vec2(24, 20));
    const float length = std::sqrt((b - a).x * (b - a).x + (b - a).y * (b - a).y);
    // The two walking steps checked below cover 10 units each, so the second waypoint must lie
    // more than 20 away for the shade to be still on its way.
    ASSERT_GT(length, 20.0f);
    // The next waypoint comes 0.1 s after the first. The step's length is
    // taken towards the waypoint the shade stands on (none), so it only
    // turns to the new one this step and sets off at the next.
    step(0.1f);
    ASSERT_EQ(shade->getNumWaypointsAhead(), 1u);
    EXPECT_EQ(shade->getWaypointAhead(0).framesStorage, mFire);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), a, 1e-2f);
    // 100 units a second; still the first waypoint's animation until it
    // reaches the second.
    const Vec2 along = (b - a) * (10.0f / length);
    step(0.1f);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), a + along, 1e-2f);
    EXPECT_EQ(mShadeSprite->getFrameStorageId(), mWalk);
    step(0.1f);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), a + along * 2.0f, 1e-2f);
    // Four waypoints are recorded by now, one on attaching and one in each of three steps; the
    // shade walks towards index 1, which leaves 4 - 1 = 3.
    EXPECT_EQ(shade->getNumWaypointsAhead(), 3u);
    // Long enough to reach it: the second waypoint's animation and layer.
    const int32_t layer = mTarget->getLayer() - 1;
    // Later waypoints lie at the same point b, at distance 0, so the shade passes through them as
    // soon as it has arrived.
    for (int i = 0; i < 20; ++i)
        step(0.1f);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), b, 1e-2f);
    EXPECT_EQ(mShadeSprite->getFrameStorageId(), mFire);
    EXPECT_EQ(mShadeSprite->getLayer(), layer);
}

TEST_F(FollowShadeTest, AtSpeedZeroTheShadeStaysButPassesWaypointsAtItsOwnCentreAllInOneStep)
{
    FollowShadeAffector* shade = attach(Vec2());
    // The owner stands still: every waypoint lies under the shade.
    for (int i = 0; i < 3; ++i)
        step(0.1f);
    mTarget->changeFrames(mFire, false);
    step(0.1f);
    // Distance 0 meets step length 0, which counts as reached, so the walk runs through to the
    // fifth waypoint, the first one with the new animation.
    EXPECT_EQ(shade->getNumWaypointsAhead(), 1u);
    EXPECT_EQ(mShadeSprite->getFrameStorageId(), mFire);
    // Ones that lie elsewhere are never reached.
    moveOwner(Vec2(30, 30));
    step(0.1f);
    step(0.1f);
    // The first of these steps turns the shade to the sixth waypoint, which a step of length 0
    // cannot reach; the second only appends a seventh, so two are ahead.
    EXPECT_EQ(shade->getNumWaypointsAhead(), 2u);
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), scene(Vec2(20, 20)), 1e-3f);
}

TEST_F(FollowShadeTest, ADeadOwnerStopsTheRecordingAndTheShadeEndsOnTheLastWaypoint)
{
    // Each case kills the owner its way and the next brings it back; the
    // last one cannot be undone.
    const struct
    {
        const char* name;
        void (*kill)(FollowShadeTest&);
        void (*revive)(FollowShadeTest&);
    } cases[] = {
        {"health at 0.001", [](FollowShadeTest&) { eval("answers['u'].getHealth = 0.001"); },
         [](FollowShadeTest&) { eval("answers['u'].getHealth = 1"); }},
        {"state dead", [](FollowShadeTest& t) { t.mUnit->setState(UnitUpdateLogic::stateDead); },
         [](FollowShadeTest& t) { t.mUnit->setState(UnitUpdateLogic::stateAlive); }},
        {"no sprites", [](FollowShadeTest& t) { t.mUnit->removeAllSpritesFromUpdateList(); }, [](FollowShadeTest&) {}},
    };
    // Each case starts with a new game sprite and affector, because a target once cleared stays
    // cleared even after the owner is revived.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        moveOwner(Vec2(20, 20));
        mShadeSprite = anim(mFire, 1);
        mGameSprite = GameSprite::createFromSprite(mShadeSprite, 0, nullptr, -1);
        FollowShadeAffector* shade = attach(Vec2(1000, 1000));
        moveOwner(Vec2(22, 20));
        step(0.1f);
        c.kill(*this);
        moveOwner(Vec2(30, 20));
        for (int i = 0; i < 5; ++i)
            step(0.1f);
        EXPECT_EQ(shade->getTarget(), nullptr);
        // One waypoint comes from attaching and one from the step before the kill; the owner's
        // move to (30, 20) must leave no third.
        EXPECT_EQ(shade->getNumWaypointsKept(), 2u);
        EXPECT_VEC_NEAR(mShadeSprite->getCenter(), scene(Vec2(22, 20)), 1e-2f);
        // Reaching the end of the path does not end the affector; only its window does, and this
        // one is endless.
        EXPECT_EQ(affectorsOf(mGameSprite), 1u);
        mGameSprite->remove();
        c.revive(*this);
    }
}

TEST_F(FollowShadeTest, AnOwnerThatEndsStopsTheRecordingToo)
{
    FollowShadeAffector* shade = attach(Vec2(1000, 1000));
    step(0.1f);
    // Here the owner object itself goes, so the affector finds its reference empty instead of
    // reading a health or state.
    map::destroyGameObject(mOwner);
    step(0.1f);
    step(0.1f);
    EXPECT_EQ(shade->getTarget(), nullptr);
    // The two were recorded before the owner went, on attaching and in the first step; the two
    // steps after it add none.
    EXPECT_EQ(shade->getNumWaypointsKept(), 2u);
}

TEST_F(FollowShadeTest, TheShadeEndsWithItsWindowAndWalkedWaypointsAreDropped)
{
    // At this speed a step covers far more than the distance between cells, so the shade keeps up
    // and the list is shortened again and again.
    FollowShadeAffector* shade = attach(Vec2(1e6f, 1e6f), Vec2(), 30.0f);
    for (int i = 0; i < 200; ++i)
    {
        moveOwner(Vec2(20.0f + float(i % 7), 20.0f));
        step(0.1f);
    }
    // Two more steps on the spot bring the shade onto the last point.
    step(0.1f);
    // A step that starts on a waypoint only turns to the next one, so the last move may need one
    // more step to be walked.
    step(0.1f);
    // 203 waypoints recorded; the walked ones do not pile up.
    EXPECT_LT(shade->getNumWaypointsKept(), 70u);
    EXPECT_LE(shade->getNumWaypointsAhead(), 2u);
    // The last move of the loop has i = 199, and 199 % 7 = 3, so the owner stands at cell (23,
    // 20).
    EXPECT_VEC_NEAR(mShadeSprite->getCenter(), scene(Vec2(20.0f + float(199 % 7), 20.0f)), 1e-2f);
    // With the 202 steps before, these make 301, or 30.1 seconds, just past the window's end at
    // 30.
    for (int i = 0; i < 99; ++i)
        step(0.1f);
    EXPECT_EQ(affectorsOf(mGameSprite), 0u);
}

TEST_F(FollowShadeTest, BrokenPreconditionsAreReportedAndRefused)
{
    EXPECT_EQ(FollowShadeAffector::create(TimeRange(0, 1), mTarget, Vec2(), nullptr, Vec2()), nullptr);
    // The checks stop at the first failure, so each refused call adds one report, under the
    // expression that failed.
    EXPECT_EQ(mAsserts.countExpression("mOwner"), 1);
    GameLuaObject* bare = objectAt("bare", Vec2(10, 10));
    EXPECT_EQ(FollowShadeAffector::create(TimeRange(0, 1), mTarget, Vec2(), bare, Vec2()), nullptr);
    EXPECT_EQ(mAsserts.countExpression("mOwner->getUpdateLogic()"), 1);
    GameLuaObject* house = objectAt("house", Vec2(12, 12));
    house->setLogic(BuildingUpdateLogic::create(house->getGamePosition()));
    EXPECT_EQ(FollowShadeAffector::create(TimeRange(0, 1), mTarget, Vec2(), house, Vec2()), nullptr);
    EXPECT_EQ(mAsserts.countExpression("mOwner->getUpdateLogic()->getType() == UpdateLogic::LogicType::ltUnit || "
                                       "mOwner->getUpdateLogic()->getType() == UpdateLogic::LogicType::ltHero"),
              1);
    // The refusals come before any memory is taken, so the buffers must be as full as they were.
    EXPECT_TRUE(affector_buffer::allBuffersFull());
}

TEST_F(FollowShadeTest, WithoutATargetOrOnAPlainSpriteTheShadeIsReportedAndEnds)
{
    FollowShadeAffector* none = FollowShadeAffector::create(TimeRange(0, 1), nullptr, Vec2(), mOwner, Vec2());
    // Adding succeeds even though the first step fails and removes the affector at once, so the
    // pointer must not be used after this.
    EXPECT_TRUE(mGameSprite->addAffector(none));
    EXPECT_EQ(mAsserts.countExpression("mTargetAnimSprite"), 1);
    EXPECT_EQ(mGameSprite->getNumAffectors(), 0u);

    GameSprite* plain = gameSprite();
    FollowShadeAffector* shade = FollowShadeAffector::create(TimeRange(0, 1), mTarget, Vec2(), mOwner, Vec2());
    EXPECT_TRUE(plain->addAffector(shade));
    // The target is valid here; what fails is the cast of the game sprite's own sprite, which is
    // not an animated one.
    EXPECT_EQ(mAsserts.countExpression("dynamic_cast<AnimSprite*>(target->getSprite()) && \"Sprite must be anim!\""),
              1);
    EXPECT_EQ(plain->getNumAffectors(), 0u);
}

TEST_F(FollowShadeTest, NoCloneIsMadeAndASequenceHoldingTheShadeSkipsIt)
{
    FollowShadeAffector* shade = FollowShadeAffector::create(TimeRange(0, 1), mTarget, Vec2(), mOwner, Vec2());
    EXPECT_EQ(shade->clone(), nullptr);
    EXPECT_EQ(mAsserts.countExpression("Clone not implemented!"), 1);
    // Clearing the reports makes the next count show the sequence's own attempt to clone, apart
    // from the direct call above.
    mAsserts.clear();
    EXPECT_TRUE(mGameSprite->addAffector(SequenceAffector::create(0.0f, shade, 0.0f, nullptr)));
    step(0.1f);
    EXPECT_EQ(mAsserts.countExpression("Clone not implemented!"), 1);
    // With its only child skipped and no time to wait, the sequence has nothing left to do and
    // ends.
    EXPECT_EQ(affectorsOf(mGameSprite), 0u);
}
}  // namespace
