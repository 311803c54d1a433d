/*
 * Checks the image prop on a small tree of a panel and an icon inside it. Most tests change the
 * element or its parent and read the result from the sprite, since the sprite is what gets drawn.
 * Others cover who owns the sprite, what happens to settings made before it exists, and the log
 * line for an unknown material, including one call made from a Lua script.
 */
#include "ui/elems/props/UIPImage.h"

#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/render/Mesh.h"
#include "lua/LuaZyr.h"
#include "ui/elems/UIPropTestFixture.h"
#include "ui/elems/props/UIPMask.h"

#include <lua.hpp>

#include <gtest/gtest.h>

namespace
{
// Builds the tree anew for each test. The icon's place is (2,3) + (4,6) = (6,9) and its layer 10 +
// 5 = 15, the numbers that the tests expect from the sprite. The prop starts without a sprite.
class UIPImageTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        mPanel = element("panel", mRoot, 10, Vec2(2, 3), Vec2(40, 30));
        mElem = element("icon", mPanel, 5, Vec2(4, 6), Vec2(10, 10));
        mImage = mElem->getOrCreateProp<UIPImage>();
        // The texture is 64 by 32, unlike the icon's 10 by 10, so a test can tell whose size was
        // taken.
        mMaterial = keep(
            Material::create(keep(Texture::create(Texture::fmt8888, 64, 32, 0xff0000ffu, nullptr)), "wide", nullptr));
    }

    UIElement* mPanel = nullptr;
    UIElement* mElem = nullptr;
    UIPImage* mImage = nullptr;
    Material* mMaterial = nullptr;
};

