// GPU captures: a recorded frame plays again on a device of its own with
// the same bytes, and a file that is not a whole capture is refused.
#include "GpuFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "metal/Capture.h"
#include "metal/Png.h"

namespace mtl_test
{
namespace
{

using mtl::BlendFactor;
using mtl::LoadAction;
using mtl::PrimitiveType;

// Fixture that remembers the path of each file it hands out, so that cleanup works even for a test
// that stops halfway at a failed ASSERT.
class CaptureTest : public GpuTest
{
protected:
    void TearDown() override
    {
        // Recording is switched by free functions and not by this object, so a test that returns
        // early would leave it on for the next test. Asking for the path here, before the loop
        // below, puts this file on the removal list too.
        if (mtl::capture::recording())
            mtl::capture::end(path("unfinished"));
        // A path may have been handed out without a file ever being written. The result of the
        // removal is ignored for that reason.
        for (const std::string& p : mMade)
            std::remove(p.c_str());
        GpuTest::TearDown();
    }

    // The process id keeps test runs that go on at the same time from writing or deleting each
    // other's files. The name only has to differ within one test.
    std::string path(const std::string& name)
    {
        std::string p = ::testing::TempDir() + "zyr_capture_" + std::to_string(getpid()) + "_" + name + ".zgc";
        mMade.push_back(p);
        return p;
    }

    // Gives an empty vector when the file cannot be opened, so callers check the size or the
    // contents afterwards.
    static std::vector<uint8_t> readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Texels of every value pattern, alpha included, from a seed.
    static std::vector<uint8_t> noise(uint32_t w, uint32_t h, uint32_t seed)
    {
        // The cast comes first so that the product is computed in size_t and not in 32 bits.
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint8_t& b : rgba)
        {
            // A linear congruential step; unsigned arithmetic wraps by definition, so a seed gives
            // the same bytes on every platform. The top byte is taken because the low bits of such
            // a generator repeat after very few steps.
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        return rgba;
    }

