/*
 * Draws small scenes through real command buffers and render encoders, then reads the targets'
 * bytes back and compares them with values worked out by hand. Each test builds a pipeline state
 * and a pass, hands its draw calls to the fixture's encode helper, which ends and commits the
 * encoder, and only then reads pixels. A second fixture adds an 8 x 8 colour and stencil pair for
 * the stencil tests. Single pixels are read in BGRA order, so red is byte 2, while captured images
 * are RGBA. Tests that change the raster thread count set it to 0 again at their end, since it
 * would outlast them.
 */
#include "GpuFixture.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "metal/Png.h"
#include "metal/Threads.h"

namespace mtl_test
{
namespace
{

using mtl::BlendFactor;
using mtl::LoadAction;
using mtl::PrimitiveType;

// The helpers fix the binding slots and the order of encoding, so that a test states only its
// pipeline, vertices and expected bytes.
class RasterizerTest : public GpuTest
{
protected:
    // Opens one encoder on rt, runs body, ends and commits.
    template <class Body>
    void encode(const mtl::RenderPassDescriptor& p, Body body)
    {
        // One command buffer for each call: a test that calls encode twice therefore checks that
        // the targets' contents carry over from one committed buffer to the next.
        auto cb = queue->commandBuffer();
        auto enc = cb->renderCommandEncoderWithDescriptor(p);
        // A failed ASSERT returns from this helper alone, which is why it returns void. The
        // calling test goes on, and its checks then read a target that this pass never drew to.
        ASSERT_TRUE(enc);
        body(*enc);
        // The encoder must be ended before its buffer is committed. Reads of the target belong
        // after encode returns, not inside body.
        enc->endEncoding();
        cb->commit();
    }

    // A sprite draw of verts over a w x h target with the pixel projection.
    void bindSprite(mtl::RenderCommandEncoder& e, const std::vector<float>& verts, float w, float h,
                    const mtl::TextureRef& tex, mtl::SamplerDescriptor sd = {})
    {
        // Binds the vertices to vertex slot 0, the projection to slot 1 and the texture and
        // sampler to fragment slot 0, and neither sets a pipeline nor draws. A caller can
        // therefore replace or unbind a slot afterwards, as the misuse cases do.
        e.setVertexBuffer(bytes(verts), 0, 0);
        e.setVertexBuffer(bytes(ortho(w, h)), 0, 1);
        e.setFragmentTexture(tex, 0);
        e.setFragmentSamplerState(device->newSamplerStateWithDescriptor(sd), 0);
    }

    // Counts the pixels of a BGRA8 target whose red byte is 255.
    static int redPixels(const mtl::TextureRef& t)
    {
        // The capture is in RGBA order, so the first byte of each four is red, unlike the bytes
        // pixel() gives.
        mtl::Image img = mtl::captureTexture(*t);
        int n = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4)
            n += img.rgba[i] == 255;
        return n;
    }

    // One opaque white texel: multiplied into the vertex colour it leaves that colour as it is,
    // whatever the texture coordinates.
    mtl::TextureRef white() { return rgbaTexture(1, 1, {255, 255, 255, 255}); }
};

// Both passes hold no draws, so the load action alone decides the bytes. A target of 3 x 2 has
// unequal sides, so mixing up width and height would show.
TEST_F(RasterizerTest, ClearFillsLoadKeepsAndEmptyEncodersAreLegal)
{
    auto rt = target(3, 2);
    encode(pass(rt, LoadAction::Clear, {1, 0, 0.5, 1}), [](mtl::RenderCommandEncoder&) {});
    // In BGRA order: blue 0.5 x 255 = 127.5 is stored as 128, green is 0, red and alpha are 255.
    EXPECT_EQ((std::vector<uint8_t>{128, 0, 255, 255}), pixel(rt, 2, 1));
    // The pass carries a clear colour of transparent green, which Load must ignore: the bytes of
    // the first pass have to remain.
    encode(pass(rt, LoadAction::Load, {0, 1, 0, 0}), [](mtl::RenderCommandEncoder&) {});
    EXPECT_EQ((std::vector<uint8_t>{128, 0, 255, 255}), pixel(rt, 0, 0));
}

// A quad of four by four pixels over a texture of the same size puts each pixel centre on a texel
// centre, so the target must equal the texture byte for byte, with no tolerance.
TEST_F(RasterizerTest, CopyQuadReproducesTheTextureAndExportsAPng)
{
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (size_t i = 0; i < 16; ++i)
    {
        // The three channels follow different slopes (texel 5 is 80, 215, 16), so swapped
        // channels, rows or columns would change the bytes. Alpha stays 255.
        rgba[i * 4 + 0] = uint8_t(i * 16);       // red
        rgba[i * 4 + 1] = uint8_t(255 - i * 8);  // green
        rgba[i * 4 + 2] = uint8_t(i * 3 + 1);    // blue
        rgba[i * 4 + 3] = 255;
    }
    auto tex = rgbaTexture(4, 4, rgba);
    auto rt = target(4, 4);
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        e.setRenderPipelineState(ps);
        bindSprite(e, spriteQuad(0, 0, 4, 4), 4, 4, tex);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
    });
    mtl::Image img = mtl::captureTexture(*rt);
    EXPECT_EQ(rgba, img.rgba);

    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    std::string path = ::testing::TempDir() + "zyr_metal_copy_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(mtl::writePng(img, path));
    mtl::Image back;
    ASSERT_TRUE(mtl::readPng(path, back));
    std::remove(path.c_str());
    EXPECT_EQ(4u, back.width);
    EXPECT_EQ(rgba, back.rgba);
}

