/*
 * Draws small sets of sprites, a mesh sprite and attached entities through a started renderer,
 * then checks pixels, frame counts, recorded commands and back-end calls. Tests that need a
 * finished picture run frame() and read the main target afterwards. Tests that need the command
 * buffer open the frame by hand, call drawSprites over the whole layer range, and set the buffer
 * back to idle before recording again. The counting fixture swaps in a back end whose counters
 * keep growing until a test clears them. Sprites made through the fixture stay in mSprites until
 * teardown, so a test that removes one early must also take it out of that list.
 */
#include "graphics/2d/Material.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SSISpriteMesh.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Entity.h"
#include "graphics/render/MT/RenderMT.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderCommandBatcher.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "metal/Png.h"
#include "testing/TestPaths.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using zyr_test::maxChannelDifference;
using zyr_test::SceneTest;

// The directory string ends in a slash because the name is appended as it is.
std::string goldenPath(const char* name)
{
    return zyr_test::sourcePath("ZyrEngine/native/graphics/render/testdata/") + name;
}

class SpriteFrameTest : public SceneTest
{
protected:
    SpriteFrameTest()
    {
        // Set in the constructor because SetUp() reads the size when it creates the view. The edge
        // cases in the skip test are written for a width of 1024.
        mViewWidth = 1024;
        mViewHeight = 768;
    }
};

TEST_F(SpriteFrameTest, ThreeSpritesMakeTheReferenceFrame)
{
    // Colours hold R in the lowest byte and alpha in the highest: 0xff0000ff is opaque red,
    // 0xff000080 the same at half strength.
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Material* green = checker(0xff00ff00u, 0xff004000u);
    Material* blue = checker(0xffff0000u, 0xff800000u);
    // Drawn in layer order: the rotated one under the additive one.
    sprite(green, 2, Vec2(300, 200), Vec2(300, 300))->addFlags(SPRITE_FLAG_ADDITIVE);
    // Created after the green sprite but in a lower layer, so drawing in creation order would not
    // give the reference picture.
    sprite(red, 1, Vec2(200, 150), Vec2(300, 300))->setAngle(30);
    sprite(blue, 2, Vec2(600, 300), Vec2(256, 256))->addFlags(SPRITE_FLAG_NEAREST);
    frame();
    EXPECT_EQ(mSpritesCounted, 3);
    EXPECT_EQ(mDrawsCounted, 3);
    EXPECT_EQ(mAsserts.count(), 0u);
    expectGolden(goldenPath("three_sprites.png"));
}

// A sprite that is skipped must add neither to the sprite count nor to the draw count. One sprite
// exists at a time, so both counts are 0 or 1.
TEST_F(SpriteFrameTest, SkipRulesLeaveOnlyVisibleSpritesInTheRun)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    struct Case
    {
        const char* what;
        Vec2 position;
        float alpha;
        unsigned int flags;
        Vec2 scale;
        bool drawn;
    };
    // The limits are tight on both sides. Alpha has to be above 0.001, so 0.001 itself is skipped
    // and 0.0011 is drawn. Touching an edge still counts as visible: the position is the top left
    // corner, so x = 1024 starts on the right edge, and y = -20 with a height of 20 ends at 0.
    const Case cases[] = {
        {"plain", Vec2(10, 10), 1, 0, Vec2(1, 1), true},
        {"alpha at the threshold", Vec2(10, 10), 0.001f, 0, Vec2(1, 1), false},
        {"alpha just above it", Vec2(10, 10), 0.0011f, 0, Vec2(1, 1), true},
        {"hidden", Vec2(10, 10), 1, SPRITE_FLAG_HIDDEN, Vec2(1, 1), false},
        {"a mask", Vec2(10, 10), 1, SPRITE_FLAG_IS_MASK, Vec2(1, 1), false},
        {"scale x 0", Vec2(10, 10), 1, 0, Vec2(0, 1), false},
        {"touching the right edge", Vec2(1024, 10), 1, 0, Vec2(1, 1), true},
        {"just beyond the right edge", Vec2(1024.5f, 10), 1, 0, Vec2(1, 1), false},
        {"touching the top edge", Vec2(10, -20), 1, 0, Vec2(1, 1), true},
    };
    for (const Case& c : cases)
    {
        Sprite* s = sprite(red, 0, c.position, Vec2(20, 20));
        s->setAlpha(c.alpha);
        s->addFlags(c.flags);
        s->setScale(c.scale);
        frame();
        EXPECT_EQ(mSpritesCounted, c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(mDrawsCounted, c.drawn ? 1 : 0) << c.what;
        // The sprite is removed here and its pointer dropped from the kept list; otherwise
        // teardown would remove it a second time. The shared material stays kept.
        Sprite::remove(s);
        mSprites.pop_back();
    }
}

