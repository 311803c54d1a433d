#pragma once

// Game sprites on the running engine with the map: the effects queue passing
// each step through unchanged, the affector pools made, one 10 x 20 sprite
// material and scene objects placed by their centre cell.

#include "affectors/AffectorRandom.h"
#include "affectors/affector_buffer.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/map/MapTestFixture.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "math/Random.h"

#include <map>
#include <vector>

namespace qor_test
{
class AffectorTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        vary::QueueParams params;
        params.capacity = 64;
        params.minStep = 0.0f;
        params.maxStep = 100.0f;
        params.name = "VARY_GAME_EFFECTS_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kGameEffects, params));
        GameSprite::init(int32_t(game_queues::kGameEffects));
        affector_buffer::initBuffers();
        affector_random::seed(1);
        mTexture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
        mMaterial = Material::create(mTexture, "white", nullptr);
        mAsserts.clear();
        mLogs.clear();
    }

    void TearDown() override
    {
        math::setRandomSource(nullptr);
        vary::destroyQueue(game_queues::kGameEffects);
        GameSprite::shutdown();
        for (Sprite* s : mKept)
            s->destroy();
        EXPECT_TRUE(affector_buffer::allBuffersFull());
        affector_buffer::releaseBuffers();
        mMaterial->release();
        mTexture->release();
        MapTest::TearDown();
    }

    // A 10 x 20 sprite whose top-left corner is at `at`, kept by the test.
    Sprite* keptSprite(const Vec2& at = Vec2())
    {
        Sprite* s = Sprite::create(mMaterial, 1);
        s->setSize(Vec2(10, 20));
        s->setPosition(at);
        mKept.push_back(s);
        return s;
    }

    // A game sprite on a kept sprite; it does not destroy it. The queue
    // deletes the game sprite at the step after its last affector ended, so
    // tests read the sprite and the affectors through the helpers below.
    GameSprite* gameSprite(const Vec2& at = Vec2())
    {
        Sprite* sprite = keptSprite(at);
        GameSprite* gs = GameSprite::createFromSprite(sprite, 0, nullptr, -1);
        mSpriteOf[gs] = sprite;
        return gs;
    }
    Sprite* spriteOf(const GameSprite* gs) const { return mSpriteOf.at(gs); }
    Vec2 centreOf(const GameSprite* gs) const { return spriteOf(gs)->getCenter(); }

    static bool isQueued(const GameSprite* gs)
    {
        int32_t count = 0;
        Vary** objects = vary::getQueueObjects(game_queues::kGameEffects, count);
        for (int32_t i = 0; i < count; ++i)
            if (objects[i] == gs)
                return true;
        return false;
    }
    // 0 once the queue has let the game sprite go.
    static uint32_t affectorsOf(GameSprite* gs) { return isQueued(gs) ? gs->getNumAffectors() : 0; }

    // A scene object whose footprint is centred on `cell`.
    GameLuaObject* objectAt(const std::string& name, const Vec2& cell)
    {
        GameLuaObject* object = create(name);
        object->getGamePosition()->setPosFromCenter(cell);
        return object;
    }

    static void step(float dt) { vary::update(dt); }

    Texture* mTexture = nullptr;
    Material* mMaterial = nullptr;
    std::vector<Sprite*> mKept;
    std::map<const GameSprite*, Sprite*> mSpriteOf;  // keys are never dereferenced
};

// Floats of two vectors equal to float precision.
#define EXPECT_VEC_NEAR(a, b, eps)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const Vec2 va_ = (a);                                                                                          \
        const Vec2 vb_ = (b);                                                                                          \
        EXPECT_NEAR(va_.x, vb_.x, eps);                                                                                \
        EXPECT_NEAR(va_.y, vb_.y, eps);                                                                                \
    } while (0)
}  // namespace qor_test
