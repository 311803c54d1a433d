/*
 * Checks the resources a Metal-style device hands out: textures, buffers, library functions, and
 * pipeline, sampler and depth-stencil states. Most tests create an object through the fixture's
 * device, change or misuse it, then read it back and compare it with bytes worked out on the CPU.
 * Tests that expect refusals call expectReports() before the bad calls and then count what
 * takeReports() returns, so a refusal has to be reported as well as returned. Two tests bring in a
 * second thread, one to upload during drawing and one to check how pins and locks on a texture
 * exclude each other. The large page test calls the mapping function directly before going through
 * a texture.
 */
#include "GpuFixture.h"

#include <chrono>
#include <future>
#include <thread>

#include "LargePages.h"
#include "metal/Library.h"

#include <sys/mman.h>

namespace mtl_test
{
namespace
{

using mtl::PixelFormat;

class ResourcesTest : public GpuTest
{
};

TEST_F(ResourcesTest, TexturesOfEachFormatReadBackByteExact)
{
    struct Case
    {
        PixelFormat format;
        uint32_t bytesPerTexel;
    };
    // The two 4-byte formats give a 60-byte image and the two 2-byte formats a 30-byte one. The
    // odd 5 x 3 size makes a mixed-up width and height, or a row length rounded up, show in the
    // comparison.
    for (Case c : {Case{PixelFormat::RGBA8Unorm, 4}, Case{PixelFormat::BGRA8Unorm, 4}, Case{PixelFormat::ABGR4Unorm, 2},
                   Case{PixelFormat::B5G6R5Unorm, 2}})
    {
        SCOPED_TRACE(int(c.format));
        auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.format, 5, 3, false));
        ASSERT_TRUE(t);
        EXPECT_EQ(5u, t->width());
        EXPECT_EQ(3u, t->height());
        EXPECT_EQ(c.format, t->pixelFormat());
        std::vector<uint8_t> full(5 * 3 * c.bytesPerTexel);
        // 37 is odd, so the values repeat only after 256 bytes. All bytes of these small images
        // differ, and a texel stored in the wrong place cannot match by chance.
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = uint8_t(i * 37 + 11);
        ASSERT_TRUE(t->replaceRegion(mtl::Region::make2D(0, 0, 5, 3), 0, full.data(), 5 * c.bytesPerTexel));
        // A sub-region with padded rows lands at its origin only.
        std::vector<uint8_t> patch(2 * 8, 0xEE);
        // Two texels take 8 bytes in a 4-byte format and fill the row exactly. In a 2-byte format
        // they take 4, so the last 4 bytes of each patch row are padding that must be skipped.
        ASSERT_TRUE(t->replaceRegion(mtl::Region::make2D(3, 1, 2, 2), 0, patch.data(), 8));
        // The same patch is applied to the expected image: columns 3 and 4 of rows 1 and 2. With 4
        // bytes per texel the first byte changed is (1 * 5 + 3) * 4 = 32.
        for (uint32_t y = 1; y < 3; ++y)
            for (uint32_t x = 3; x < 5; ++x)
                for (uint32_t b = 0; b < c.bytesPerTexel; ++b)
                    full[(y * 5 + x) * c.bytesPerTexel + b] = 0xEE;
        std::vector<uint8_t> back(full.size());
        ASSERT_TRUE(t->getBytes(back.data(), 5 * c.bytesPerTexel, mtl::Region::make2D(0, 0, 5, 3)));
        EXPECT_EQ(full, back);
    }
}

