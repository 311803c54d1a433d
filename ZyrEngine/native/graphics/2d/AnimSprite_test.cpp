#include "graphics/2d/AnimSprite.h"

#include "graphics/2d/Material.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

#include <string>
#include <vector>

namespace
{
// Frames of distinct pixel sizes on one texture: frame i is
// (8 (i + 1)) x (4 (i + 1)) pixels.
class AnimSpriteTest : public zyr_test::SmallFrameTest
{
protected:
    static constexpr int kFrames = 6;

    void SetUp() override
    {
        SmallFrameTest::SetUp();
        mTexture = Texture::create(Texture::fmt8888, 64, 64, 0xFFFFFFFFu, "anim_tex");
        for (int i = 0; i < kFrames; ++i)
        {
            const std::string name = "anim_frame_" + std::to_string(i);
            Material* material = Material::create(mTexture, name.c_str(), nullptr);
            material->setTexCoords(0, 0, float(i + 1) / 8, float(i + 1) / 16);
            mMaterials.push_back(material);
        }
    }

    void TearDown() override
    {
        for (AnimSprite* sprite : mSprites)
            AnimSprite::remove(sprite);
        for (int32_t slot : mSlots)
            AnimSprite::removeFramesStorage(slot);
        for (Material* material : mMaterials)
            material->release();
        mTexture->release();
        SmallFrameTest::TearDown();
    }

    // A storage of the first `count` frames.
    int32_t storage(int count)
    {
        const int32_t slot = AnimSprite::addFramesStorage(mMaterials.data(), count);
        if (slot >= 0)
            mSlots.push_back(slot);
        return slot;
    }

    AnimSprite* make(int count, unsigned int flags = 0)
    {
        AnimSprite* sprite = AnimSprite::create(storage(count), 1);
        if (sprite)
        {
            sprite->setFlags(flags);
            mSprites.push_back(sprite);
        }
        return sprite;
    }

    Texture* mTexture = nullptr;
    std::vector<Material*> mMaterials;
    std::vector<int32_t> mSlots;
    std::vector<AnimSprite*> mSprites;
};

TEST_F(AnimSpriteTest, StoragesReferenceTheirFramesAndReuseFreedSlots)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(storage(2), i);
    EXPECT_EQ(mMaterials[0]->getRefCount(), 11);
    EXPECT_EQ(mMaterials[2]->getRefCount(), 1);

    AnimSprite::removeFramesStorage(5);
    EXPECT_EQ(mMaterials[0]->getRefCount(), 10);
    EXPECT_EQ(AnimSprite::getStorageFrame(5, 0), nullptr);
    EXPECT_EQ(AnimSprite::addFramesStorage(mMaterials.data(), 3), 5);
    EXPECT_EQ(AnimSprite::getStorageFrame(5, 2), mMaterials[2]);
    EXPECT_EQ(mMaterials[2]->getRefCount(), 2);

    // Outside the table nothing happens.
    AnimSprite::removeFramesStorage(AnimSprite::kMaxFramesStorages);
    AnimSprite::removeFramesStorage(-1);
    EXPECT_EQ(mMaterials[0]->getRefCount(), 11);
}

