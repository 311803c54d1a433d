#include "graphics/2d/GameSpriteTemplate.h"

#include "graphics/2d/Affectors.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSpriteTestFixture.h"
#include "math/Random.h"

#include <string>
#include <vector>

namespace
{
using zyr_test::GameSpriteTest;
using zyr_test::JournalAffector;
using Journal = std::vector<std::string>;

uint32_t gTemplateNextRandom = 0;
uint32_t templatePinnedRandom()
{
    return gTemplateNextRandom++;
}

// Three distinct materials and a frames storage of two of them.
class GameSpriteTemplateTest : public GameSpriteTest
{
protected:
    void SetUp() override
    {
        GameSpriteTest::SetUp();
        for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u})
            mColours.push_back(solid(colour));
        mSlot = AnimSprite::addFramesStorage(mColours.data(), 2);
        ASSERT_GE(mSlot, 0);
    }

    void releaseScene() override
    {
        math::setRandomSource(nullptr);
        AnimSprite::removeFramesStorage(mSlot);
    }

    std::vector<Material*> mColours;
    int32_t mSlot = -1;
};

TEST_F(GameSpriteTemplateTest, RegistryKeepsNamesUniqueAndSorted)
{
    GameSpriteTemplate* b = GameSpriteTemplate::create("b_spark", 3, 0, -1);
    GameSpriteTemplate* a = GameSpriteTemplate::create("a_smoke", 3, 0, -1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GameSpriteTemplate::get("a_smoke"), a);
    EXPECT_EQ(GameSpriteTemplate::get("b_spark"), b);
    EXPECT_STREQ(a->getName(), "a_smoke");

    EXPECT_EQ(GameSpriteTemplate::create("b_spark", 1, 0, -1), nullptr);
    EXPECT_EQ(mLog.count("Couldn't create Game Sprite Template with name 'b_spark' because it's already exists!\n"), 1);
    EXPECT_EQ(GameSpriteTemplate::get("b_spark"), b);
    EXPECT_EQ(b->getLayer(), 3);

    for (const char* bad : {static_cast<const char*>(nullptr), ""})
    {
        EXPECT_EQ(GameSpriteTemplate::create(bad, 1, 0, -1), nullptr);
        EXPECT_EQ(GameSpriteTemplate::get(bad), nullptr);
    }
    EXPECT_EQ(mLog.count("Couldn't create Game Sprite Template! Invalid name!\n"), 2);
    EXPECT_EQ(mLog.count("[!!!ERROR!!!]"), 3);
    EXPECT_EQ(GameSpriteTemplate::get("c_none"), nullptr);
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 2u);

    GameSpriteTemplate::removeByName("c_none");  // not registered: nothing happens
    GameSpriteTemplate::removeByName("a_smoke");
    EXPECT_EQ(GameSpriteTemplate::get("a_smoke"), nullptr);
    EXPECT_EQ(GameSpriteTemplate::get("b_spark"), b);
    GameSpriteTemplate::remove(b);
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 0u);
}

TEST_F(GameSpriteTemplateTest, LongNamesAreCutAndCountAsTheirCut)
{
    const std::string full(40, 'x');
    const std::string cut(31, 'x');
    GameSpriteTemplate* t = GameSpriteTemplate::create(full.c_str(), 1, 0, -1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getName(), cut);
    EXPECT_EQ(mAsserts.count(), 1u);  // the string's truncation report
    EXPECT_EQ(GameSpriteTemplate::get(full.c_str()), nullptr);
    EXPECT_EQ(GameSpriteTemplate::get(cut.c_str()), t);

    // Another name with the same first 31 characters is that same key.
    EXPECT_EQ(GameSpriteTemplate::create((cut + "yyyy").c_str(), 1, 0, -1), nullptr);
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 1u);
}

