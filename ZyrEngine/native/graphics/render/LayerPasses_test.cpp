/*
 * Exercises the layer passes of the renderer: clip rectangles, layer scales, hidden layer ranges,
 * masks and per-sprite render passes, and the stencil stack beneath the clips. The LayerPassesTest
 * cases register passes and sprites, then either list the commands a frame would issue through
 * commands(), or draw a frame and read pixels back from a target. The StencilStackTest cases start
 * a renderer whose back end only writes down stencil calls, so the order of calls can be compared
 * as text. Ids, sprites and ranges carry over from one step to the next within a test, so
 * table-driven cases undo their registrations before the next case.
 */
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/GoldenImage.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "testing/TestPaths.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using zyr_test::RenderTest;
using zyr_test::SceneTest;

struct Pixel
{
    // Channels are int, not bytes, so the tolerance check in expectPixel can subtract them without
    // wrapping.
    int r, g, b, a;
};

// A 128 x 96 screen (logical units are pixels) and sprites of one colour each.
class LayerPassesTest : public SceneTest
{
protected:
    LayerPassesTest()
    {
        mViewWidth = 128;
        mViewHeight = 96;
    }

    void SetUp() override
    {
        SceneTest::SetUp();
        // The screen size is known from the first frame on.
        frame();
    }

    void TearDown() override
    {
        // The deleters of these pointers call Sprite::remove, so the fixture lets go of its masks
        // before the base class tears down.
        mMasks.clear();
        SceneTest::TearDown();
    }

    // A mask sprite, owned by the fixture through the shared pointer.
    std::shared_ptr<Sprite> mask(Material* material, int32_t layer, Vec2 position, Vec2 size)
    {
        // The shared pointer never deletes the sprite directly: its deleter hands the sprite back
        // through Sprite::remove, the counterpart of Sprite::create.
        std::shared_ptr<Sprite> s(Sprite::create(material, layer), [](Sprite* p) { Sprite::remove(p); });
        s->setPosition(position);
        s->setSize(size);
        s->addFlags(SPRITE_FLAG_IS_MASK);
        mMasks.push_back(s);
        return s;
    }

    // Builds the commands of one frame's sprites without drawing them.
    std::vector<RenderCommand> commands()
    {
        // drawSprites fills the command buffer between beginFrame and endFrame. The commands are
        // copied out before the buffer is set to idle, so the result belongs to the caller and
        // stays valid after the frame ends.
        beginFrame();
        Render* render = Render::get();
        render->drawSprites(INT_MIN, INT_MAX);
        RenderCommandBuffer* buffer = render->getCommandBuffer();
        std::vector<RenderCommand> out(buffer->begin(), buffer->end());
        buffer->setMode(RenderCommandBuffer::modeIdle);
        endFrame();
        return out;
    }