// Each case gives the two filters opposite settings, so taking the wrong one of them changes the
// result from about 127 to 255 or back.
TEST_F(RasterizerTest, LinearSamplingAndTheChoiceOfMinOrMagFilter)
{
    auto tex = rgbaTexture(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    struct Case
    {
        const char* name;
        float x1, u0, u1;
        mtl::SamplerMinMagFilter min, mag;
        uint8_t lo, hi;
    };
    // The texel centres lie at u = 0.25 and 0.75. At u = 0.5 linear filtering gives the mean of 0
    // and 255, 127.5, so 127 and 128 both pass; nearest takes texel floor(0.5 x 2) = 1, the white
    // one. In the minified cases u runs from 0 to 1 over the pixel, two texels to one pixel, but
    // is still 0.5 at its centre.
    const Case cases[] = {
        // One pixel at u = 0.5, half-way between the texel centres; the
        // texture is magnified (u constant), so the mag filter applies.
        {"mag linear", 1, 0.5f, 0.5f, mtl::SamplerMinMagFilter::Nearest, mtl::SamplerMinMagFilter::Linear, 127, 128},
        {"mag nearest", 1, 0.5f, 0.5f, mtl::SamplerMinMagFilter::Linear, mtl::SamplerMinMagFilter::Nearest, 255, 255},
        // Both texels squeezed into half a pixel's width each: minified.
        {"min linear", 1, 0, 1, mtl::SamplerMinMagFilter::Linear, mtl::SamplerMinMagFilter::Nearest, 127, 128},
        {"min nearest", 1, 0, 1, mtl::SamplerMinMagFilter::Nearest, mtl::SamplerMinMagFilter::Linear, 255, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rt = target(1, 1);
        mtl::SamplerDescriptor sd;
        sd.minFilter = c.min;
        sd.magFilter = c.mag;
        encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(ps);
            bindSprite(e, spriteQuad(0, 0, c.x1, 1, c.u0, 0, c.u1, 1), 1, 1, tex, sd);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        uint8_t red = pixel(rt, 0, 0)[2];
        EXPECT_GE(red, c.lo);
        EXPECT_LE(red, c.hi);
    }
}

// The samples lie a quarter of the texture's width, one whole texel, beyond its edges, where the
// three modes pick different texels on at least one side.
TEST_F(RasterizerTest, AddressModesAtQuarterTexelOutside)
{
    // Texels red 0, 1, 2, 3 * 60 across; one pixel samples at u = -0.25 or 1.25.
    auto tex = rgbaTexture(4, 1, {0, 0, 0, 255, 60, 0, 0, 255, 120, 0, 0, 255, 180, 0, 0, 255});
    struct Case
    {
        mtl::SamplerAddressMode mode;
        float u;
        uint8_t red;
    };
    // With the hair added below, u = -0.24 falls on texel floor(-0.96) = -1: clamping gives 0,
    // repeating 3 (red 180), mirroring 0. u = 1.26 falls on texel floor(5.04) = 5: clamping gives
    // 3 (180), repeating 1 (60), mirroring 2 (120).
    const Case cases[] = {
        {mtl::SamplerAddressMode::ClampToEdge, -0.25f, 0},  {mtl::SamplerAddressMode::ClampToEdge, 1.25f, 180},
        {mtl::SamplerAddressMode::Repeat, -0.25f, 180},     {mtl::SamplerAddressMode::Repeat, 1.25f, 60},
        {mtl::SamplerAddressMode::MirrorRepeat, -0.25f, 0}, {mtl::SamplerAddressMode::MirrorRepeat, 1.25f, 120},
    };
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    for (const Case& c : cases)
    {
        auto rt = target(1, 1);
        mtl::SamplerDescriptor sd;
        // Only the mode across is set: v runs from 0 to 1 and is 0.5 at the pixel's centre, so the
        // mode down does not matter.
        sd.sAddressMode = c.mode;
        // Constant u over the pixel: both edges of the quad carry it (plus a
        // hair so the texel choice is not on a boundary).
        float u = c.u + 0.01f;
        encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(ps);
            bindSprite(e, spriteQuad(0, 0, 1, 1, u, 0, u, 1), 1, 1, tex, sd);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        EXPECT_EQ(c.red, pixel(rt, 0, 0)[2]) << "mode " << int(c.mode) << " u " << c.u;
    }
}

// Each case draws one quad over a freshly cleared target and compares the four bytes with the
// blend equation, source x source factor + destination x destination factor, clamped to 0..1.
TEST_F(RasterizerTest, BlendModesOfTheEngineTable)
{
    // Source (1, 0, 0, 0.5) over destination (0, 0, 1, 1), as BGRA bytes.
    using F = BlendFactor;
    struct Case
    {
        int mode;
        F sRGB, sA, dRGB, dA;
        std::vector<uint8_t> bgra;
    };
    // Mode 0 gives red 1 x 0.5 = 0.5 (128), blue 1 x 0.5 = 0.5 (128) and alpha 0.5 x 0.5 + 1 x 0.5
    // = 0.75 (191). Mode 1 sums alpha to 0.25 + 1, which clamps to 255. For the alpha channel a
    // destination colour factor means the destination's alpha: in mode 2 that is 0.5 x 1, stored
    // as 128.
    const Case cases[] = {
        {0, F::SourceAlpha, F::SourceAlpha, F::OneMinusSourceAlpha, F::OneMinusSourceAlpha, {128, 0, 128, 191}},
        {1, F::SourceAlpha, F::SourceAlpha, F::One, F::One, {255, 0, 128, 255}},
        {2, F::DestinationColor, F::DestinationColor, F::Zero, F::Zero, {0, 0, 0, 128}},
        {3, F::OneMinusDestinationColor, F::OneMinusDestinationColor, F::One, F::One, {255, 0, 255, 255}},
        {4, F::DestinationColor, F::DestinationColor, F::One, F::One, {255, 0, 0, 255}},
        {5, F::DestinationColor, F::DestinationColor, F::SourceAlpha, F::SourceAlpha, {128, 0, 0, 255}},
        {6, F::One, F::One, F::Zero, F::Zero, {0, 0, 255, 128}},
        {7, F::Zero, F::One, F::Zero, F::Zero, {0, 0, 0, 128}},
        {8, F::Zero, F::DestinationColor, F::Zero, F::Zero, {0, 0, 0, 128}},
        {9,
         F::DestinationAlpha,
         F::DestinationAlpha,
         F::OneMinusDestinationAlpha,
         F::OneMinusDestinationAlpha,
         {0, 0, 255, 128}},
        {10, F::DestinationAlpha, F::DestinationAlpha, F::One, F::One, {255, 0, 255, 255}},
    };
    // White texels make the fragment's colour the vertex colour, the source (1, 0, 0, 0.5) of the
    // table.
    auto tex = white();
    for (const Case& c : cases)
    {
        auto rt = target(2, 2);
        auto d = pipeline("vertexSprite", "fragmentSprite");
        setBlend(d, c.sRGB, c.sA, c.dRGB, c.dA);
        auto ps = state(d);
        encode(pass(rt, LoadAction::Clear, {0, 0, 1, 1}), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(ps);
            bindSprite(e, spriteQuad(0, 0, 2, 2, 0, 0, 1, 1, {1, 0, 0, 0.5f}), 2, 2, tex);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        auto p = pixel(rt, 1, 1);
        // Halves such as 127.5 may round either way, so each byte may be one level off.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(c.bgra[k], p[k], 1) << "mode " << c.mode << " byte " << k;
    }
}

// The clear sets alpha to 0 and the draw covers the whole target, so alpha alone must rise to 255,
// while blue, green and red stay at 0.6, 0.4 and 0.2 of 255: 153, 102 and 51.
TEST_F(RasterizerTest, AlphaOnlyWriteMaskLeavesColourAlone)
{
    auto rt = target(2, 2);
    auto d = pipeline("vertexStencil", "fragmentStencil");
    d.colorAttachment0.writeMask = mtl::ColorWriteMaskAlpha;
    auto ps = state(d);
    // The stencil vertex function reads bare positions, two floats to a vertex, with no texture
    // coordinates or colour between them.
    std::vector<float> quad = {0, 0, 2, 0, 0, 2, 2, 0, 2, 2, 0, 2};
    encode(pass(rt, LoadAction::Clear, {0.2, 0.4, 0.6, 0}), [&](mtl::RenderCommandEncoder& e) {
        e.setRenderPipelineState(ps);
        e.setVertexBuffer(bytes(quad), 0, 0);
        e.setVertexBuffer(bytes(ortho(2, 2)), 0, 1);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
    });
    EXPECT_EQ((std::vector<uint8_t>{153, 102, 51, 255}), pixel(rt, 0, 1));
}

// Adds a colour target and a stencil target of the same size, with a pipeline state whose stencil
// format matches. The state also writes colour, so a red pixel shows where the stencil test let a
// fragment through.
class StencilTest : public RasterizerTest
{
protected:
    // The base set-up has to run first, since the targets and the state are made through what it
    // prepares.
    void SetUp() override
    {
        RasterizerTest::SetUp();
        rt = target(8, 8);
        stencil = target(8, 8, mtl::PixelFormat::Stencil8);
        auto d = pipeline("vertexStencil", "fragmentStencil");
        d.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
        ps = state(d);
    }

    mtl::RenderPassDescriptor stencilPass(LoadAction stencilLoad)
    {
        // The colour is loaded in each such pass and never cleared, so red drawn by an earlier
        // pass stays. The tests that count red pixels rely on a new target starting without red.
        auto p = pass(rt, LoadAction::Load);
        p.stencilAttachment.texture = stencil;
        p.stencilAttachment.loadAction = stencilLoad;
        return p;
    }

    // Sets the front face alone and leaves the back face at the descriptor's defaults. A test
    // whose triangles are wound both ways must fill in the back face itself, or count on those
    // defaults.
    mtl::DepthStencilStateRef stencilState(mtl::CompareFunction f, mtl::StencilOperation op)
    {
        mtl::DepthStencilDescriptor d;
        d.frontFaceStencil.stencilCompareFunction = f;
        d.frontFaceStencil.depthStencilPassOperation = op;
        return device->newDepthStencilStateWithDescriptor(d);
    }

    // A quad of positions (x, y) as two clockwise triangles.
    static std::vector<float> quad(float x0, float y0, float x1, float y1)
    {
        // Both triangles have the same winding, so the whole quad takes the front face's stencil
        // operations. They share the diagonal from the top right to the bottom left corner.
        return {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
    }

    // Sets the fixture's own pipeline state, replacing one the caller bound before. Positions are
    // in pixels of an 8 x 8 target, two floats to a vertex, hence the count of size / 2.
    void draw(mtl::RenderCommandEncoder& e, const std::vector<float>& positions, const mtl::DepthStencilStateRef& ds,
              uint32_t ref)
    {
        e.setRenderPipelineState(ps);
        e.setDepthStencilState(ds);
        e.setStencilReferenceValue(ref);
        e.setVertexBuffer(bytes(positions), 0, 0);
        e.setVertexBuffer(bytes(ortho(8, 8)), 0, 1);
        e.drawPrimitives(PrimitiveType::Triangle, 0, uint32_t(positions.size() / 2));
    }

    int stencilCount(uint8_t value)
    {
        // One byte a pixel and 8 bytes a row, so the 64 bytes hold the whole target without
        // padding.
        std::vector<uint8_t> s(64);
        stencil->getBytes(s.data(), 8, mtl::Region::make2D(0, 0, 8, 8));
        return int(std::count(s.begin(), s.end(), value));
    }

    // Made anew by SetUp before each test, so no test sees the marks of another.
    mtl::TextureRef rt, stencil;
    mtl::RenderPipelineStateRef ps;
};

// A stencil is marked with 1 in the top left 4 x 4 pixels, then used to limit a draw over the
// whole target to those 16. Further passes take the stored values down and up again, which also
// checks that they are kept between passes.
TEST_F(StencilTest, EqualDrawsOnlyWhereTheIncrementCovered)
{
    using mtl::CompareFunction;
    using mtl::StencilOperation;
    encode(stencilPass(LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        // Colour writes off while marking: only the stencil changes.
        auto d = pipeline("vertexStencil", "fragmentStencil");
        d.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
        d.colorAttachment0.writeMask = mtl::ColorWriteMaskNone;
        // The marking state is a separate one because the write mask belongs to the pipeline
        // state; the stencil operations come from the depth stencil state, set apart.
        auto mark = state(d);
        e.setRenderPipelineState(mark);
        e.setDepthStencilState(stencilState(CompareFunction::Always, StencilOperation::IncrementClamp));
        e.setVertexBuffer(bytes(quad(0, 0, 4, 4)), 0, 0);
        e.setVertexBuffer(bytes(ortho(8, 8)), 0, 1);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        // Within the same encoder, so the comparison must already see the increments of the draw
        // before it. The reference 1 equals the marked value; elsewhere the stencil is still 0 and
        // the draw is stopped.
        draw(e, quad(0, 0, 8, 8), stencilState(CompareFunction::Equal, StencilOperation::Keep), 1);
    });
    EXPECT_EQ(16, redPixels(rt));
    EXPECT_EQ(255, pixel(rt, 3, 3)[2]);
    EXPECT_EQ(0, pixel(rt, 4, 4)[2]);
    // Pixel centres such as (3.5, 0.5) lie exactly on the diagonal the two triangles share. A
    // count of 16 ones shows that each was incremented once, not by both triangles and not by
    // neither.
    EXPECT_EQ(16, stencilCount(1));

    encode(stencilPass(LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
        draw(e, quad(0, 0, 8, 8), stencilState(CompareFunction::Always, StencilOperation::DecrementClamp), 0);
    });
    // The 16 marked pixels go from 1 to 0; the other 48 were 0 already and would read 255 if the
    // decrement wrapped round.
    EXPECT_EQ(64, stencilCount(0));  // back to 0 and clamped there

    encode(stencilPass(LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
        draw(e, quad(0, 0, 8, 8), stencilState(CompareFunction::Always, StencilOperation::IncrementClamp), 0);
    });
    EXPECT_EQ(64, stencilCount(1));
    // No draw in this pass: the stencil's clear has to take effect on its own.
    encode(stencilPass(LoadAction::Clear), [](mtl::RenderCommandEncoder&) {});
    EXPECT_EQ(64, stencilCount(0));
}

// Marking the stencil with every colour channel off changes no colour byte
// and leaves the stencil a marking that also writes red leaves: the counts
// of overlapping triangles of every shape, front and back.
TEST_F(StencilTest, MarkingWithoutColourLeavesTheStencilOfAColourWrite)
{
    using mtl::CompareFunction;
    using mtl::StencilOperation;
    // Two floats to a vertex: 30 floats make 15 vertices and five triangles, drawn by one call.
    // They overlap, so the increments add up to different counts from pixel to pixel.
    const std::vector<float> shapes = {0.2f, 0.3f, 7.6f, 1.1f, 1.5f, 6.9f,                     // a thin sliver
                                       1,    1,    6,    1,    1,    6,                        // a right triangle
                                       6.5f, 7.5f, 2.2f, 0.4f, 7.9f, 3.3f,                     // wound the other way
                                       0,    0,    8,    0,    0,    8,    8, 0, 8, 8, 0, 8};  // the whole target
    // 37 is odd, so over the 256 bytes each value from 0 to 255 occurs once. A stray write of one
    // constant colour therefore cannot match what was there.
    std::vector<uint8_t> background(64 * 4);
    for (size_t i = 0; i < background.size(); ++i)
        background[i] = uint8_t(i * 37 + 11);
    // Runs the same marking with a given write mask and returns the stencil and colour bytes. It
    // uploads the background again each time, since the run with red leaves its mark in the shared
    // target; the stencil is cleared by the pass.
    auto mark = [&](uint32_t mask) {
        rt->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, background.data(), 8 * 4);
        auto d = pipeline("vertexStencil", "fragmentStencil");
        d.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
        d.colorAttachment0.writeMask = mask;
        auto marking = state(d);
        mtl::DepthStencilDescriptor sd;
        sd.frontFaceStencil.stencilCompareFunction = CompareFunction::Always;
        sd.frontFaceStencil.depthStencilPassOperation = StencilOperation::IncrementClamp;
        // Both faces count alike, so the triangle wound the other way adds to the stencil too.
        sd.backFaceStencil = sd.frontFaceStencil;
        encode(stencilPass(LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(marking);
            e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(sd));
            e.setVertexBuffer(bytes(shapes), 0, 0);
            e.setVertexBuffer(bytes(ortho(8, 8)), 0, 1);
            e.drawPrimitives(PrimitiveType::Triangle, 0, uint32_t(shapes.size() / 2));
        });
        std::vector<uint8_t> s(64), colour(64 * 4);
        stencil->getBytes(s.data(), 8, mtl::Region::make2D(0, 0, 8, 8));
        rt->getBytes(colour.data(), 8 * 4, mtl::Region::make2D(0, 0, 8, 8));
        return std::make_pair(s, colour);
    };
    // The run that also writes red is the yardstick: its stencil must equal that of the run
    // without colour, which is allowed to work differently but not to count differently.
    const auto [withRed, redColour] = mark(mtl::ColorWriteMaskRed);
    const auto [without, colour] = mark(mtl::ColorWriteMaskNone);
    EXPECT_EQ(withRed, without);
    EXPECT_EQ(background, colour);
    // Guards the comparison: had the first run written no red either, both runs would be of the
    // same kind and prove nothing.
    EXPECT_NE(background, redColour);
    // Makes sure that some pixel was covered at least twice, so that counts above 1 are compared
    // as well.
    EXPECT_GT(std::count_if(without.begin(), without.end(), [](uint8_t v) { return v >= 2; }), 0);
}

// Each comparison and operation over every stored value, through read and
// write masks: the fragment passes where the masked value compares, and the
// pass or failure operation changes the bits of the write mask alone.
TEST_F(StencilTest, ComparisonsAndOperationsFollowTheMasksOnEveryValue)
{
    using C = mtl::CompareFunction;
    using O = mtl::StencilOperation;
    // The Equal rows have masks that drop bits. With read mask 0x0f and reference 0x25, the 16
    // values whose low four bits are 5 pass; with read mask 0x03 and reference 2, the 64 values
    // with v % 4 = 2 do, and are incremented while the rest become zero.
    const struct
    {
        C compare;
        O pass, fail;
        uint32_t readMask, writeMask, ref;
    } cases[] = {{C::Always, O::IncrementClamp, O::Keep, 0xff, 0xff, 0},
                 {C::Always, O::DecrementClamp, O::Zero, 0xff, 0x0f, 0},
                 {C::Always, O::Zero, O::Keep, 0xff, 0xf0, 0},
                 {C::Always, O::Keep, O::Zero, 0xff, 0xff, 0},
                 {C::Never, O::IncrementClamp, O::DecrementClamp, 0xff, 0xff, 0},
                 {C::Never, O::Keep, O::Zero, 0xff, 0x3c, 0},
                 {C::Never, O::Zero, O::Keep, 0xff, 0xff, 0},
                 {C::Equal, O::Keep, O::Keep, 0x0f, 0xff, 0x25},
                 {C::Equal, O::Keep, O::Keep, 0xff, 0xff, 200},
                 {C::Equal, O::IncrementClamp, O::Zero, 0x03, 0xff, 2},
                 {C::Equal, O::Keep, O::DecrementClamp, 0xf0, 0x81, 0x30}};
    // A target of 16 x 16: one pixel for each stored value.
    auto colour = target(16, 16);
    // Value v is stored at column v % 16 of row v / 16, so one draw over the target tries the 256
    // values at once.
    auto values = target(16, 16, mtl::PixelFormat::Stencil8);
    std::vector<uint8_t> before(256);
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = uint8_t(i);
    // Works out the operation on the full 8-bit value, clamped at 0 and 255. The write mask is
    // left to the comparison below, because it selects bits of the result and does not narrow the
    // arithmetic.
    auto expectedOp = [](O op, uint32_t v) -> uint32_t {
        switch (op)
        {
        case O::Zero:
            return 0;
        case O::IncrementClamp:
            return v < 255 ? v + 1 : 255;
        case O::DecrementClamp:
            return v > 0 ? v - 1 : 0;
        default:
            return v;
        }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "compare " << int(c.compare) << " pass " << int(c.pass) << " fail "
                                        << int(c.fail) << " masks " << c.readMask << " " << c.writeMask << " ref "
                                        << c.ref);
        // Each case starts again from the values 0 to 255, as the case before has changed them.
        values->replaceRegion(mtl::Region::make2D(0, 0, 16, 16), 0, before.data(), 16);
        mtl::DepthStencilDescriptor sd;
        sd.frontFaceStencil.stencilCompareFunction = c.compare;
        sd.frontFaceStencil.depthStencilPassOperation = c.pass;
        sd.frontFaceStencil.stencilFailureOperation = c.fail;
        sd.frontFaceStencil.readMask = c.readMask;
        sd.frontFaceStencil.writeMask = c.writeMask;
        auto p = pass(colour, LoadAction::Clear);
        p.stencilAttachment.texture = values;
        // The stencil must be loaded: a clear would wipe out the values just uploaded. The colour
        // is cleared, so red shows this case's passes alone.
        p.stencilAttachment.loadAction = LoadAction::Load;
        encode(p, [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(ps);
            e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(sd));
            e.setStencilReferenceValue(c.ref);
            e.setVertexBuffer(bytes(quad(0, 0, 16, 16)), 0, 0);
            e.setVertexBuffer(bytes(ortho(16, 16)), 0, 1);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        std::vector<uint8_t> after(256);
        values->getBytes(after.data(), 16, mtl::Region::make2D(0, 0, 16, 16));
        int passes = 0;
        for (uint32_t v = 0; v < 256; ++v)
        {
            // The mask applies to the reference as well as to the stored value. Never is neither
            // of the two comparisons tested here and so comes out false.
            const bool passed =
                c.compare == C::Always || (c.compare == C::Equal && (c.ref & c.readMask) == (v & c.readMask));
            passes += passed;
            const uint32_t next = expectedOp(passed ? c.pass : c.fail, v);
            // Bits outside the write mask keep the old value. Decrementing 0x10 with write mask
            // 0x0f gives 0x0f, of which the low four bits are written: 0x10 becomes 0x1f.
            ASSERT_EQ((v & ~c.writeMask) | (next & c.writeMask), uint32_t(after[v])) << "value " << v;
            ASSERT_EQ(passed ? 255 : 0, int(pixel(colour, int(v % 16), int(v / 16))[2])) << "value " << v;
        }
        EXPECT_EQ(passes, redPixels(colour));
    }
}

// One draw holds triangles of both windings, so the face, and with it the stencil operations, must
// be chosen for each triangle and not once for the draw.
TEST_F(StencilTest, BackFacesUseTheBackStencilWhichDefaultsToAlwaysKeep)
{
    using mtl::CompareFunction;
    using mtl::StencilOperation;
    // Left half front-facing, right half wound the other way.
    std::vector<float> front = {0, 0, 4, 0, 0, 8, 4, 0, 4, 8, 0, 8};
    // The order of the corners is turned round, which changes the sign of each triangle's area;
    // the rectangle covered is as large as the left one.
    std::vector<float> back = {4, 0, 4, 8, 8, 0, 8, 0, 4, 8, 8, 8};
    std::vector<float> both = front;
    both.insert(both.end(), back.begin(), back.end());
    encode(stencilPass(LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        draw(e, both, stencilState(CompareFunction::Never, StencilOperation::Keep), 0);
    });
    // The front stencil (never) blocks the left half; the unset back face passes.
    EXPECT_EQ(0, pixel(rt, 1, 1)[2]);
    EXPECT_EQ(255, pixel(rt, 6, 1)[2]);
    EXPECT_EQ(32, redPixels(rt));

    // Culling back faces drops the right half.
    auto rt2 = target(8, 8);
    // This pass has no stencil attachment and its pipeline names no stencil format, so culling is
    // all that can remove the right half.
    encode(pass(rt2, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        auto d = pipeline("vertexStencil", "fragmentStencil");
        e.setRenderPipelineState(state(d));
        e.setCullMode(mtl::CullMode::Back);
        e.setVertexBuffer(bytes(both), 0, 0);
        e.setVertexBuffer(bytes(ortho(8, 8)), 0, 1);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 12);
    });
    EXPECT_EQ(32, redPixels(rt2));
    EXPECT_EQ(255, pixel(rt2, 1, 1)[2]);
    EXPECT_EQ(0, pixel(rt2, 6, 1)[2]);
}

// Debug vertices: float4 position, float4 colour.
std::vector<float> debugVerts(const std::vector<std::pair<float, float>>& points)
{
    std::vector<float> out;
    // White vertices on a black clear: a lit pixel is 255 in each channel, so a test may look at
    // whichever byte it likes.
    for (auto [x, y] : points)
        out.insert(out.end(), {x, y, 0, 1, 1, 1, 1, 1});
    return out;
}

// Each case lists the exact pixels a primitive lights, and the whole 8 x 8 target is compared, so
// a pixel too many fails as well as one too few.
TEST_F(RasterizerTest, PrimitivesRasteriseTheirPixels)
{
    struct Case
    {
        const char* name;
        PrimitiveType type;
        std::vector<std::pair<float, float>> points;
        std::vector<uint16_t> indices;  // empty: a plain draw
        float pointSize;
        std::vector<std::pair<int, int>> lit;  // every lit pixel
    };
    // Lines leave out the pixel they end in: from x = 0.5 to 4.5 columns 0 to 3 are lit and 4 is
    // not. In the strip the corner (0, 3) is still lit, as the start of the second segment, but
    // the last pixel (3, 3) is not. A point of size 2 at (3, 3) spans 2 to 4 both ways, four
    // pixels.
    const Case cases[] = {
        {"horizontal line", PrimitiveType::Line, {{0.5f, 1.5f}, {4.5f, 1.5f}}, {}, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"diagonal line", PrimitiveType::Line, {{0.5f, 0.5f}, {3.5f, 3.5f}}, {}, 1, {{0, 0}, {1, 1}, {2, 2}}},
        {"line strip",
         PrimitiveType::LineStrip,
         {{0.5f, 0.5f}, {0.5f, 3.5f}, {3.5f, 3.5f}},
         {},
         1,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}},
        {"point of size 2", PrimitiveType::Point, {{3, 3}}, {}, 2, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"point of size 1", PrimitiveType::Point, {{5.5f, 0.5f}}, {}, 1, {{5, 0}}},
        {"triangle strip",
         PrimitiveType::TriangleStrip,
         {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
         {},
         1,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"indexed triangles",
         PrimitiveType::Triangle,
         {{4, 4}, {6, 4}, {4, 6}, {6, 6}},
         {0, 1, 2, 1, 3, 2},
         1,
         {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
    };
    auto ps = state(pipeline("vertexDebugDraw", "fragmentDebugDraw"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rt = target(8, 8);
        encode(pass(rt, LoadAction::Clear, {0, 0, 0, 1}), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(ps);
            e.setVertexBuffer(bytes(debugVerts(c.points)), 0, 0);
            // The debug vertex function takes its projection from slot 2 and the point size from
            // slot 3, unlike the sprite's slot 1. The size is bound for the lines and triangles
            // too.
            e.setVertexBuffer(bytes(ortho(8, 8)), 0, 2);
            e.setVertexBuffer(bytes(&c.pointSize, 4), 0, 3);
            if (c.indices.empty())
                e.drawPrimitives(c.type, 0, uint32_t(c.points.size()));
            else
                e.drawIndexedPrimitives(c.type, uint32_t(c.indices.size()), mtl::IndexType::UInt16, bytes(c.indices),
                                        0);
        });
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                bool want = std::find(c.lit.begin(), c.lit.end(), std::make_pair(x, y)) != c.lit.end();
                EXPECT_EQ(want ? 255 : 0, pixel(rt, x, y)[0]) << "pixel " << x << "," << y;
            }
    }
}

// A vertex function leaves the varyings it does not write at their
// defaults, whatever the draw before wrote there: sprite points (the
// sprite's function writes no size) after debug points of size 4 are
// single pixels.
TEST_F(RasterizerTest, VaryingsAVertexFunctionLeavesAloneKeepTheirDefaults)
{
    auto debug = state(pipeline("vertexDebugDraw", "fragmentDebugDraw"));
    auto sprite = state(pipeline("vertexSprite", "fragmentSprite"));
    const float size = 4;
    // Two sprite vertices of eight floats: position, texture coordinates, then green. Their
    // centres lie in pixels (1, 6) and (5, 6); a size of 4 left over from the debug points would
    // light pixels around them.
    const std::vector<float> green = {1.5f, 6.5f, 0, 0, 0, 1, 0, 1, 5.5f, 6.5f, 0, 0, 0, 1, 0, 1};
    // With several threads sprite and debug draws may wait in a queue and run together, so the
    // varyings are checked both for draws run one by one and for queued ones.
    for (uint32_t threads : {1u, 4u})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        mtl::setRasterThreadCount(threads);
        auto rt = target(8, 8);
        encode(pass(rt, LoadAction::Clear, {0, 0, 0, 1}), [&](mtl::RenderCommandEncoder& e) {
            e.setRenderPipelineState(debug);
            e.setVertexBuffer(bytes(debugVerts({{2, 2}, {6, 2}})), 0, 0);
            e.setVertexBuffer(bytes(ortho(8, 8)), 0, 2);
            e.setVertexBuffer(bytes(&size, 4), 0, 3);
            e.drawPrimitives(PrimitiveType::Point, 0, 2);
            e.setRenderPipelineState(sprite);
            bindSprite(e, green, 8, 8, white());
            e.drawPrimitives(PrimitiveType::Point, 0, 2);
        });
        // The debug points fill rows 0..3 white; below, only the sprite's.
        EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), pixel(rt, 1, 1));
        for (int y = 4; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(y == 6 && (x == 1 || x == 5) ? 255 : 0, pixel(rt, x, y)[1]) << "pixel " << x << "," << y;
    }
    // The count is not part of the fixture's objects, so it would otherwise stay at 4 for the
    // tests that follow.
    mtl::setRasterThreadCount(0);
}

