#include "graphics/2d/GameSprite.h"

#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSpriteTestFixture.h"

#include <string>
#include <vector>

namespace
{
using zyr_test::GameSpriteTest;
using zyr_test::JournalAffector;
using Journal = std::vector<std::string>;

struct FinishListener : GameSprite::Listener
{
    std::vector<GameSprite*> finished;
    uint8_t flagsAtFinish = 0;
    void onFinished(GameSprite* gameSprite) override
    {
        finished.push_back(gameSprite);
        flagsAtFinish = gameSprite->getFlags();
    }
};

// Moves the sprite by a fixed offset once, then stays.
struct NudgeAffector : GameSprite::Affector
{
    Vec2 by;
    explicit NudgeAffector(Vec2 offset) : by(offset) {}
    void release() override { delete this; }
    bool update(GameSprite* gameSprite, float) override
    {
        Sprite* s = gameSprite->getSprite();
        s->setPosition(Vec2(s->getPosition().x + by.x, s->getPosition().y + by.y));
        by = Vec2();
        return true;
    }
    GameSprite::Affector* clone() override { return new NudgeAffector(by); }
};

// Stays when added; removes its game sprite from inside its next update.
struct RemovingAffector : GameSprite::Affector
{
    Journal& journal;
    explicit RemovingAffector(Journal& j) : journal(j) {}
    void release() override
    {
        journal.push_back("release remover");
        delete this;
    }
    bool update(GameSprite* gameSprite, float dt) override
    {
        if (dt == 0)
            return true;
        gameSprite->remove();
        return false;
    }
    GameSprite::Affector* clone() override { return new RemovingAffector(journal); }
};

TEST_F(GameSpriteTest, NewGameSpritesStartAtTheSpriteCentreWithRisingIds)
{
    Sprite* s = looseSprite();
    s->setPosition(Vec2(4, 6));
    GameSprite* first = GameSprite::createFromSprite(s, GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, -1);
    GameSprite* second = owning();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getPosition().x, 9);
    EXPECT_EQ(first->getPosition().y, 16);
    EXPECT_EQ(first->getSprite(), s);
    EXPECT_EQ(first->getElapsedTime(), 0);
    EXPECT_EQ(second->getUID(), first->getUID() + 1);
    EXPECT_GE(first->getUID(), 1u);
    EXPECT_EQ(queued(), (std::vector<Vary*>{first, second}));
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(GameSpriteTest, CreationRefusesMissingSpritesWrongTypesAndFullQueues)
{
    EXPECT_EQ(GameSprite::createFromSprite(nullptr, GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, -1), nullptr);
    EXPECT_TRUE(mAsserts.reports().empty());

    const int32_t before = Sprite::getNumObtained();
    struct Case
    {
        const char* name;
        uint8_t flags;
        int32_t queue;
        const char* report;  // null: refused without a report
        bool spriteDestroyed;
        bool spriteHidden;
    };
    const Case cases[] = {
        {"animated flag, owned plain sprite", GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED, -1,
         "!\"Invalid sprite type!\"", true, false},
        {"animated flag, plain sprite not owned", GAME_SPRITE_FLAG_HIDE_SPRITE | GAME_SPRITE_FLAG_ANIMATED, -1,
         "!\"Invalid sprite type!\"", false, false},
        {"missing queue, owned", GAME_SPRITE_FLAG_DESTROY_SPRITE, 9, nullptr, true, false},
        {"missing queue, hidden", GAME_SPRITE_FLAG_HIDE_SPRITE, 9, nullptr, false, true},
        {"missing queue, neither", 0, 9, nullptr, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mAsserts.clear();
        Sprite* s = looseSprite();
        EXPECT_EQ(GameSprite::createFromSprite(s, c.flags, nullptr, c.queue), nullptr);
        EXPECT_EQ(mAsserts.countExpression(c.report ? c.report : ""), c.report ? 1 : 0);
        EXPECT_EQ(Sprite::getNumObtained(), before + (c.spriteDestroyed ? 0 : 1));
        if (!c.spriteDestroyed)
        {
            EXPECT_EQ(s->isVisible(), !c.spriteHidden);
            Sprite::remove(s);
        }
    }
    EXPECT_TRUE(queued().empty());

    // A full queue refuses the next one.
    for (uint32_t i = 0; i < kQueueCapacity; ++i)
        ASSERT_NE(owning(), nullptr);
    const int32_t full = Sprite::getNumObtained();
    EXPECT_EQ(owning(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), full);
}

TEST_F(GameSpriteTest, NegativeQueueMeansTheDefaultQueue)
{
    vary::QueueParams params = vary::appQueueParams();
    ASSERT_TRUE(vary::createQueue(5, params));
    GameSprite::init(5);
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->_getQueue(), 5);
    GameSprite* explicitQueue =
        GameSprite::createFromSprite(looseSprite(), GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, kQueue);
    ASSERT_NE(explicitQueue, nullptr);
    EXPECT_EQ(explicitQueue->_getQueue(), kQueue);

    // A negative default is reported, stored, and then refuses creation.
    GameSprite::init(-2);
    EXPECT_EQ(mAsserts.countExpression("defaultQueue >= 0"), 1);
    EXPECT_EQ(GameSprite::getDefaultQueue(), -2);
    const int32_t before = Sprite::getNumObtained();
    EXPECT_EQ(owning(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), before);
}

TEST_F(GameSpriteTest, AddedAffectorRunsOnceAtZeroAndStaysOnlyWhenItAsksTo)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    EXPECT_TRUE(gs->addAffector(new JournalAffector(journal, "stays", 3)));
    EXPECT_TRUE(gs->addAffector(new JournalAffector(journal, "done", 1)));
    EXPECT_EQ(journal, (Journal{"stays 0", "done 0", "release done"}));
    EXPECT_EQ(gs->getNumAffectors(), 1u);
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(GameSpriteTest, AddAffectorRefusesNullFullListAndMissingSprite)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    EXPECT_FALSE(gs->addAffector(nullptr));
    EXPECT_EQ(mAsserts.countExpression("affector"), 1);

