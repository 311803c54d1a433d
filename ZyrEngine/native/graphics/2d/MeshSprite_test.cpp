/*
 * Checks how a mesh sprite shares ownership of its mesh and texture, how it gets its size, and how
 * it answers a null mesh or a batching request. The fixture creates one mesh and one texture per
 * test and holds a reference to each, so the counts the tests expect start at 1. Each test that
 * creates a sprite removes it before TearDown drops the fixture's references.
 */
#include "graphics/2d/MeshSprite.h"

#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/internal/StaticBatching.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

namespace
{
class MeshSpriteTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        // A 40 x 30 rectangle whose positions start at (5, 5).
        const float vertices[] = {5, 5, 0, 0, 45, 5, 1, 0, 5, 35, 0, 1, 5, 35, 0, 1, 45, 5, 1, 0, 45, 35, 1, 1};
        mMesh = Mesh::create(vertices, 6, Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
        mTexture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    }

    void TearDown() override
    {
        mMesh->release();
        mTexture->release();
        SmallFrameTest::TearDown();
    }

    Mesh* mMesh = nullptr;
    Texture* mTexture = nullptr;
};

TEST_F(MeshSpriteTest, CreationReferencesTheMeshAndTextureAndTakesTheMeshSize)
{
    ASSERT_NE(mMesh, nullptr);
    MeshSprite* sprite = MeshSprite::create(mMesh, mTexture, 7);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isMeshSprite());
    EXPECT_EQ(sprite->getMesh(), mMesh);
    EXPECT_EQ(sprite->getMeshTexture(), mTexture);
    EXPECT_EQ(sprite->getMaterial(), nullptr);
    EXPECT_EQ(sprite->getLayer(), 7);
    // x runs from 5 to 45 and y from 5 to 35, so the size is the extent, not the largest
    // coordinate.
    EXPECT_FLOAT_EQ(sprite->getSize().x, 40);
    EXPECT_FLOAT_EQ(sprite->getSize().y, 30);
    EXPECT_EQ(sprite->getColorARGB(), 0xffffffffu);
    ASSERT_NE(sprite->getShaderInfo(), nullptr);
    EXPECT_EQ(sprite->getShaderInfo()->getKind(), SpriteShaderInfo::kDefault);
    // One reference is the fixture's, the other the sprite's.
    EXPECT_EQ(mMesh->getRefCount(), 2);
    EXPECT_EQ(mTexture->getRefCount(), 2);
    EXPECT_EQ(Sprite::getNumObtained(), 1);

    Sprite::remove(sprite);
    EXPECT_EQ(mMesh->getRefCount(), 1);
    EXPECT_EQ(mTexture->getRefCount(), 1);
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(MeshSpriteTest, CreationRefusesANullMesh)
{
    EXPECT_EQ(MeshSprite::create(nullptr, mTexture, 0), nullptr);
    // The failed check is found by its expression text, so renaming create's parameter breaks this
    // line.
    EXPECT_EQ(mAsserts.countExpression("mesh"), 1);
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    // create returns before the constructor runs, so no reference was taken.
    EXPECT_EQ(mTexture->getRefCount(), 1);
}

TEST_F(MeshSpriteTest, StaticBatchingIsNotAvailable)
{
    // Compared with the later count, so entries that already exist do not matter.
    const uint32_t entriesBefore = static_batching::getNumEntries();
    MeshSprite* sprite = MeshSprite::create(mMesh, mTexture, 0);
    Sprite* asSprite = sprite;
    asSprite->setSBatchingEnabled(true);
    EXPECT_EQ(mAsserts.countExpression("Not available!"), 1);
    EXPECT_EQ(sprite->getBatchEntry(), nullptr);
    EXPECT_EQ(static_batching::getNumEntries(), entriesBefore);
    Sprite::remove(sprite);
}
}  // namespace