    static Pixel at(const mtl::Image& image, uint32_t x, uint32_t y)
    {
        // Pixels are stored row by row, four bytes each: in a 128 wide image (8, 8) starts at byte
        // (8 * 128 + 8) * 4 = 4128. The cast widens y before the product is formed. x and y must
        // lie inside the image.
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static std::string golden(const char* name)
    {
        return zyr_test::sourcePath("ZyrEngine/native/graphics/render/testdata/") + name;
    }

    std::vector<std::shared_ptr<Sprite>> mMasks;
};

void expectPixel(const Pixel& got, const Pixel& want, const char* what)
{
    // Each channel may be off by one, which absorbs rounding in blends such as 128 of 255. The
    // checks are not fatal, so one wrong pixel reports every channel that differs.
    EXPECT_NEAR(got.r, want.r, 1) << what;
    EXPECT_NEAR(got.g, want.g, 1) << what;
    EXPECT_NEAR(got.b, want.b, 1) << what;
    EXPECT_NEAR(got.a, want.a, 1) << what;
}

// The x of each sprite command, in order: the tests place sprites by layer.
std::vector<float> spriteXs(const std::vector<RenderCommand>& list)
{
    std::vector<float> xs;
    // Commands of other types, such as clips, are skipped, so the result has one entry per sprite
    // drawn. xy[0] is the x of the first corner, after any layer scale.
    for (const RenderCommand& c : list)
        if (c.type == RenderCommand::tDrawSprite)
            xs.push_back(c.drawSprite.corners.xy[0]);
    return xs;
}

// "push x y w h", "pop x y w h" or "sprite x" for each command.
std::vector<std::string> describe(const std::vector<RenderCommand>& list)
{
    std::vector<std::string> out;
    for (const RenderCommand& c : list)
    {
        // Coordinates are cut to whole numbers to keep the expected text short, so tests using
        // this place things on whole units. Commands of other types leave no entry.
        if (c.type == RenderCommand::tClip)
            out.push_back(std::string(c.clip.push ? "push " : "pop ") + std::to_string(int(c.clip.x)) + " " +
                          std::to_string(int(c.clip.y)) + " " + std::to_string(int(c.clip.width)) + " " +
                          std::to_string(int(c.clip.height)));
        else if (c.type == RenderCommand::tDrawSprite)
            out.push_back("sprite " + std::to_string(int(c.drawSprite.corners.xy[0])));
    }
    return out;
}

// A rectangle for tests in which only ids or call order matter, not what is clipped.
const float kRect[4] = {0, 0, 10, 10};

TEST_F(LayerPassesTest, ReversedRangesAreRefusedAndIdsOnlyGrow)
{
    Render* render = Render::get();
    // The lower layer must come first. Each refusal returns -1 and raises the same assert
    // expression, hence the single count of 3 below.
    EXPECT_EQ(render->addLayerPass(5, 4, kRect, 0), -1);
    EXPECT_EQ(render->addLayerScale(5, 4, 2), -1);
    EXPECT_EQ(render->addHiddenLayers(5, 4), -1);
    EXPECT_EQ(mAsserts.countExpression("minLayer > maxLayer!"), 3);
    // A reference, not a copy: the later checks on lists see the passes added and removed after
    // this line.
    const LayerPassLists& lists = render->getLayerPasses();
    EXPECT_TRUE(lists.clipPasses.empty() && lists.scales.empty() && lists.hidden.empty());

    // Clip passes count from 0, scales and hidden ranges from 1; a single layer is a range.
    EXPECT_EQ(render->addLayerPass(1, 1, kRect, 0), 0);
    EXPECT_EQ(render->addLayerPass(2, 3, kRect, 0), 1);
    EXPECT_EQ(render->addLayerPass(4, 5, kRect, 0), 2);
    // Id 1 is live and goes, while 7 was never handed out and is ignored. The next pass gets 3,
    // not the freed 1, so an old id cannot come to mean a newer pass.
    render->removeLayerPass(1);
    render->removeLayerPass(7);
    EXPECT_EQ(render->addLayerPass(6, 7, kRect, 0), 3);
    std::vector<int32_t> ids;
    for (const LayerClipPass& pass : lists.clipPasses)
        ids.push_back(pass.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3}));

    EXPECT_EQ(render->addLayerScale(0, 1, 2), 1);
    EXPECT_EQ(render->addHiddenLayers(0, 1), 1);
    render->removeLayerScale(1);
    render->removeHiddenLayers(1);
    EXPECT_EQ(render->addLayerScale(0, 1, 2), 2);
    EXPECT_EQ(render->addHiddenLayers(0, 1), 2);
    // Scale 2 is still registered and can be changed, scale 1 was removed and is refused. The new
    // value replaces the old one: layer 0 reads 4, not 2 * 4.
    EXPECT_TRUE(render->setLayerScale(2, 4));
    EXPECT_FALSE(render->setLayerScale(1, 4));
    EXPECT_EQ(render->getLayerScale(0), 4);
}

TEST_F(LayerPassesTest, HiddenRangesMergeIntoDisjointAscendingRanges)
{
    // A local type with an equality operator, so that whole lists can be compared at once, order
    // included.
    struct Range
    {
        int32_t minLayer, maxLayer;
        bool operator==(const Range& o) const { return minLayer == o.minLayer && maxLayer == o.maxLayer; }
    };
    struct Case
    {
        const char* what;
        std::vector<Range> registered;
        std::vector<Range> merged;
    };
    // Ranges join only where they share a layer, so 0 to 9 and 10 to 20 stay two entries. In the
    // chain, 5 to 35 overlaps both 30 to 40 and 0 to 9, which do not meet each other, and all
    // three become 0 to 40. The last case uses the extreme integers, where stepping one past an
    // end would overflow.
    const Case cases[] = {
        {"overlapping", {{0, 9}, {5, 20}}, {{0, 20}}},
        {"adjacent stay apart", {{0, 9}, {10, 20}}, {{0, 9}, {10, 20}}},
        {"contained", {{0, 20}, {5, 6}}, {{0, 20}}},
        {"a chain found on a second scan", {{30, 40}, {0, 9}, {5, 35}}, {{0, 40}}},
        {"registered out of order", {{50, 60}, {-10, -5}}, {{-10, -5}, {50, 60}}},
        {"the whole range", {{INT_MIN, 9}, {21, INT_MAX}}, {{INT_MIN, 9}, {21, INT_MAX}}},
    };
    Render* render = Render::get();
    for (const Case& c : cases)
    {
        std::vector<int32_t> ids;
        for (const Range& r : c.registered)
            ids.push_back(render->addHiddenLayers(r.minLayer, r.maxLayer));
        // Registering does not merge: the merged list is built by the frame that follows. This
        // also shows that the previous case left nothing behind.
        EXPECT_TRUE(render->getLayerPasses().merged.empty()) << c.what;
        frame();
        std::vector<Range> merged;
        for (const HiddenLayerRange& r : render->getLayerPasses().merged)
            merged.push_back({r.minLayer, r.maxLayer});
        EXPECT_EQ(merged, c.merged) << c.what;
        for (int32_t id : ids)
            render->removeHiddenLayers(id);
        // Removal likewise takes effect in the merged list with the next frame, which empties it
        // for the next case.
        frame();
        EXPECT_TRUE(render->getLayerPasses().merged.empty()) << c.what;
    }
}

