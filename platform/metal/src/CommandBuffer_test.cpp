// Passes of one command buffer: with several raster threads the draws of
// passes that load their target wait to run together, yet every pass acts
// as if its draws had run when encoded.
#include <iterator>
#include <memory>
#include <vector>

#include "GpuFixture.h"
#include "Rasterizer.h"
#include "Workers.h"
#include "metal/CommandBuffer.h"
#include "metal/Library.h"
#include "metal/Threads.h"

namespace mtl_command_buffer_test
{
namespace
{

using mtl::LoadAction;

class PassesTest : public mtl_test::GpuTest
{
protected:
    void TearDown() override
    {
        mtl::setRasterThreadCount(0);
        GpuTest::TearDown();
    }

    mtl::TextureRef stencilTexture(uint32_t w, uint32_t h)
    {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2D(mtl::PixelFormat::Stencil8, w, h, false);
        d.usage = mtl::TextureUsageRenderTarget;
        return device->newTextureWithDescriptor(d);
    }

    // A sprite pipeline adding the source, with or without the stencil.
    mtl::RenderPipelineStateRef additive(bool stencil)
    {
        auto d = pipeline("vertexSprite", "fragmentSprite");
        setBlend(d, mtl::BlendFactor::One, mtl::BlendFactor::One, mtl::BlendFactor::One, mtl::BlendFactor::One);
        if (stencil)
            d.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
        return state(d);
    }

    // A sprite pipeline writing the source as it is.
    mtl::RenderPipelineStateRef replacing()
    {
        auto d = pipeline("vertexSprite", "fragmentSprite");
        d.colorAttachment0.blendingEnabled = false;
        return state(d);
    }

    // A sprite pipeline blending the source over the target by its alpha.
    mtl::RenderPipelineStateRef sourceOver()
    {
        auto d = pipeline("vertexSprite", "fragmentSprite");
        setBlend(d, mtl::BlendFactor::SourceAlpha, mtl::BlendFactor::SourceAlpha, mtl::BlendFactor::OneMinusSourceAlpha,
                 mtl::BlendFactor::OneMinusSourceAlpha);
        return state(d);
    }