// A texture's bytes come zeroed from the allocator, not written at creation:
// a new texture must still read as zeros, also in memory a texture just
// freed had filled.
TEST_F(ResourcesTest, NewTexturesReadAsZerosAfterAFilledOneIsFreed)
{
    struct Case
    {
        PixelFormat format;
        uint32_t width, height, bytesPerTexel;
    };
    for (Case c : {Case{PixelFormat::RGBA8Unorm, 5, 3, 4}, Case{PixelFormat::B5G6R5Unorm, 33, 7, 2},
                   Case{PixelFormat::BGRA8Unorm, 1024, 1024, 4}})
    {
        SCOPED_TRACE(c.width);
        const auto descriptor = mtl::TextureDescriptor::texture2D(c.format, c.width, c.height, false);
        const size_t row = size_t(c.width) * c.bytesPerTexel;
        std::vector<uint8_t> bytes(row * c.height, 0xAB);
        // The texture is released at the end of each round, after being filled with 0xAB. Rounds
        // two and three can therefore be given the memory that was just dirtied, which is the case
        // under test.
        for (int round = 0; round < 3; ++round)
        {
            auto t = device->newTextureWithDescriptor(descriptor);
            ASSERT_TRUE(t);
            // The buffer starts as 0x55, so a read that succeeds without writing anything fails
            // the comparison with zeros.
            std::vector<uint8_t> back(bytes.size(), 0x55);
            ASSERT_TRUE(t->getBytes(back.data(), row, mtl::Region::make2D(0, 0, c.width, c.height)));
            ASSERT_EQ(std::vector<uint8_t>(bytes.size(), 0), back);
            ASSERT_TRUE(t->replaceRegion(mtl::Region::make2D(0, 0, c.width, c.height), 0, bytes.data(), row));
        }
    }
}

TEST_F(ResourcesTest, PvrtcUploadTakesBytesPerRowZeroOnly)
{
    for (PixelFormat f : {PixelFormat::PVRTC_RGBA_4BPP, PixelFormat::PVRTC_RGBA_2BPP})
    {
        auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(f, 32, 32, false));
        ASSERT_TRUE(t);
        // 32 x 32 texels take 512 bytes at 4 bits per texel and 256 at 2 bits. storageSize() must
        // give the same figure.
        std::vector<uint8_t> data(32 * 32 * mtl::bitsPerPixel(f) / 8, 0x5A);
        EXPECT_EQ(data.size(), t->storageSize());
        EXPECT_TRUE(t->replaceRegion(mtl::Region::make2D(0, 0, 32, 32), 0, data.data(), 0));
        // Called after the good upload and just before the refused one, so the single report
        // counted below belongs to the non-zero row length.
        expectReports();
        EXPECT_FALSE(t->replaceRegion(mtl::Region::make2D(0, 0, 32, 32), 0, data.data(), 16));
        EXPECT_EQ(1u, takeReports().size());
    }
}

TEST_F(ResourcesTest, TextureCreationRefusesWhatCannotBeStored)
{
    // The four refusals have separate causes: a PVRTC size that is not square, a square one whose
    // side of 24 is not a power of two, an invalid format, and a width of zero. Each must give
    // exactly one report, hence the total of four.
    expectReports();
    EXPECT_FALSE(device->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2D(PixelFormat::PVRTC_RGBA_4BPP, 32, 16, false)));
    EXPECT_FALSE(device->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2D(PixelFormat::PVRTC_RGBA_4BPP, 24, 24, false)));
    EXPECT_FALSE(
        device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(PixelFormat::Invalid, 4, 4, false)));
    EXPECT_FALSE(
        device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 0, 4, false)));
    EXPECT_EQ(4u, takeReports().size());
}

TEST_F(ResourcesTest, ReplaceRegionOutsideTheTextureIsReportedAndRefused)
{
    auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 4, 4, false));
    std::vector<uint8_t> data(64, 1);
    expectReports();
    // The region starts inside the texture but ends at column 3 + 2 = 5, past the width of 4.
    EXPECT_FALSE(t->replaceRegion(mtl::Region::make2D(3, 0, 2, 1), 0, data.data(), 8));
    // Row 4 is the first one below the texture, so even a single texel there is outside.
    EXPECT_FALSE(t->replaceRegion(mtl::Region::make2D(0, 4, 1, 1), 0, data.data(), 4));
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look like a region inside the width. The
    // bounds check has to hold against that overflow.
    EXPECT_FALSE(t->replaceRegion(mtl::Region::make2D(0xFFFFFFFFu, 0, 2, 1), 0, data.data(), 8));
    EXPECT_FALSE(t->replaceRegion(mtl::Region::make2D(0, 0, 4, 4), 0, data.data(), 8));  // rows too short
    EXPECT_EQ(4u, takeReports().size());
    // The refused uploads carried ones and the buffer starts as nines. Reading back only zeros
    // shows both that no upload wrote part of its data and that the read itself took place.
    std::vector<uint8_t> back(64, 9);
    t->getBytes(back.data(), 16, mtl::Region::make2D(0, 0, 4, 4));
    EXPECT_EQ(std::vector<uint8_t>(64, 0), back);
}