TEST_F(LayerPassesTest, SpritesOnHiddenLayersAreSkipped)
{
    Material* red = solid(0xff0000ffu);
    // Each sprite's x is its layer.
    for (int32_t layer : {5, 9, 10, 20, 21, 25, 30})
        sprite(red, layer, Vec2(float(layer), 0), Vec2(4, 4));
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> hidden;
        std::vector<float> drawn;
    };
    // Both ends of a hidden range are hidden: 0 to 9 with 5 to 20 removes the sprites on 5, 9, 10
    // and 20 and keeps 21. Hiding up to 9 and from 21 leaves the window 10 to 20, whose two end
    // layers are drawn. Hiding up to 10 and from 20 leaves 11 to 19, where no sprite lies, so the
    // list is empty.
    const Case cases[] = {
        {"none", {}, {5, 9, 10, 20, 21, 25, 30}},
        {"merged", {{0, 9}, {5, 20}}, {21, 25, 30}},
        {"adjacent", {{0, 9}, {10, 20}}, {21, 25, 30}},
        {"only 10 to 20 drawn", {{INT_MIN, 9}, {21, INT_MAX}}, {10, 20}},
        {"a window with no sprite", {{INT_MIN, 10}, {20, INT_MAX}}, {}},
        {"two apart", {{9, 9}, {25, 25}}, {5, 10, 20, 21, 30}},
    };
    Render* render = Render::get();
    for (const Case& c : cases)
    {
        std::vector<int32_t> ids;
        for (const auto& range : c.hidden)
            ids.push_back(render->addHiddenLayers(range.first, range.second));
        // commands() runs a frame of its own, so ranges added just above already apply to this
        // list.
        EXPECT_EQ(spriteXs(commands()), c.drawn) << c.what;
        // The sprites are shared by all cases, so only the ranges have to be taken back.
        for (int32_t id : ids)
            render->removeHiddenLayers(id);
    }
}

TEST_F(LayerPassesTest, LayerScalesMultiplyTheQuadsOfTheirLayers)
{
    Material* red = solid(0xff0000ffu);
    struct Scale
    {
        int32_t minLayer, maxLayer;
        float scale;
    };
    struct Case
    {
        const char* what;
        std::vector<Scale> scales;
        std::vector<int32_t> layers;
        std::vector<float> expected;
    };
    // In the first case layer 7 lies in both ranges and gets 2 * 3 = 6, layer 12 only in the
    // second and gets 3, and layer 16 in neither and gets 1. In the zero case layer 1 gets 0 * 2 =
    // 0, yet layer 3 must read 2 again: a running product could not get there by dividing the
    // ended scale out.
    const Case cases[] = {
        {"overlapping scales multiply and end", {{0, 10, 2}, {5, 15, 3}}, {2, 7, 12, 16}, {2, 6, 3, 1}},
        {"a scale below every sprite is dropped", {{3, 4, 5}, {5, 9, 2}}, {1, 8}, {1, 2}},
        {"one range", {{-4000, 6000, 0.5f}}, {-4000, 0, 6000, 6001}, {0.5f, 0.5f, 0.5f, 1}},
        {"a zero scale ends like any other", {{0, 1, 0}, {0, 5, 2}}, {1, 3}, {0, 2}},
    };
    Render* render = Render::get();
    for (const Case& c : cases)
    {
        std::vector<int32_t> ids;
        for (const Scale& s : c.scales)
            ids.push_back(render->addLayerScale(s.minLayer, s.maxLayer, s.scale));
        std::vector<Sprite*> made;
        // A 2 x 2 sprite at (4, 4): its top-left corner is (4, 4) times the scale.
        for (int32_t layer : c.layers)
            made.push_back(sprite(red, layer, Vec2(4, 4), Vec2(2, 2)));
        const std::vector<RenderCommand> list = commands();
        // Fatal, because the loop below indexes the case's lists by command. Layers are listed in
        // ascending order, so command i belongs to layer i of the case.
        ASSERT_EQ(list.size(), c.layers.size()) << c.what;
        for (size_t i = 0; i < list.size(); ++i)
        {
            // xy[0] is the left edge at 4 and xy[7] the bottom edge at 4 + 2 = 6, so position and
            // size must both scale. At a scale of 6 they become 24 and 36.
            const RenderCommand::DrawSprite& ds = list[i].drawSprite;
            EXPECT_FLOAT_EQ(ds.corners.xy[0], 4 * c.expected[i]) << c.what << " layer " << c.layers[i];
            EXPECT_FLOAT_EQ(ds.corners.xy[7], 6 * c.expected[i]) << c.what << " layer " << c.layers[i];
            EXPECT_FLOAT_EQ(render->getLayerScale(c.layers[i]), c.expected[i]) << c.what;
        }
        for (int32_t id : ids)
            render->removeLayerScale(id);
        // The sprites of one case would add commands to the next. Each is also taken out of the
        // fixture's list, so that no pointer to a removed sprite stays there.
        for (Sprite* s : made)
        {
            Sprite::remove(s);
            mSprites.erase(std::find(mSprites.begin(), mSprites.end(), s));
        }
    }
}