    for (uint32_t i = 0; i < GameSprite::kMaxAffectors; ++i)
        ASSERT_TRUE(gs->addAffector(new JournalAffector(journal, std::to_string(i), 100)));
    journal.clear();
    EXPECT_FALSE(gs->addAffector(new JournalAffector(journal, "13th", 100)));
    EXPECT_EQ(mAsserts.countExpression("mAffectors.canAdd()"), 1);
    EXPECT_EQ(journal, (Journal{"release 13th"}));
    EXPECT_EQ(gs->getNumAffectors(), GameSprite::kMaxAffectors);

    journal.clear();
    GameSprite bare(nullptr, nullptr);
    EXPECT_FALSE(bare.addAffector(new JournalAffector(journal, "no sprite", 100)));
    EXPECT_EQ(mAsserts.countExpression("mSprite"), 1);
    EXPECT_EQ(journal, (Journal{"release no sprite"}));
}

TEST_F(GameSpriteTest, FinishedAffectorLeavesTheListByTheOrderFlag)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        Journal step;  // the calls of one step
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"last takes its place, updated in the same step", 0, {"a", "release a", "c", "b"}, {"c", "b"}},
        {"order kept", GAME_SPRITE_FLAG_ORDERED_AFFECTORS, {"a", "release a", "b", "c"}, {"b", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal& journal = mJournal;
        journal.clear();
        GameSprite* gs = owning(c.flags);
        ASSERT_NE(gs, nullptr);
        gs->addAffector(new JournalAffector(journal, "a", 2));
        gs->addAffector(new JournalAffector(journal, "b", 5));
        gs->addAffector(new JournalAffector(journal, "c", 5));
        journal.clear();
        vary::update(0.1f);
        EXPECT_EQ(journal, c.step);
        std::vector<std::string> left;
        for (uint32_t i = 0; i < gs->getNumAffectors(); ++i)
            left.push_back(static_cast<JournalAffector*>(gs->getAffector(i))->name);
        EXPECT_EQ(left, c.left);
        gs->remove();
    }
}