// Reads the state bytes from the recorded command, before the back end is involved. One sprite is
// reused with new flags for each case.
TEST_F(SpriteFrameTest, StateBytesFollowTheFlagsAndTheShakingSwitch)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Sprite* s = sprite(red, 0, Vec2(10, 10), Vec2(20, 20));
    Render* render = Render::get();
    RenderCommandBuffer* buffer = render->getCommandBuffer();
    struct Case
    {
        unsigned int flags;
        int32_t shaking;
        uint8_t filterMin, filterMag, blend, wrapS, wrapT;
    };
    // NEAREST sets both filter bytes whatever the shaking value, while NEAREST_UNLESS_SHAKING sets
    // just the magnifying one, and only with shaking at 0. A wrap byte is 0 without flags, 1 for
    // repeat and 2 for mirror; with both flags on the S axis repeat wins.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {SPRITE_FLAG_NEAREST, 1, 1, 1, 0, 0, 0},
        {SPRITE_FLAG_NEAREST_UNLESS_SHAKING, 0, 0, 1, 0, 0, 0},
        {SPRITE_FLAG_NEAREST_UNLESS_SHAKING, 1, 0, 0, 0, 0, 0},
        {SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_WRAP_S_REPEAT | SPRITE_FLAG_WRAP_T_MIRROR, 0, 0, 0, 1, 1, 2},
        {SPRITE_FLAG_WRAP_S_REPEAT | SPRITE_FLAG_WRAP_S_MIRROR | SPRITE_FLAG_WRAP_T_REPEAT, 0, 0, 0, 0, 1, 1},
        // Each flag alone, and flags that change no state byte.
        {SPRITE_FLAG_ADDITIVE, 0, 0, 0, 1, 0, 0},
        {SPRITE_FLAG_WRAP_S_REPEAT, 0, 0, 0, 0, 1, 0},
        {SPRITE_FLAG_WRAP_S_MIRROR, 0, 0, 0, 0, 2, 0},
        {SPRITE_FLAG_WRAP_T_REPEAT, 0, 0, 0, 0, 0, 1},
        {SPRITE_FLAG_WRAP_T_MIRROR, 0, 0, 0, 0, 0, 2},
        {SPRITE_FLAG_FLIP_X | SPRITE_FLAG_FLIP_Y | SPRITE_FLAG_SCREEN_SPACE, 1, 0, 0, 0, 0, 0},
    };
    // The frame is opened by hand, because frame() would draw and finish before the command could
    // be read.
    mView->startFrame();
    render->beginFrame();
    for (const Case& c : cases)
    {
        // The flags are replaced, not added to, so nothing from the previous case carries over.
        s->setFlags(c.flags);
        render->setShaking(c.shaking);
        render->drawSprites(INT_MIN, INT_MAX);
        // Fatal on failure, since the next line reads command 0.
        ASSERT_EQ(buffer->size(), 1u);
        const RenderCommand::DrawSprite& ds = buffer->getCommand(0)->drawSprite;
        EXPECT_EQ(ds.filterMin, c.filterMin) << c.flags;
        EXPECT_EQ(ds.filterMag, c.filterMag) << c.flags;
        EXPECT_EQ(ds.blendMode, c.blend) << c.flags;
        EXPECT_EQ(ds.wrapS, c.wrapS) << c.flags;
        EXPECT_EQ(ds.wrapT, c.wrapT) << c.flags;
        // Going idle drops the recorded command, which is why each pass of the loop finds exactly
        // one.
        buffer->setMode(RenderCommandBuffer::modeIdle);
    }
    render->setShaking(0);
    render->endFrame();
    mView->finishFrame();
}