TEST_F(LayerPassesTest, ClipPassesPushAndPopAroundTheirLayers)
{
    Material* red = solid(0xff0000ffu);
    Render* render = Render::get();
    const float outer[4] = {0, 0, 100, 90};
    const float inner[4] = {10, 20, 30, 40};
    // These three passes get the ids 0, 1 and 2 in this order, which the removals further down
    // rely on.
    render->addLayerPass(0, 100, outer, 0);
    render->addLayerPass(10, 20, inner, 0);
    // Layer 40 has no sprite, so this pass must add no push or pop to the expected list.
    const int32_t unused = render->addLayerPass(40, 40, inner, 0);
    sprite(red, 5, Vec2(1, 1), Vec2(4, 4));
    sprite(red, 15, Vec2(15, 25), Vec2(4, 4));
    sprite(red, 15, Vec2(60, 70), Vec2(4, 4));  // outside the inner rectangle: not drawn
    sprite(red, 30, Vec2(2, 2), Vec2(4, 4));
    sprite(red, 200, Vec2(3, 3), Vec2(4, 4));  // above the outer pass: outer rectangle is popped
    // Clips nest: the inner pair opens and closes inside the outer one, and each pop repeats the
    // rectangle of its push. The sprite at (60, 70) leaves no command, as the inner rectangle ends
    // at x = 40 and y = 60. The outer pop comes before the sprite on layer 200, which lies above
    // the pass.
    EXPECT_EQ(describe(commands()),
              (std::vector<std::string>{"push 0 0 100 90", "sprite 1", "push 10 20 30 40", "sprite 15",
                                        "pop 10 20 30 40", "sprite 2", "pop 0 0 100 90", "sprite 3"}));

    // A pass with no sprite of its own emits nothing; the sprites around it are not clipped.
    render->removeLayerPass(0);
    render->removeLayerPass(1);
    render->removeLayerPass(unused);
    // Neither sprite below touches this one unit rectangle, so if the pass on layer 10 reached
    // layer 5 or 20, their commands would be missing.
    const float narrow[4] = {0, 0, 1, 1};
    render->addLayerPass(10, 10, narrow, 0);
    // The pointers are only removed in the loop. The list is cleared after it, since changing it
    // during the loop would upset the iteration.
    for (Sprite* s : mSprites)
        Sprite::remove(s);
    mSprites.clear();
    sprite(red, 5, Vec2(50, 50), Vec2(4, 4));
    sprite(red, 20, Vec2(60, 60), Vec2(4, 4));
    EXPECT_EQ(describe(commands()), (std::vector<std::string>{"sprite 50", "sprite 60"}));
}

TEST_F(LayerPassesTest, AScreenSpaceClipRectangleMovesWithTheViewOrigin)
{
    Material* red = solid(0xff0000ffu);
    Render* render = Render::get();
    // Registered with 1 as last argument, this rectangle is offset by the view origin: (10 + 100,
    // 20 + 30) gives (110, 50). The other, registered with 0, stays at (140, 40).
    const float relative[4] = {10, 20, 30, 40};
    const float world[4] = {140, 40, 30, 40};
    render->addLayerPass(0, 0, relative, 1);
    render->addLayerPass(1, 1, world, 0);
    // The view centred at (164, 78): origin (100, 30).
    render->getView2D()->setPosition(Vec2(164, 78));
    // Each sprite lies inside its own rectangle as it stands once the view has moved. A rectangle
    // left at (10, 20) would end at x = 40 and would drop the sprite at 115.
    sprite(red, 0, Vec2(115, 55), Vec2(4, 4));
    sprite(red, 1, Vec2(150, 50), Vec2(4, 4));
    // The first clip is popped because a sprite outside its layers follows. The second is still
    // open after the last sprite, and the list ends without a pop for it.
    EXPECT_EQ(describe(commands()), (std::vector<std::string>{"push 110 50 30 40", "sprite 115", "pop 110 50 30 40",
                                                              "push 140 40 30 40", "sprite 150"}));
}