TEST_F(UIPImageTest, TheSpriteFollowsTheElementsPlaceSizeLayerVisibilityAndAlpha)
{
    EXPECT_EQ(mImage->getImageSprite(), nullptr);
    mElem->setAlpha(0.5f, false);  // without a sprite nothing is drawn or kept
    mImage->setMaterial(mMaterial, false);
    Sprite* sprite = mImage->getImageSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(mImage->getMaterial(), mMaterial);
    EXPECT_EQ(sprite->getPosition(), Vec2(6, 9));
    EXPECT_EQ(sprite->getSize(), Vec2(10, 10));
    EXPECT_EQ(sprite->getLayer(), 15);
    // The alpha was set before the sprite existed, so it must have been read from the element when
    // the sprite was made.
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.5f);
    EXPECT_TRUE(sprite->hasFlag(SPRITE_FLAG_SCREEN_SPACE));

    // Only the parent moves; the icon's offset of 4 is added to 12, which gives 16.
    mPanel->setPosition(Vec2(12, 3), true);
    EXPECT_EQ(sprite->getPosition(), Vec2(16, 9));
    mElem->setSize(Vec2(20, 12));
    EXPECT_EQ(sprite->getSize(), Vec2(20, 12));
    // The panel grows from 40 by 30 to 80 by 60, so the icon's 20 by 12 doubles as well.
    mPanel->setScaledSize(Vec2(80, 60), false);  // twice as large
    EXPECT_EQ(sprite->getSize(), Vec2(40, 24));
    mPanel->setLayer(20);
    EXPECT_EQ(sprite->getLayer(), 25);
    // The rate multiplies the alpha set earlier: 0.5 * 0.5 = 0.25.
    mElem->setAlphaRate(0.5f, false);
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.25f);
    mPanel->setHidden(true, 0x2);
    EXPECT_FALSE(sprite->isVisible());
    mPanel->setHidden(false, 0x2);
    EXPECT_TRUE(sprite->isVisible());
    mElem->setVisible(false);
    EXPECT_FALSE(sprite->isVisible());

    mElem->adjustColor(0.3f, 0.2f, 0.1f, false);
    SpriteShaderInfo* info = sprite->getShaderInfo();
    ASSERT_EQ(info->getKind(), SpriteShaderInfo::kColorMatrix);
    // The expected matrix comes from the same calculation on a separately obtained object, so a
    // comparison byte by byte is exact enough. The object must be released again below.
    SSISpriteColorMatrix* expected = SSISpriteColorMatrix::obtain();
    expected->adjustColor(0.3f, 0.2f, 0.1f);
    EXPECT_EQ(memcmp(&static_cast<SSISpriteColorMatrix*>(info)->getMatrix(), &expected->getMatrix(), sizeof(Matrix4)),
              0);
    expected->release();
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPImageTest, AMeshSpriteIgnoresTheColourAdjustment)
{
    // Three vertices of four floats each, forming one triangle.
    const float vertices[] = {0, 0, 0, 0, 8, 0, 1, 0, 0, 8, 0, 1};
    Mesh* mesh = Mesh::create(vertices, 3, Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
    Texture* texture = keep(Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr));
    MeshSprite* sprite = MeshSprite::create(mesh, texture, 0);
    mesh->release();
    mImage->setSprite(sprite);
    // Comparing the pointer shows that the adjustment neither replaced nor added shader info.
    SpriteShaderInfo* before = sprite->getShaderInfo();
    mElem->adjustColor(0.3f, 0.2f, 0.1f, false);
    EXPECT_EQ(sprite->getShaderInfo(), before);
    EXPECT_FALSE(mImage->adjustColor(0.5f, 0.5f, 0.5f));

    // A plain sprite takes it; without a sprite there is nothing to adjust.
    mImage->setSprite(nullptr);
    EXPECT_FALSE(mImage->adjustColor(0.5f, 0.5f, 0.5f));
    mImage->setMaterial(mMaterial, false);
    EXPECT_TRUE(mImage->adjustColor(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(mImage->getImageSprite()->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
}

TEST_F(UIPImageTest, AGivenSpriteIsOwnedAndBroughtInLineWithTheElement)
{
    // The count is taken before any sprite is made, so it serves as the baseline for the ownership
    // checks: one more while the prop holds a sprite, none once the element is gone.
    const int32_t before = Sprite::getNumObtained();
    mImage->setAddEffect(true);
    mImage->setMaterial(mMaterial, false);
    Sprite* given = Sprite::create(solid(0xff00ff00u), 0);
    mImage->setSprite(given);
    EXPECT_EQ(Sprite::getNumObtained(), before + 1);  // the first one was destroyed
    EXPECT_EQ(mImage->getImageSprite(), given);
    EXPECT_EQ(given->getPosition(), Vec2(6, 9));
    EXPECT_EQ(given->getSize(), Vec2(10, 10));
    EXPECT_EQ(given->getLayer(), 15);
    // The additive setting was made before either sprite existed and must reach the one handed in
    // from outside too.
    EXPECT_TRUE(given->hasFlag(SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_SCREEN_SPACE));

    mElem->remove();  // the element's removal destroys the sprite
    EXPECT_EQ(Sprite::getNumObtained(), before);
}

// Called by the script. The prop comes in as the closure's first upvalue, and the returned 0 tells
// Lua that there are no results.
int callSetMissing(lua_State* L)
{
    static_cast<UIPImage*>(lua_touserdata(L, lua_upvalueindex(1)))->setMaterial("no_such_picture", true);
    return 0;
}

TEST_F(UIPImageTest, AnUnknownMaterialIsLoggedWithThePathAndTheScriptStackAndKeepsThePicture)
{
    mImage->setMaterial(mMaterial, false);
    mImage->setMaterial("no_such_picture", true);
    // No script is running yet, so the call stack is empty and only the blank before it remains
    // ahead of the line end.
    EXPECT_TRUE(mLog.contains("Fail to set image of UI element with path 'screen.panel.icon', material with name "
                              "'no_such_picture' not found! \n"));
    EXPECT_EQ(mImage->getMaterial(), mMaterial);
    // Resize was requested, but a failed lookup must not change the element's size.
    EXPECT_EQ(mElem->getSize(), Vec2(10, 10));
    // The cast picks the overload that takes a name; a bare nullptr would fit both overloads and
    // not compile.
    mImage->setMaterial(static_cast<const char*>(nullptr), false);
    EXPECT_TRUE(mLog.contains("material with name 'null' not found!"));

    // From a script, the script's call stack ends the line.
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    ASSERT_NE(L, nullptr);
    lua_pushlightuserdata(L, mImage);
    // Takes the pushed pointer off the stack and binds it as the single upvalue that
    // callSetMissing reads.
    lua_pushcclosure(L, callSetMissing, 1);
    lua_setglobal(L, "setMissing");
    mLog.clear();
    const char* code = "\nsetMissing()";
    // Both calls return 0 on success, so the expression is 0 only if the chunk loads and runs. The
    // equals sign makes Lua use the rest of the chunk name as it stands.
    ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), "=hud_script") || lua_pcall(L, 0, 0, 0), 0);
    luaZyr::destroy();
    EXPECT_TRUE(mLog.contains("not found! stack traceback:")) << mLog.text();
    EXPECT_TRUE(mLog.contains("[ hud_script ]:2: in main chunk")) << mLog.text();
    EXPECT_EQ(mImage->getMaterial(), mMaterial);
}