// A sprite's six vertices as the run uploads them: its corners, the
// material's texture rectangle turned by the flips, its colour.
TEST_F(SpriteFrameTest, ASpritesVerticesCarryItsCornersFlippedTexCoordsAndColour)
{
    // White texels leave the colour to the sprite. The four coordinates are left, top, right and
    // bottom, all different enough that a swapped pair shows up.
    Material* frame = solid(0xffffffffu);
    frame->setTexCoords(0.25f, 0.5f, 0.75f, 1);
    Sprite* s = sprite(frame, 0, Vec2(10, 20), Vec2(20, 30));
    s->setColorRGBA(0.5f, 0.25f, 1, 0.75f);
    struct Case
    {
        unsigned int flags;
        float uLeft, uRight, vTop, vBottom;
    };
    // A flip exchanges texture coordinates and leaves the corners where they are: FLIP_X turns u
    // from 0.25..0.75 into 0.75..0.25 and v keeps its order.
    const Case cases[] = {
        {0, 0.25f, 0.75f, 0.5f, 1},
        {SPRITE_FLAG_FLIP_X, 0.75f, 0.25f, 0.5f, 1},
        {SPRITE_FLAG_FLIP_Y, 0.25f, 0.75f, 1, 0.5f},
        {SPRITE_FLAG_FLIP_X | SPRITE_FLAG_FLIP_Y, 0.75f, 0.25f, 1, 0.5f},
    };
    Render* render = Render::get();
    RenderCommandBuffer* buffer = render->getCommandBuffer();
    mView->startFrame();
    render->beginFrame();
    for (const Case& c : cases)
    {
        s->setFlags(c.flags);
        render->drawSprites(INT_MIN, INT_MAX);
        // The vertices are read between the switch to execution mode and the return to idle. The
        // byte count stays at six vertices in every case, so idle must also empty the vertex
        // array.
        buffer->setMode(RenderCommandBuffer::modeCommandExecution);
        uint32_t bytes = 0;
        const SpriteVertex* vertices = buffer->getVertexBuffer(&bytes);
        ASSERT_EQ(bytes, 6 * sizeof(SpriteVertex));
        // Top left, top right, bottom left, bottom right. Position (10, 20) plus size (20, 30)
        // puts the far corner at (30, 50).
        const SpriteVertex corners[4] = {{10, 20, c.uLeft, c.vTop, 0.5f, 0.25f, 1, 0.75f},
                                         {30, 20, c.uRight, c.vTop, 0.5f, 0.25f, 1, 0.75f},
                                         {10, 50, c.uLeft, c.vBottom, 0.5f, 0.25f, 1, 0.75f},
                                         {30, 50, c.uRight, c.vBottom, 0.5f, 0.25f, 1, 0.75f}};
        // Two triangles, 0-1-2 and 2-1-3, sharing the diagonal from the top right to the bottom
        // left corner.
        const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i)
        {
            const SpriteVertex& got = vertices[i];
            const SpriteVertex& want = corners[order[i]];
            // Exact comparison works because these values are representable as binary fractions.
            // Comparing whole vectors prints all eight floats when one differs.
            EXPECT_EQ(std::vector<float>({got.x, got.y, got.u, got.v, got.r, got.g, got.b, got.a}),
                      std::vector<float>({want.x, want.y, want.u, want.v, want.r, want.g, want.b, want.a}))
                << "flags " << c.flags << ", vertex " << i;
        }
        buffer->setMode(RenderCommandBuffer::modeIdle);
    }
    render->endFrame();
    mView->finishFrame();
}