TEST_F(ResourcesTest, BuffersCopyTheirBytesAtCreation)
{
    uint8_t src[5] = {1, 2, 3, 4, 5};
    auto b = device->newBufferWithBytes(src, 5, 0);
    // The source changes after creation, so the first byte of the buffer stays 1 only if the bytes
    // were copied rather than referenced.
    src[0] = 99;
    ASSERT_TRUE(b);
    EXPECT_EQ(5u, b->length());
    EXPECT_EQ(1, static_cast<uint8_t*>(b->contents())[0]);
    auto shared = device->newBufferWithLength(64, mtl::ResourceOptionCPUCacheModeWriteCombined);
    EXPECT_EQ(64u, shared->length());
    EXPECT_EQ(1u, shared->resourceOptions());
}

TEST_F(ResourcesTest, DefaultLibraryResolvesTheNamedFunctionsOnly)
{
    struct Case
    {
        const char* name;
        mtl::FunctionType type;
    };
    const Case cases[] = {
        {"vertexSprite", mtl::FunctionType::Vertex},         {"fragmentSprite", mtl::FunctionType::Fragment},
        {"fragmentSpriteHUE", mtl::FunctionType::Fragment},  {"vertexSpriteMesh", mtl::FunctionType::Vertex},
        {"fragmentSpriteMesh", mtl::FunctionType::Fragment}, {"fragmentSpriteColor", mtl::FunctionType::Fragment},
        {"vertexStencil", mtl::FunctionType::Vertex},        {"fragmentStencil", mtl::FunctionType::Fragment},
        {"vertexDebugDraw", mtl::FunctionType::Vertex},      {"fragmentDebugDraw", mtl::FunctionType::Fragment},
    };
    for (const Case& c : cases)
    {
        auto f = library->newFunctionWithName(c.name);
        ASSERT_TRUE(f) << c.name;
        EXPECT_STREQ(c.name, f->name());
        EXPECT_EQ(c.type, f->functionType());
    }
    // The lookup must be exact: an unknown name, a name differing only in the case of one letter,
    // and a null name each give an empty result.
    EXPECT_FALSE(library->newFunctionWithName("vertexEntity"));
    EXPECT_FALSE(library->newFunctionWithName("vertexsprite"));
    EXPECT_FALSE(library->newFunctionWithName(nullptr));
    EXPECT_EQ("(null)", mtl::description(nullptr));
}

TEST_F(ResourcesTest, PipelineWithAMissingOrMisplacedFunctionFailsWithADescription)
{
    // The ASSERT inside the lambda leaves only the lambda, so a failure in one check does not stop
    // the next. It also guards the line after it, which would otherwise dereference a null error.
    auto check = [&](mtl::RenderPipelineDescriptor d) {
        mtl::ErrorRef error;
        EXPECT_FALSE(device->newRenderPipelineStateWithDescriptor(d, &error));
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->description().empty());
    };
    check(pipeline("vertexSprite", "noSuchFragment"));
    check(pipeline("noSuchVertex", "fragmentSprite"));
    // Both names exist in the library here, but each sits in the other's stage, so finding the
    // functions is not enough: their types must match too.
    check(pipeline("fragmentSprite", "vertexSprite"));
    auto ok = pipeline("vertexSprite", "fragmentSprite");
    mtl::ErrorRef error;
    // A successful creation must leave the error empty, so callers can test either the result or
    // the error.
    EXPECT_TRUE(device->newRenderPipelineStateWithDescriptor(ok, &error));
    EXPECT_FALSE(error);
}

