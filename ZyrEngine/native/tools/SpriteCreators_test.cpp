/*
 * Runs the sprite makers against real textures, materials and a loaded font, and compares
 * positions, flags, layers and reference counts with worked values. The fixture builds the
 * material and font before each test and afterwards removes the sprites still alive. Captured logs
 * and assertion reports show which failures are reported, which are only logged, and that a failed
 * call leaves no sprite behind.
 */
#include "tools/SpriteCreators.h"

#include "core/file/FileTestSupport.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderer.h"
#include "metal/FrameState.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
// The whole engine with a 40 x 20 material "box" and a font "sans".
class SpriteCreatorsTest : public zyr_test::FileFixture
{
protected:
    // The order matters: the device comes first, then the texture, then the material on it. The
    // captures are cleared last, so that the counts in a test start from zero whatever the setup
    // logged.
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        mTexture = Texture::create(Texture::fmt8888, 64, 64, 0xFFFFFFFFu, "creator_tex");
        mBox = Material::create(mTexture, "box", nullptr);
        // On the 64 x 64 texture these coordinates span 0.625 * 64 = 40 by 0.3125 * 64 = 20
        // pixels, the size the position checks rely on.
        mBox->setTexCoords(0, 0, 0.625f, 0.3125f);
        // The font is copied into the fixture's data folder, so that loadFont() can find it by its
        // bare name.
        std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "sans.ttf"));
        ASSERT_TRUE(zyr_freetype::loadFont("sans", "sans.ttf"));
        mAsserts.clear();
        mLog.clear();
    }

    // Removes sprites until no root is left, which also covers tests that leave theirs behind.
    // They go before the box and its texture are released, because a sprite holds a reference to
    // its material.
    void TearDown() override
    {
        while (Sprite* sprite = Sprite::_root())
            Sprite::remove(sprite);
        mBox->release();
        mTexture->release();
        FileFixture::TearDown();
    }

    zyr_test::AssertCapture mAsserts;
    std::shared_ptr<mtl::FrameState> mView;
    Texture* mTexture = nullptr;
    Material* mBox = nullptr;
};