// The first run hands over the pass list and trades PASSES_ONCE for PASSES_DONE, so the second
// run's command has a null pass.
TEST_F(SpriteFrameTest, PassesOnceHandsThePassListToOneFrameOnly)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Sprite* s = sprite(red, 0, Vec2(10, 10), Vec2(20, 20));
    s->addRenderPass(new SpriteRenderPass);
    s->addFlags(SPRITE_FLAG_PASSES_ONCE);
    Render* render = Render::get();
    mView->startFrame();
    render->beginFrame();
    std::vector<bool> carried;
    for (int i = 0; i < 2; ++i)
    {
        render->drawSprites(INT_MIN, INT_MAX);
        // Read before the buffer goes idle, which discards the command.
        carried.push_back(render->getCommandBuffer()->getCommand(0)->drawSprite.pass != nullptr);
        render->getCommandBuffer()->setMode(RenderCommandBuffer::modeIdle);
    }
    render->endFrame();
    mView->finishFrame();
    EXPECT_EQ(carried, (std::vector<bool>{true, false}));
    EXPECT_TRUE(s->hasFlag(SPRITE_FLAG_PASSES_DONE));
    EXPECT_FALSE(s->hasFlag(SPRITE_FLAG_PASSES_ONCE));
}

// The split layer itself belongs to the first run: with a split at 100, layer 100 is drawn first
// and layer 101 in the second run.
TEST_F(SpriteFrameTest, ASplitLayerDrawsTwoRunsInLayerOrder)
{
    // Both checker colours are equal, which makes a plain square where the sampled texel does not
    // matter.
    Material* red = checker(0xff0000ffu, 0xff0000ffu);
    Material* green = checker(0xff00ff00u, 0xff00ff00u);
    // Same place: the second run's sprite must end on top.
    sprite(green, 101, Vec2(0, 0), Vec2(64, 64));
    sprite(red, 100, Vec2(0, 0), Vec2(64, 64));
    Render::get()->setSplitLayer(100);
    frame();
    EXPECT_EQ(mSpritesCounted, 2);
    EXPECT_EQ(mDrawsCounted, 2);
    const mtl::Image image = mainTarget();
    // Byte offset of pixel (32, 32), the middle of both squares, at four bytes a pixel. For a
    // width of 1024 it is (32 * 1024 + 32) * 4 = 131200.
    const size_t centre = (size_t(32) * image.width + 32) * 4;
    EXPECT_EQ(image.rgba[centre + 0], 0);
    EXPECT_EQ(image.rgba[centre + 1], 255);
}

// Batching must not alter the picture, so the same reference is used. The three sprites have three
// different textures, which leaves nothing to merge and keeps the draw count at 3.
TEST_F(SpriteFrameTest, ThreeSpritesMatchTheReferenceWithBatchingOn)
{
    Render::get()->getBatcher()->setEnabled(true);
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Material* green = checker(0xff00ff00u, 0xff004000u);
    Material* blue = checker(0xffff0000u, 0xff800000u);
    sprite(green, 2, Vec2(300, 200), Vec2(300, 300))->addFlags(SPRITE_FLAG_ADDITIVE);
    sprite(red, 1, Vec2(200, 150), Vec2(300, 300))->setAngle(30);
    sprite(blue, 2, Vec2(600, 300), Vec2(256, 256))->addFlags(SPRITE_FLAG_NEAREST);
    frame();
    EXPECT_EQ(mDrawsCounted, 3);
    expectGolden(goldenPath("three_sprites.png"));
}

// The Metal back end, counting the vertex uploads and binds and recording
// the 3D state switches that reach it.
class CountingRenderMT : public RenderMT
{
public:
    std::vector<uint32_t> uploads;  // bytes of each upload
    // Grows over frames; tests set it to 0 just before the frame they measure.
    int binds = 0;
    // One entry per switch with its arguments as 0 or 1, so "depthTest 1 0" is enabled and not
    // forced.
    std::vector<std::string> calls3D;

protected:
    // Counted and then passed on, so the frame is still really drawn and its pixels can be
    // checked.
    void uploadVertices(const void* data, uint32_t bytes) override
    {
        uploads.push_back(bytes);
        RenderMT::uploadVertices(data, bytes);
    }
    void bindVertexBuffer() override
    {
        ++binds;
        RenderMT::bindVertexBuffer();
    }
    // Recorded here without a call to RenderMT, as is the depth write; the cull switch is passed
    // on as well.
    void setDepthTest(bool enable, bool force) override
    {
        calls3D.push_back("depthTest " + std::to_string(enable) + " " + std::to_string(force));
    }
    void setDepthWrite(bool enable) override { calls3D.push_back("depthWrite " + std::to_string(enable)); }
    void setCullFace(bool enable) override
    {
        calls3D.push_back("cull " + std::to_string(enable));
        RenderMT::setCullFace(enable);
    }
};