TEST_F(UIPImageTest, AMaterialWithResizeSizesTheElementToTheFrame)
{
    mImage->setMaterial(mMaterial, true);
    // The element takes the size of the 64 by 32 texture, and the sprite agrees with it.
    EXPECT_EQ(mElem->getSize(), Vec2(64, 32));
    EXPECT_EQ(mImage->getImageSprite()->getSize(), Vec2(64, 32));

    // Without resize the sprite keeps the element's size.
    mElem->setSize(Vec2(10, 10));
    mImage->setMaterial(solid(0xffffffffu), false);
    EXPECT_EQ(mElem->getSize(), Vec2(10, 10));
    EXPECT_EQ(mImage->getImageSprite()->getSize(), Vec2(10, 10));
    mImage->setMaterial(static_cast<Material*>(nullptr), true);  // nothing
    EXPECT_EQ(mElem->getSize(), Vec2(10, 10));
}

TEST_F(UIPImageTest, AdditiveAndNearestReachALaterSpriteAndTheFlipsDoNot)
{
    mImage->setAddEffect(true);
    mImage->setNearestFiltering(true);
    mImage->setFlipX(true);
    mImage->setFlipY(true);
    mImage->setAngle(0.5f);
    EXPECT_TRUE(mImage->getFlipX());
    EXPECT_FLOAT_EQ(mImage->getAngle(), 0.5f);
    // The sprite is first made here, after all five settings. Only two of them are expected on it,
    // although the getters report the flips and the angle as set.
    mImage->setMaterial(mMaterial, false);
    Sprite* sprite = mImage->getImageSprite();
    EXPECT_TRUE(sprite->hasFlag(SPRITE_FLAG_ADDITIVE));
    EXPECT_TRUE(sprite->hasFlag(SPRITE_FLAG_NEAREST));
    EXPECT_FALSE(sprite->hasFlag(SPRITE_FLAG_FLIP_X));
    EXPECT_FALSE(sprite->hasFlag(SPRITE_FLAG_FLIP_Y));
    EXPECT_FLOAT_EQ(sprite->getAngle(), 0.0f);

    // With a sprite every setter applies at once.
    mImage->setFlipX(true);
    mImage->setFlipY(true);
    mImage->setAddEffect(false);
    mImage->setNearestFiltering(false);
    mImage->setAngle(0.25f);
    // Masking with the four flags leaves other bits, such as the screen space one, out of the
    // comparison. Both flips must be set and the two others gone.
    EXPECT_EQ(sprite->getFlags() &
                  (SPRITE_FLAG_FLIP_X | SPRITE_FLAG_FLIP_Y | SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_NEAREST),
              unsigned(SPRITE_FLAG_FLIP_X | SPRITE_FLAG_FLIP_Y));
    EXPECT_FLOAT_EQ(sprite->getAngle(), 0.25f);
}

TEST_F(UIPImageTest, AColourTakesTheElementsAlpha)
{
    mImage->setColor(0xff102030u);  // no sprite: nothing
    mElem->setAlpha(0.5f, false);
    mImage->setMaterial(mMaterial, false);
    mImage->setColor(0xff102030u);
    Sprite* sprite = mImage->getImageSprite();
    // The colour's own alpha is 0xff, which would give 1; the element's 0.5 wins.
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.5f);
    // Channels are stored as fractions, so 0x10 becomes 16 / 255, about 0.063; the tolerance
    // allows for rounding.
    EXPECT_NEAR(sprite->getColorR(), 0x10 / 255.0f, 1e-6);
    EXPECT_NEAR(sprite->getColorB(), 0x30 / 255.0f, 1e-6);
}
}  // namespace