TEST_F(GameSpriteTest, PausedGameSpriteStandsStillUntilPlayed)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new JournalAffector(journal, "a", 100));
    vary::update(0.25f);
    gs->pause();
    EXPECT_TRUE(gs->isPaused());
    journal.clear();
    for (int i = 0; i < 3; ++i)
        vary::update(0.5f);
    EXPECT_TRUE(journal.empty());
    EXPECT_FLOAT_EQ(gs->getElapsedTime(), 0.25f);
    EXPECT_TRUE(isQueued(gs));

    gs->play();
    EXPECT_FALSE(gs->isPaused());
    vary::update(0.5f);
    EXPECT_EQ(journal, (Journal{"a"}));
    EXPECT_FLOAT_EQ(gs->getElapsedTime(), 0.75f);
}

TEST_F(GameSpriteTest, WithoutAffectorsTheGameSpriteFinishesAtItsFirstUpdate)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        bool destroyed;
        bool hidden;
    };
    const Case cases[] = {
        {"owned sprite destroyed", GAME_SPRITE_FLAG_DESTROY_SPRITE, true, false},
        {"owning wins over hiding", GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_HIDE_SPRITE, true, false},
        {"sprite hidden", GAME_SPRITE_FLAG_HIDE_SPRITE, false, true},
        {"sprite left alone", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FinishListener listener;
        const int32_t before = Sprite::getNumObtained();
        Sprite* s = looseSprite();
        GameSprite* gs = GameSprite::createFromSprite(s, c.flags, &listener, -1);
        ASSERT_NE(gs, nullptr);
        vary::update(0.1f);
        EXPECT_EQ(listener.finished, std::vector<GameSprite*>{gs});
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(Sprite::getNumObtained(), before + (c.destroyed ? 0 : 1));
        if (!c.destroyed)
        {
            EXPECT_EQ(s->isVisible(), !c.hidden);
            Sprite::remove(s);
        }
    }
}

TEST_F(GameSpriteTest, GameSpriteStaysWhileAnAffectorRuns)
{
    Journal& journal = mJournal;
    journal.clear();
    FinishListener listener;
    GameSprite* gs = owning(0, &listener);
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new JournalAffector(journal, "a", 3));  // the dt-0 call, then two steps
    vary::update(0.1f);
    EXPECT_TRUE(isQueued(gs));
    EXPECT_TRUE(listener.finished.empty());
    vary::update(0.1f);
    EXPECT_EQ(listener.finished, std::vector<GameSprite*>{gs});
    EXPECT_TRUE(queued().empty());
}

TEST_F(GameSpriteTest, RemoveEndsTheGameSpriteAndTheQueueDeletesItNextStep)
{
    Journal& journal = mJournal;
    journal.clear();
    FinishListener listener;
    const int32_t before = Sprite::getNumObtained();
    GameSprite* gs = owning(0, &listener);
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new JournalAffector(journal, "a", 100));
    gs->addAffector(new JournalAffector(journal, "b", 100));
    journal.clear();

    gs->remove();
    EXPECT_FALSE(gs->isValid());
    EXPECT_EQ(journal, (Journal{"release b", "release a"}));
    EXPECT_EQ(Sprite::getNumObtained(), before);
    EXPECT_TRUE(mAsserts.reports().empty());

    // Removed: the accessors and a second removal report.
    EXPECT_EQ(gs->getSprite(), nullptr);
    gs->pause();
    EXPECT_FALSE(gs->isPaused());
    gs->remove();
    EXPECT_EQ(mAsserts.countExpression("mGameSpriteIsValid"), 4);

    EXPECT_TRUE(isQueued(gs));
    vary::update(0.1f);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(listener.finished.empty());  // ended early: no finish notice
}