// The sprite frames on a small view with the counting back end.
class CountedFrameTest : public SpriteFrameTest
{
protected:
    // Runs after the base constructor and so replaces its 1024 x 768. With mStartRenderer false
    // the base SetUp() starts no renderer, leaving the single instance free for the counting one.
    CountedFrameTest()
    {
        mViewWidth = 128;
        mViewHeight = 96;
        mStartRenderer = false;
    }

    // The base SetUp() finds no renderer to tie to the view, so the resize handler has to be
    // installed here, after render_start().
    void SetUp() override
    {
        SceneTest::SetUp();
        mRender = new CountingRenderMT;
        ASSERT_TRUE(render_start(mRender));
        zyr_test::followViewSize(*mView);
    }

    // Sprites in the last frame that went into another sprite's draw call instead of having their
    // own.
    double merged() const { return mRender->getFrameStats().values[FrameStats::stMergedSprites]; }

    // Sprites of two textures over layers 0 to 5, overlapping their neighbours.
    void scatter(Material* a, Material* b, int count)
    {
        // Sprite 10, for example, uses texture a in layer 4 at (20, 70) and is additive. Layers 0
        // and 3 get texture b and the others a, so neighbours within a layer can share a draw
        // unless the blend mode differs. The largest offsets, 109 and 79, plus the 14 x 12 size
        // stay inside the 128 x 96 view, so the skip rules do not drop a sprite for lying outside.
        for (int i = 0; i < count; ++i)
        {
            Sprite* s = sprite(i % 3 ? a : b, i % 6, Vec2(float((i * 13) % 110), float((i * 7) % 80)), Vec2(14, 12));
            if (i % 5 == 0)
                s->addFlags(SPRITE_FLAG_ADDITIVE);
            if (i % 7 == 0)
                s->setAngle(30);
            // Translucent, so a changed drawing order shows in the pixels where sprites overlap.
            s->setAlpha(0.6f);
        }
    }

    // The main target after a frame; the draw statistics in `draws` and `merges`.
    mtl::Image frameImage(double& draws, double& merges)
    {
        // The statistics and the image describe the latest frame, so they are read after it and
        // before another one starts.
        frame();
        draws = mDrawsCounted;
        merges = merged();
        return mainTarget();
    }

    // The same object that Render::get() returns once SetUp() has started it.
    CountingRenderMT* mRender = nullptr;
};