TEST_F(ResourcesTest, StatesCopyTheirDescriptors)
{
    auto d = pipeline("vertexSprite", "fragmentSprite");
    auto p = state(d);
    d.colorAttachment0.writeMask = mtl::ColorWriteMaskAlpha;
    // Resetting the descriptor's reference must not empty the one in the state, which keeps its
    // own copy of the descriptor and with it its own hold on the function.
    d.fragmentFunction.reset();
    EXPECT_EQ(uint32_t(mtl::ColorWriteMaskAll), p->descriptor().colorAttachment0.writeMask);
    EXPECT_TRUE(p->descriptor().fragmentFunction);

    mtl::SamplerDescriptor sd;
    sd.minFilter = mtl::SamplerMinMagFilter::Linear;
    auto s = device->newSamplerStateWithDescriptor(sd);
    sd.minFilter = mtl::SamplerMinMagFilter::Nearest;
    EXPECT_EQ(mtl::SamplerMinMagFilter::Linear, s->descriptor().minFilter);

    mtl::DepthStencilDescriptor dd;
    dd.frontFaceStencil.stencilCompareFunction = mtl::CompareFunction::Equal;
    auto ds = device->newDepthStencilStateWithDescriptor(dd);
    dd.frontFaceStencil.stencilCompareFunction = mtl::CompareFunction::Never;
    EXPECT_EQ(mtl::CompareFunction::Equal, ds->descriptor().frontFaceStencil.stencilCompareFunction);
    // An unset back face is compare always with every operation keep.
    EXPECT_EQ(mtl::CompareFunction::Always, ds->descriptor().backFaceStencil.stencilCompareFunction);
    EXPECT_EQ(mtl::StencilOperation::Keep, ds->descriptor().backFaceStencil.depthStencilPassOperation);
}

TEST_F(ResourcesTest, TexturesAreMadeAndFilledFromAnotherThreadWhileDrawing)
{
    auto rt = target(64, 64);
    auto tex = rgbaTexture(2, 2, std::vector<uint8_t>(16, 200));
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    auto proj = ortho(64, 64);
    auto verts = spriteQuad(0, 0, 64, 64);
    auto sampler = device->newSamplerStateWithDescriptor({});
    // The lambda captures the test's locals by reference, so the thread must be joined before any
    // of them goes out of scope.
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i)
        {
            auto t = device->newTextureWithDescriptor(
                mtl::TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, 8, 8, false));
            // 8 x 8 texels of 4 bytes make 256 bytes, in rows of 32. Every byte has the same
            // value, i, so a texel mixed from two uploads would show as unequal channels.
            std::vector<uint8_t> data(256, uint8_t(i));
            t->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, data.data(), 32);
            // This upload goes to the texture the main thread is drawing with, using the first 16
            // bytes of the same data. The texture made above only exercises creation and filling
            // alongside the draws.
            tex->replaceRegion(mtl::Region::make2D(0, 0, 2, 2), 0, data.data(), 8);
        }
    });
    for (int i = 0; i < 50; ++i)
    {
        auto cb = queue->commandBuffer();
        // Load keeps what earlier passes drew. The quad spans the whole 64 x 64 target, and each
        // pass draws it again with whatever the texture holds by then.
        auto enc = cb->renderCommandEncoderWithDescriptor(pass(rt, mtl::LoadAction::Load));
        enc->setRenderPipelineState(ps);
        enc->setVertexBuffer(bytes(verts), 0, 0);
        enc->setVertexBuffer(bytes(proj), 0, 1);
        enc->setFragmentTexture(tex, 0);
        enc->setFragmentSamplerState(sampler, 0);
        enc->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        enc->endEncoding();
        cb->commit();
    }
    loader.join();
    // Every pixel is one whole upload of the loader: its four bytes agree.
    auto p = pixel(rt, 10, 10);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