TEST_F(GameSpriteTest, AGameSpriteThatEndsLeavesItsListenersList)
{
    Journal& journal = mJournal;
    struct Case
    {
        const char* name;
        void (*end)(GameSprite* gs);
        size_t finishNotices;
        uint32_t stillListenedTo;  // the other game sprite is still there, or went too
    };
    const Case cases[] = {
        {"finished", [](GameSprite*) { vary::update(0.1f); }, 1, 1},
        {"removed, then dropped by its queue",
         [](GameSprite* gs) {
             gs->remove();
             vary::update(0.1f);
         },
         0, 1},
        {"its queue cleared", [](GameSprite*) { vary::clearQueue(kQueue); }, 0, 0},
        {"deleted", [](GameSprite* gs) { GameSprite::safeDelete(&gs); }, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FinishListener listener;
        GameSprite* gs = owning(0, &listener);
        ASSERT_NE(gs, nullptr);
        // A second one keeps running, so the listener stays in use.
        GameSprite* other = owning(0, &listener);
        other->addAffector(new JournalAffector(journal, "long", 100));
        EXPECT_EQ(listener.getNumGameSprites(), 2u);
        c.end(gs);
        EXPECT_EQ(listener.finished.size(), c.finishNotices);
        EXPECT_EQ(listener.getNumGameSprites(), c.stillListenedTo);
        vary::clearQueue(kQueue);
        EXPECT_EQ(listener.getNumGameSprites(), 0u);
    }
}

TEST_F(GameSpriteTest, AListenerThatEndsFirstIsClearedFromItsGameSprites)
{
    FinishListener kept;
    auto* ending = new FinishListener;
    GameSprite* a = owning(0, ending);
    GameSprite* b = owning(0, ending);
    GameSprite* moved = owning(0, ending);
    ASSERT_TRUE(a && b && moved);
    moved->setListener(&kept);  // a new listener takes the game sprite from the old one
    EXPECT_EQ(ending->getNumGameSprites(), 2u);
    EXPECT_EQ(kept.getNumGameSprites(), 1u);
    delete ending;
    // Finishing now tells only the listener still alive (under ASan a call
    // into the freed one would stop the test).
    vary::update(0.1f);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(kept.finished, std::vector<GameSprite*>{moved});
    EXPECT_EQ(kept.getNumGameSprites(), 0u);

    // A removed game sprite reports the call and takes the listener all the
    // same, so that the two still forget each other.
    GameSprite* removed = owning();
    removed->remove();
    removed->setListener(&kept);
    EXPECT_EQ(mAsserts.countExpression("mGameSpriteIsValid"), 1);
    EXPECT_EQ(kept.getNumGameSprites(), 1u);
    vary::update(0.1f);
    EXPECT_EQ(kept.getNumGameSprites(), 0u);
    EXPECT_EQ(kept.finished.size(), 1u);
}

TEST_F(GameSpriteTest, AnAffectorMayRemoveItsGameSpriteWhileRunning)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new JournalAffector(journal, "a", 100));
    gs->addAffector(new RemovingAffector(journal));
    gs->addAffector(new JournalAffector(journal, "c", 100));
    journal.clear();
    vary::update(0.1f);
    // Released once each by the removal; the affector after the remover does not run.
    EXPECT_EQ(journal, (Journal{"a", "release c", "release remover", "release a"}));
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(GameSpriteTest, DestructionReleasesAffectorsLastFirstAfterTheSprite)
{
    Journal& journal = mJournal;
    journal.clear();
    const int32_t before = Sprite::getNumObtained();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new JournalAffector(journal, "a", 100));
    gs->addAffector(new JournalAffector(journal, "b", 100));
    journal.clear();
    GameSprite::safeDelete(&gs);
    EXPECT_EQ(gs, nullptr);
    EXPECT_EQ(journal, (Journal{"release b", "release a"}));
    EXPECT_EQ(Sprite::getNumObtained(), before);
    EXPECT_TRUE(queued().empty());
    GameSprite::safeDelete(&gs);  // nothing left to delete
    GameSprite::safeDelete(nullptr);
}

