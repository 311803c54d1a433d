#pragma once

#include "core/Vary.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/render/RenderTestFixture.h"

#include <string>
#include <vector>

namespace zyr_test
{
// A started renderer, the default update-queue manager with one queue that
// passes every frame's time through unchanged, and game sprites set to that
// queue. Game sprites still alive at the end go with the manager (each
// deletes itself and its owned sprite).
class GameSpriteTest : public SmallFrameTest
{
protected:
    static constexpr int32_t kQueue = 3;
    static constexpr uint32_t kQueueCapacity = 8;

    void SetUp() override
    {
        SmallFrameTest::SetUp();
        vary::init();
        vary::QueueParams params;
        params.capacity = kQueueCapacity;
        params.minStep = 0.0f;
        params.maxStep = 100.0f;
        params.name = "game sprites";
        ASSERT_TRUE(vary::createQueue(kQueue, params));
        GameSprite::init(kQueue);
    }

    void TearDown() override
    {
        GameSprite::shutdown();
        vary::shutdown();
        releaseScene();
        SmallFrameTest::TearDown();
    }

    // What a fixture lets go of once the game sprites are gone, before the renderer stops.
    virtual void releaseScene() {}

    // A 10 x 20 sprite at (0, 0) that the test does not keep: the game
    // sprite that takes it owns it.
    Sprite* looseSprite()
    {
        if (!mWhite)
            mWhite = solid(0xFFFFFFFFu);
        Sprite* s = Sprite::create(mWhite, 1);
        s->setSize(Vec2(10, 20));
        return s;
    }

    GameSprite* owning(uint8_t extraFlags = 0, GameSprite::Listener* listener = nullptr)
    {
        return GameSprite::createFromSprite(looseSprite(), uint8_t(GAME_SPRITE_FLAG_DESTROY_SPRITE | extraFlags),
                                            listener, -1);
    }

    // The game sprites of the queue, in its order.
    static std::vector<Vary*> queued()
    {
        int32_t count = 0;
        Vary** objects = vary::getQueueObjects(kQueue, count);
        return objects ? std::vector<Vary*>(objects, objects + count) : std::vector<Vary*>();
    }

    static bool isQueued(const GameSprite* gameSprite)
    {
        for (Vary* v : queued())
            if (v == gameSprite)
                return true;
        return false;
    }

    Material* mWhite = nullptr;
    // Outlives the game sprites, whose affectors write to it until the end.
    std::vector<std::string> mJournal;
};

// An affector that writes each of its calls to a shared journal and finishes
// at its `lives`-th update (the first one, with dt 0, when it is added).
struct JournalAffector : GameSprite::Affector
{
    JournalAffector(std::vector<std::string>& journal, std::string name, int lives)
        : journal(journal), name(std::move(name)), lives(lives)
    {
    }

    void release() override
    {
        journal.push_back("release " + name);
        delete this;
    }

    bool update(GameSprite*, float dt) override
    {
        journal.push_back(name + (dt == 0.0f ? " 0" : ""));
        return ++calls < lives;
    }

    GameSprite::Affector* clone() override { return new JournalAffector(journal, name + "'", lives); }

    std::vector<std::string>& journal;
    std::string name;
    int lives;
    int calls = 0;
};
}  // namespace zyr_test