// The viewport covers columns and rows 2 to 5. The projection is for its 4 x 4 pixels, so the quad
// from -4 to 8 reaches from -2 to 10 on the target and would fill it without the limit; 16 pixels
// must be written.
TEST_F(RasterizerTest, ViewportLimitsWritesAndMapsNdc)
{
    auto rt = target(8, 8);
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    auto tex = white();
    encode(pass(rt, LoadAction::Clear, {0, 0, 0, 1}), [&](mtl::RenderCommandEncoder& e) {
        e.setViewport({2, 2, 4, 4, 0, 1});
        e.setRenderPipelineState(ps);
        // Larger than the viewport in its own pixels: only the viewport is written.
        bindSprite(e, spriteQuad(-4, -4, 8, 8), 4, 4, tex);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
    });
    EXPECT_EQ(16, redPixels(rt));
    EXPECT_EQ(255, pixel(rt, 2, 2)[2]);
    EXPECT_EQ(0, pixel(rt, 1, 2)[2]);
    EXPECT_EQ(0, pixel(rt, 6, 5)[2]);
}

// Each case leaves one thing wrong in an otherwise complete sprite draw, and must give exactly one
// report and leave the cleared target without red.
TEST_F(RasterizerTest, StrictModeReportsMisuseAndSkipsTheDraw)
{
    auto rt = target(4, 4);
    auto tex = white();
    auto sprite = state(pipeline("vertexSprite", "fragmentSprite"));
    auto stencilPipe = pipeline("vertexSprite", "fragmentSprite");
    // Only the state names a stencil format; the pass has no stencil attachment, which is the
    // mismatch one of the cases needs.
    stencilPipe.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
    auto withStencil = state(stencilPipe);
    auto tinted = state(pipeline("vertexSprite", "fragmentSpriteColor"));
    const float red[4] = {1, 0, 0, 1};
    auto verts = spriteQuad(0, 0, 4, 4);
    struct Case
    {
        const char* name;
        std::function<void(mtl::RenderCommandEncoder&)> setup;
    };
    const Case cases[] = {
        {"no pipeline", [&](mtl::RenderCommandEncoder& e) { bindSprite(e, verts, 4, 4, tex); }},
        {"no vertex buffer 0",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(sprite);
             bindSprite(e, verts, 4, 4, tex);
             // Unbinding after bindSprite makes this slot the one thing missing. The same order is
             // used for the other buffer cases.
             e.setVertexBuffer(nullptr, 0, 0);
         }},
        {"uniform buffer not bound",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(sprite);
             bindSprite(e, verts, 4, 4, tex);
             e.setVertexBuffer(nullptr, 0, 1);
         }},
        {"fragment uniform buffer bound, then not",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(tinted);
             bindSprite(e, verts, 4, 4, tex);
             // The buffer is bound first, so that the check must notice the later unbinding and
             // not go by the slot having been filled once.
             e.setFragmentBuffer(bytes(red, sizeof red), 0, 1);
             e.setFragmentBuffer(nullptr, 0, 1);
         }},
        {"stencil format does not match the pass",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(withStencil);
             bindSprite(e, verts, 4, 4, tex);
         }},
        {"null texture sampled",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(sprite);
             bindSprite(e, verts, 4, 4, nullptr);
         }},
        {"vertices beyond the buffer",
         [&](mtl::RenderCommandEncoder& e) {
             e.setRenderPipelineState(sprite);
             bindSprite(e, verts, 4, 4, tex);
             // The offset of 32 bytes skips one vertex of eight floats, so five of the six that
             // the draw asks for are left in the buffer.
             e.setVertexBuffer(bytes(verts), 32, 0);
         }},
    };
    // Has to come before the first misuse, since the cases provoke reports on purpose. Each case
    // expects a count of one, so the reports must be taken after every case and not add up.
    expectReports();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        encode(pass(rt, LoadAction::Clear, {0, 0, 0, 1}), [&](mtl::RenderCommandEncoder& e) {
            c.setup(e);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        EXPECT_EQ(1u, takeReports().size());
        EXPECT_EQ(0, redPixels(rt));
    }
}

