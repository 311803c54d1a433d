/*
 * Checks the linear affectors through a queued game sprite, then the pool and the time window on
 * their own. An affector made by create() is handed to a game sprite, vary::update steps the
 * queue, and the value is read back from the sprite. The pool of each kind is static and shared by
 * the tests, so an affector left out by one test would show in another's counts. For that reason
 * an affector that no game sprite or template took is released by hand.
 */
#include "graphics/2d/Affectors.h"

#include "graphics/2d/GameSpriteTestFixture.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "testing/LogCapture.h"

#include <vector>

namespace
{
using zyr_test::GameSpriteTest;

// One affector kind: its value read back from the sprite as two numbers
// (the same one twice for single values).
struct Kind
{
    const char* name;
    GameSprite::Affector* (*make)(const TimeRange& range);  // from 0 to 10 (0 to 20 for the second)
    // A single value v comes back as (v, 2v), so one expected pair, (10p, 20p) at progress p, fits
    // all three kinds.
    Vec2 (*read)(const Sprite& sprite);
    Vec2 untouched;  // the sprite's value before any affector
};

// Alpha and scale rest at 1, away from the start value 0, so a write before the window opens would
// show.
const Kind kKinds[] = {
    {"alpha", [](const TimeRange& r) -> GameSprite::Affector* { return LinearAlphaAffector::create(0, 10, r); },
     [](const Sprite& s) { return Vec2(s.getAlpha(), s.getAlpha() * 2); }, Vec2(1, 2)},
    {"scale",
     [](const TimeRange& r) -> GameSprite::Affector* {
         return LinearScaleAffector::create(Vec2(0, 0), Vec2(10, 20), r);
     },
     [](const Sprite& s) { return s.getScale(); }, Vec2(1, 1)},
    {"rotate", [](const TimeRange& r) -> GameSprite::Affector* { return LinearRotateAffector::create(0, 10, r); },
     [](const Sprite& s) { return Vec2(s.getAngle(), s.getAngle() * 2); }, Vec2(0, 0)},
};

// `at` only labels a failure: the caller passes the step's progress, or 0 for the check made
// before the first step.
void expectValue(const Kind& kind, const Sprite& sprite, Vec2 value, float at)
{
    EXPECT_FLOAT_EQ(kind.read(sprite).x, value.x) << "at " << at;
    EXPECT_FLOAT_EQ(kind.read(sprite).y, value.y) << "at " << at;
}

// Runs the same steps for every kind. Expected pairs: untouched at 0.5 s, (0, 0) at 1 s, (5, 10)
// at 2 s, (7.5, 15) at 2.5 s and (10, 20) at 3.1 s, where the overshoot past 3 s must not carry
// the value beyond its end.
TEST_F(GameSpriteTest, AffectorsFollowTheirWindowAndLeaveWhenItIsOver)
{
    for (const Kind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        // The sprite outlives the game sprite, to be read after the last step.
        Sprite* s = keep(looseSprite());
        GameSprite* gs = GameSprite::createFromSprite(s, 0, nullptr, -1);
        ASSERT_NE(gs, nullptr);
        // Window 1 s to 3 s; the queue passes each step unchanged.
        ASSERT_TRUE(gs->addAffector(kind.make(TimeRange(1, 3))));
        expectValue(kind, *s, kind.untouched, 0);
        struct Step
        {
            float dt;
            float progress;  // negative: still untouched
            bool stays;
        };
        const Step steps[] = {
            {0.5f, -1, true},                                           // 0.5 s
            {0.5f, 0, true},                                            // 1 s: the start value
            {1.0f, 0.5f, true}, {0.5f, 0.75f, true}, {0.6f, 1, false},  // 3.1 s: the end value, finished
        };
        for (const Step& step : steps)
        {
            vary::update(step.dt);
            const float p = step.progress;
            expectValue(kind, *s, p < 0 ? kind.untouched : Vec2(10 * p, 20 * p), p);
            EXPECT_EQ(isQueued(gs), step.stays);
            // After the last step only the sprite's value is checked, because the sprite outlives
            // the game sprite.
            if (step.stays)
            {
                EXPECT_EQ(gs->getNumAffectors(), 1u);
            }
        }
        // Its last affector gone, the game sprite left the queue.
    }
}

// Adding is enough to apply an affector whose window starts at 0: the alpha jumps from 0.3 to the
// start value 1 before any queue update.
TEST_F(GameSpriteTest, AffectorsSetTheStartValueWhenAddedAndEaseInside)
{
    Sprite* s = keep(looseSprite());
    s->setAlpha(0.3f);
    GameSprite* gs = GameSprite::createFromSprite(s, 0, nullptr, -1);
    ASSERT_NE(gs, nullptr);
    TimeRange range(0, 2);
    // The easing bends the progress, not the value: half of the time gives 0.25, so the fade from
    // 1 to 0 has covered only a quarter.
    range.setEasing([](float p) { return p * p; });
    ASSERT_TRUE(gs->addAffector(LinearAlphaAffector::create(1, 0, range)));
    EXPECT_FLOAT_EQ(s->getAlpha(), 1);
    vary::update(1.0f);
    EXPECT_FLOAT_EQ(s->getAlpha(), 0.75f);  // 1 - 0.5^2
    // This reaches 3 s, past the end at 2 s; the value stops at the end value instead of running
    // on below 0.
    vary::update(2.0f);
    EXPECT_FLOAT_EQ(s->getAlpha(), 0);
    EXPECT_FALSE(isQueued(gs));
}

// A window of no length is already over when the affector is added, so addAffector itself writes
// the end value and lets the affector go. No queue update is needed.
TEST_F(GameSpriteTest, AnEmptyWindowAppliesTheEndValueAndFinishesAtOnce)
{
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    // Read before create() takes an element, so an equal count afterwards proves that the finished
    // affector went back to the pool.
    const uint32_t freeBefore = LinearRotateAffector::pool().getNumFree();
    // True says that the affector was accepted, not that it is still held: the count below is
    // already 0.
    EXPECT_TRUE(gs->addAffector(LinearRotateAffector::create(0, 2, TimeRange(0, 0))));
    EXPECT_FLOAT_EQ(gs->getSprite()->getAngle(), 2);
    EXPECT_EQ(gs->getNumAffectors(), 0u);
    EXPECT_EQ(LinearRotateAffector::pool().getNumFree(), freeBefore);
}

// The copy must carry the values, the window and the easing, yet keep its own time, so that
// running one does not move the other.
TEST_F(GameSpriteTest, CloneCopiesValuesAndWindowIntoANewPooledAffector)
{
    TimeRange range(1, 2);
    range.setEasing([](float p) { return p / 2; });
    LinearScaleAffector* original = LinearScaleAffector::create(Vec2(1, 2), Vec2(3, 4), range);
    ASSERT_NE(original, nullptr);
    auto* copy = static_cast<LinearScaleAffector*>(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // clone() goes through create(), so the copy takes an element of the same pool as long as one
    // is free.
    EXPECT_TRUE(LinearScaleAffector::pool().own(copy));
    EXPECT_EQ(copy->getFrom().y, 2);
    EXPECT_EQ(copy->getTo().x, 3);
    EXPECT_EQ(copy->getTimeRange().getStart(), 1);
    EXPECT_EQ(copy->getTimeRange().getEnd(), 2);
    EXPECT_EQ(copy->getTimeRange().getEasing(), range.getEasing());

    // The copy runs on its own.
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    gs->addAffector(copy);
    // Half of the window from 1 s to 2 s has passed: progress 0.5, which the copied easing halves
    // to 0.25. With the easing lost, x would be 2.
    vary::update(1.5f);
    EXPECT_FLOAT_EQ(gs->getSprite()->getScale().x, 1.5f);  // 1 + 2 * (0.5 / 2)
    // No game sprite runs the original, so its time stays at 0 while the copy's moves.
    EXPECT_EQ(original->getTimeRange().getTime(), 0);
    original->release();
}

// Each kind has a static pool of its own, so taking an alpha affector lowers the alpha count by
// one and leaves the rotate count alone.
TEST_F(GameSpriteTest, PooledAffectorsReturnToTheirOwnFreeStack)
{
    AffectorPool<LinearAlphaAffector>& alphas = LinearAlphaAffector::pool();
    const uint32_t freeAlphas = alphas.getNumFree();
    const uint32_t freeRotates = LinearRotateAffector::pool().getNumFree();

    LinearAlphaAffector* a = LinearAlphaAffector::create(0, 1, TimeRange(0, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(alphas.own(a));
    EXPECT_EQ(alphas.getNumFree(), freeAlphas - 1);
    EXPECT_EQ(LinearRotateAffector::pool().getNumFree(), freeRotates);
    a->release();
    EXPECT_EQ(alphas.getNumFree(), freeAlphas);
    // The top of the free stack is handed out again.
    LinearAlphaAffector* again = LinearAlphaAffector::create(0, 1, TimeRange(0, 1));
    EXPECT_EQ(again, a);
    again->release();
}

// Running out of elements is a normal case, not an error: further affectors come from the engine
// allocator, and release() tells the two origins apart by own().
TEST_F(GameSpriteTest, AnExhaustedPoolFallsBackToTheAllocator)
{
    AffectorPool<LinearRotateAffector>& pool = LinearRotateAffector::pool();
    std::vector<LinearRotateAffector*> taken;
    // The loop ends because each create() takes one element of the block while any is free.
    while (pool.getNumFree() > 0)
        taken.push_back(LinearRotateAffector::create(0, 1, TimeRange(0, 1)));
    LinearRotateAffector* extra = LinearRotateAffector::create(0, 1, TimeRange(0, 1));
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(pool.own(extra));
    extra->release();  // freed, not pushed onto the stack
    EXPECT_EQ(pool.getNumFree(), 0u);
    for (LinearRotateAffector* r : taken)
        r->release();
    // Compared with the full capacity, so this also needs every rotate affector of earlier tests
    // to be back.
    EXPECT_EQ(pool.getNumFree(), pool.getCapacity());
    EXPECT_TRUE(mAsserts.reports().empty());
}
}  // namespace

namespace
{
// The least that satisfies the affector interface. Its release() does nothing, which suits the
// uses below: objects on the stack, and pool elements that the test returns through the pool
// itself.
struct Plain : TimeRangeAffector
{
    void release() override {}
    bool update(GameSprite*, float) override { return true; }
    GameSprite::Affector* clone() override { return nullptr; }
};

// Takes one pool through its whole life: no storage, a block of two, a refused second create, a
// refused destroy with an element out, and the final destroy.
TEST(AffectorPoolTest, StorageIsMadeAndGivenBackOnlyWhenAsked)
{
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture logs;
    AffectorPool<Plain> pool;
    // Without storage everything comes from the allocator and goes back there.
    EXPECT_FALSE(pool.hasStorage());
    Plain* loose = pool.obtain();
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(pool.own(loose));
    pool.release(loose);

    ASSERT_TRUE(pool.create(2));
    EXPECT_EQ(pool.getNumFree(), 2u);
    // A second create is the caller's mistake: reported, the storage unchanged.
    EXPECT_FALSE(pool.create(5));
    // The text must match the string that AffectorPool::create reports, character for character.
    EXPECT_EQ(asserts.countExpression("!mPool && !mFreeStack"), 1);
    EXPECT_EQ(pool.getCapacity(), 2u);

    // With an element out the storage is kept, with a line; once it is back
    // the storage goes.
    Plain* a = pool.obtain();
    EXPECT_TRUE(pool.own(a));
    EXPECT_FALSE(pool.isFull());
    EXPECT_FALSE(pool.destroy());
    // The 1 is the capacity 2 less the 1 element still free.
    EXPECT_EQ(logs.count("Affector pool of 2 kept at its release: 1 still in use"), 1);
    EXPECT_TRUE(pool.hasStorage());
    pool.release(a);
    EXPECT_TRUE(pool.isFull());
    EXPECT_TRUE(pool.destroy());
    EXPECT_FALSE(pool.hasStorage());
    // The refused destroy only logs, so the one report is still that of the second create.
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(GameSpriteTest, AnAffectorHasOneOwnerOnly)
{
    zyr_test::LogCapture logs;
    GameSprite* first = owning();
    GameSprite* second = owning();
    ASSERT_TRUE(first && second);
    // The window is 10 s long and the queue is not stepped here, so the affector cannot finish and
    // leave its owner during the test.
    LinearAlphaAffector* fade = LinearAlphaAffector::create(1, 0, TimeRange(0, 10));
    EXPECT_FALSE(fade->isOwned());
    ASSERT_TRUE(first->addAffector(fade));
    EXPECT_TRUE(fade->isOwned());
    // Handed over again: refused and left where it is, not released.
    EXPECT_FALSE(second->addAffector(fade));
    GameSpriteTemplate* t = GameSpriteTemplate::create("owner", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, kQueue);
    EXPECT_FALSE(t->addAffector(fade));
    EXPECT_EQ(t->getNumAffectors(), 0u);
    // One line comes from the second game sprite and one from the template.
    EXPECT_EQ(logs.count("already has an owner"), 2);
    EXPECT_EQ(second->getNumAffectors(), 0u);
    ASSERT_EQ(first->getNumAffectors(), 1u);
    EXPECT_EQ(first->getAffector(0), fade);

    // A copy is a new affector without an owner.
    GameSprite::Affector* copy = fade->clone();
    EXPECT_FALSE(copy->isOwned());
    EXPECT_TRUE(t->addAffector(copy));
    GameSpriteTemplate::remove(t);
}

// A serial stays the same for one affector's life and goes dead at its release. An address cannot
// serve for this, since the pool hands the same element out again.
TEST_F(GameSpriteTest, AScriptSerialNamesOnlyTheLivingAffector)
{
    LinearAlphaAffector* a = LinearAlphaAffector::create(1, 0, TimeRange(0, 1));
    const uint64_t serial = a->getScriptSerial();
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(a->getScriptSerial(), serial);
    EXPECT_TRUE(luaZyr::ScriptLife::isLive(serial));
    a->release();
    EXPECT_FALSE(luaZyr::ScriptLife::isLive(serial));
    // The same storage again is another affector with another number.
    LinearAlphaAffector* b = LinearAlphaAffector::create(1, 0, TimeRange(0, 1));
    // Only the pointer values are compared; `a` is already released and must not be read through.
    EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(a));
    EXPECT_NE(b->getScriptSerial(), serial);
    b->release();
}

// The new end is max(time, start) + t: max(2.5, 1) + 0 = 2.5, max(1, 4) + 3 = 7, and max(5, 0) + 2
// = 7. Start and time must stay as they were.
TEST(TimeRangeAffectorTest, TimeToFinishCountsFromTheLaterOfTimeAndStart)
{
    struct Case
    {
        float start, end, time, t;
        float newEnd;
    } cases[] = {
        {1, 10, 2.5f, 0, 2.5f},  // running: now + t
        {4, 10, 1, 3, 7},        // not started: start + t
        {0, 1, 5, 2, 7},         // already over: from the time
    };
    for (const Case& c : cases)
    {
        Plain a;
        a.getTimeRange().set(c.start, c.end);
        a.getTimeRange().setTime(c.time);
        EXPECT_TRUE(a.setTimeToFinish(c.t));
        EXPECT_FLOAT_EQ(a.getTimeRange().getEnd(), c.newEnd) << c.start << " " << c.time;
        EXPECT_FLOAT_EQ(a.getTimeRange().getStart(), c.start);
        EXPECT_FLOAT_EQ(a.getTimeRange().getTime(), c.time);
    }
}
}  // namespace