    // An 8 x 8 texture whose byte i is i * step + start.
    mtl::TextureRef patternTexture(size_t step, size_t start)
    {
        std::vector<uint8_t> texels(8 * 8 * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(i * step + start);
        return rgbaTexture(8, 8, texels);
    }
    mtl::DepthStencilStateRef stencilState(mtl::CompareFunction compare, mtl::StencilOperation pass)
    {
        mtl::DepthStencilDescriptor d;
        d.frontFaceStencil.stencilCompareFunction = compare;
        d.frontFaceStencil.depthStencilPassOperation = pass;
        d.backFaceStencil = d.frontFaceStencil;
        return device->newDepthStencilStateWithDescriptor(d);
    }

    void quad(mtl::RenderCommandEncoder& e, const mtl::RenderPipelineStateRef& ps, float x0, float y0, float x1,
              float y1, mtl::Float4 colour, const mtl::TextureRef& target, const mtl::TextureRef& texture)
    {
        e.setRenderPipelineState(ps);
        e.setVertexBuffer(bytes(spriteQuad(x0, y0, x1, y1, 0, 0, 1, 1, colour)), 0, 0);
        e.setVertexBuffer(bytes(ortho(float(target->width()), float(target->height()))), 0, 1);
        e.setFragmentTexture(texture, 0);
        e.setFragmentSamplerState(device->newSamplerStateWithDescriptor({}), 0);
        e.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
    }

    static std::vector<uint8_t> bytesOf(const mtl::TextureRef& t)
    {
        std::vector<uint8_t> out(t->storageSize());
        t->getBytes(out.data(), t->width() * 4, mtl::Region::make2D(0, 0, t->width(), t->height()));
        return out;
    }
};

// The renderer's frame: the stencil switched on and off between passes that
// load the target, then a pass that clears the stencil the earlier draws
// tested against, and one onto another target that samples the first. The
// stencil's clear comes after the draws that read the old mark, and the
// sampled target holds every draw encoded before; one raster thread and
// several give the same bytes, and the mark's pixels show both passes.
TEST_F(PassesTest, LoadingPassesShareARunAndClearsComeAfterTheDrawsBefore)
{
    const uint32_t w = 160, h = 120;
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    auto frame = [&](uint32_t threads) {
        mtl::setRasterThreadCount(threads);
        auto rt = target(w, h), copy = target(w, h);
        auto stencil = stencilTexture(w, h);
        auto texture = rgbaTexture(4, 4, white);
        auto plain = additive(false), masked = additive(true);
        auto cb = queue->commandBuffer();
        auto withStencil = [&](LoadAction colour, LoadAction stencilLoad) {
            mtl::RenderPassDescriptor p = pass(rt, colour, {0.1, 0.1, 0.1, 1});
            p.stencilAttachment.texture = stencil;
            p.stencilAttachment.loadAction = stencilLoad;
            return cb->renderCommandEncoderWithDescriptor(p);
        };
        // The mark: the left half, counted into the stencil.
        auto e = withStencil(LoadAction::Clear, LoadAction::Clear);
        e->setDepthStencilState(stencilState(mtl::CompareFunction::Always, mtl::StencilOperation::IncrementClamp));
        quad(*e, masked, 0, 0, 80, 120, {0.2f, 0, 0, 0}, rt, texture);
        e->endEncoding();
        // Without the stencil: a band across the middle.
        e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Load));
        quad(*e, plain, 0, 40, 160, 80, {0, 0.2f, 0, 0}, rt, texture);
        e->endEncoding();
        // The stencil again: only the mark takes this one.
        e = withStencil(LoadAction::Load, LoadAction::Load);
        e->setDepthStencilState(stencilState(mtl::CompareFunction::Equal, mtl::StencilOperation::Keep));
        e->setStencilReferenceValue(1);
        quad(*e, masked, 0, 0, 160, 120, {0, 0, 0.3f, 0}, rt, texture);
        e->endEncoding();
        // A cleared stencil: this one, over part of the old mark, passes
        // where the stencil now holds nothing.
        e = withStencil(LoadAction::Load, LoadAction::Clear);
        e->setDepthStencilState(stencilState(mtl::CompareFunction::Equal, mtl::StencilOperation::Keep));
        e->setStencilReferenceValue(0);
        quad(*e, masked, 0, 0, 40, 120, {0, 0.3f, 0, 0}, rt, texture);
        e->endEncoding();
        // Another target sampling the first.
        mtl::RenderPassDescriptor second = pass(copy, LoadAction::Clear);
        e = cb->renderCommandEncoderWithDescriptor(second);
        quad(*e, plain, 0, 0, 160, 120, {1, 1, 1, 1}, copy, rt);
        e->endEncoding();
        cb->commit();
        return std::vector<std::vector<uint8_t>>{bytesOf(rt), bytesOf(copy)};
    };
    const auto one = frame(1);
    EXPECT_EQ(one, frame(4));
    EXPECT_EQ(one, frame(0));
    // The scene is what it says (BGRA bytes of the first target): the
    // masked blue only on the mark, the last quad's green on the part of the
    // mark it covers, the clear's grey where nothing was drawn.
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = one[0].data() + (size_t(y) * w + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> grey = at(100, 10);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EXPECT_GT(at(60, 10)[0], grey[0]);   // the masked blue on the mark
    EXPECT_GT(at(60, 10)[2], grey[2]);   // the mark's red
    EXPECT_EQ(at(60, 10)[1], grey[1]);   // no band there
    EXPECT_EQ(at(100, 60)[0], grey[0]);  // no blue off the mark
    EXPECT_GT(at(100, 60)[1], grey[1]);  // the band
    EXPECT_GT(at(20, 10)[1], grey[1]);   // the last quad, after the stencil's clear
    EXPECT_EQ(at(100, 10), grey);
    EXPECT_EQ(one[0], one[1]);  // the copy samples every draw before it
}

// Opaque strips, each over part of the one before, from the top row to the
// bottom: a run large enough to be cut into bands. Whether its bands run on
// one thread or share out among several, the pixels that later strips hide
// are worked out once for each of the target's rows, and the bytes are the
// same.
TEST_F(PassesTest, EachRowOfARunHasItsHiddenPixelsWorkedOutOnce)
{
    const uint32_t w = 320, h = 200;
    auto white = rgbaTexture(1, 1, {255, 255, 255, 255});
    auto opaque = replacing();
    auto frame = [&](uint32_t threads) {
        mtl::setRasterThreadCount(threads);
        auto rt = target(w, h);
        const uint64_t before = mtl::detail::hiddenRowsWorkedOut();
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0.5, 0.25, 0.75, 1}));
        for (int k = 0; k < 12; ++k)
            quad(*e, opaque, float(22 * k), 0, float(22 * k + 70), float(h),
                 {float(k) / 12, 1 - float(k) / 12, float(k % 3) / 2, 1}, rt, white);
        e->endEncoding();
        cb->commit();
        const std::vector<uint8_t> bytes = bytesOf(rt);
        EXPECT_EQ(mtl::detail::hiddenRowsWorkedOut() - before, h);
        return bytes;
    };
    const std::vector<uint8_t> one = frame(1);
    for (uint32_t threads : {4u, 0u, 4u})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(frame(threads), one);
    }
    // The last strip's colour (11/12, 1/12, 1), as BGRA bytes, where it
    // lies over the one before.
    const uint8_t* p = one.data() + (size_t(100) * w + 22 * 11 + 10) * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 21, 234, 255}));
}