TEST_F(CountedFrameTest, EachRunUploadsItsVerticesOnceAndDrawsFromThem)
{
    struct Case
    {
        const char* what;
        int sprites;
        int32_t split;
        std::vector<uint32_t> uploads;
        int binds;
    };
    // A sprite takes six vertices of 32 bytes, eight floats each, so 60 sprites make 11520 bytes.
    // They spread evenly over six layers, ten to a layer; a split after layer 2 gives 30 and 30,
    // or 5760 bytes per upload. With no sprites nothing is uploaded, yet one bind is still
    // expected.
    const Case cases[] = {
        {"one run", 60, INT_MAX, {60 * 6 * 32}, 1},
        {"split after layer 2", 60, 2, {30 * 6 * 32, 30 * 6 * 32}, 2},
        {"no sprites", 0, INT_MAX, {}, 1},
    };
    Material* red = checker(0xff0000ffu, 0xff0000ffu);
    Material* green = checker(0xff00ff00u, 0xff00ff00u);
    for (const Case& c : cases)
    {
        scatter(red, green, c.sprites);
        mRender->setSplitLayer(c.split);
        // Both counters still hold the previous case's frame.
        mRender->uploads.clear();
        mRender->binds = 0;
        frame();
        EXPECT_EQ(mRender->uploads, c.uploads) << c.what;
        EXPECT_EQ(mRender->binds, c.binds) << c.what;
        EXPECT_EQ(mSpritesCounted, c.sprites) << c.what;
        EXPECT_EQ(mDrawsCounted, c.sprites) << c.what;
        EXPECT_EQ(merged(), 0) << c.what;
        for (Sprite* s : mSprites)
            Sprite::remove(s);
        // Emptied after the removal, so the next case starts with no sprites and teardown does not
        // touch these again.
        mSprites.clear();
    }

    // The second run draws its own vertices, not the first run's.
    sprite(red, 1, Vec2(0, 0), Vec2(32, 32));
    sprite(green, 3, Vec2(96, 64), Vec2(32, 32));
    mRender->setSplitLayer(2);
    frame();
    const mtl::Image image = mainTarget();
    // Pixel (112, 80) is the middle of the green square at (96, 64). Drawn with the first run's
    // vertices, green would land at the origin and miss it.
    const size_t second = (size_t(80) * image.width + 112) * 4;
    EXPECT_EQ(image.rgba[second + 0], 0);
    EXPECT_EQ(image.rgba[second + 1], 255);
}

TEST_F(CountedFrameTest, BatchingDrawsTheSameFrameWithFewerCalls)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Material* green = checker(0xff00ff00u, 0xff004000u);
    scatter(red, green, 40);
    double drawsOff = 0, mergedOff = 0, drawsOn = 0, mergedOn = 0;
    // The same sprites are drawn twice in one test, first without batching, so the two images can
    // be compared directly.
    const mtl::Image unbatched = frameImage(drawsOff, mergedOff);
    mRender->getBatcher()->setEnabled(true);
    // Leaves just the batched frame's uploads for the last check.
    mRender->uploads.clear();
    const mtl::Image batched = frameImage(drawsOn, mergedOn);

    EXPECT_EQ(maxChannelDifference(batched, unbatched), 0);
    EXPECT_EQ(drawsOff, 40);
    EXPECT_EQ(mergedOff, 0);
    // The exact saving is left open. What must hold is the sum: a sprite either has its own draw
    // or is merged, so the two counts add up to 40.
    EXPECT_LT(drawsOn, drawsOff);
    EXPECT_GT(mergedOn, 0);
    EXPECT_EQ(drawsOn + mergedOn, 40);
    // Merged quads still go up in the one array.
    EXPECT_EQ(mRender->uploads, (std::vector<uint32_t>{40 * 6 * 32}));
}

// An entity that records what the renderer asks of it.
class TestEntity : public Entity
{
public:
    // The log is held by reference and shared between entities, which gives one order across them;
    // it must outlive them. hasShader becomes the result of applyShader(), and with false the
    // renderer does not go on to drawMesh().
    TestEntity(const char* name, std::vector<std::string>& log, bool hasShader)
        : Entity(name), mLog(log), mHasShader(hasShader)
    {
    }
    bool applyShader(const Matrix4&, const Matrix4& modelView) override
    {
        mLog.push_back(std::string("shader ") + getName());
        mModelView = modelView;
        return mHasShader;
    }
    bool drawMesh() override
    {
        mLog.push_back(std::string("draw ") + getName());
        return true;
    }
    // Overwritten by each applyShader() call, so it holds the matrix of the last frame drawn.
    Matrix4 mModelView;

private:
    std::vector<std::string>& mLog;
    bool mHasShader;
};