TEST_F(GameSpriteTemplateTest, MaterialsAndFramesExcludeEachOtherAndAreCapped)
{
    GameSpriteTemplate* m = GameSpriteTemplate::create("materials", 1, 0, -1);
    GameSpriteTemplate* f = GameSpriteTemplate::create("frames", 1, 0, -1);
    ASSERT_TRUE(m->addMaterial(mColours[0]));
    EXPECT_EQ(mColours[0]->getRefCount(), 3);  // fixture, storage, template
    EXPECT_FALSE(m->addAnimFrame(mSlot));
    EXPECT_EQ(mLog.count("Couldn't add anim frame to template with name 'materials'\n"), 1);
    EXPECT_FALSE(m->addMaterial(nullptr));

    ASSERT_TRUE(f->addAnimFrame(mSlot));
    EXPECT_FALSE(f->addMaterial(mColours[1]));
    EXPECT_FALSE(f->addAnimFrame(-1));
    EXPECT_EQ(mLog.count("Couldn't add material to template with name 'frames'\n"), 1);
    EXPECT_EQ(mLog.count("Couldn't add material to template with name 'materials'\n"), 1);
    EXPECT_EQ(mLog.count("Couldn't add anim frame to template with name 'frames'\n"), 1);

    for (uint32_t i = 1; i < GameSpriteTemplate::kMaxMaterials; ++i)
    {
        ASSERT_TRUE(m->addMaterial(mColours[2]));
        ASSERT_TRUE(f->addAnimFrame(mSlot));
    }
    EXPECT_FALSE(m->addMaterial(mColours[2]));
    EXPECT_FALSE(f->addAnimFrame(mSlot));
    EXPECT_EQ(m->getNumMaterials(), GameSpriteTemplate::kMaxMaterials);
    EXPECT_EQ(f->getNumAnimFrames(), GameSpriteTemplate::kMaxAnimFrames);
    EXPECT_EQ(mColours[1]->getRefCount(), 2);
    EXPECT_EQ(mColours[2]->getRefCount(), 12);

    // Destroying the template releases its references.
    GameSpriteTemplate::remove(m);
    EXPECT_EQ(mColours[0]->getRefCount(), 2);
    EXPECT_EQ(mColours[2]->getRefCount(), 1);
}

TEST_F(GameSpriteTemplateTest, PrototypesAreOwnedUpToTwelveAndReleasedWithTheTemplate)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSpriteTemplate* t = GameSpriteTemplate::create("owner", 1, 0, -1);
    EXPECT_FALSE(t->addAffector(nullptr));
    for (uint32_t i = 0; i < GameSpriteTemplate::kMaxAffectors; ++i)
        ASSERT_TRUE(t->addAffector(new JournalAffector(journal, std::to_string(i), 100)));
    auto* refused = new JournalAffector(journal, "refused", 100);
    EXPECT_FALSE(t->addAffector(refused));
    EXPECT_EQ(mLog.count("Couldn't add affector to template with name 'owner'\n"), 2);
    EXPECT_TRUE(journal.empty());

    GameSpriteTemplate::removeAll();
    EXPECT_EQ(journal.size(), GameSpriteTemplate::kMaxAffectors);
    EXPECT_EQ(journal.front(), "release 0");
    // The refused prototype stayed with the caller.
    refused->release();
}