TEST_F(LayerPassesTest, ASpriteShowsOnlyInsideTheIntersectionOfItsClipRectangles)
{
    Render* render = Render::get();
    // The outer rectangle covers x 16 to 80 and y 16 to 64, the inner one x 48 to 112 and y 32 to
    // 80. Their intersection is x 48 to 80 and y 32 to 64, and the probe points below are picked
    // on either side of these edges.
    const float outer[4] = {16, 16, 64, 48};
    const float inner[4] = {48, 32, 64, 48};
    render->addLayerPass(0, 100, outer, 0);
    render->addLayerPass(10, 20, inner, 0);
    // Colours hold alpha in the top byte, then blue, green and red: 0xff402000 reads back as red
    // 0, green 32, blue 64.
    sprite(solid(0xff402000u), -1, Vec2(0, 0), Vec2(128, 96));  // background, unclipped
    sprite(solid(0xff0000ffu), 15, Vec2(0, 0), Vec2(128, 96));  // red: both rectangles
    sprite(solid(0xff00ff00u), 50, Vec2(0, 0), Vec2(40, 96));   // green: the outer one only
    frame();
    EXPECT_EQ(mSpritesCounted, 3);
    const mtl::Image image = zyr_test::captureTarget(render->getMainRT());
    const Pixel background{0, 32, 64, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    expectPixel(at(image, 60, 50), red, "inside both");
    // This point is inside the inner rectangle but right of x = 80. Red here would mean that the
    // inner clip replaced the outer one instead of narrowing it.
    expectPixel(at(image, 100, 70), background, "inside the inner one only");
    expectPixel(at(image, 45, 20), background, "inside the outer one only, right of the green sprite");
    expectPixel(at(image, 20, 20), green, "inside the outer one");
    expectPixel(at(image, 8, 8), background, "outside both");
    zyr_test::expectGoldenImage(image, golden("clip_intersection.png"));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LayerPassesTest, AMirroredSpriteIsABackFaceThatItsClipsStencilNeitherTestsNorHolds)
{
    Render* render = Render::get();
    // The clip covers x 16 to 80 and y 16 to 64. The red sprite spans x 0 to 40 and the green one
    // x 48 to 128, so they never overlap and each probe point tests one of them.
    const float clip[4] = {16, 16, 64, 48};
    render->addLayerPass(0, 100, clip, 0);
    sprite(solid(0xff402000u), -1, Vec2(0, 0), Vec2(128, 96));  // background, unclipped
    sprite(solid(0xff0000ffu), 10, Vec2(0, 0), Vec2(40, 96));   // red, plain
    // Green, mirrored about its centre: its rectangle is the same, its
    // triangles face back, and back faces take no stencil test.
    sprite(solid(0xff00ff00u), 20, Vec2(48, 0), Vec2(80, 96))->setScale(Vec2(-1, 1));
    frame();
    EXPECT_EQ(mSpritesCounted, 3);
    const mtl::Image image = zyr_test::captureTarget(render->getMainRT());
    const Pixel background{0, 32, 64, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    expectPixel(at(image, 20, 20), red, "the plain sprite inside the clip");
    expectPixel(at(image, 8, 8), background, "the plain sprite outside the clip");
    expectPixel(at(image, 20, 80), background, "the plain sprite below the clip");
    // Green has to show at all three points, although (100, 40) is right of the clip's edge at 80
    // and (60, 80) is below its edge at 64. Changing the back face stencil in the Metal back end
    // would break the last two.
    expectPixel(at(image, 60, 40), green, "the mirrored sprite inside the clip");
    expectPixel(at(image, 100, 40), green, "the mirrored sprite right of the clip");
    expectPixel(at(image, 60, 80), green, "the mirrored sprite below the clip");
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LayerPassesTest, AMaskedSpriteShowsInsideItsMaskWeightedByTheMasksAlpha)
{
    Render* render = Render::get();
    // A mask opaque on its left half and half transparent on its right.
    const uint32_t texels[16] = {0xffffffffu, 0xffffffffu, 0x80ffffffu, 0x80ffffffu, 0xffffffffu, 0xffffffffu,
                                 0x80ffffffu, 0x80ffffffu, 0xffffffffu, 0xffffffffu, 0x80ffffffu, 0x80ffffffu,
                                 0xffffffffu, 0xffffffffu, 0x80ffffffu, 0x80ffffffu};
    Material* maskMaterial = materialOf(Texture::create(Texture::fmt8888, 4, 4, texels, 64, nullptr));
    // The mask covers (32, 16) to (96, 80), so its opaque half ends at x = 64. The red sprite
    // reaches further on every side, which lets the probes at (20, 40) and (64, 12) look at parts
    // of it outside the mask.
    std::shared_ptr<Sprite> maskSprite = mask(maskMaterial, 3, Vec2(32, 16), Vec2(64, 64));
    maskSprite->addFlags(SPRITE_FLAG_NEAREST | SPRITE_FLAG_NEAREST_UNLESS_SHAKING);
    sprite(solid(0xffff0000u), 0, Vec2(0, 0), Vec2(128, 96));  // blue background
    Sprite* red = sprite(solid(0xff0000ffu), 5, Vec2(16, 8), Vec2(96, 80));
    red->setMaskSprite(maskSprite);
    frame();
    EXPECT_EQ(mSpritesCounted, 2);  // the mask is drawn only through the red sprite
    const mtl::Image image = zyr_test::captureTarget(render->getMainRT());
    expectPixel(at(image, 40, 40), {255, 0, 0, 255}, "the mask's opaque half");
    // An alpha of 128 out of 255 gives 255 * 128 / 255 = 128 red and leaves 127 of the blue
    // background.
    expectPixel(at(image, 80, 40), {128, 0, 127, 255}, "the mask's half transparent half");
    expectPixel(at(image, 20, 40), {0, 0, 255, 255}, "the sprite outside the mask");
    expectPixel(at(image, 64, 12), {0, 0, 255, 255}, "above the mask");
    zyr_test::expectGoldenImage(image, golden("masked_sprite.png"));
    EXPECT_EQ(mAsserts.count(), 0u);

    // The mask takes the scale of its own layer: halved about the origin,
    // it covers (16, 8) to (48, 40).
    const int32_t scale = render->addLayerScale(3, 3, 0.5f);
    frame();
    const mtl::Image scaled = zyr_test::captureTarget(render->getMainRT());
    expectPixel(at(scaled, 24, 20), {255, 0, 0, 255}, "scaled mask, opaque half");
    expectPixel(at(scaled, 40, 20), {128, 0, 127, 255}, "scaled mask, half transparent half");
    expectPixel(at(scaled, 60, 30), {0, 0, 255, 255}, "outside the scaled mask");
    render->removeLayerScale(scale);

    // A mask off screen draws nothing of the sprite.
    maskSprite->setPosition(Vec2(500, 16));
    frame();
    expectPixel(at(zyr_test::captureTarget(render->getMainRT()), 40, 40), {0, 0, 255, 255}, "mask off screen");
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LayerPassesTest, AnOffscreenTargetWrittenTwiceIsClearedOnlyBeforeTheFirstPass)
{
    Render* render = Render::get();
    // The background has red 64, small enough that adding it twice gives 128 and does not
    // saturate.
    sprite(solid(0xff000040u), 0, Vec2(0, 0), Vec2(128, 96));  // dark red background
    Sprite* effect = sprite(solid(0xffffffffu), 1, Vec2(32, 32), Vec2(32, 16));
    // Main target into offscreen 1, then added again: twice the background under the sprite.
    SpriteRenderPass* copy = new SpriteRenderPass;
    // Source 0 is the main target and destination 2 is the first offscreen target, the one read
    // back below.
    copy->source = 0;
    copy->destination = 2;
    copy->blendMode = 0;  // replaced by the copy of a first write
    SpriteRenderPass* add = new SpriteRenderPass;
    add->source = 0;
    add->destination = 2;
    add->blendMode = 1;
    // The order matters: the first pass to write the target clears it and copies, the second adds
    // to what is there. Reading 64 instead of 128 below would mean that the second pass had
    // cleared it again.
    effect->addRenderPass(copy);
    effect->addRenderPass(add);
    frame();
    const mtl::Image offscreen = zyr_test::captureTarget(render->getOffscreenRT1());
    expectPixel(at(offscreen, 40, 40), {128, 0, 0, 255}, "under the sprite");
    // (10, 10) lies outside the sprite's rectangle of (32, 32) to (64, 48), so the passes copy
    // nothing there.
    expectPixel(at(offscreen, 10, 10), {0, 0, 0, 0}, "cleared around it");
    // The sprite itself is not drawn into the main target.
    expectPixel(at(zyr_test::captureTarget(render->getMainRT()), 40, 40), {64, 0, 0, 255}, "main target");
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LayerPassesTest, APassIntoTheSpritesOwnTargetCopiesTheScreenUnderIt)
{
    sprite(solid(0xff00ff00u), 0, Vec2(0, 0), Vec2(64, 96));  // green left half
    Texture* target = Texture::createRT(nullptr);
    // The target has the same 32 x 32 size as the sprite, so one texel matches one screen pixel in
    // the checks below.
    Texture::setRTSizePolicy(target, Texture::rtFixedSize, 32, 32);
    Texture::updateRTSize(target, 0, 0, nullptr);
    // Straddles the green edge at x = 64.
    Sprite* effect = sprite(materialOf(target), 1, Vec2(48, 16), Vec2(32, 32));
    SpriteRenderPass* pass = new SpriteRenderPass;
    pass->source = 0;
    // Destination 1 is the texture of the sprite's own material. Source 0 is the main target as
    // drawn so far, which is why the green sprite sits on a lower layer.
    pass->destination = 1;
    effect->addRenderPass(pass);
    frame();
    const mtl::Image image = zyr_test::captureTarget(target);
    // Target pixel (8, 16) matches screen pixel (56, 32), left of the green edge, and (24, 16)
    // matches (72, 32), right of it.
    expectPixel(at(image, 8, 16), {0, 255, 0, 255}, "left of the edge");
    expectPixel(at(image, 24, 16), {0, 0, 0, 1}, "right of the edge: the clear colour");
    EXPECT_EQ(mAsserts.count(), 0u);

    // Into a texture that is not a render target: refused.
    Sprite* plain = sprite(solid(0xffffffffu), 2, Vec2(0, 0), Vec2(8, 8));
    SpriteRenderPass* refused = new SpriteRenderPass;
    refused->source = 0;
    refused->destination = 1;
    plain->addRenderPass(refused);
    frame();
    EXPECT_EQ(mAsserts.countExpression("Attempt to draw to non RT texture!"), 1);

    // Nor into a render target without a size: 1 % of the sprite's 32 units.
    Sprite::remove(plain);
    // The plain sprite was the last one added, so removing the last entry drops exactly its
    // pointer.
    mSprites.pop_back();
    // One percent of 32 is 0.32, less than a whole pixel. The new policy takes effect in the frame
    // drawn below.
    ASSERT_TRUE(Texture::setRTSizePolicy(target, Texture::rtPercentOfReference, 1, 1));
    // The software GPU reports the empty backing texture the resize asks for.
    ASSERT_TRUE(mValidation.empty());
    mExpectValidation = true;
    frame();
    EXPECT_EQ(mAsserts.countExpression("Attempt to draw to RT texture with invalid size!"), 1);
}

TEST_F(LayerPassesTest, PassesIgnoreClipRectanglesAndLeaveThemInForceAfterwards)
{
    Render* render = Render::get();
    // The clip ends at x = 64, in the middle of the effect sprite, which spans x 48 to 80. The
    // sprite's layer is within the clip's range, so the clip is open when its pass runs.
    const float left[4] = {0, 0, 64, 96};
    render->addLayerPass(0, 10, left, 0);
    Sprite* effect = sprite(solid(0xffffffffu), 1, Vec2(48, 16), Vec2(32, 32));
    SpriteRenderPass* pass = new SpriteRenderPass;
    pass->source = 0;
    pass->destination = 2;
    effect->addRenderPass(pass);
    sprite(solid(0xff00ff00u), -1, Vec2(0, 0), Vec2(128, 96));  // green, unclipped
    sprite(solid(0xff0000ffu), 2, Vec2(0, 0), Vec2(128, 96));   // red, after the passes
    frame();
    // The pass copied the green under the whole sprite, across the clip edge.
    const mtl::Image offscreen = zyr_test::captureTarget(render->getOffscreenRT1());
    // x = 72 is inside the sprite but right of the clip's edge, so green here shows that the pass
    // was not clipped.
    expectPixel(at(offscreen, 72, 24), {0, 255, 0, 255}, "offscreen right of the clip edge");
    const mtl::Image main = zyr_test::captureTarget(render->getMainRT());
    expectPixel(at(main, 32, 40), {255, 0, 0, 255}, "red inside the clip");
    // Red covers the whole screen but must stop at x = 64. Green at x = 96 shows that the clip was
    // in force again after the pass had switched targets.
    expectPixel(at(main, 96, 40), {0, 255, 0, 255}, "green outside it");
    EXPECT_EQ(mAsserts.count(), 0u);
}

// A back end that records the stencil calls that reach it.
class StencilRecorder : public Render
{
public:
    // Calls in the order they arrive, as text, so that a failed comparison prints the whole
    // sequence.
    std::vector<std::string> calls;
    int32_t getApi() override { return 1; }

protected:
    // The remaining hooks do nothing, so a whole frame can run without a GPU and only stencil
    // calls are kept.
    void setTextureFilter(int32_t, int32_t) override {}
    void setTextureWrap(int32_t, int32_t) override {}
    void setBlendMode(int32_t) override {}
    void setDepthTest(bool, bool) override {}
    void setDepthWrite(bool) override {}
    void setCullFace(bool) override {}
    void setColorMask(bool, bool, bool, bool) override {}
    void setStencilEnabled(bool enable) override { calls.push_back(enable ? "on" : "off"); }
    void setStencilFunc(int32_t func, uint8_t ref, int32_t op) override
    {
        calls.push_back("func " + std::to_string(func) + " ref " + std::to_string(ref) + " op " + std::to_string(op));
    }
    void beginRenderTarget(Texture*, bool, const uint8_t*) override {}
    void uploadVertices(const void*, uint32_t) override {}
    void bindVertexBuffer() override {}
    void unbindVertexBuffer() override {}
    int32_t checkError(const char*, int32_t) override { return 0; }
};

class StencilStackTest : public RenderTest
{
protected:
    // Stops the base fixture from starting its usual renderer, so that SetUp can start the
    // recorder instead.
    StencilStackTest() { mStartRenderer = false; }
    void SetUp() override
    {
        RenderTest::SetUp();
        mRender = new StencilRecorder;
        ASSERT_TRUE(render_start(mRender));
        // Each test begins inside an open frame, and TearDown ends it. A test that ends this frame
        // itself has to begin another.
        mRender->beginFrame();
    }
    void TearDown() override
    {
        mRender->endFrame();
        RenderTest::TearDown();
    }
    StencilRecorder* mRender = nullptr;
};

TEST_F(StencilStackTest, NestedStatesTakeTheDepthAsReferenceAndRestoreOnPop)
{
    // The arguments of setStencilState are function, operation and reference. A reference of 255
    // stands for the current depth, so at depth 1 both calls record ref 1, while an explicit 7 at
    // depth 2 is passed on as it is.
    mRender->pushStencilState();
    mRender->setStencilState(0, 1, 255);
    mRender->setStencilState(1, 0, 255);
    mRender->pushStencilState();
    mRender->setStencilState(0, 2, 7);
    // The first pop returns to depth 1 and sends that level's last state again, "func 1 ref 1 op
    // 0". The second empties the stack and records only "off". The stencil is switched on and off
    // once, however deep the nesting.
    mRender->popStencilState();
    mRender->popStencilState();
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"on", "func 0 ref 1 op 1", "func 1 ref 1 op 0",
                                                        "func 0 ref 7 op 2", "func 1 ref 1 op 0", "off"}));
    EXPECT_EQ(mRender->getStencilDepth(), 0u);
}

