#include "affectors/EmitterAffectors.h"

#include "affectors/AffectorTestFixture.h"
#include "affectors/AppearanceAffectors.h"
#include "affectors/MotionAffectors.h"
#include "graphics/2d/GameSpriteTemplate.h"

#include <algorithm>
#include <vector>

namespace
{
using qor_test::AffectorTest;

constexpr float kEmitterEps = 1e-3f;

uint32_t gEmitterRaw = 0;
uint32_t emitterPinned()
{
    return gEmitterRaw;
}

class EmitterTest : public AffectorTest
{
protected:
    void SetUp() override
    {
        AffectorTest::SetUp();
        // Spawned sprites stay for a while, to be looked at.
        mTemplate = GameSpriteTemplate::create("spark", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
        mTemplate->addMaterial(mMaterial);
        mTemplate->addAffector(AlphaAffector::create(TimeRange(0, 100), 1.0f, 1.0f));
        mEmpty = GameSpriteTemplate::create("nothing", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    }
    void TearDown() override
    {
        GameSpriteTemplate::removeAll();
        vary::clearQueue(game_queues::kGameEffects);
        AffectorTest::TearDown();
    }

    // The game sprites on the effects queue other than those of the test,
    // told apart by their sprites: the test keeps its own alive, while a
    // spawned game sprite may take the freed address of a test's one.
    std::vector<GameSprite*> spawned() const
    {
        std::vector<GameSprite*> result;
        int32_t count = 0;
        Vary** objects = vary::getQueueObjects(game_queues::kGameEffects, count);
        for (int32_t i = 0; i < count; ++i)
        {
            auto* gs = static_cast<GameSprite*>(objects[i]);
            if (std::find(mKept.begin(), mKept.end(), gs->getSprite()) == mKept.end())
                result.push_back(gs);
        }
        return result;
    }

    GameSpriteTemplate* mTemplate = nullptr;
    GameSpriteTemplate* mEmpty = nullptr;
};

TEST_F(EmitterTest, APathEmitterSpreadsALongStepsSpritesAlongThePath)
{
    // Centre (0, -7.5); every 0.125 s; layer offset 5.
    GameSprite* gs = gameSprite(Vec2(-5, -17.5f));
    ASSERT_TRUE(gs->addAffector(EmitterAffector::create(TimeRange(0, 10), mTemplate, 0.125f, 0, 5)));
    EXPECT_TRUE(spawned().empty());
    // 100 to the right in one step of three intervals.
    spriteOf(gs)->setPosition(Vec2(95, -17.5f));
    step(0.375f);
    std::vector<GameSprite*> sprites = spawned();
    ASSERT_EQ(sprites.size(), 3u);
    std::vector<float> xs;
    for (GameSprite* s : sprites)
    {
        xs.push_back(s->getSprite()->getCenter().x);
        EXPECT_NEAR(s->getSprite()->getCenter().y, -7.5f, kEmitterEps);
        EXPECT_EQ(s->getSprite()->getLayer(), -7 + 5 + 1000);  // trunc toward zero
    }
    std::sort(xs.begin(), xs.end());
    // Each between the last emission point (0) and the centre at its share.
    EXPECT_NEAR(xs[0], 100.0f / 3, kEmitterEps);
    EXPECT_NEAR(xs[1], 50, kEmitterEps);
    EXPECT_NEAR(xs[2], 100, kEmitterEps);
    // Half an interval more: nothing; the rest of it: one more, from 100 on.
    spriteOf(gs)->setPosition(Vec2(195, -17.5f));
    step(0.0625f);
    EXPECT_EQ(spawned().size(), 3u);
    step(0.0625f);
    EXPECT_EQ(spawned().size(), 4u);
    // Over with its window.
    step(10);
    EXPECT_EQ(affectorsOf(gs), 0u);
}

TEST_F(EmitterTest, AnEmitterWithNothingToSpawnUsesItsTimeAllTheSame)
{
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(EmitterAffector::create(TimeRange(0, 1), mEmpty, 0.1f, 0, 0)));
    step(0.5f);
    EXPECT_TRUE(spawned().empty());
    step(0.5f);
    EXPECT_EQ(affectorsOf(gs), 0u);
    EXPECT_TRUE(spawned().empty());
}

TEST_F(EmitterTest, AnIntervalOfZeroSpawnsOneSpriteAStepReportedOnce)
{
    math::setRandomSource(emitterPinned);
    gEmitterRaw = 0;
    RectEmitterAffector::Params p;  // interval 0
    GameSprite* path = gameSprite();
    GameSprite* rect = gameSprite();
    mLogs.clear();
    ASSERT_TRUE(path->addAffector(EmitterAffector::create(TimeRange(0, 10), mTemplate, 0, 0, 0)));
    ASSERT_TRUE(rect->addAffector(RectEmitterAffector::create(TimeRange(0, 10), mTemplate, p)));
    EXPECT_EQ(spawned().size(), 2u);
    step(0.1f);
    step(0.1f);
    EXPECT_EQ(spawned().size(), 6u);
    EXPECT_EQ(mLogs.count("an interval of 0 or less"), 2);
    path->clearAffectors();
    rect->clearAffectors();
}

TEST_F(EmitterTest, ARectEmitterPlacesTurnsAndLayersItsSprites)
{
    math::setRandomSource(emitterPinned);
    GameLuaObject* object = objectAt("pod", Vec2(12, 9));
    const Vec2 objectCentre = map::cellToPos(Vec2(12, 9));
    const struct
    {
        const char* name;
        uint32_t raw;  // every draw: raw / 10000
        Vec2 size;
        int16_t layerSpread;
        float angleSpread;
        GameLuaObject* anchor;
        Vec2 point;  // the emitter's centre is (5, 10)
        int32_t layer;
        float angle;
    } cases[] = {
        {"a point", 0, Vec2(), 0, 0, nullptr, Vec2(8, 14), 40, 30},
        // The top of each draw (50004 % 10001 = 10000, 50004 % 5 = 4): the
        // rectangle's corner, the last layer, the whole spread.
        {"the far corner", 50004, Vec2(10, 20), 4, 90, nullptr, Vec2(13, 24), 44, 120},
        {"the near corner", 0, Vec2(10, 20), 4, 90, nullptr, Vec2(3, 4), 40, 30},
        {"around an object", 0, Vec2(), 0, 0, object, objectCentre + Vec2(3, 4), 40, 30},
        // A negative layer spread is taken as 0.
        {"reversed layers", 10000, Vec2(), -3, 0, nullptr, Vec2(8, 14), 40, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gEmitterRaw = c.raw;
        RectEmitterAffector::Params p;
        p.minimumInterval = 0.5f;
        p.offset = Vec2(3, 4);
        p.size = c.size;
        p.layer = 40;
        p.layerSpread = c.layerSpread;
        p.angle = 30;
        p.angleSpread = c.angleSpread;
        p.object = c.anchor;
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(RectEmitterAffector::create(TimeRange(0, 0.5f), mTemplate, p)));
        step(0.5f);
        const std::vector<GameSprite*> sprites = spawned();
        ASSERT_EQ(sprites.size(), 1u);
        const Sprite& s = *sprites[0]->getSprite();
        EXPECT_VEC_NEAR(s.getCenter(), c.point, kEmitterEps);
        EXPECT_EQ(s.getLayer(), c.layer);
        EXPECT_NEAR(s.getAngle(), c.angle, kEmitterEps);
        EXPECT_EQ(affectorsOf(gs), 0u);
        vary::clearQueue(game_queues::kGameEffects);
    }
}

TEST_F(EmitterTest, FollowingSpritesStayGluedForTheirFollowWindow)
{
    math::setRandomSource(emitterPinned);
    gEmitterRaw = 0;
    // Glued to the emitting sprite and its layer (+2) for two seconds. A
    // spark spawned in a step may already run in that step.
    RectEmitterAffector::Params p;
    p.minimumInterval = 0.5f;
    p.offset = Vec2(3, 4);
    p.layer = 2;
    p.followStart = 0;
    p.followEnd = 2;
    p.follow = true;
    GameSprite* gs = gameSprite();
    spriteOf(gs)->setLayer(50);
    ASSERT_TRUE(gs->addAffector(RectEmitterAffector::create(TimeRange(0, 0.5f), mTemplate, p)));
    step(0.5f);
    std::vector<GameSprite*> sprites = spawned();
    ASSERT_EQ(sprites.size(), 1u);
    Sprite& spark = *sprites[0]->getSprite();
    EXPECT_VEC_NEAR(spark.getCenter(), Vec2(8, 14), kEmitterEps);
    EXPECT_EQ(spark.getLayer(), 52);
    // The emitter is done; its spark follows it for its own window.
    spriteOf(gs)->setPosition(Vec2(100, 0));
    spriteOf(gs)->setLayer(60);
    step(0.5f);
    EXPECT_VEC_NEAR(spark.getCenter(), Vec2(108, 14), kEmitterEps);
    EXPECT_EQ(spark.getLayer(), 62);
    spriteOf(gs)->setPosition(Vec2(200, 0));
    step(2);
    EXPECT_VEC_NEAR(spark.getCenter(), Vec2(208, 14), kEmitterEps);
    spriteOf(gs)->setPosition(Vec2(300, 0));
    step(0.5f);
    EXPECT_VEC_NEAR(spark.getCenter(), Vec2(208, 14), kEmitterEps);

    // Around a scene object: it follows the object.
    vary::clearQueue(game_queues::kGameEffects);
    GameLuaObject* object = objectAt("pod", Vec2(12, 9));
    p.object = object;
    GameSprite* other = gameSprite();
    ASSERT_TRUE(other->addAffector(RectEmitterAffector::create(TimeRange(0, 0.5f), mTemplate, p)));
    step(0.5f);
    sprites = spawned();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_VEC_NEAR(sprites[0]->getSprite()->getCenter(), map::cellToPos(Vec2(12, 9)) + Vec2(3, 4), kEmitterEps);
    object->getGamePosition()->setPosFromCenter(Vec2(20, 20));
    step(0.25f);
    EXPECT_VEC_NEAR(sprites[0]->getSprite()->getCenter(), map::cellToPos(Vec2(20, 20)) + Vec2(3, 4), kEmitterEps);
}
}  // namespace