// Draws wait in the queue until the command buffer is committed, while the
// encoder holds only what it was last given: the pipelines, textures,
// stencil and target that the test lets go of as soon as the encoder moves
// on are kept by the queued draws that use them until they have run. The
// frame has the bytes of the same draws with everything kept by the test.
TEST_F(PassesTest, QueuedDrawsKeepWhatTheyUseUntilTheyRun)
{
    const uint32_t w = 64, h = 48;
    auto frame = [&](uint32_t threads, bool keep) {
        mtl::setRasterThreadCount(threads);
        std::vector<std::shared_ptr<const void>> kept;
        auto made = [&](auto ref) {
            if (keep)
                kept.push_back(ref);
            return ref;
        };
        auto rt = target(w, h);
        auto cb = queue->commandBuffer();
        // An offscreen target with a stencil, each only in this pass.
        auto scratch = made(target(w, h));
        mtl::RenderPassDescriptor p = pass(scratch, LoadAction::Clear, {0.2, 0.1, 0.4, 1});
        p.stencilAttachment.texture = made(stencilTexture(w, h));
        p.stencilAttachment.loadAction = LoadAction::Clear;
        auto e = cb->renderCommandEncoderWithDescriptor(p);
        p = {};
        e->setDepthStencilState(stencilState(mtl::CompareFunction::Always, mtl::StencilOperation::IncrementClamp));
        mtl::TextureRef texture;
        for (int k = 0; k < 6; ++k)
        {
            // A texture for two draws in a row, a pipeline for each.
            if (k % 2 == 0)
                texture = made(patternTexture(size_t(3 + 2 * k), size_t(17 * k)));
            const float x = float(7 * k);
            quad(*e, made(additive(true)), x, x / 2, x + 20, x / 2 + 18, {0.1f, 0.2f, 0.05f, 0.3f}, scratch, texture);
        }
        texture = nullptr;
        e->endEncoding();
        // The screen: the offscreen target copied, then sprites over it.
        e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear));
        quad(*e, made(replacing()), 0, 0, float(w), float(h), {1, 1, 1, 1}, rt, scratch);
        scratch = nullptr;
        for (int k = 0; k < 5; ++k)
            quad(*e, made(k % 2 ? sourceOver() : additive(false)), float(5 + 9 * k), float(30 - 4 * k),
                 float(25 + 9 * k), float(46 - 4 * k), {0.5f, 0.25f, 1, 0.5f}, rt, made(patternTexture(29, size_t(k))));
        e->endEncoding();
        e = nullptr;
        cb->commit();
        return bytesOf(rt);
    };
    const std::vector<uint8_t> expected = frame(1, true);
    for (uint32_t threads : {1u, 4u})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(frame(threads, false), expected);
    }
}

// A run cuts its bands where the last runs over its target spent their
// time: with times that pile up in the top rows, the bands there are thin,
// and a frame of another shape drawn with those bands, and with bands cut by
// its own times after it, has the bytes of one raster thread.
TEST_F(PassesTest, BandsCutByTheLastFramesTimesDrawTheSameBytes)
{
    const uint32_t w = 160, h = 120;
    auto texture = patternTexture(37, 11);
    auto rt = target(w, h);
    auto plain = additive(false);
    // The quads of a frame: a background, then 60 quads over rows
    // top..top + 16 (each a little to the right of the one before).
    auto frame = [&](uint32_t threads, float top) {
        mtl::setRasterThreadCount(threads);
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0, 0, 0, 1}));
        quad(*e, plain, 0, 0, 160, 120, {0.01f, 0.01f, 0.01f, 0}, rt, texture);
        for (int i = 0; i < 60; ++i)
            quad(*e, plain, float(i), top, float(i + 100), top + 16, {0.005f, 0.004f, 0.003f, 0}, rt, texture);
        e->endEncoding();
        cb->commit();
        return bytesOf(rt);
    };
    frame(4, 0);
    // The runs shared among threads note their rows' times; a process
    // allowed a single CPU draws on the calling thread alone, in one band.
    if (mtl::rasterThreadCount() > 1)
        EXPECT_GT(mtl::detail::bandCosts().lastTime(rt.get(), h, 0, int(h)), 0u);
    else
        EXPECT_EQ(mtl::detail::bandCosts().lastTime(rt.get(), h, 0, int(h)), 0u);
    for (float top : {100.0f, 0.0f, 50.0f})
    {
        SCOPED_TRACE(testing::Message() << "quads from row " << top);
        // Times as a frame whose work piles up in the top rows leaves them,
        // far above anything measured here, so that however busy the
        // machine the first band, of a quarter of the rows when cut evenly,
        // is thin; the next frames are drawn with such bands.
        mtl::detail::bandCosts().note(rt.get(), h, {0, 16, int(h)}, {16000000000ull, 104});
        const std::vector<int> edges = mtl::detail::bandCosts().cut(rt.get(), h, 0, int(h), 4, 4);
        ASSERT_GE(edges.size(), 3u);
        EXPECT_LT(edges[1], int(h) / 4);
        const std::vector<uint8_t> four = frame(4, top);
        const std::vector<uint8_t> again = frame(4, top);
        EXPECT_EQ(frame(1, top), four);
        EXPECT_EQ(four, again);
    }
}