TEST_F(CountedFrameTest, AMeshSpriteDrawsItsMeshInLayerOrderBetweenQuads)
{
    Material* red = checker(0xff0000ffu, 0xff0000ffu);
    Material* blue = checker(0xffff0000u, 0xffff0000u);
    // A 40 x 30 rectangle whose positions start at (5, 5).
    const float vertices[] = {5, 5, 0, 0, 45, 5, 1, 0, 5, 35, 0, 1, 5, 35, 0, 1, 45, 5, 1, 0, 45, 35, 1, 1};
    // Six vertices of four floats: x, y, u, v.
    Mesh* mesh = Mesh::create(vertices, 6, Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
    ASSERT_NE(mesh, nullptr);
    Texture* white = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    MeshSprite* meshSprite = MeshSprite::create(mesh, white, 2);
    SSISpriteMesh* info = SSISpriteMesh::obtain();
    meshSprite->setShaderInfo(info);
    // The test gives up its own hold once the sprite has the shader info, and later reads it
    // through the sprite.
    info->release();
    // The mesh starts at (5, 5), so its box on screen starts at (25, 15) and, being 40 x 30, ends
    // at (65, 45). The expected rectangle and the sampled pixels follow from this.
    meshSprite->setPosition(Vec2(20, 10));
    meshSprite->setColorRGBA(0, 1, 0, 1);
    meshSprite->addFlags(SPRITE_FLAG_NEAREST);
    std::vector<std::string> log;
    // Entities attached to a mesh sprite must not be drawn; the log has to stay empty to the end.
    TestEntity ignored("ignored", log, true);
    meshSprite->setAttachedEntities(&ignored);
    // Added by hand because the sprite() helper did not make it. It is first in the list, which
    // the erase at the end relies on.
    mSprites.push_back(meshSprite);
    // Under it on the left, over it on the right.
    sprite(red, 1, Vec2(0, 0), Vec2(40, 60));
    sprite(blue, 3, Vec2(50, 0), Vec2(40, 60));

    mRender->getBatcher()->setEnabled(true);
    mView->startFrame();
    mRender->beginFrame();
    // drawSprites() is called directly here, so the sort is done by hand. Creation order is mesh,
    // red, blue; layer order puts the mesh at command 1, between the quads.
    Sprite::sortByLayer();
    mRender->drawSprites(INT_MIN, INT_MAX);
    RenderCommandBuffer* buffer = mRender->getCommandBuffer();
    ASSERT_EQ(buffer->size(), 3u);
    const RenderCommand* command = buffer->getCommand(1);
    ASSERT_EQ(command->type, uint32_t(RenderCommand::tDrawMeshSprite));
    const RenderCommand::MeshSprite& ms = command->meshSprite;
    EXPECT_EQ(ms.sprite, meshSprite);
    EXPECT_EQ(ms.texture, white);
    EXPECT_EQ(ms.shaderInfo, meshSprite->getShaderInfo());
    EXPECT_EQ(std::vector<float>(ms.rect, ms.rect + 4), (std::vector<float>{25, 15, 40, 30}));
    EXPECT_EQ(ms.filterMin, 1);
    EXPECT_EQ(ms.filterMag, 1);
    mRender->endFrame();
    mView->finishFrame();
    buffer->setMode(RenderCommandBuffer::modeIdle);

    frame();
    EXPECT_EQ(mSpritesCounted, 3);
    // The mesh sprite counts as a sprite but not as a draw command; the 2 are the two quads.
    EXPECT_EQ(mDrawsCounted, 2);
    EXPECT_TRUE(log.empty());
    const mtl::Image image = mainTarget();
    // Returns ints so that a failure prints numbers; alpha is left out.
    auto pixel = [&image](int x, int y) {
        const size_t at = (size_t(y) * image.width + size_t(x)) * 4;
        return std::vector<int>{image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
    };
    EXPECT_EQ(pixel(10, 40), (std::vector<int>{255, 0, 0}));  // the quad under it, outside the mesh
    EXPECT_EQ(pixel(30, 20), (std::vector<int>{0, 255, 0}));  // the mesh over the red quad
    EXPECT_EQ(pixel(60, 20), (std::vector<int>{0, 0, 255}));  // the quad drawn after it, over it
    EXPECT_EQ(pixel(30, 50), (std::vector<int>{255, 0, 0}));  // below the mesh's box
    EXPECT_EQ(mRender->getBoundMesh(), nullptr);

    Sprite::remove(meshSprite);
    // The sprite goes before the mesh and texture it uses, and its pointer leaves the list so
    // teardown skips it. The fixture does not keep the mesh or the texture, so they are released
    // here.
    mSprites.erase(mSprites.begin());
    mesh->release();
    white->release();
}

TEST_F(CountedFrameTest, AnEntityListIsDrawnInChainOrderWithItsRenderState)
{
    Material* red = checker(0xff0000ffu, 0xff0000ffu);
    std::vector<std::string> log;
    TestEntity root("root", log, true);
    TestEntity hidden("hidden", log, true);
    TestEntity unshaded("unshaded", log, false);
    TestEntity gun("gun", log, true);
    hidden.setHidden(true);
    // The other entities keep their default flags, so the render state has to change in the middle
    // of the chain.
    gun.setRenderFlags(false, false);
    // Each attachment goes right after the root: the chain is root, unshaded, hidden, gun.
    gun.attachTo(&root, -1);
    hidden.attachTo(&root, -1);
    unshaded.attachTo(&root, 2);
    Sprite* carrier = sprite(red, 0, Vec2(0, 0), Vec2(20, 20));
    // A sprite with attached entities draws them in place of its own quad, which is why two
    // sprites give one draw command below.
    carrier->setAttachedEntities(&root);
    sprite(red, 1, Vec2(40, 0), Vec2(20, 20));

    mRender->getView3D()->setViewMode(1);  // the identity view: model-view is the model matrix
    root.setPosition(10, 20, 30);
    root.setRotation(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));  // 90 degrees about z
    root.setScale(2, 3, 4);
    struct Case
    {
        bool mirrored;
        float layerScale;  // registered over every layer, the split layer included
        float x, y, z;     // where the model-view puts the local point (1, 0, 0)
    };
    // The local point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 22,
    // 30). Mirrored, the result matches a position y of -20 with the +2 kept: -18. A layer scale
    // of 2 doubles all three coordinates, giving (20, 44, 60).
    const Case cases[] = {{false, 1, 10, 22, 30}, {true, 1, 10, -18, 30}, {false, 2, 20, 44, 60}};
    for (const Case& c : cases)
    {
        mRender->getView3D()->setMirrored(c.mirrored);
        // A scale of 1 is not registered; -1 then stands for no entry and is passed to
        // removeLayerScale() as it is.
        const int32_t scaleId = c.layerScale != 1 ? mRender->addLayerScale(INT_MIN, INT_MAX, c.layerScale) : -1;
        log.clear();
        mRender->calls3D.clear();
        mLog.clear();
        frame();
        EXPECT_EQ(log,
                  (std::vector<std::string>{"shader root", "draw root", "shader unshaded", "shader gun", "draw gun"}));
        EXPECT_EQ(mLog.count("Entity( 'unshaded' ) isn't draw!\n"), 1);
        // Starts with the draw's own switch-off, turns depth test and culling on for the entities,
        // and ends with both off for the quad that follows. The same list is expected in each
        // case, so one frame's state must not leak into the next.
        EXPECT_EQ(mRender->calls3D, (std::vector<std::string>{"cull 0", "depthTest 0 0", "depthTest 1 0", "cull 1",
                                                              "depthWrite 0", "cull 0", "depthTest 0 0", "cull 0"}));
        EXPECT_EQ(mSpritesCounted, 2);
        EXPECT_EQ(mDrawsCounted, 1);
        const float(*m)[4] = root.mModelView.m;
        // Row 0 is the image of the x axis and row 3 the translation, so their sum is where (1, 0,
        // 0) lands.
        EXPECT_NEAR(m[0][0] + m[3][0], c.x, 1e-4) << c.mirrored;
        EXPECT_NEAR(m[0][1] + m[3][1], c.y, 1e-4) << c.mirrored;
        EXPECT_NEAR(m[0][2] + m[3][2], c.z, 1e-4) << c.mirrored;
        mRender->removeLayerScale(scaleId);
    }
    // The entities are locals and end with this function, while the carrier lives until teardown,
    // so it must let go of them first.
    carrier->setAttachedEntities(nullptr);
}
}  // namespace