TEST_F(AnimSpriteTest, StorageFramesOutsideTheTableOrTheListAreNull)
{
    const int32_t slot = storage(3);
    struct Case
    {
        int32_t slot, frame;
        Material* expected;
    };
    const Case cases[] = {
        {slot, 0, mMaterials[0]},
        {slot, 2, mMaterials[2]},
        {slot, 3, nullptr},
        {slot, -1, nullptr},
        {slot + 1, 0, nullptr},  // a free slot
        {AnimSprite::kMaxFramesStorages, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimSprite::getStorageFrame(c.slot, c.frame), c.expected) << c.slot << " " << c.frame;
}

TEST_F(AnimSpriteTest, StoragesRefuseMissingOrNullFrames)
{
    EXPECT_EQ(AnimSprite::addFramesStorage(nullptr, 3), -1);
    EXPECT_EQ(AnimSprite::addFramesStorage(mMaterials.data(), 0), -1);
    EXPECT_TRUE(mLog.records().empty());

    Material* withHole[] = {mMaterials[0], mMaterials[1], nullptr, mMaterials[3]};
    EXPECT_EQ(AnimSprite::addFramesStorage(withHole, 4), -1);
    EXPECT_EQ(mLog.count("[!!!ERROR!!!]"), 1);
    EXPECT_TRUE(mLog.contains("Coudnt't add frames to storage, because frame 2 is null!\n"));
    EXPECT_EQ(mMaterials[0]->getRefCount(), 1);
    EXPECT_EQ(AnimSprite::getStorageFrame(0, 0), nullptr);
}

TEST_F(AnimSpriteTest, AFullTableRefusesAnotherStorage)
{
    for (int32_t i = 0; i < AnimSprite::kMaxFramesStorages; ++i)
        ASSERT_EQ(storage(1), i);
    EXPECT_EQ(storage(1), -1);
    EXPECT_EQ(mLog.count("[!!!ERROR!!!]"), 1);
    EXPECT_TRUE(mLog.contains("Coudnt't add frames to storage, limit is reached!\n"));
    EXPECT_EQ(mMaterials[0]->getRefCount(), 1 + AnimSprite::kMaxFramesStorages);
}

TEST_F(AnimSpriteTest, ShutdownEmptiesEveryStorage)
{
    storage(3);
    storage(2);
    AnimSprite::shutdown();
    EXPECT_EQ(mMaterials[0]->getRefCount(), 1);
    EXPECT_EQ(mMaterials[2]->getRefCount(), 1);
    EXPECT_EQ(AnimSprite::getStorageFrame(0, 0), nullptr);
    mSlots.clear();
    AnimSprite::init();  // the renderer's stop shuts the table down again
    EXPECT_EQ(storage(1), 0);
}

TEST_F(AnimSpriteTest, CreationShowsTheFirstFrameAtTheDefaultRate)
{
    AnimSprite* sprite = make(4);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getMaterial(), mMaterials[0]);
    EXPECT_EQ(sprite->getLayer(), 1);
    EXPECT_FLOAT_EQ(sprite->getSize().x, 8);
    EXPECT_FLOAT_EQ(sprite->getSize().y, 4);
    EXPECT_EQ(sprite->getCurFrame(), 0);
    EXPECT_FLOAT_EQ(sprite->getFrameRate(), 32);
    EXPECT_FLOAT_EQ(sprite->getFrameTimer(), 0);
    EXPECT_EQ(sprite->getNumFrames(), 4);
    EXPECT_EQ(sprite->getFrameStorageId(), mSlots.back());
    EXPECT_FALSE(sprite->isMeshSprite());
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), 1);
    EXPECT_EQ(Sprite::getNumObtained(), 1);
    EXPECT_EQ(mMaterials[0]->getRefCount(), 3);  // ours, the storage's, the sprite's

    AnimSprite::remove(sprite);
    mSprites.clear();
    AnimSprite::remove(nullptr);
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), 0);
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    EXPECT_EQ(mMaterials[0]->getRefCount(), 2);
}

TEST_F(AnimSpriteTest, CreationRefusesSlotsWithoutFrames)
{
    for (int32_t slot : {0, AnimSprite::kMaxFramesStorages, -1})
    {
        mLog.clear();
        EXPECT_EQ(AnimSprite::create(slot, 1), nullptr) << slot;
        EXPECT_EQ(mLog.count("[!!!ERROR!!!]"), 1) << slot;
    }
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), 0);
}

TEST_F(AnimSpriteTest, UpdateStepsFramesByTheFrameRate)
{
    struct Case
    {
        const char* what;
        int frames;
        unsigned int flags;
        int16_t start;
        float rate;
        float dt;
        int16_t frame;  // shown afterwards
        bool stays;     // the update's result
        float timer;
        bool finished;
    };
    const Case cases[] = {
        {"skips frames, keeps the remainder", 5, 0, 0, 10, 0.35f, 3, true, 0.05f, false},
        {"one period is not yet a step", 5, 0, 0, 10, 0.1f, 0, true, 0.1f, false},
        {"stops on the last frame", 4, 0, 2, 10, 0.5f, 3, false, 0.4f, false},
        {"holds the last frame", 4, SPRITE_FLAG_ANIM_HOLD, 2, 10, 0.5f, 3, true, 0.4f, true},
        {"already on the last frame", 4, 0, 3, 10, 0.2f, 3, false, 0.2f, false},
        {"loops to frame 0", 3, SPRITE_FLAG_ANIM_LOOP, 2, 10, 0.15f, 0, true, 0.05f, false},
        {"loops several times", 3, SPRITE_FLAG_ANIM_LOOP, 0, 10, 0.75f, 1, true, 0.05f, false},
        {"loop wins over hold", 3, SPRITE_FLAG_ANIM_LOOP | SPRITE_FLAG_ANIM_HOLD, 1, 10, 0.25f, 0, true, 0.05f, false},
        {"rate 0 stops", 5, 0, 1, 0, 1.0f, 1, true, 0, false},
        {"a negative rate stops", 5, 0, 1, -10, 1.0f, 1, true, 0, false},
    };
    for (const Case& c : cases)
    {
        AnimSprite* sprite = make(c.frames, c.flags);
        ASSERT_NE(sprite, nullptr) << c.what;
        sprite->setFrame(c.start);
        sprite->setFrameRate(c.rate);
        EXPECT_EQ(sprite->update(c.dt), c.stays) << c.what;
        EXPECT_EQ(sprite->getCurFrame(), c.frame) << c.what;
        EXPECT_EQ(sprite->getMaterial(), mMaterials[size_t(c.frame)]) << c.what;
        EXPECT_NEAR(sprite->getFrameTimer(), c.timer, 1e-5) << c.what;
        EXPECT_EQ(sprite->isFinished(), c.finished) << c.what;
    }
}