// Opaque slanted quads stacked over the rows between translucent ones, so
// that the middle rows are covered by more draws than a row of the hidden
// pixels keeps, each row by a span of its own (the quads lean, a pixel a
// row): the pixels, the clear's among them, are those of the draws each
// committed alone, on one thread and on several, cut into bands anew.
TEST_F(PassesTest, RowsUnderManyOpaqueDrawsShowTheLastOfThem)
{
    const uint32_t w = 96, h = 40;
    auto white = rgbaTexture(1, 1, {255, 255, 255, 255});
    auto opaque = state(pipeline("vertexSprite", "fragmentSprite"));
    auto blended = additive(false);
    const int kQuads = 14;
    auto rt = target(w, h), reference = target(w, h);
    // Quad k over rows k..h - k, leaning right by a pixel a row, from column 3k.
    auto draw = [&](mtl::RenderCommandEncoder& e, int k) {
        const float top = float(k), bottom = float(int(h) - k), left = float(3 * k), lean = bottom - top;
        const mtl::Float4 c = {float(k) / kQuads, 1 - float(k) / kQuads, float(k % 3) / 2, 1};
        std::vector<float> v;
        auto corner = [&](float x, float y, float u, float t) { v.insert(v.end(), {x, y, u, t, c.x, c.y, c.z, c.w}); };
        corner(left, top, 0, 0), corner(left + 30, top, 1, 0), corner(left + lean, bottom, 0, 1);
        corner(left + 30, top, 1, 0), corner(left + 30 + lean, bottom, 1, 1), corner(left + lean, bottom, 0, 1);
        e.setRenderPipelineState(opaque);
        e.setVertexBuffer(bytes(v), 0, 0);
        e.setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
        e.setFragmentTexture(white, 0);
        e.setFragmentSamplerState(device->newSamplerStateWithDescriptor({}), 0);
        e.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        if (k % 4 == 1)
            quad(e, blended, float(2 * k), 0, float(2 * k + 20), float(h), {0.1f, 0.05f, 0.02f, 0}, rt, white);
    };
    mtl::setRasterThreadCount(1);
    for (int k = -1; k < kQuads; ++k)
    {
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(
            pass(reference, k < 0 ? LoadAction::Clear : LoadAction::Load, {0.5, 0.25, 0.75, 1}));
        if (k >= 0)
            draw(*e, k);
        e->endEncoding();
        cb->commit();
    }
    const std::vector<uint8_t> expected = bytesOf(reference);
    for (uint32_t threads : {1u, 4u, 4u})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        mtl::setRasterThreadCount(threads);
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0.5, 0.25, 0.75, 1}));
        for (int k = 0; k < kQuads; ++k)
            draw(*e, k);
        e->endEncoding();
        cb->commit();
        EXPECT_EQ(bytesOf(rt), expected);
    }
}