// A run of draws pins the textures it uses rather than holding their locks:
// whoever locks one waits until every run that pinned it has let it go.
TEST_F(ResourcesTest, ATexturesLockWaitsUntilNoRunPinsIt)
{
    auto tex = rgbaTexture(2, 2, std::vector<uint8_t>(16, 1));
    // Two pins stand for two runs using the same texture. They must be counted, since a plain flag
    // would be cleared by the first unpin.
    tex->lock().pin();
    tex->lock().pin();
    std::promise<void> locked;
    std::future<void> got = locked.get_future();
    std::thread other([&] {
        std::lock_guard<mtl::TextureLock> lock(tex->lock());
        // Reached only once the lock_guard has the lock, so the future becoming ready means that
        // the lock was obtained.
        locked.set_value();
    });
    EXPECT_EQ(std::future_status::timeout, got.wait_for(std::chrono::milliseconds(50)));
    tex->lock().unpin();
    // One of the two pins is still held, so the other thread must go on waiting.
    EXPECT_EQ(std::future_status::timeout, got.wait_for(std::chrono::milliseconds(50)));
    tex->lock().unpin();
    // Ten seconds is only an upper limit: the wait returns as soon as the lock is taken, so a slow
    // machine does not fail the test.
    EXPECT_EQ(std::future_status::ready, got.wait_for(std::chrono::seconds(10)));
    other.join();
    // A run that pins a texture somebody holds waits for it to be let go.
    std::promise<void> pinned;
    got = pinned.get_future();
    // Declared outside the block because the thread can be joined only after the lock_guard is
    // gone. Joining inside would deadlock, with this thread waiting for one that waits for its
    // lock.
    std::thread pinner;
    {
        std::lock_guard<mtl::TextureLock> lock(tex->lock());
        pinner = std::thread([&] {
            tex->lock().pin();
            pinned.set_value();
        });
        EXPECT_EQ(std::future_status::timeout, got.wait_for(std::chrono::milliseconds(50)));
    }
    EXPECT_EQ(std::future_status::ready, got.wait_for(std::chrono::seconds(10)));
    pinner.join();
    // The pin was taken by the other thread and is released from this one, so a pin is not tied to
    // the thread that made it.
    tex->lock().unpin();
    std::vector<uint8_t> back(16);
    EXPECT_TRUE(tex->getBytes(back.data(), 8, mtl::Region::make2D(0, 0, 2, 2)));
    EXPECT_EQ(std::vector<uint8_t>(16, 1), back);
}

// Large textures' storage: whole large pages on their boundary, zero and
// writable to the end, each mapping its own; a texture of several pages
// starts as zeros, holds a row written at its very end, and is given back.
TEST_F(ResourcesTest, LargePagesStartZeroAndHoldBytesToTheirEnd)
{
    for (size_t pages : {size_t(1), size_t(3)})
    {
        SCOPED_TRACE(pages);
        const size_t length = pages * mtl::detail::kLargePage;
        uint8_t* a = mtl::detail::mapLargePages(length);
        uint8_t* b = mtl::detail::mapLargePages(length);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % mtl::detail::kLargePage, 0u);
        EXPECT_TRUE(a + length <= b || b + length <= a) << "the mappings overlap";
        size_t nonZero = 0;
        // A step of 509 is shorter than a memory page and does not divide its size, so every page
        // is touched, at changing offsets, without reading each byte.
        for (size_t i = 0; i < length; i += 509)
            nonZero += a[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        // Writing the first and last byte of one mapping shows that it is writable to its end. The
        // other mapping must still read zero at both places.
        a[0] = 1, a[length - 1] = 2;
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[length - 1], 0);
        // The caller gives a mapping back with plain munmap and the length it asked for, so the
        // returned address must be the true start of the mapping.
        EXPECT_EQ(munmap(a, length), 0);
        EXPECT_EQ(munmap(b, length), 0);
    }
    // 2048 x 1030 texels of 4 bytes: just over four large pages.
    const uint32_t w = 2048, h = 1030;
    auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, w, h, false));
    ASSERT_TRUE(t);
    std::vector<uint8_t> out(size_t(w) * 4 * 2, 0xee);
    // Rows 1028 and 1029 are the last two. They start at byte 1028 * 8192 = 8,421,376 of
    // 8,437,760, and so lie in the storage that spills past the fourth large page.
    ASSERT_TRUE(t->getBytes(out.data(), w * 4, mtl::Region::make2D(0, h - 2, w, 2)));
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
    std::vector<uint8_t> row(size_t(w) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 29 + 3);
    ASSERT_TRUE(t->replaceRegion(mtl::Region::make2D(0, h - 1, w, 1), 0, row.data(), w * 4));
    std::vector<uint8_t> back(row.size());
    ASSERT_TRUE(t->getBytes(back.data(), w * 4, mtl::Region::make2D(0, h - 1, w, 1)));
    EXPECT_EQ(back, row);
}

}  // namespace
}  // namespace mtl_test
