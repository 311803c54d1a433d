/*
 * Checks the shader infos that sprites draw with: their kinds, which may share a batch, when they
 * can be obtained, and the matrices they build. Two tests run on a fixture that supplies the
 * renderer and a captured log; the colour matrix test starts and stops the renderer itself, and
 * the placement test needs none because it calls a static function. Each successful obtain is
 * paired with a release before its test ends.
 */
#include "graphics/2d/SSI/SpriteShaderInfo.h"

#include "graphics/2d/SSI/SSISpriteBatching.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/SSI/SSISpriteMesh.h"
#include "graphics/2d/SSI/SSISpriteStencil.h"
#include "graphics/render/RenderTestFixture.h"

#include <cmath>

namespace
{
using zyr_test::RenderTest;

class SpriteShaderInfoTest : public RenderTest
{
protected:
    SpriteShaderInfoTest()
    {
        // Set in the constructor because googletest runs it before SetUp.
        mViewWidth = 64;
        mViewHeight = 48;
    }
};

void expectMatrix(const Matrix4& m, const float (&columns)[16])
{
    // The flat array is column-major: i = 12 is column 3, row 0, the constant added to the first
    // component.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i / 4][i % 4], columns[i], 1e-5f) << "column " << i / 4 << " row " << i % 4;
}

TEST_F(SpriteShaderInfoTest, KindsAndWhoBatchesWithWhom)
{
    SpriteShaderInfo* infos[] = {SSISpriteDefault::obtain(), SSISpriteColorMatrix::obtain(), SSISpriteMesh::obtain(),
                                 SSISpriteBatching::obtain(), SSISpriteStencil::obtain()};
    const int32_t kinds[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(infos[i], nullptr);
        EXPECT_EQ(infos[i]->getKind(), kinds[i]);
        // Of these five, each batches with itself alone, except kind 3, the mesh, which refuses
        // even itself.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(infos[i]->canBatchWith(infos[j]), i == j && kinds[i] != 3) << i << " with " << j;
    }
    // Shared instances, except the colour matrix.
    SSISpriteDefault* again = SSISpriteDefault::obtain();
    EXPECT_EQ(again, infos[0]);
    again->release();
    SSISpriteColorMatrix* other = SSISpriteColorMatrix::obtain();
    EXPECT_NE(other, infos[1]);
    // The caller holds the only reference to a fresh colour matrix, so the release below is its
    // last use.
    EXPECT_EQ(other->getRefCount(), 1);
    // Separate instances batch while their matrices match; changing the saturation of one is
    // enough to part them.
    EXPECT_TRUE(other->canBatchWith(infos[1]));
    other->adjustColor(0, 0.5f, 0);
    EXPECT_FALSE(other->canBatchWith(infos[1]));
    other->release();
    for (SpriteShaderInfo* info : infos)
        info->release();
}

TEST_F(SpriteShaderInfoTest, ObtainAfterShutdownIsRefused)
{
    Render::shutdown();
    EXPECT_EQ(SSISpriteDefault::obtain(), nullptr);
    EXPECT_EQ(SSISpriteColorMatrix::obtain(), nullptr);
    EXPECT_EQ(SSISpriteMesh::obtain(), nullptr);
    // One message for each of the three refused obtains above.
    EXPECT_EQ(mLog.count("Fail to obtain, because it's not initialized!\n"), 3);
    EXPECT_EQ(SSISpriteDefault::getShader(), nullptr);
}

TEST(SSISpriteColorMatrixTest, AdjustColorBuildsHueSaturationAndBrightness)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Each column spreads one input channel equally over red, green and blue. The weights add up
    // to 1, so white stays white.
    const float grey[16] = {0.3086f, 0.3086f, 0.3086f, 0, 0.6094f, 0.6094f, 0.6094f, 0,
                            0.082f,  0.082f,  0.082f,  0, 0,       0,       0,       1};
    const float bright[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1};
    struct Case
    {
        float h, s, b;
        const float (&expected)[16];
    };
    const Case cases[] = {{0, -1, 0, identity}, {0, 1, 0, identity}, {0, 0, 0, grey}, {0, -1, 0.5f, bright}};

    SSISpriteColorMatrix* info = nullptr;
    // Instances exist only while the set is loaded: start the renderer for them.
    auto view = mtl::FrameState::create(16, 16);
    ASSERT_TRUE(Render::init(1));
    info = SSISpriteColorMatrix::obtain();
    ASSERT_NE(info, nullptr);
    for (const Case& c : cases)
    {
        info->adjustColor(c.h, c.s, c.b);
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.b);
        // One instance serves all cases, so this also shows that adjustColor replaces the matrix:
        // the last case expects a plain diagonal right after grey.
        expectMatrix(info->getMatrix(), c.expected);
    }
    // A full turn of hue is the identity again; brightness acts before saturation.
    info->adjustColor(float(2 * M_PI), -1, 0);
    expectMatrix(info->getMatrix(), identity);
    info->adjustColor(0, 0, 1);
    const Matrix4& m = info->getMatrix();
    EXPECT_NEAR(m.m[3][0], 0.3086f + 0.6094f + 0.082f, 1e-5f);
    info->release();
    Render::shutdown();
}

TEST(SpriteShaderInfoPlacement, TheModelViewProjectionScalesRotatesThenTranslates)
{
    SpritePlacement placement;
    placement.position = Vec2(10, 20);
    placement.scale = Vec2(2, 3);
    placement.angle = 90;
    // Multiplies position and scale alike: (10, 20) becomes (5, 10) and (2, 3) becomes (1, 1.5).
    placement.layerScale = 0.5f;
    const Matrix4 m = SpriteShaderInfo::modelViewProjection(Matrix4(), placement);
    // (1, 0) -> scale (1, 0) -> rotate (0, 1) -> translate (5, 11).
    EXPECT_NEAR(m.m[0][0] + m.m[3][0], 5, 1e-4f);
    EXPECT_NEAR(m.m[0][1] + m.m[3][1], 11, 1e-4f);
    // (0, 1) -> scale (0, 1.5) -> rotate (-1.5, 0).
    EXPECT_NEAR(m.m[1][0], -1.5f, 1e-4f);
    EXPECT_NEAR(m.m[1][1], 0, 1e-4f);
}
}  // namespace