TEST_F(GameSpriteTest, ClearAffectorsReleasesLastFirst)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* gs = owning();
    ASSERT_NE(gs, nullptr);
    for (const char* name : {"a", "b", "c"})
        gs->addAffector(new JournalAffector(journal, name, 100));
    journal.clear();
    gs->clearAffectors();
    EXPECT_EQ(journal, (Journal{"release c", "release b", "release a"}));
    EXPECT_EQ(gs->getNumAffectors(), 0u);
}

TEST_F(GameSpriteTest, SetPositionKeepsTheOffsetAffectorsGave)
{
    Sprite* s = looseSprite();
    s->setPosition(Vec2(-5, -10));  // centre (0, 0)
    GameSprite* gs = GameSprite::createFromSprite(s, GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, -1);
    ASSERT_NE(gs, nullptr);
    gs->addAffector(new NudgeAffector(Vec2(3, 4)));
    EXPECT_EQ(s->getPosition().x, -2);
    EXPECT_EQ(s->getPosition().y, -6);
    gs->setPosition(Vec2(10, 0));
    EXPECT_EQ(s->getPosition().x, 8);
    EXPECT_EQ(s->getPosition().y, -6);
    EXPECT_EQ(gs->getPosition().x, 10);
    EXPECT_EQ(gs->getPosition().y, 0);

    GameSprite bare(nullptr, nullptr);
    bare.setPosition(Vec2(7, 8));
    EXPECT_EQ(bare.getPosition().x, 7);
}

// Three frames at 10 frames per second.
class AnimatedGameSpriteTest : public GameSpriteTest
{
protected:
    void SetUp() override
    {
        GameSpriteTest::SetUp();
        Material* frames[] = {solid(0xFF0000FFu), solid(0xFF00FF00u), solid(0xFFFF0000u)};
        mSlot = AnimSprite::addFramesStorage(frames, 3);
        ASSERT_GE(mSlot, 0);
    }

    void releaseScene() override { AnimSprite::removeFramesStorage(mSlot); }

    AnimSprite* anim(unsigned int spriteFlags)
    {
        AnimSprite* s = AnimSprite::create(mSlot, 1);
        s->setFrameRate(10);
        s->setFlags(spriteFlags);
        return s;
    }

    int32_t mSlot = -1;
};