// The screen's pass after the scene's: a quad onto a cleared second target
// sampling the first, then a sprite over it. Where the quad's texture rows
// follow its pixel rows one to one, shifted or not and its columns as they
// may be, both passes share one run of the raster threads, a band of the
// second target run as soon as the rows of the first it reads are drawn,
// by a thread that drew some of them (on one thread among the first's
// bands, each right after its rows are drawn); the
// rows of the first are drawn slowest at the bottom, so that a band of the
// second that read them too early would take the last frame's. Any other
// quad runs after the first pass's run. Every frame's bytes of both
// targets, on 1, 2, 4 or every thread, are those of the two passes
// committed one after the other on one thread; the targets are large
// enough for one thread to take the first in several bands.
TEST_F(PassesTest, ACopyOfTheSceneSharesItsRunAndReadsOnlyRowsDrawn)
{
    const uint32_t w = 512, h = 384;
    auto texture = patternTexture(53, 7);
    auto plain = additive(false);
    auto copyState = replacing();
    auto over = sourceOver();
    mtl::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = mtl::SamplerMinMagFilter::Linear;
    struct Case
    {
        const char* name;
        float u0, v0, u1, v1;  // the quad's texture corners
        bool filtered;
        uint64_t runs;  // of the raster threads, a frame
    } cases[] = {
        {"one to one", 0, 0, 1, 1, false, 1},
        {"the top rows from the bottom ones", 0, 160.0f / h, 1, 1 + 160.0f / h, true, 1},
        {"the bottom rows from the top ones", 0, -100.0f / h, 1, 1 - 100.0f / h, true, 1},
        {"a half texel down, filtered", 0, 0.5f / h, 1, 1 + 0.5f / h, true, 1},
        {"a third of a texel up", 0, -0.33f / h, 1, 1 - 0.33f / h, false, 1},
        {"columns stretched", 0.25f, 0, 0.75f, 1, true, 1},
        {"rows stretched", 0, 0, 1, 0.5f, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto scene = target(w, h), screen = target(w, h);
        auto sampler = device->newSamplerStateWithDescriptor(c.filtered ? linear : mtl::SamplerDescriptor{});
        // Frame f: its colours differ from every other frame's. Apart, the
        // screen's pass is committed after the scene's, in a command buffer
        // of its own.
        auto frame = [&](uint32_t threads, int f, bool apart) {
            mtl::setRasterThreadCount(threads);
            const uint64_t runs = mtl::detail::sharedRuns(), away = mtl::detail::joinedBandsAway();
            auto cb = queue->commandBuffer();
            auto e = cb->renderCommandEncoderWithDescriptor(pass(scene, LoadAction::Clear, {0, 0, 0.1 * f, 1}));
            quad(*e, plain, 0, 0, float(w), float(h), {0.02f * float(f), 0.01f, 0, 0}, scene, texture);
            for (int i = 0; i < 60; ++i)
                quad(*e, plain, float(i), float(h) - 40, float(i + 180), float(h),
                     {0.004f, 0.003f * float(f), 0.002f, 0}, scene, texture);
            e->endEncoding();
            if (apart)
            {
                cb->commit();
                cb = queue->commandBuffer();
            }
            e = cb->renderCommandEncoderWithDescriptor(pass(screen, LoadAction::Clear, {1, 0, 0, 1}));
            e->setRenderPipelineState(copyState);
            e->setVertexBuffer(bytes(spriteQuad(0, 0, float(w), float(h), c.u0, c.v0, c.u1, c.v1)), 0, 0);
            e->setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
            e->setFragmentTexture(scene, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
            e->setRenderPipelineState(over);
            e->setVertexBuffer(bytes(spriteQuad(30, 20, 200, 90, 0, 0, 1, 1, {1, 1, 1, 0.5f})), 0, 0);
            e->setFragmentTexture(texture, 0);
            e->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
            e->endEncoding();
            cb->commit();
            // A process allowed a single CPU shares no run.
            if (threads == 4 && !apart)
            {
                EXPECT_EQ(mtl::detail::sharedRuns() - runs, mtl::rasterThreadCount() > 1 ? c.runs : 0) << "frame " << f;
            }
            // A band of the screen is run by a thread that drew rows of the
            // scene it reads.
            EXPECT_EQ(mtl::detail::joinedBandsAway(), away) << "frame " << f;
            return std::vector<std::vector<uint8_t>>{bytesOf(scene), bytesOf(screen)};
        };
        std::vector<std::vector<std::vector<uint8_t>>> apart;
        for (int f = 1; f <= 6; ++f)
            apart.push_back(frame(1, f, true));
        // Each frame follows one of other colours, which a band that read
        // rows too early would show.
        for (uint32_t threads : {1u, 2u, 4u, 0u})
            for (int f = 1; f <= 6; ++f)
            {
                SCOPED_TRACE(testing::Message() << threads << " threads, frame " << f);
                EXPECT_EQ(frame(threads, f, false), apart[size_t(f - 1)]);
            }
    }
}

// The bands of a screen's pass over rows of the scene, cut at the scene's
// bands: a reader of rows y - 1..y + 1, of rows 160 below its own, over
// part of the rows, a scene whose rows start below the screen's, and a band
// of the scene thinner than what a row reads. Each band of the screen waits
// for exactly the scene's bands that hold the rows it reads (rows past the
// edges reading the edge's); with seams, the scene's bands taller than the
// readers' spread each have a band of the screen that reads them alone.
TEST(FollowingBandsTest, EachBandWaitsForTheBandsOfTheRowsItReads)
{
    using mtl::detail::RowReader;
    struct Case
    {
        const char* name;
        std::vector<int> scene;
        int height, y0, y1;
        std::vector<RowReader> readers;
        bool seams;
        std::vector<int> edges;
        std::vector<uint32_t> from, to;
    } cases[] = {
        {"near rows",
         {0, 100, 200, 300},
         300,
         0,
         300,
         {{0, 300, -1, 1}},
         false,
         {0, 99, 199, 300},
         {0, 0, 1},
         {1, 2, 3}},
        {"near rows with seams",
         {0, 100, 200, 300},
         300,
         0,
         300,
         {{0, 300, -1, 1}},
         true,
         {0, 99, 101, 199, 201, 300},
         {0, 0, 1, 1, 2},
         {1, 2, 2, 3, 3}},
        {"rows far below",
         {0, 100, 200, 300},
         300,
         0,
         300,
         {{0, 300, 159, 161}},
         true,
         {0, 39, 41, 300},
         {1, 1, 2},
         {2, 3, 3}},
        {"a reader over the lower rows",
         {0, 100, 200, 300},
         300,
         0,
         300,
         {{120, 300, 0, 0}},
         true,
         {0, 100, 200, 300},
         {0, 1, 2},
         {0, 2, 3}},
        {"a scene below the screen's top",
         {50, 60, 300},
         400,
         0,
         400,
         {{0, 400, -1, 1}},
         true,
         {0, 59, 61, 400},
         {0, 0, 1},
         {1, 2, 2}},
        {"a band thinner than a row's reach",
         {0, 100, 101, 200},
         200,
         0,
         200,
         {{0, 200, -1, 1}},
         true,
         {0, 99, 101, 102, 200},
         {0, 0, 1, 2},
         {1, 3, 3, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const mtl::detail::FollowingBands got =
            mtl::detail::followingBands(c.scene, c.height, c.y0, c.y1, c.readers, c.seams);
        EXPECT_EQ(got.edges, c.edges);
        EXPECT_EQ(got.from, c.from);
        EXPECT_EQ(got.to, c.to);
    }
}

// Both targets of a joined run have draws that hide others: opaque quads of
// the scene over its blended ones, and an opaque sprite of the screen over
// its copy of the scene. The draws of each target skip only the pixels that
// later draws of their own target hide, whichever band works out those
// pixels and whichever threads run the bands: the bytes of both targets are
// those of the two passes committed apart on one thread. The targets are
// large enough for one thread to take the scene in several bands among
// those of the screen.
TEST_F(PassesTest, EachTargetOfAJoinedRunSkipsOnlyWhatItsOwnDrawsHide)
{
    const uint32_t w = 512, h = 384;
    auto texture = patternTexture(71, 5);
    auto plain = additive(false);
    auto replace = replacing();
    auto scene = target(w, h), screen = target(w, h);
    auto frame = [&](uint32_t threads, bool apart) {
        mtl::setRasterThreadCount(threads);
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(scene, LoadAction::Clear, {0, 0.2, 0.1, 1}));
        quad(*e, plain, 0, 0, float(w), float(h), {0.1f, 0.05f, 0.02f, 0}, scene, texture);
        quad(*e, replace, 40, 30, 200, 300, {1, 1, 1, 1}, scene, texture);
        quad(*e, plain, 300, 0, 400, float(h), {0.02f, 0.1f, 0.3f, 0}, scene, texture);
        quad(*e, replace, 20, 320, 480, 360, {1, 1, 1, 1}, scene, texture);
        e->endEncoding();
        if (apart)
        {
            cb->commit();
            cb = queue->commandBuffer();
        }
        e = cb->renderCommandEncoderWithDescriptor(pass(screen, LoadAction::Clear, {1, 0, 0, 1}));
        quad(*e, replace, 0, 0, float(w), float(h), {1, 1, 1, 1}, screen, scene);
        quad(*e, replace, 250, 100, 450, 250, {1, 1, 1, 1}, screen, texture);
        quad(*e, plain, 100, 200, 350, 340, {0.2f, 0, 0.1f, 0}, screen, texture);
        e->endEncoding();
        cb->commit();
        return std::vector<std::vector<uint8_t>>{bytesOf(scene), bytesOf(screen)};
    };
    const auto expected = frame(1, true);
    for (uint32_t threads : {1u, 2u, 4u, 0u})
        for (int f = 0; f < 3; ++f)
        {
            SCOPED_TRACE(testing::Message() << threads << " threads, frame " << f);
            const auto got = frame(threads, false);
            EXPECT_EQ(got[0], expected[0]);
            EXPECT_EQ(got[1], expected[1]);
        }
}

// Filtered translucent sprites wide enough for each thread to keep their
// columns for the bands of a run that it draws and for the next frame's:
// quads over one box that take other columns of the texture, a quad a part
// of a pixel to the right of another that takes the same, and frames whose
// quads lie where the last frame's did but take other columns again, have
// the bytes of the sprite loop working out every pixel's column, on one
// thread and on several.
TEST_F(PassesTest, WideSpritesInManyBandsTakeTheirOwnColumns)
{
    const uint32_t w = 512, h = 256;
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = i % 4 == 3 ? uint8_t(96 + i % 151) : uint8_t(i * 29 + i / 256);
    auto texture = rgbaTexture(64, 64, texels);
    auto over = sourceOver();
    mtl::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = mtl::SamplerMinMagFilter::Linear;
    auto sampler = device->newSamplerStateWithDescriptor(linear);
    auto rt = target(w, h);
    struct Quad
    {
        float shift;   // pixels to the right
        float across;  // of the texture, at frame 0
    } quads[] = {{0, 0.5f}, {0, 0.61f}, {0.375f, 0.5f}, {3, 0.61f}};
    auto frame = [&](uint32_t threads, int f) {
        mtl::setRasterThreadCount(threads);
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0.1, 0.2, 0.3, 1}));
        for (const Quad& q : quads)
        {
            // The texture's corner at the quad's: a table of the columns
            // serves the first triangle.
            const float u1 = q.across + 0.07f * float(f);
            e->setRenderPipelineState(over);
            e->setVertexBuffer(bytes(spriteQuad(16 + q.shift, 8, float(w) - 40 + q.shift, float(h) - 8, 0, 0, u1, 1)),
                               0, 0);
            e->setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
            e->setFragmentTexture(texture, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        }
        e->endEncoding();
        cb->commit();
        return bytesOf(rt);
    };
    std::vector<std::vector<uint8_t>> loop;
    mtl::detail::allowSpriteColumnTables(false);
    for (int f = 0; f < 4; ++f)
        loop.push_back(frame(1, f));
    mtl::detail::allowSpriteColumnTables(true);
    for (uint32_t threads : {1u, 2u, 4u, 0u})
        for (int f : {0, 1, 2, 3, 0})
        {
            SCOPED_TRACE(testing::Message() << threads << " threads, frame " << f);
            EXPECT_EQ(frame(threads, f), loop[size_t(f)]);
        }
}

// A draw of the screen's pass whose rows follow those of the scene it
// samples joins the scene's run, so it is encoded before the scene's draws
// have written anything: a small scene still holding a single value then
// (its storage's zeros, every texel to be replaced) must not be taken for
// that value. The screen's bytes are those of the scene committed first.
TEST_F(PassesTest, ADrawJoiningTheScenesRunSeesTheScenesDrawnTexels)
{
    const uint32_t w = 32, h = 32;
    auto texture = patternTexture(37, 11);
    auto replace = replacing();
    mtl::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = mtl::SamplerMinMagFilter::Linear;
    for (bool filtered : {false, true})
        for (uint32_t threads : {1u, 4u})
        {
            SCOPED_TRACE(testing::Message() << (filtered ? "filtered" : "nearest") << ", threads " << threads);
            mtl::setRasterThreadCount(threads);
            auto sampler = device->newSamplerStateWithDescriptor(filtered ? linear : mtl::SamplerDescriptor{});
            // The scene replaced whole, then the screen's quad of it stretched
            // across, in one command buffer or in two.
            auto frame = [&](bool together) {
                auto scene = target(w, h), screen = target(2 * w, h);
                auto cb = queue->commandBuffer();
                auto e = cb->renderCommandEncoderWithDescriptor(pass(scene, LoadAction::Clear, {0, 0, 1, 1}));
                quad(*e, replace, 0, 0, float(w), float(h), {1, 1, 1, 1}, scene, texture);
                e->endEncoding();
                if (!together)
                {
                    cb->commit();
                    cb = queue->commandBuffer();
                }
                e = cb->renderCommandEncoderWithDescriptor(pass(screen, LoadAction::Clear, {1, 0, 0, 1}));
                e->setRenderPipelineState(replace);
                e->setVertexBuffer(bytes(spriteQuad(0, 0, float(2 * w), float(h), 0, 0, 1, 1)), 0, 0);
                e->setVertexBuffer(bytes(ortho(float(2 * w), float(h))), 0, 1);
                e->setFragmentTexture(scene, 0);
                e->setFragmentSamplerState(sampler, 0);
                e->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
                e->endEncoding();
                cb->commit();
                return bytesOf(screen);
            };
            const std::vector<uint8_t> apart = frame(false);
            EXPECT_NE(apart, std::vector<uint8_t>(apart.size(), 0));
            EXPECT_EQ(frame(true), apart);
        }
}

// Frames of different draws, one after another, so that each draw takes
// the place, vertex storage and index storage an earlier frame's draws
// left: lists of six vertices, strips of four, single triangles, quads of
// six indices over four vertices or of three over three, draws called per
// pixel between the queued ones, several pipelines and textures and
// none; frames of more draws than the last, one of more than any other
// test queues, so that the queue's storage of vertices and of draws grows
// while draws wait in it. Each frame's bytes, on one thread and on four, are those of its
// draws committed one by one.
TEST_F(PassesTest, DrawsInTheStorageOfEarlierFramesDrawOnlyTheirOwn)
{
    const uint32_t w = 48, h = 32;
    const mtl::TextureRef textures[] = {patternTexture(37, 11), patternTexture(5, 200),
                                        rgbaTexture(1, 1, {255, 255, 255, 255})};
    auto byCallPipe = pipeline("vertexSprite", "fragmentSprite");
    byCallPipe.fragmentFunction = std::make_shared<mtl::Function>(mtl_test::kSpriteByCall);
    setBlend(byCallPipe, mtl::BlendFactor::SourceAlpha, mtl::BlendFactor::SourceAlpha,
             mtl::BlendFactor::OneMinusSourceAlpha, mtl::BlendFactor::OneMinusSourceAlpha);
    const mtl::RenderPipelineStateRef pipelines[] = {sourceOver(), additive(false), replacing(), state(byCallPipe)};
    auto sampler = device->newSamplerStateWithDescriptor({});
    auto projection = bytes(ortho(float(w), float(h)));
    enum Kind
    {
        List,
        Strip,
        Triangle,
        IndexedQuad,
        IndexedTriangle,
        kKinds
    };
    // Draw k of frame f: its kind, pipeline, texture, place and colour follow from both.
    auto draw = [&](mtl::RenderCommandEncoder& e, int f, int k) {
        const uint32_t r = uint32_t(f * 7919 + k * 104729) * 2654435761u;
        const Kind kind = Kind((r >> 3) % kKinds);
        const float x0 = float((r >> 8) % (w - 4)), y0 = float((r >> 14) % (h - 4));
        const float x1 = x0 + 3 + float((r >> 20) % 24), y1 = y0 + 3 + float((r >> 25) % 16);
        const mtl::Float4 c = {float(r % 5) / 4, float(r % 7) / 6, float(r % 3) / 2, 0.25f + float(r % 4) / 4};
        const int pipe = k % 9 == 4 ? 3 : int((r >> 11) % 3);
        auto corner = [&](std::vector<float>& v, float x, float y, float u, float t) {
            v.insert(v.end(), {x, y, u, t, c.x, c.y, c.z, c.w});
        };
        std::vector<float> v;
        std::vector<uint16_t> indices;
        switch (kind)
        {
        case List:
            v = spriteQuad(x0, y0, x1, y1, 0, 0, 1, 1, c);
            break;
        case Strip:
            corner(v, x0, y0, 0, 0), corner(v, x1, y0, 1, 0), corner(v, x0, y1, 0, 1), corner(v, x1, y1, 1, 1);
            break;
        case Triangle:
            corner(v, x0, y0, 0, 0), corner(v, x1, y0, 1, 0), corner(v, x0, y1, 0, 1);
            break;
        case IndexedQuad:
            corner(v, x0, y0, 0, 0), corner(v, x1, y0, 1, 0), corner(v, x1, y1, 1, 1), corner(v, x0, y1, 0, 1);
            indices = {0, 1, 3, 1, 2, 3};
            break;
        default:
            corner(v, x1, y0, 1, 0), corner(v, x1, y1, 1, 1), corner(v, x0, y1, 0, 1);
            indices = {2, 0, 1};
            break;
        }
        e.setRenderPipelineState(pipelines[pipe]);
        e.setVertexBuffer(bytes(v), 0, 0);
        e.setVertexBuffer(projection, 0, 1);
        e.setFragmentTexture(textures[(r >> 5) % 3], 0);
        e.setFragmentSamplerState(sampler, 0);
        if (!indices.empty())
            e.drawIndexedPrimitives(mtl::PrimitiveType::Triangle, uint32_t(indices.size()), mtl::IndexType::UInt16,
                                    bytes(indices), 0);
        else
            e.drawPrimitives(kind == Strip ? mtl::PrimitiveType::TriangleStrip : mtl::PrimitiveType::Triangle, 0,
                             uint32_t(v.size() / 8));
    };
    auto rt = target(w, h), reference = target(w, h);
    const mtl::ClearColor clear = {0.25, 0.5, 0.75, 1};
    const int counts[] = {3, 17, 1, 40, 6, 1500, 2, 60};
    for (int f = 0; f < int(std::size(counts)); ++f)
    {
        mtl::setRasterThreadCount(1);
        for (int k = -1; k < counts[f]; ++k)
        {
            auto cb = queue->commandBuffer();
            auto e = cb->renderCommandEncoderWithDescriptor(
                pass(reference, k < 0 ? LoadAction::Clear : LoadAction::Load, clear));
            if (k >= 0)
                draw(*e, f, k);
            e->endEncoding();
            cb->commit();
        }
        const std::vector<uint8_t> expected = bytesOf(reference);
        for (uint32_t threads : {1u, 4u})
        {
            SCOPED_TRACE(testing::Message() << "frame " << f << ", " << threads << " threads");
            mtl::setRasterThreadCount(threads);
            auto cb = queue->commandBuffer();
            auto e = cb->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, clear));
            for (int k = 0; k < counts[f]; ++k)
                draw(*e, f, k);
            e->endEncoding();
            cb->commit();
            EXPECT_EQ(bytesOf(rt), expected);
        }
    }
}

}  // namespace
}  // namespace mtl_command_buffer_test