// Two fragment functions that read a uniform buffer, each from its own slot: the tint from 1, the
// matrix from 0.
TEST_F(RasterizerTest, UniformFragmentsTintTheSprite)
{
    // fragmentSpriteColor: texel x vertex colour x u_color; fragmentSpriteHUE: a colour matrix.
    auto tex = white();
    auto rt = target(2, 2);
    float uColor[4] = {0.5f, 1, 1, 1};
    auto colorPs = state(pipeline("vertexSprite", "fragmentSpriteColor"));
    encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        e.setRenderPipelineState(colorPs);
        bindSprite(e, spriteQuad(0, 0, 2, 2, 0, 0, 1, 1, {1, 0.5f, 0, 1}), 2, 2, tex);
        e.setFragmentBuffer(bytes(uColor, 16), 0, 1);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
    });
    // White texel x (1, 0.5, 0, 1) x (0.5, 1, 1, 1) is (0.5, 0.5, 0, 1), so green and red are both
    // 128.
    EXPECT_EQ((std::vector<uint8_t>{0, 128, 128, 255}), pixel(rt, 0, 0));

    // Swap red and blue, and add 0.25 brightness through the fourth column.
    float m[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 1};
    auto huePs = state(pipeline("vertexSprite", "fragmentSpriteHUE"));
    encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        e.setRenderPipelineState(huePs);
        bindSprite(e, spriteQuad(0, 0, 2, 2, 0, 0, 1, 1, {1, 0, 0, 1}), 2, 2, tex);
        e.setFragmentBuffer(bytes(m, 64), 0, 0);
        e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
    });
    EXPECT_EQ((std::vector<uint8_t>{255, 64, 64, 255}), pixel(rt, 1, 1));
}