TEST_F(AnimatedGameSpriteTest, WaitsForTheAnimationToHoldItsLastFrame)
{
    FinishListener listener;
    AnimSprite* s = anim(SPRITE_FLAG_ANIM_HOLD);
    GameSprite* gs = GameSprite::createFromSprite(
        s, GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED | GAME_SPRITE_FLAG_WAIT_ANIMATION, &listener,
        -1);
    ASSERT_NE(gs, nullptr);
    int steps = 0;
    while (isQueued(gs) && steps < 10)
    {
        EXPECT_TRUE(listener.finished.empty());
        vary::update(0.12f);  // past one frame period, short of two
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(listener.finished, std::vector<GameSprite*>{gs});
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(AnimatedGameSpriteTest, WithoutHoldTheAnimationNeverFinishesIt)
{
    AnimSprite* s = anim(0);
    GameSprite* gs = GameSprite::createFromSprite(
        s, GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED | GAME_SPRITE_FLAG_WAIT_ANIMATION, nullptr, -1);
    ASSERT_NE(gs, nullptr);
    for (int i = 0; i < 10; ++i)
        vary::update(0.12f);
    EXPECT_TRUE(isQueued(gs));
}

TEST_F(AnimatedGameSpriteTest, AnimationAdvancesOnlyUnderTheAnimatedFlag)
{
    AnimSprite* advanced = anim(SPRITE_FLAG_ANIM_LOOP);
    AnimSprite* still = anim(SPRITE_FLAG_ANIM_LOOP);
    Journal& journal = mJournal;
    journal.clear();
    GameSprite* a = GameSprite::createFromSprite(advanced, GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED,
                                                 nullptr, -1);
    GameSprite* b = GameSprite::createFromSprite(still, GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, -1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->addAffector(new JournalAffector(journal, "a", 100));
    b->addAffector(new JournalAffector(journal, "b", 100));
    vary::update(0.12f);
    EXPECT_EQ(advanced->getCurFrame(), 1);
    EXPECT_EQ(still->getCurFrame(), 0);
}

TEST_F(GameSpriteTest, AnimationFlagsOnAPlainSpriteAreReportedOnceAndDropped)
{
    const uint8_t bits[] = {GAME_SPRITE_FLAG_ANIMATED, GAME_SPRITE_FLAG_WAIT_ANIMATION};
    for (uint8_t bit : bits)
    {
        SCOPED_TRACE(int(bit));
        mAsserts.clear();
        FinishListener listener;
        GameSprite* gs = owning(0, &listener);
        ASSERT_NE(gs, nullptr);
        gs->setFlag(bit, true);
        Journal& journal = mJournal;
        journal.clear();
        gs->addAffector(new JournalAffector(journal, "a", 4));
        for (int i = 0; i < 3; ++i)
            vary::update(0.1f);
        EXPECT_EQ(mAsserts.countExpression("dynamic_cast<AnimSprite*>(mSprite) != nullptr"), 1);
        // It finished normally once its affector was done, the bit dropped.
        EXPECT_EQ(listener.finished, std::vector<GameSprite*>{gs});
        EXPECT_FALSE(listener.flagsAtFinish & bit);
        EXPECT_TRUE(queued().empty());
    }
}

TEST(TimeRange, ProgressRunsAcrossTheWindow)
{
    struct Case
    {
        float time;
        float progress;
        bool inRange;
        bool finished;
    };
    const Case cases[] = {
        {0.5f, 0.0f, false, false}, {1.0f, 0.0f, true, false}, {2.0f, 0.5f, true, false},
        {2.5f, 0.75f, true, false}, {3.0f, 1.0f, false, true}, {4.0f, 1.0f, false, true},
    };
    TimeRange range(1, 3);
    for (const Case& c : cases)
    {
        range.setTime(c.time);
        EXPECT_FLOAT_EQ(range.getProgress(), c.progress) << c.time;
        EXPECT_EQ(range.inRange(), c.inRange) << c.time;
        EXPECT_EQ(range.isFinished(), c.finished) << c.time;
        EXPECT_FLOAT_EQ(range.getLocalTime(), c.time - 1) << c.time;
    }

    // The easing shapes the inside of the window only.
    range.setEasing([](float p) { return p * p; });
    range.setTime(2.5f);
    EXPECT_FLOAT_EQ(range.getProgress(), 0.5625f);
    range.setTime(3.0f);
    EXPECT_FLOAT_EQ(range.getProgress(), 1.0f);
    range.setTime(0.0f);
    EXPECT_FLOAT_EQ(range.getProgress(), 0.0f);
}

TEST(TimeRange, SetKeepsTheEasingResetClearsAll)
{
    TimeRange range(0, 1);
    range.setEasing([](float p) { return 1 - p; });
    range.update(0.25f);
    range.update(0.25f);
    EXPECT_FLOAT_EQ(range.getTime(), 0.5f);
    range.set(2, 4);
    EXPECT_EQ(range.getTime(), 0);
    EXPECT_EQ(range.getStart(), 2);
    EXPECT_EQ(range.getEnd(), 4);
    range.setTime(3);
    EXPECT_FLOAT_EQ(range.getProgress(), 0.5f);  // 1 - 0.5
    range.setTime(2.5f);
    EXPECT_FLOAT_EQ(range.getProgress(), 0.75f);
    range.reset();
    EXPECT_EQ(range.getEasing(), nullptr);
    EXPECT_EQ(range.getStart(), 0);
    EXPECT_EQ(range.getEnd(), 0);
    EXPECT_EQ(range.getTime(), 0);
    EXPECT_TRUE(range.isFinished());
}
}  // namespace