TEST_F(GameSpriteTemplateTest, ObtainPicksAmongTheMaterials)
{
    GameSpriteTemplate* one = GameSpriteTemplate::create("one", 7, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    one->addMaterial(mColours[1]);
    GameSpriteTemplate* three = GameSpriteTemplate::create("three", 7, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    for (Material* m : mColours)
        three->addMaterial(m);

    math::setRandomSource(templatePinnedRandom);
    gTemplateNextRandom = 0;
    GameSprite* single = one->obtain();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getSprite()->getMaterial(), mColours[1]);
    EXPECT_EQ(single->getSprite()->getLayer(), 7);
    EXPECT_EQ(gTemplateNextRandom, 0u);  // one candidate: no draw

    std::vector<Material*> picked;
    for (int i = 0; i < 4; ++i)
    {
        GameSprite* gs = three->obtain();
        ASSERT_NE(gs, nullptr);
        picked.push_back(gs->getSprite()->getMaterial());
        gs->remove();
        vary::update(0.01f);  // leaves room in the queue
    }
    EXPECT_EQ(picked, (std::vector<Material*>{mColours[0], mColours[1], mColours[2], mColours[0]}));
}

TEST_F(GameSpriteTemplateTest, ObtainMakesAnimatedSpritesWithTheFrameRate)
{
    struct Case
    {
        int32_t rate;
        float expected;
    };
    const Case cases[] = {{-1, AnimSprite::kDefaultFrameRate}, {0, 0}, {12, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        GameSpriteTemplate* t =
            GameSpriteTemplate::create("anim", 2, GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED, -1);
        t->addAnimFrame(mSlot);
        t->setAnimFrameRate(c.rate);
        GameSprite* gs = t->obtain();
        ASSERT_NE(gs, nullptr);
        auto* anim = dynamic_cast<AnimSprite*>(gs->getSprite());
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->getFrameRate(), c.expected);
        EXPECT_EQ(anim->getFrameStorageId(), mSlot);
        gs->remove();
        GameSpriteTemplate::remove(t);
        vary::update(0.01f);
    }
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(GameSpriteTemplateTest, ObtainSetsFlagsQueueAndClonesEveryPrototype)
{
    Journal& journal = mJournal;
    journal.clear();
    GameSpriteTemplate* t = GameSpriteTemplate::create("full", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, kQueue);
    t->addMaterial(mColours[0]);
    t->setSpriteFlags(SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_FLIP_X);
    t->addAffector(new JournalAffector(journal, "p", 100));
    LinearAlphaAffector* fade = LinearAlphaAffector::create(0, 1, TimeRange(0, 1));
    t->addAffector(fade);
    const uint32_t freeAlphas = LinearAlphaAffector::pool().getNumFree();

    GameSprite* gs = t->obtain();
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->getSprite()->getFlags(), unsigned(SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_FLIP_X));
    EXPECT_EQ(gs->getFlags(), GAME_SPRITE_FLAG_DESTROY_SPRITE);
    EXPECT_EQ(gs->_getQueue(), kQueue);
    ASSERT_EQ(gs->getNumAffectors(), 2u);
    EXPECT_EQ(static_cast<JournalAffector*>(gs->getAffector(0))->name, "p'");
    EXPECT_NE(gs->getAffector(1), fade);
    EXPECT_EQ(LinearAlphaAffector::pool().getNumFree(), freeAlphas - 1);
    EXPECT_EQ(journal, (Journal{"p' 0"}));

    // The game sprite outlives its template.
    GameSpriteTemplate::remove(t);
    EXPECT_EQ(journal, (Journal{"p' 0", "release p"}));
    vary::update(0.5f);
    EXPECT_FLOAT_EQ(gs->getSprite()->getAlpha(), 0.5f);
}

TEST_F(GameSpriteTemplateTest, ObtainWithNothingToShowOrNoRoomLeavesNoSprite)
{
    GameSpriteTemplate* empty = GameSpriteTemplate::create("empty", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    const int32_t before = Sprite::getNumObtained();
    EXPECT_EQ(empty->obtain(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), before);

    // A frames storage emptied since it was added gives no animated sprite.
    GameSpriteTemplate* gone = GameSpriteTemplate::create("gone", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    ASSERT_TRUE(gone->addAnimFrame(AnimSprite::kMaxFramesStorages - 1));
    EXPECT_EQ(gone->obtain(), nullptr);
    EXPECT_EQ(mLog.count("Fail to create anim sprite"), 1);
    EXPECT_EQ(Sprite::getNumObtained(), before);

    // Refused by a missing queue or by the animated flag on a material, with
    // or without owning the sprite: the sprite made for it is gone too.
    const uint8_t flags[] = {GAME_SPRITE_FLAG_DESTROY_SPRITE, GAME_SPRITE_FLAG_HIDE_SPRITE, 0};
    for (uint8_t f : flags)
    {
        SCOPED_TRACE(int(f));
        GameSpriteTemplate* noQueue = GameSpriteTemplate::create("no_queue", 1, f, 20);
        noQueue->addMaterial(mColours[0]);
        EXPECT_EQ(noQueue->obtain(), nullptr);
        GameSpriteTemplate* wrongType = GameSpriteTemplate::create("wrong_type", 1, f | GAME_SPRITE_FLAG_ANIMATED, -1);
        wrongType->addMaterial(mColours[0]);
        EXPECT_EQ(wrongType->obtain(), nullptr);
        EXPECT_EQ(Sprite::getNumObtained(), before);
        GameSpriteTemplate::removeAll();
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(GameSpriteTemplateTest, GameSpriteShutdownRemovesEveryTemplate)
{
    Journal& journal = mJournal;
    journal.clear();
    for (const char* name : {"c", "a", "b"})
        GameSpriteTemplate::create(name, 1, 0, -1)->addAffector(new JournalAffector(journal, name, 100));
    GameSprite::shutdown();
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 0u);
    // First to last of the sorted registry.
    EXPECT_EQ(journal, (Journal{"release a", "release b", "release c"}));
}
}  // namespace