TEST_F(AnimSpriteTest, TheTimerCarriesAcrossUpdates)
{
    AnimSprite* sprite = make(5);
    sprite->setFrameRate(10);
    EXPECT_TRUE(sprite->update(0.06f));
    EXPECT_EQ(sprite->getCurFrame(), 0);
    EXPECT_TRUE(sprite->update(0.06f));
    EXPECT_EQ(sprite->getCurFrame(), 1);
    EXPECT_NEAR(sprite->getFrameTimer(), 0.02f, 1e-5);
    // setFrame restarts the timer.
    sprite->setFrame(3);
    EXPECT_FLOAT_EQ(sprite->getFrameTimer(), 0);
    EXPECT_TRUE(sprite->update(0.09f));
    EXPECT_EQ(sprite->getCurFrame(), 3);
}

TEST_F(AnimSpriteTest, ARateBeyondTheTimersPrecisionStillEndsTheUpdate)
{
    AnimSprite* sprite = make(3, SPRITE_FLAG_ANIM_LOOP);
    sprite->setFrameRate(1e9f);
    EXPECT_TRUE(sprite->update(0.05f));
    EXPECT_LT(sprite->getCurFrame(), 3);
    EXPECT_EQ(sprite->getMaterial(), mMaterials[size_t(sprite->getCurFrame())]);
}

TEST_F(AnimSpriteTest, AFrameChangeResizesAroundTheCentreUnlessKeepSize)
{
    struct Case
    {
        unsigned int flags;
        Vec2 position, size;
    };
    // Frame 0 is 8 x 4 at (100, 100); frame 1 is 16 x 8.
    const Case cases[] = {{0, Vec2(96, 98), Vec2(16, 8)}, {SPRITE_FLAG_ANIM_KEEP_SIZE, Vec2(100, 100), Vec2(8, 4)}};
    for (const Case& c : cases)
    {
        for (bool byUpdate : {false, true})
        {
            AnimSprite* sprite = make(3, c.flags);
            sprite->setPosition(Vec2(100, 100));
            if (byUpdate)
            {
                sprite->setFrameRate(10);
                sprite->update(0.15f);
            }
            else
                sprite->setFrame(1);
            EXPECT_EQ(sprite->getMaterial(), mMaterials[1]);
            EXPECT_FLOAT_EQ(sprite->getPosition().x, c.position.x) << c.flags << byUpdate;
            EXPECT_FLOAT_EQ(sprite->getPosition().y, c.position.y) << c.flags << byUpdate;
            EXPECT_FLOAT_EQ(sprite->getSize().x, c.size.x) << c.flags << byUpdate;
            EXPECT_FLOAT_EQ(sprite->getSize().y, c.size.y) << c.flags << byUpdate;
        }
    }
    EXPECT_EQ(mMaterials[0]->getRefCount(), 1 + 4);      // ours and the four storages'
    EXPECT_EQ(mMaterials[1]->getRefCount(), 1 + 4 + 4);  // and the four sprites'
}

TEST_F(AnimSpriteTest, AFrameOutsideTheFramesIsIgnored)
{
    AnimSprite* sprite = make(3);
    sprite->setFrame(1);
    sprite->setFrameRate(10);
    sprite->update(0.05f);
    for (int16_t index : {int16_t(3), int16_t(-1)})
    {
        sprite->setFrame(index);
        EXPECT_EQ(sprite->getCurFrame(), 1) << index;
        EXPECT_EQ(sprite->getMaterial(), mMaterials[1]) << index;
        EXPECT_NEAR(sprite->getFrameTimer(), 0.05f, 1e-6) << index;
    }
}