TEST_F(SpriteCreatorsTest, TheAlignmentBitsNameThePointThatLandsOnThePosition)
{
    using namespace tools;
    struct Case
    {
        uint32_t alignment;
        float x, y;
    };
    // A 40 x 20 sprite given the point (100, 100).
    const Case cases[] = {
        {0, 100, 100},
        {SPRITE_ALIGN_RIGHT, 60, 100},
        {SPRITE_ALIGN_CENTER_X, 80, 100},
        {SPRITE_ALIGN_RIGHT | SPRITE_ALIGN_CENTER_X, 60, 100},
        {SPRITE_ALIGN_BOTTOM, 100, 80},
        {SPRITE_ALIGN_CENTER_Y, 100, 90},
        {SPRITE_ALIGN_BOTTOM | SPRITE_ALIGN_CENTER_Y, 100, 80},
        {SPRITE_ALIGN_RIGHT | SPRITE_ALIGN_CENTER_Y, 60, 90},
        {SPRITE_ALIGN_CENTER_X | SPRITE_ALIGN_CENTER_Y, 80, 90},
        {0x1 | 0x4 | 0x40, 100, 100},  // other bits mean nothing here
    };
    // The expected values follow from the box size: right gives x = 100 - 40 = 60, centre gives x
    // = 100 - 20 = 80 and y = 100 - 10 = 90. Where both bits of an axis are set, right or bottom
    // decides.
    for (const Case& c : cases)
    {
        Sprite* sprite = createSprite("box", 3, Vec2(100, 100), SPRITE_FLAG_NEAREST, c.alignment, 0);
        ASSERT_NE(sprite, nullptr) << c.alignment;
        EXPECT_FLOAT_EQ(sprite->getPosition().x, c.x) << c.alignment;
        EXPECT_FLOAT_EQ(sprite->getPosition().y, c.y) << c.alignment;
        EXPECT_FLOAT_EQ(sprite->getSize().x, 40);
        EXPECT_FLOAT_EQ(sprite->getSize().y, 20);
        EXPECT_EQ(sprite->getLayer(), 3);
        EXPECT_EQ(sprite->getMaterial(), mBox);
        EXPECT_EQ(sprite->getFlags(), uint32_t(SPRITE_FLAG_NEAREST));
        Sprite::remove(sprite);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(SpriteCreatorsTest, AMissingMaterialIsLoggedAndReportedUnlessIgnored)
{
    struct Case
    {
        uint32_t ignoreAssert;
        int reports;
    };
    // Bit 0 alone silences the report, so 2 behaves like 0 and 3 like 1. The log line is expected
    // in all four cases.
    const Case cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    for (const Case& c : cases)
    {
        mLog.clear();
        mAsserts.clear();
        EXPECT_EQ(tools::createSprite("nope", 0, Vec2(0, 0), 0, 0, c.ignoreAssert), nullptr);
        EXPECT_EQ(mLog.count(">## SpriteCreators.cpp > createSprite()"), 1) << c.ignoreAssert;
        EXPECT_TRUE(mLog.contains("could not get material nope from atlas\n")) << c.ignoreAssert;
        EXPECT_EQ(mAsserts.countExpression("mat || ignoreAssert"), c.reports) << c.ignoreAssert;
        // The total equals the count for this expression, so no other assertion fired on the way.
        EXPECT_EQ(int(mAsserts.count()), c.reports) << c.ignoreAssert;
    }
    EXPECT_EQ(Sprite::getNumObtained(), 0);
}

TEST_F(SpriteCreatorsTest, AnimatedSpritesArePlacedByTheirFirstFrame)
{
    Material* frames[] = {mBox};
    // A single frame of 40 x 20 makes the placement predictable: 100 - 40 = 60 for right and 100 -
    // 10 = 90 for the vertical centre.
    const int32_t slot = AnimSprite::addFramesStorage(frames, 1);
    AnimSprite* sprite = tools::createAnimSprite(slot, 4, Vec2(100, 100), SPRITE_FLAG_ANIM_LOOP,
                                                 tools::SPRITE_ALIGN_RIGHT | tools::SPRITE_ALIGN_CENTER_Y, 0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getFrameStorageId(), slot);
    EXPECT_EQ(sprite->getLayer(), 4);
    EXPECT_FLOAT_EQ(sprite->getPosition().x, 60);
    EXPECT_FLOAT_EQ(sprite->getPosition().y, 90);
    EXPECT_EQ(sprite->getFlags(), uint32_t(SPRITE_FLAG_ANIM_LOOP));
    // The sprite goes before the frames it plays.
    AnimSprite::remove(sprite);
    AnimSprite::removeFramesStorage(slot);

    // The slot is empty now.
    for (uint32_t ignore : {0u, 1u})
    {
        mAsserts.clear();
        EXPECT_EQ(tools::createAnimSprite(slot, 4, Vec2(0, 0), 0, 0, ignore), nullptr);
        // The result is null either way; the bit changes only the reporting.
        EXPECT_EQ(mAsserts.countExpression("sprite || ignoreAssert"), ignore ? 0 : 1);
    }
    EXPECT_EQ(Sprite::getNumObtained(), 0);
}

TEST_F(SpriteCreatorsTest, ATextSpriteOwnsItsRenderedMaterial)
{
    const uint32_t materials = Material::getNumMaterials();
    Sprite* sprite = tools::createText("Hello", 0, 2, Vec2(200, 100), SPRITE_FLAG_SCREEN_SPACE, "sans", 20, 0xFFFFFFFFu,
                                       tools::SPRITE_ALIGN_CENTER_X | tools::SPRITE_ALIGN_BOTTOM, 0, 1);
    ASSERT_NE(sprite, nullptr);
    Material* material = sprite->getMaterial();
    ASSERT_NE(material, nullptr);
    // One reference means that the maker gave up its own and the sprite holds the last one.
    // Removing the sprite below must therefore bring the material count back to where it started.
    EXPECT_EQ(material->getRefCount(), 1);
    EXPECT_EQ(Material::getNumMaterials(), materials + 1);
    const Vec2 size = sprite->getSize();
    // The exact size depends on the font, so only lower bounds are checked; the position is then
    // derived from the measured size.
    EXPECT_GT(size.x, 20);
    EXPECT_GT(size.y, 10);
    EXPECT_FLOAT_EQ(sprite->getPosition().x, 200 - size.x / 2);
    EXPECT_FLOAT_EQ(sprite->getPosition().y, 100 - size.y);
    EXPECT_EQ(sprite->getFlags(), uint32_t(SPRITE_FLAG_SCREEN_SPACE));
    EXPECT_EQ(sprite->getLayer(), 2);

    Sprite::remove(sprite);
    EXPECT_EQ(Material::getNumMaterials(), materials);
}

TEST_F(SpriteCreatorsTest, TextLimitsAndCodePointsReachTheRenderer)
{
    const char* words = "one two three four five six";
    Sprite* wide = tools::createText(words, 0, 0, Vec2(0, 0), 0, "sans", 20, 0xFFFFFFFFu, 0, 0, 1);
    // The limit of 80 pixels forces the words onto more lines than the limit of 0 does, so this
    // sprite must come out taller and no wider than 80.
    Sprite* narrow = tools::createText(words, 80, 0, Vec2(0, 0), 0, "sans", 20, 0xFFFFFFFFu, 0, 0, 1);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_LE(narrow->getSize().x, 80);
    EXPECT_GT(narrow->getSize().y, wide->getSize().y);

    // The same words as code points; the literal ends in the zero that the renderer needs. Equal
    // sizes show that both encodings lead to the same layout.
    const wchar_t codePoints[] = L"one two three four five six";
    Sprite* fromCodePoints =
        tools::_createTextImpl(codePoints, true, 80, 0, Vec2(0, 0), 0, "sans", 20, 0xFFFFFFFFu, 0, 0, 1);
    ASSERT_NE(fromCodePoints, nullptr);
    EXPECT_FLOAT_EQ(fromCodePoints->getSize().x, narrow->getSize().x);
    EXPECT_FLOAT_EQ(fromCodePoints->getSize().y, narrow->getSize().y);
}

TEST_F(SpriteCreatorsTest, AnUnrenderedTextIsLoggedInUtf8)
{
    const uint32_t materials = Material::getNumMaterials();
    EXPECT_EQ(tools::createText("Hi", 0, 0, Vec2(0, 0), 0, "nofont", 20, 0xFFFFFFFFu, 0, 0, 1), nullptr);
    EXPECT_TRUE(mLog.contains("[!!!ERROR!!!]"));
    EXPECT_TRUE(mLog.contains("could not render text 'Hi' with fontName 'nofont'\n"));

    // U+00E9 becomes the two bytes C3 A9 in UTF-8, so the log must show the converted text and not
    // the raw code points.
    const wchar_t accented[] = {0xE9, 't', 0xE9, 0};
    EXPECT_EQ(tools::_createTextImpl(accented, true, 0, 0, Vec2(0, 0), 0, "nofont", 20, 0xFFFFFFFFu, 0, 0, 1), nullptr);
    EXPECT_TRUE(mLog.contains("could not render text '\xC3\xA9t\xC3\xA9' with fontName 'nofont'\n"));

    // An empty text yields no material even with a loaded font, so it takes the same path as a
    // missing font.
    EXPECT_EQ(tools::createText("", 0, 0, Vec2(0, 0), 0, "sans", 20, 0xFFFFFFFFu, 0, 0, 1), nullptr);
    EXPECT_TRUE(mLog.contains("could not render text '' with fontName 'sans'\n"));
    EXPECT_EQ(Material::getNumMaterials(), materials);
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    // A text that cannot be rendered is logged as an error but raises no assertion, unlike a
    // missing material.
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