TEST_F(StencilStackTest, AnEmptyStackRefusesSetAndPop)
{
    mRender->setStencilState(0, 1, 255);
    mRender->popStencilState();
    // Set and pop each raise the assert once, and neither reaches the back end.
    EXPECT_EQ(mAsserts.countExpression("!mRS.stencilStateStack.empty()"), 2);
    EXPECT_TRUE(mRender->calls.empty());
}

TEST_F(StencilStackTest, AClipStillOpenAfterTheLastSpriteLeavesTheStencilSwitchedOff)
{
    // Ends the frame that SetUp opened, so that the size, sprite and clip are all in place before
    // the next one starts.
    mRender->endFrame();
    mRender->resize(128, 96);
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    Material* material = Material::create(texture, nullptr, nullptr);
    Sprite* inside = Sprite::create(material, 5);
    inside->setSize(Vec2(8, 8));
    mRender->addLayerPass(0, 10, kRect, 0);
    mRender->beginFrame();
    // Drops whatever the start of the frame recorded, leaving only the calls made by draw().
    mRender->calls.clear();
    mRender->draw();
    // The clip raises the stencil inside its rectangle (func 0, op 1), and the sprite is then
    // drawn where the value equals 1 (func 1, op 0). No later sprite closes the clip, so the final
    // "off" has to come from the end of drawing.
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"on", "func 0 ref 1 op 1", "func 1 ref 1 op 0", "off"}));
    // Users go before what they use: the sprite, then its material, then the texture.
    Sprite::remove(inside);
    material->release();
    texture->release();
}

TEST_F(StencilStackTest, TheFrameStartsWithAnEmptyStack)
{
    // Two states are left pushed on purpose, and the next beginFrame must drop them.
    mRender->pushStencilState();
    mRender->pushStencilState();
    mRender->endFrame();
    mRender->beginFrame();
    EXPECT_EQ(mRender->getStencilDepth(), 0u);
    mRender->calls.clear();
    // Only the first level switches the stencil on. Had a level survived from the last frame, this
    // push would record nothing.
    mRender->pushStencilState();
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"on"}));
}
}  // namespace