// A function the rasteriser does not know, called at every pixel: fragment
// buffer 2's colour at the byte offset that fragment buffer 3 holds.
mtl::Float4 colourOfBuffers(const mtl::FragmentInput& in)
{
    uint32_t offset = 0;
    mtl::Float4 c = {0, 0, 0, 0};
    // The offset has to be read first, since it says where in buffer 2 the colour lies. The result
    // thus depends on two bindings, and a stale one of either kind gives another colour.
    in.buffers.read(3, 0, offset);
    in.buffers.read(2, offset, c);
    return c;
}
// Bits 2 and 3 of the mask match the two buffer slots the function reads. Reading a further slot
// would call for changing the mask along with the function.
const mtl::FunctionInfo kColourOfBuffers = {
    "colourOfBuffers", mtl::FunctionType::Fragment, nullptr, colourOfBuffers, 0, (1u << 2) | (1u << 3), false};

// Each draw of a function called per pixel reads the fragment buffers bound
// for it, at their offsets, whether or not sprite draws wait in the queue
// around it.
TEST_F(RasterizerTest, AFunctionCalledPerPixelReadsTheBuffersOfItsDraw)
{
    auto rt = target(24, 8);
    mtl::RenderPipelineDescriptor d = pipeline("vertexSprite", "fragmentSprite");
    // The function object is put straight into the descriptor instead of being looked up by name,
    // so the rasteriser has none of its inline shades for it.
    d.fragmentFunction = std::make_shared<mtl::Function>(kColourOfBuffers);
    auto byCall = state(d);
    auto sprite = state(pipeline("vertexSprite", "fragmentSprite"));
    // Red, green and blue of 16 bytes each, so offset 16 is green and offset 32 is blue.
    const float colours[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    const uint32_t second = 16, third = 32;
    for (uint32_t threads : {1u, 4u})
    {
        mtl::setRasterThreadCount(threads);
        encode(pass(rt, LoadAction::Clear, {1, 1, 1, 1}), [&](mtl::RenderCommandEncoder& e) {
            // A sprite of the clear's white across all, queued where threads share draws.
            e.setRenderPipelineState(sprite);
            // White over a white clear changes no pixel itself, but gives the queue a draw that
            // has to come before the ones below. A column left white would show that a later draw
            // was lost or overtaken.
            bindSprite(e, spriteQuad(0, 0, 24, 8), 24, 8, white());
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
            e.setRenderPipelineState(byCall);
            e.setFragmentBuffer(bytes(colours, sizeof colours), 0, 2);
            e.setFragmentBuffer(bytes(&second, 4), 0, 3);
            // Only the vertices are replaced; the projection bound by bindSprite stays in slot 1
            // for the three draws.
            e.setVertexBuffer(bytes(spriteQuad(0, 0, 8, 8)), 0, 0);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
            // The slot is bound anew between draws. Were buffers read only when the encoder ends,
            // the first column would take its colour from the last bindings and come out blue
            // instead of green.
            e.setFragmentBuffer(bytes(&third, 4), 0, 3);
            e.setVertexBuffer(bytes(spriteQuad(8, 0, 16, 8)), 0, 0);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
            // The colours from their second one on: the offset is the buffer's.
            e.setFragmentBuffer(bytes(colours, sizeof colours), 16, 2);
            // The binding starts at byte 16 and the function adds 16 more, which reaches blue at
            // byte 32. Ignoring the binding's own offset would give green.
            e.setFragmentBuffer(bytes(&second, 4), 0, 3);
            e.setVertexBuffer(bytes(spriteQuad(16, 0, 24, 8)), 0, 0);
            e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
        });
        EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel(rt, 3, 4)) << threads;
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(rt, 12, 4)) << threads;
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(rt, 20, 4)) << threads;
    }
    mtl::setRasterThreadCount(0);
}

}  // namespace
}  // namespace mtl_test