TEST_F(AnimSpriteTest, ChangeFramesRestartsOnAnotherOrAForcedStorage)
{
    AnimSprite* sprite = make(3);
    const int32_t first = sprite->getFrameStorageId();
    Material* others[] = {mMaterials[4], mMaterials[5]};
    const int32_t second = AnimSprite::addFramesStorage(others, 2);
    mSlots.push_back(second);
    sprite->setFrameRate(10);
    sprite->setFrame(2);
    sprite->update(0.05f);

    sprite->changeFrames(first, false);  // the same storage: nothing
    EXPECT_EQ(sprite->getCurFrame(), 2);
    EXPECT_NEAR(sprite->getFrameTimer(), 0.05f, 1e-6);
    sprite->changeFrames(AnimSprite::kMaxFramesStorages, true);
    EXPECT_EQ(sprite->getFrameStorageId(), first);

    sprite->changeFrames(first, true);
    EXPECT_EQ(sprite->getCurFrame(), 0);
    EXPECT_EQ(sprite->getMaterial(), mMaterials[0]);
    EXPECT_FLOAT_EQ(sprite->getFrameTimer(), 0);

    sprite->update(0.05f);
    sprite->changeFrames(second, false);
    EXPECT_EQ(sprite->getFrameStorageId(), second);
    EXPECT_EQ(sprite->getNumFrames(), 2);
    EXPECT_EQ(sprite->getCurFrame(), 0);
    EXPECT_EQ(sprite->getMaterial(), mMaterials[4]);
    EXPECT_FLOAT_EQ(sprite->getFrameTimer(), 0);
}

TEST_F(AnimSpriteTest, ASpriteOfAnEmptiedStorageKeepsItsLastMaterial)
{
    AnimSprite* sprite = make(3, SPRITE_FLAG_ANIM_LOOP | SPRITE_FLAG_ANIM_HOLD);
    sprite->setFrame(1);
    const int32_t slot = sprite->getFrameStorageId();
    AnimSprite::removeFramesStorage(slot);
    EXPECT_EQ(sprite->getNumFrames(), 0);
    EXPECT_EQ(sprite->getFrameStorageId(), slot);
    EXPECT_EQ(mMaterials[1]->getRefCount(), 2);  // ours and the sprite's

    sprite->setFrameRate(10);
    EXPECT_TRUE(sprite->update(0.55f));
    sprite->setFrame(0);
    EXPECT_EQ(sprite->getMaterial(), mMaterials[1]);
    EXPECT_FALSE(sprite->isFinished());
}

TEST_F(AnimSpriteTest, FinishedOnlyWhenHeldOnTheLastFrame)
{
    struct Case
    {
        unsigned int flags;
        int16_t frame;
        bool finished;
    };
    const Case cases[] = {
        {SPRITE_FLAG_ANIM_HOLD, 2, true},
        {SPRITE_FLAG_ANIM_HOLD, 1, false},
        {0, 2, false},
        {SPRITE_FLAG_ANIM_LOOP | SPRITE_FLAG_ANIM_HOLD, 2, true},
    };
    for (const Case& c : cases)
    {
        AnimSprite* sprite = make(3, c.flags);
        sprite->setFrame(c.frame);
        EXPECT_EQ(sprite->isFinished(), c.finished) << c.flags << " " << c.frame;
    }
}
}  // namespace

namespace
{
using AnimSpriteModuleTest = zyr_test::SmallFrameTest;

TEST_F(AnimSpriteModuleTest, TheRenderersStopReleasesTheStoragesBeforeTheMaterials)
{
    Texture* texture = Texture::create(Texture::fmt8888, 8, 8, 0xFFFFFFFFu, "stop_tex");
    Material* material = Material::create(texture, "stop_frame", nullptr);
    texture->release();
    ASSERT_EQ(AnimSprite::addFramesStorage(&material, 1), 0);
    material->release();  // the storage holds the last reference
    ASSERT_EQ(material->getRefCount(), 1);

    Render::shutdown();
    EXPECT_FALSE(mLog.contains("Not all materials released")) << mLog.text();
    EXPECT_EQ(Material::getNumMaterials(), 0u);
}
}  // namespace