    // A frame of every kind of draw: an offscreen target of two sprites,
    // one blended over a texture from before, and a stencil mark; then the
    // screen, cleared, with the offscreen target drawn masked by the stencil,
    // an indexed quad, lines and points.
    mtl::TextureRef drawFrame(const mtl::DeviceRef& d, mtl::CommandQueue& q, const mtl::TextureRef& picture)
    {
        const uint32_t w = 120, h = 90;
        auto make = [&](mtl::PixelFormat f, uint32_t tw, uint32_t th) {
            mtl::TextureDescriptor td = mtl::TextureDescriptor::texture2D(f, tw, th, false);
            // Both usages are needed: the offscreen texture is drawn into by the first pass and
            // sampled by the second, and a draw into a texture without render-target usage is
            // refused.
            td.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
            return d->newTextureWithDescriptor(td);
        };
        auto offscreen = make(mtl::PixelFormat::BGRA8Unorm, 64, 64);
        auto screen = make(mtl::PixelFormat::BGRA8Unorm, w, h);
        auto stencil = make(mtl::PixelFormat::Stencil8, w, h);
        auto lib = d->newDefaultLibrary();
        // Makes a new pipeline on each call. The last argument has to agree with the pass: a
        // pipeline with a stencil format is refused in a pass without a stencil attachment, and
        // the other way round.
        auto pipe = [&](const char* vf, const char* ff, bool alpha, bool withStencil) {
            mtl::RenderPipelineDescriptor p;
            p.vertexFunction = lib->newFunctionWithName(vf);
            p.fragmentFunction = lib->newFunctionWithName(ff);
            p.colorAttachment0.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
            p.colorAttachment0.blendingEnabled = alpha;
            if (alpha)
                setBlend(p, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                         BlendFactor::OneMinusSourceAlpha);
            if (withStencil)
                p.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
            mtl::ErrorRef error;
            return d->newRenderPipelineStateWithDescriptor(p, &error);
        };
        // The length is in bytes, four for each float.
        auto buffer = [&](const std::vector<float>& v) { return d->newBufferWithBytes(v.data(), v.size() * 4, 0); };
        mtl::SamplerDescriptor linear;
        linear.minFilter = linear.magFilter = mtl::SamplerMinMagFilter::Linear;
        auto sampler = d->newSamplerStateWithDescriptor(linear);
        auto cb = q.commandBuffer();
        {
            // The block ends with endEncoding, which has to come before the next pass: the command
            // buffer gives no second encoder while one is still open.
            mtl::RenderPassDescriptor p;
            p.colorAttachment0.texture = offscreen;
            p.colorAttachment0.loadAction = LoadAction::Clear;
            p.colorAttachment0.clearColor = {0.2, 0.4, 0.1, 1};
            auto e = cb->renderCommandEncoderWithDescriptor(p);
            e->setRenderPipelineState(pipe("vertexSprite", "fragmentSprite", true, false));
            e->setVertexBuffer(buffer(spriteQuad(4, 6, 60, 50, 0, 0, 1, 1, {1, 0.8f, 0.6f, 0.9f})), 0, 0);
            e->setVertexBuffer(buffer(ortho(64, 64)), 0, 1);
            e->setFragmentTexture(picture, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(PrimitiveType::Triangle, 0, 6);
            e->endEncoding();
        }
        {
            mtl::RenderPassDescriptor p;
            p.colorAttachment0.texture = screen;
            p.colorAttachment0.loadAction = LoadAction::Clear;
            p.colorAttachment0.clearColor = {0.1, 0.1, 0.3, 1};
            // With this attachment in place, each pipeline of the pass must name Stencil8, even
            // for draws that make no stencil test.
            p.stencilAttachment.texture = stencil;
            p.stencilAttachment.loadAction = LoadAction::Clear;
            auto e = cb->renderCommandEncoderWithDescriptor(p);
            // The mark: a turned sprite that increments the stencil.
            mtl::DepthStencilDescriptor inc;
            inc.frontFaceStencil.depthStencilPassOperation = mtl::StencilOperation::IncrementClamp;
            // Both faces get the same operation, so the winding of the quad does not matter.
            inc.backFaceStencil = inc.frontFaceStencil;
            e->setDepthStencilState(d->newDepthStencilStateWithDescriptor(inc));
            e->setRenderPipelineState(pipe("vertexSprite", "fragmentSprite", false, true));
            std::vector<float> turned = spriteQuad(20, 10, 100, 80, 0, 0, 1, 1);
            // A vertex is eight floats with the position in the first two, hence the step of 8.
            // Each corner turns about (60, 45), the middle of the target, with cosine 0.8 and sine
            // 0.6. The corner (20, 10) has x = -40 and y = -35 and lands at (60 - 32 + 21, 45 - 24
            // - 28) = (49, -7), outside the target, so the frame also covers clipping.
            for (size_t v = 0; v < turned.size(); v += 8)
            {
                float x = turned[v] - 60, y = turned[v + 1] - 45;
                turned[v] = 60 + x * 0.8f - y * 0.6f, turned[v + 1] = 45 + x * 0.6f + y * 0.8f;
            }
            e->setVertexBuffer(buffer(turned), 0, 0);
            e->setVertexBuffer(buffer(ortho(float(w), float(h))), 0, 1);
            e->setFragmentTexture(picture, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(PrimitiveType::Triangle, 0, 6);
            // The offscreen target only where the mark is.
            mtl::DepthStencilDescriptor equal;
            equal.frontFaceStencil.stencilCompareFunction = mtl::CompareFunction::Equal;
            equal.backFaceStencil = equal.frontFaceStencil;
            e->setDepthStencilState(d->newDepthStencilStateWithDescriptor(equal));
            e->setStencilReferenceValue(1);
            e->setRenderPipelineState(pipe("vertexSprite", "fragmentSprite", true, true));
            e->setVertexBuffer(buffer(spriteQuad(0, 0, float(w), float(h))), 0, 0);
            // Allowed because this pass draws into another texture; a draw that samples its own
            // colour attachment is refused. The matrix in slot 1 and the sampler stay bound from
            // the draw before.
            e->setFragmentTexture(offscreen, 0);
            e->drawPrimitives(PrimitiveType::Triangle, 0, 6);
            // An indexed quad without the stencil test.
            e->setDepthStencilState(nullptr);
            // The stencil format stays in the pipeline although the depth-stencil state is now
            // null, since it is matched against the attachments of the pass and not against the
            // test.
            e->setRenderPipelineState(pipe("vertexSprite", "fragmentSprite", true, true));
            // Four corners of eight floats each: position, texture coordinate, then a colour with
            // alpha 0.6 so that the blending shows.
            std::vector<float> corners = {70, 50, 0, 0, 1, 1, 1, 0.6f, 115, 50, 1, 0, 1, 1, 1, 0.6f,
                                          70, 85, 0, 1, 1, 1, 1, 0.6f, 115, 85, 1, 1, 1, 1, 1, 0.6f};
            e->setVertexBuffer(buffer(corners), 0, 0);
            e->setFragmentTexture(picture, 0);
            // Two triangles that share the edge from corner 1 to corner 2. Indices are 16 bits
            // wide because drawIndexedPrimitives takes no other type.
            const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
            e->drawIndexedPrimitives(PrimitiveType::Triangle, 6, mtl::IndexType::UInt16,
                                     d->newBufferWithBytes(indices, sizeof indices, 0), 0);
            // Lines and points of the debug functions.
            e->setRenderPipelineState(pipe("vertexDebugDraw", "fragmentDebugDraw", false, true));
            // A sine wave of 21 vertices, six units apart, from x = 0 to x = 120, so the last one
            // lies right on the edge of the target.
            std::vector<float> lines;
            for (int i = 0; i <= 20; ++i)
                lines.insert(lines.end(), {float(i * 6), float(45 + 30 * std::sin(i * 0.5)), 0, 1, 1, 0.5f, 0, 1});
            // Maps pixels to clip space with y pointing down: x = 120 gives 2 - 1 = 1, and y = 90
            // gives -2 + 1 = -1. The translation stands in the last four values.
            float view[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
            float size = 5;
            e->setVertexBuffer(buffer(lines), 0, 0);
            e->setVertexBuffer(d->newBufferWithBytes(view, sizeof view, 0), 0, 2);
            e->setVertexBuffer(d->newBufferWithBytes(&size, sizeof size, 0), 0, 3);
            e->drawPrimitives(PrimitiveType::LineStrip, 0, 21);
            // The same vertices again as points. Neither this draw nor the line strip adds to the
            // triangle count that the replay test checks.
            e->drawPrimitives(PrimitiveType::Point, 0, 21);
            e->endEncoding();
        }
        // The commit runs the queued draws, so the returned texture holds the finished frame.
        cb->commit();
        return screen;
    }

private:
    std::vector<std::string> mMade;  // files to remove at the end
};

// Records a frame, replays it on a second device and compares the texels byte for byte, with no
// tolerance.
TEST_F(CaptureTest, ACapturedFramePlaysTheSameBytesOnADeviceOfItsOwn)
{
    auto picture = rgbaTexture(16, 16, noise(16, 16, 3));
    const std::string file = path("frame");
    mtl::capture::begin();
    EXPECT_TRUE(mtl::capture::recording());
    // drawFrame commits before it returns, so the whole frame falls between begin and end, and the
    // image read here is the reference for the replay.
    const mtl::Image drawn = mtl::captureTexture(*drawFrame(device, *queue, picture));
    ASSERT_TRUE(mtl::capture::end(file));
    EXPECT_FALSE(mtl::capture::recording());
    // The picture changes after the capture: the capture keeps its texels of then.
    picture->replaceRegion(mtl::Region::make2D(0, 0, 16, 16), 0, noise(16, 16, 4).data(), 16 * 4);

    // The file is loaded only after the picture has changed, so a replay that depended on the live
    // texture would show the new noise.
    auto other = mtl::Device::createSystemDefaultDevice();
    auto otherQueue = other->newCommandQueue();
    auto replay = mtl::CaptureReplay::load(other, file);
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->passCount(), 2u);
    // Six draws: the offscreen sprite, the mark, the masked quad, the indexed quad, the lines and
    // the points. The first four are quads of two triangles each, which gives the 8 below.
    EXPECT_EQ(replay->drawCount(), 6u);
    EXPECT_EQ(replay->triangleCount(), 8u);
    replay->play(*otherQueue);
    const mtl::Image played = mtl::captureTexture(*replay->lastTarget());
    // The sizes are compared as well because the bytes alone do not tell 120 by 90 from 90 by 120.
    EXPECT_EQ(played.width, drawn.width);
    EXPECT_EQ(played.height, drawn.height);
    EXPECT_EQ(played.rgba, drawn.rgba);
    // Again: playing leaves nothing behind that changes the next play.
    replay->play(*otherQueue);
    EXPECT_EQ(mtl::captureTexture(*replay->lastTarget()).rgba, drawn.rgba);
}

// Each replayed draw binds its own buffers and no others: a draw whose
// record lacks a buffer its functions read is refused, not drawn with the
// buffer that the draw before it bound in that slot.
TEST_F(CaptureTest, AReplayedDrawTakesOnlyTheBuffersOfItsOwnRecord)
{
    // White texels leave the colour buffer alone to decide the colour of a pixel.
    auto white = rgbaTexture(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
    auto screen = target(32, 16);
    const std::string file = path("buffers");
    // The three marker values differ, which makes its bytes easy to find in the file. As 8-bit
    // colour they round from 63.75, 127.5 and 191.25.
    const float red[4] = {1, 0, 0, 1}, marker[4] = {0.25f, 0.5f, 0.75f, 1};
    mtl::capture::begin();
    {
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(pass(screen, LoadAction::Clear, {0, 0, 0, 1}));
        e->setRenderPipelineState(state(pipeline("vertexSprite", "fragmentSpriteColor")));
        e->setVertexBuffer(bytes(ortho(32, 16)), 0, 1);
        e->setFragmentTexture(white, 0);
        e->setFragmentSamplerState(device->newSamplerStateWithDescriptor({}), 0);
        e->setVertexBuffer(bytes(spriteQuad(0, 0, 16, 16)), 0, 0);
        e->setFragmentBuffer(bytes(red, sizeof red), 0, 1);
        e->drawPrimitives(PrimitiveType::Triangle, 0, 6);
        // Only the quad and the colour are bound anew; the matrix, texture and sampler carry over
        // in the encoder. The record of the second draw must still name all the buffers it reads.
        e->setVertexBuffer(bytes(spriteQuad(16, 0, 32, 16)), 0, 0);
        e->setFragmentBuffer(bytes(marker, sizeof marker), 0, 1);
        e->drawPrimitives(PrimitiveType::Triangle, 0, 6);
        e->endEncoding();
        cb->commit();
    }
    ASSERT_TRUE(mtl::capture::end(file));
    std::vector<uint8_t> bytesOfFile = readFile(file);
    // Each call replays on a new device, so nothing of an earlier replay can fill in a missing
    // binding. The two pixels are the middles of the left and the right quad.
    auto play = [&](const std::vector<uint8_t>& b) {
        auto other = mtl::Device::createSystemDefaultDevice();
        auto replay = mtl::CaptureReplay::parse(other, b.data(), b.size(), "buffers");
        EXPECT_TRUE(replay);
        // An ASSERT cannot leave a lambda that returns a value, so a failed parse returns an empty
        // list, which then fails the comparison.
        if (!replay)
            return std::vector<std::vector<uint8_t>>{};
        replay->play(*other->newCommandQueue());
        return std::vector<std::vector<uint8_t>>{pixel(replay->lastTarget(), 8, 8), pixel(replay->lastTarget(), 24, 8)};
    };
    using Pixels = std::vector<std::vector<uint8_t>>;
    // Bytes are BGRA; the marker is 64, 128, 191 in red, green, blue.
    EXPECT_EQ(play(bytesOfFile), (Pixels{{0, 0, 255, 255}, {191, 128, 64, 255}}));
    // The second draw's colour moves to slot 2 (its record: the slot, the
    // length, the bytes), so that its slot 1 is empty.
    std::vector<uint8_t> record = {1, sizeof marker, 0, 0, 0};
    // The pattern is 21 bytes long: one for the slot, four for the length 16 with the low byte
    // first, and sixteen for the marker's floats.
    record.insert(record.end(), reinterpret_cast<const uint8_t*>(marker),
                  reinterpret_cast<const uint8_t*>(marker) + sizeof marker);
    auto at = std::search(bytesOfFile.begin(), bytesOfFile.end(), record.begin(), record.end());
    ASSERT_NE(at, bytesOfFile.end());
    // The pattern must occur exactly once, or the byte changed next might belong to something
    // other than the second draw's record.
    ASSERT_EQ(std::search(at + 1, bytesOfFile.end(), record.begin(), record.end()), bytesOfFile.end());
    *at = 2;
    expectReports();
    // The file still parses, and the refusal comes when the draw is played. The right half keeps
    // the black of the clear; had slot 1 kept the first draw's buffer, it would be red.
    EXPECT_EQ(play(bytesOfFile), (Pixels{{0, 0, 255, 255}, {0, 0, 0, 255}}));
    EXPECT_EQ(takeReports(), std::vector<std::string>{"fragment function reads a buffer that is not bound"});
}

// An end without a begin fails silently, while an end after an empty recording fails with a
// report. That is why just one report is expected from two failures.
TEST_F(CaptureTest, NothingRecordedWritesNoFile)
{
    expectReports();
    const std::string file = path("empty");
    EXPECT_FALSE(mtl::capture::end(file));  // none going on
    mtl::capture::begin();
    EXPECT_FALSE(mtl::capture::end(file));
    EXPECT_EQ(takeReports(), std::vector<std::string>{"capture: nothing recorded for " + file});
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(CaptureTest, AFileThatIsNotAWholeCaptureIsRefusedWithOneReport)
{
    auto picture = rgbaTexture(16, 16, noise(16, 16, 5));
    const std::string file = path("whole");
    mtl::capture::begin();
    drawFrame(device, *queue, picture);
    ASSERT_TRUE(mtl::capture::end(file));
    const std::vector<uint8_t> whole = readFile(file);
    // Makes sure that the bytes changed further down, at 0 and 8, exist.
    ASSERT_GT(whole.size(), 64u);
    // The unchanged bytes must parse, or the refusals below would prove nothing about the changes.
    ASSERT_TRUE(mtl::CaptureReplay::parse(device, whole.data(), whole.size(), "whole"));

    expectReports();
    // Every cut short, a byte past the end, and the magic and version changed.
    size_t refused = 0, cuts = 0;
    // The step grows with the length: each length up to 16 is tried, then 18, 20 and so on, and
    // near 1600 the step is 101. Short cuts are covered densely without parsing a large file once
    // for each byte. The full length is never reached.
    for (size_t n = 0; n < whole.size(); n += 1 + n / 16, ++cuts)
        refused += mtl::CaptureReplay::parse(device, whole.data(), n, "cut") ? 0 : 1;
    EXPECT_EQ(refused, cuts);
    std::vector<uint8_t> longer = whole;
    // A parser that stopped at the last record would accept this one; the size has to match
    // exactly.
    longer.push_back(0);
    EXPECT_FALSE(mtl::CaptureReplay::parse(device, longer.data(), longer.size(), "longer"));
    std::vector<uint8_t> magic = whole;
    // Flipping a bit always changes the byte, whatever value it had, so this test does not need to
    // know the magic. The version below is changed in the same way.
    magic[0] ^= 1;
    EXPECT_FALSE(mtl::CaptureReplay::parse(device, magic.data(), magic.size(), "magic"));
    std::vector<uint8_t> version = whole;
    version[8] ^= 0x40;
    EXPECT_FALSE(mtl::CaptureReplay::parse(device, version.data(), version.size(), "version"));
    const std::vector<std::string> reports = takeReports();
    // One report for each refusal: the cuts, plus the longer file, the magic and the version.
    EXPECT_EQ(reports.size(), cuts + 3);
    for (const std::string& r : reports)
        EXPECT_NE(r.find("capture"), std::string::npos) << r;
    // A file that does not exist takes the same path: a null replay and a single report. The
    // reports from before were already taken, so the count starts again.
    EXPECT_FALSE(mtl::CaptureReplay::load(device, path("absent")));
    EXPECT_EQ(takeReports().size(), 1u);
}

}  // namespace
}  // namespace mtl_test
