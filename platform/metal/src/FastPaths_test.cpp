// The rasteriser's shortcuts give the pixels of the plain paths: texel
// copies, deferred clears, bands over several threads, reused drawables.
#include "GpuFixture.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "Rasterizer.h"
#include "Workers.h"

#include "metal/Capture.h"
#include "metal/MTKView.h"
#include "metal/Png.h"
#include "metal/Threads.h"
#include "testing/TestPaths.h"

namespace mtl_test
{
namespace
{

using mtl::BlendFactor;
using mtl::LoadAction;
using mtl::PrimitiveType;

// The CPUs the calling thread may run on.
uint32_t allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? uint32_t(CPU_COUNT(&set)) : 0;
}

// Every byte order of texture and target, blended or replacing, filtered or
// nearest: the sprite loop's variants.
struct SpriteLoopCase
{
    mtl::PixelFormat texture, target;
    bool alpha, filtered;
};

std::vector<SpriteLoopCase> spriteLoopCases()
{
    std::vector<SpriteLoopCase> cases;
    for (mtl::PixelFormat texture : {mtl::PixelFormat::RGBA8Unorm, mtl::PixelFormat::BGRA8Unorm})
        for (mtl::PixelFormat target : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
            for (bool alpha : {true, false})
                for (bool filtered : {true, false})
                    cases.push_back({texture, target, alpha, filtered});
    return cases;
}

// The sprite loop's builds: sixteen-pixel rows and eight pixels at a time
// with AVX-512, eight with AVX2 alone (each where the CPU has it, the
// narrower one otherwise), and four.
struct LoopBuild
{
    const char* name;
    bool wide, avx512, sixteen;
};
constexpr LoopBuild kLoopBuilds[] = {{"sixteen-pixel rows, AVX-512", true, true, true},
                                     {"eight-pixel loop, AVX-512", true, true, false},
                                     {"eight-pixel loop, AVX2", true, false, false},
                                     {"four-pixel loop", false, false, false}};

void useLoopBuild(const LoopBuild& b)
{
    mtl::detail::allowWideSpriteLoop(b.wide);
    mtl::detail::allowAvx512SpriteLoop(b.avx512);
    mtl::detail::allowSixteenPixelSpriteRows(b.sixteen);
}

class FastPathTest : public GpuTest
{
protected:
    void TearDown() override
    {
        // A test that stopped early leaves no narrow loop, no per-channel
        // writer and no thread count behind.
        mtl::detail::allowWideSpriteLoop(true);
        mtl::detail::allowAvx512SpriteLoop(true);
        mtl::detail::allowSixteenPixelSpriteRows(true);
        mtl::detail::allowSpriteColumnTables(true);
        mtl::detail::allowIntegerSpriteLoop(true);
        mtl::detail::allowFourChannelFactorWriter(true);
        mtl::setRasterThreadCount(0);
        GpuTest::TearDown();
    }

    template <class Body>
    void encode(const mtl::RenderPassDescriptor& p, Body body)
    {
        auto cb = queue->commandBuffer();
        auto enc = cb->renderCommandEncoderWithDescriptor(p);
        ASSERT_TRUE(enc);
        body(*enc);
        enc->endEncoding();
        cb->commit();
    }

    void sprite(mtl::RenderCommandEncoder& e, const mtl::RenderPipelineStateRef& ps, const std::vector<float>& verts,
                float w, float h, const mtl::TextureRef& tex, mtl::SamplerDescriptor sd = {})
    {
        e.setRenderPipelineState(ps);
        e.setVertexBuffer(bytes(verts), 0, 0);
        e.setVertexBuffer(bytes(ortho(w, h)), 0, 1);
        e.setFragmentTexture(tex, 0);
        e.setFragmentSamplerState(device->newSamplerStateWithDescriptor(sd), 0);
        e.drawPrimitives(PrimitiveType::Triangle, 0, uint32_t(verts.size() / 8));
    }

    mtl::RenderPipelineStateRef blended(BlendFactor s, BlendFactor d, uint32_t mask = mtl::ColorWriteMaskAll)
    {
        auto desc = pipeline("vertexSprite", "fragmentSprite");
        setBlend(desc, s, s, d, d);
        desc.colorAttachment0.writeMask = mask;
        return state(desc);
    }

    // The sprite pipeline onto a target of `format`, blending by source
    // alpha when asked.
    mtl::RenderPipelineStateRef spriteState(mtl::PixelFormat format, bool alpha)
    {
        auto desc = pipeline("vertexSprite", "fragmentSprite");
        desc.colorAttachment0.pixelFormat = format;
        if (alpha)
            setBlend(desc, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                     BlendFactor::OneMinusSourceAlpha);
        return state(desc);
    }

    // Texels of every value pattern, alpha included, from a seed.
    static std::vector<uint8_t> noise(uint32_t w, uint32_t h, uint32_t seed)
    {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint8_t& b : rgba)
        {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        return rgba;
    }

    // The same, every texel opaque.
    static std::vector<uint8_t> opaqueNoise(uint32_t w, uint32_t h, uint32_t seed)
    {
        std::vector<uint8_t> rgba = noise(w, h, seed);
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        return rgba;
    }

    void oneToOneQuadsCopyOrBlend();

    static std::vector<uint8_t> bytesOf(const mtl::TextureRef& t)
    {
        std::vector<uint8_t> out(t->storageSize());
        t->getBytes(out.data(), t->width() * 4, mtl::Region::make2D(0, 0, t->width(), t->height()));
        return out;
    }

    // draw(encoder) on a w x h target of the given format that starts as
    // background: the eight-pixel loop working out every pixel on one thread
    // changes the background, and the sixteen-pixel rows with and without
    // column tables and the eight-pixel loop from tables give its very bytes
    // on one thread and four.
    template <class Draw>
    void expectTheLoopsBytes(const std::vector<uint8_t>& background, uint32_t w, uint32_t h,
                             mtl::PixelFormat targetFormat, Draw draw)
    {
        auto bytes = [&](const LoopBuild& b, bool tables, uint32_t threads) {
            return drawnBy(b, tables, background, w, h, targetFormat, draw, threads);
        };
        const std::vector<uint8_t> loop = bytes(kLoopBuilds[1], false, 1u);
        EXPECT_NE(background, loop);
        for (uint32_t threads : {1u, 4u})
        {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            EXPECT_EQ(loop, bytes(kLoopBuilds[0], true, threads)) << "sixteen-pixel rows from tables";
            EXPECT_EQ(loop, bytes(kLoopBuilds[0], false, threads)) << "sixteen-pixel rows";
            EXPECT_EQ(loop, bytes(kLoopBuilds[1], true, threads)) << "eight-pixel loop from tables";
        }
    }

    // The bytes draw(encoder) leaves on a w x h target of the given format
    // that starts as background, in the loop's build b, with or without
    // column tables, on `threads` raster threads.
    template <class Draw>
    std::vector<uint8_t> drawnBy(const LoopBuild& b, bool tables, const std::vector<uint8_t>& background, uint32_t w,
                                 uint32_t h, mtl::PixelFormat targetFormat, Draw draw, uint32_t threads = 1)
    {
        useLoopBuild(b);
        mtl::detail::allowSpriteColumnTables(tables);
        mtl::setRasterThreadCount(threads);
        auto rt = target(w, h, targetFormat);
        rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
        encode(pass(rt, mtl::LoadAction::Load), draw);
        return bytesOf(rt);
    }

    static mtl::SamplerDescriptor linear()
    {
        mtl::SamplerDescriptor sd;
        sd.minFilter = sd.magFilter = mtl::SamplerMinMagFilter::Linear;
        return sd;
    }
};

// Pixel centres on texel centres: the copy of a replace blend is the texels
// themselves, red and blue swapped into the BGRA target; source-alpha over
// matches the blend's arithmetic rounded to nearest, also over runs of
// texels of alpha 0 and 255 that start anywhere in a group of pixels, over
// clear runs of every length beside black translucent ones (a shadow), in
// every build of the loop.
TEST_F(FastPathTest, OneToOneQuadsCopyOrBlendTheTexelsExactly)
{
    for (const LoopBuild& b : kLoopBuilds)
    {
        SCOPED_TRACE(b.name);
        useLoopBuild(b);
        oneToOneQuadsCopyOrBlend();
    }
}

void FastPathTest::oneToOneQuadsCopyOrBlend()
{
    const uint32_t w = 37, h = 23;
    std::vector<uint8_t> noisy = noise(w, h, 1), under = noise(w, h, 2);
    // Alpha 0 on runs of 5 texels, then 255 on 5, then the noise's on 5,
    // each row shifted by one.
    std::vector<uint8_t> runs = noisy;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t run = ((x + y) / 5) % 3;
            if (run < 2)
                runs[(size_t(y) * w + x) * 4 + 3] = run == 0 ? 0 : 255;
        }
    // Row y clear from column y % 9 on for (7 y) % 31 texels, then black
    // under alpha 200 for y % 5 texels; row 5 clear but for its column 20,
    // row 6 all clear, row 7 all black and translucent.
    std::vector<uint8_t> clear = noisy;
    auto set = [&](uint32_t x, uint32_t y, std::vector<uint8_t> texel) {
        if (x < w)
            std::copy(texel.begin(), texel.end(), clear.begin() + std::ptrdiff_t((size_t(y) * w + x) * 4));
    };
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t from = y % 9, length = 7 * y % 31;
        for (uint32_t x = 0; x < w; ++x)
        {
            if ((x >= from && x < from + length) || (y == 5 && x != 20) || y == 6)
                clear[(size_t(y) * w + x) * 4 + 3] = 0;
            if ((x >= from + length && x < from + length + y % 5) || y == 7)
                set(x, y, {0, 0, 0, 200});
        }
    }
    const std::vector<uint8_t>* patterns[] = {&noisy, &runs, &clear};
    const char* names[] = {"", ", runs of alpha", ", clear runs"};
    for (int k = 0; k < 6; ++k)
    {
        const bool filterLinear = k % 2 == 1;
        const std::vector<uint8_t>& rgba = *patterns[k / 2];
        auto tex = rgbaTexture(w, h, rgba);
        SCOPED_TRACE(testing::Message() << (filterLinear ? "linear" : "nearest") << names[k / 2]);
        mtl::SamplerDescriptor sd = filterLinear ? linear() : mtl::SamplerDescriptor{};
        auto rt = target(w, h);
        encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            sprite(e, blended(BlendFactor::One, BlendFactor::Zero), spriteQuad(0, 0, float(w), float(h)), float(w),
                   float(h), tex, sd);
        });
        std::vector<uint8_t> got = bytesOf(rt);
        for (size_t i = 0; i < got.size(); i += 4)
            ASSERT_EQ((std::vector<uint8_t>{rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]}),
                      std::vector<uint8_t>(got.begin() + std::ptrdiff_t(i), got.begin() + std::ptrdiff_t(i) + 4))
                << "texel " << i / 4;

        // Source-alpha over a known destination (itself a copy, in BGRA),
        // twice: from its second blend on, the texture's clear texels are
        // known and passed over.
        auto below = rgbaTexture(w, h, under);
        for (const char* blend : {"first blend", "second blend"})
        {
            SCOPED_TRACE(blend);
            encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, blended(BlendFactor::One, BlendFactor::Zero), spriteQuad(0, 0, float(w), float(h)), float(w),
                       float(h), below, sd);
                sprite(e, blended(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha),
                       spriteQuad(0, 0, float(w), float(h)), float(w), float(h), tex, sd);
            });
            got = bytesOf(rt);
            for (size_t i = 0; i < got.size(); i += 4)
            {
                double a = rgba[i + 3] / 255.0;
                for (int c = 0; c < 4; ++c)
                {
                    double s = rgba[i + size_t(c)] / 255.0, d = under[i + size_t(c)] / 255.0;
                    double v = c == 3 ? a * a + d * (1 - a) : s * a + d * (1 - a);
                    int expected = int(std::floor(v * 255 + 0.5));
                    int bgra = c == 0 ? 2 : (c == 2 ? 0 : c);
                    ASSERT_EQ(expected, int(got[i + size_t(bgra)])) << "texel " << i / 4 << " channel " << c;
                }
            }
        }
    }
}

// One-to-one copies and blended copies of every row length from 1 to 35
// pixels, from a column that starts no register, onto both byte orders:
// each writes its own pixels exactly and not one pixel beside them, in
// every build of the loops (a row's last pixels are fewer than a register,
// and the quad's two triangles cut each row at another column). Blended
// twice: from the second use on, only the texture's runs that are not
// clear are read.
TEST_F(FastPathTest, OneToOneCopiesOfEveryLengthWriteTheirPixelsAndNoOthers)
{
    const uint32_t w = 40, h = 3, left = 3;
    const std::vector<uint8_t> under = noise(w, h, 7);
    for (const LoopBuild& b : kLoopBuilds)
        for (mtl::PixelFormat format : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
            for (bool alpha : {false, true})
                for (uint32_t n = 1; n <= 35; ++n)
                {
                    SCOPED_TRACE(testing::Message()
                                 << b.name << (format == mtl::PixelFormat::BGRA8Unorm ? ", BGRA" : ", RGBA")
                                 << (alpha ? ", blended" : ", copied") << ", " << n << " pixels");
                    useLoopBuild(b);
                    // Row 1 clear on columns 5..22 (registers of clear texels
                    // and a run's end inside one), row 2 opaque on 0..9.
                    std::vector<uint8_t> rgba = noise(n, h, 100 + n);
                    for (uint32_t x = 0; x < n; ++x)
                    {
                        if (x >= 5 && x < 23)
                            rgba[(size_t(1) * n + x) * 4 + 3] = 0;
                        if (x < 10)
                            rgba[(size_t(2) * n + x) * 4 + 3] = 255;
                    }
                    auto tex = rgbaTexture(n, h, rgba), below = rgbaTexture(w, h, under);
                    auto rt = target(w, h, format);
                    auto copyState = spriteState(format, false), drawState = spriteState(format, alpha);
                    for (int use = 0; use < (alpha ? 2 : 1); ++use)
                    {
                        encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
                            sprite(e, copyState, spriteQuad(0, 0, float(w), float(h)), float(w), float(h), below);
                            sprite(e, drawState, spriteQuad(float(left), 0, float(left + n), float(h)), float(w),
                                   float(h), tex);
                        });
                        const std::vector<uint8_t> got = bytesOf(rt);
                        for (uint32_t y = 0; y < h; ++y)
                            for (uint32_t x = 0; x < w; ++x)
                            {
                                const uint8_t* d = &under[(size_t(y) * w + x) * 4];
                                uint8_t expected[4] = {d[0], d[1], d[2], d[3]};
                                if (x >= left && x < left + n)
                                {
                                    const uint8_t* t = &rgba[(size_t(y) * n + (x - left)) * 4];
                                    const double a = t[3] / 255.0;
                                    for (int c = 0; c < 4; ++c)
                                    {
                                        const double s = t[c] / 255.0, v = d[c] / 255.0;
                                        expected[c] =
                                            alpha ? uint8_t(std::floor((s * a + v * (1 - a)) * 255 + 0.5)) : t[c];
                                    }
                                }
                                const bool bgra = format == mtl::PixelFormat::BGRA8Unorm;
                                const std::vector<uint8_t> want = {expected[bgra ? 2 : 0], expected[1],
                                                                   expected[bgra ? 0 : 2], expected[3]};
                                const size_t i = (size_t(y) * w + x) * 4;
                                ASSERT_EQ(want, std::vector<uint8_t>(got.begin() + std::ptrdiff_t(i),
                                                                     got.begin() + std::ptrdiff_t(i) + 4))
                                    << "use " << use << ", pixel " << x << ", " << y;
                            }
                    }
                }
}

// A one-to-one quad shifted by whole texels reads the shifted texels; where
// it reaches past the texture, clamping to the edge applies as anywhere.
TEST_F(FastPathTest, ShiftedCopiesReadTheirTexelsAndClampPastTheEdge)
{
    std::vector<uint8_t> rgba = noise(4, 1, 3);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    auto tex = rgbaTexture(4, 1, rgba);
    auto rt = target(6, 1);
    // Pixels 0..5 take texels -1..4: u from -1/4 to 5/4.
    encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        sprite(e, blended(BlendFactor::One, BlendFactor::Zero), spriteQuad(0, 0, 6, 1, -0.25f, 0, 1.25f, 1), 6, 1, tex,
               linear());
    });
    const int texelOf[6] = {0, 0, 1, 2, 3, 3};
    for (uint32_t x = 0; x < 6; ++x)
    {
        const uint8_t* t = &rgba[size_t(texelOf[x]) * 4];
        EXPECT_EQ((std::vector<uint8_t>{t[2], t[1], t[0], 255}), pixel(rt, x, 0)) << "pixel " << x;
    }
}

// A draw of two one-to-one triangles (a quad) gives the bytes of the same
// triangles drawn one after the other: quads at whole and at quarter
// pixels, split along either diagonal, wound either way, as a strip; two
// triangles that overlap (blended twice there), that stand apart side by
// side or one above the other; a second triangle that copies other
// texels, one that reaches past the texture; each with a later opaque draw
// hiding part of it, copied and blended (over clear runs too), onto both
// byte orders, on one thread and four.
TEST_F(FastPathTest, QuadsOfCopiesGiveTheBytesOfTheirTrianglesOneAfterTheOther)
{
    const uint32_t tw = 40, th = 30, w = 48, h = 36;
    std::vector<uint8_t> rgba = noise(tw, th, 21);
    for (uint32_t y = 8; y < 16; ++y)
        for (uint32_t x = 3; x < 33; ++x)
            rgba[(size_t(y) * tw + x) * 4 + 3] = y < 12 ? 0 : 255;
    const std::vector<uint8_t> under = noise(w, h, 22);
    // Texel x = pixel x + 2, texel y = pixel y + 1.
    auto corner = [&](float x, float y) { return std::array<float, 2>{(x + 2) / float(tw), (y + 1) / float(th)}; };
    struct Point
    {
        float x, y;
    };
    struct QuadCase
    {
        const char* name;
        PrimitiveType type;
        std::vector<Point> points;
        float shift = 0;  // texels the second triangle's coordinates move across
    };
    const float l = 3.25f, t = 2.5f, r = 30.75f, b = 24.25f;
    const std::vector<QuadCase> cases = {
        {"whole pixels", PrimitiveType::Triangle, {{3, 2}, {31, 2}, {3, 25}, {31, 2}, {31, 25}, {3, 25}}},
        {"quarter pixels", PrimitiveType::Triangle, {{l, t}, {r, t}, {l, b}, {r, t}, {r, b}, {l, b}}},
        {"the other diagonal", PrimitiveType::Triangle, {{l, t}, {r, t}, {r, b}, {l, t}, {r, b}, {l, b}}},
        {"wound the other way", PrimitiveType::Triangle, {{l, t}, {l, b}, {r, t}, {r, t}, {l, b}, {r, b}}},
        {"a strip", PrimitiveType::TriangleStrip, {{l, t}, {r, t}, {l, b}, {r, b}}},
        {"overlapping", PrimitiveType::Triangle, {{l, t}, {r, t}, {l, b}, {l, t}, {r, t}, {r, b}}},
        {"apart", PrimitiveType::Triangle, {{l, t}, {14, t}, {l, b}, {18, t}, {r, t}, {r, b}}},
        {"one above the other", PrimitiveType::Triangle, {{l, t}, {r, t}, {l, 11.5f}, {r, 14}, {r, b}, {l, b}}},
        {"the second shifted", PrimitiveType::Triangle, {{l, t}, {r, t}, {l, b}, {r, t}, {r, b}, {l, b}}, 1},
        {"past the texture", PrimitiveType::Triangle, {{l, t}, {r + 9, t}, {l, b}, {r + 9, t}, {r + 9, b}, {l, b}}},
    };
    auto vertices = [&](const QuadCase& c, size_t from, size_t count) {
        std::vector<float> out;
        for (size_t i = from; i < from + count; ++i)
        {
            const std::array<float, 2> uv = corner(c.points[i].x, c.points[i].y);
            const float shift = c.type == PrimitiveType::Triangle && i >= 3 ? c.shift / float(tw) : 0;
            out.insert(out.end(), {c.points[i].x, c.points[i].y, uv[0] + shift, uv[1], 1, 1, 1, 1});
        }
        return out;
    };
    auto tex = rgbaTexture(tw, th, rgba);
    auto cover = rgbaTexture(tw, th, opaqueNoise(tw, th, 23));
    for (mtl::PixelFormat format : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
        for (bool alpha : {false, true})
            for (bool hidden : {false, true})
                for (uint32_t threads : {1u, 4u})
                    for (const QuadCase& c : cases)
                    {
                        SCOPED_TRACE(testing::Message()
                                     << c.name << (format == mtl::PixelFormat::BGRA8Unorm ? ", BGRA" : ", RGBA")
                                     << (alpha ? ", blended" : ", copied") << (hidden ? ", partly hidden" : "") << ", "
                                     << threads << " threads");
                        mtl::setRasterThreadCount(threads);
                        auto drawState = spriteState(format, alpha), coverState = spriteState(format, false);
                        // The draws of the whole quad (one draw) or of its triangles one by one.
                        auto draw = [&](bool whole) {
                            auto rt = target(w, h, format);
                            rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, under.data(), w * 4);
                            encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                                e.setRenderPipelineState(drawState);
                                e.setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
                                e.setFragmentTexture(tex, 0);
                                e.setFragmentSamplerState(device->newSamplerStateWithDescriptor({}), 0);
                                const size_t n = c.points.size();
                                if (whole)
                                {
                                    e.setVertexBuffer(bytes(vertices(c, 0, n)), 0, 0);
                                    e.drawPrimitives(c.type, 0, uint32_t(n));
                                }
                                else if (c.type == PrimitiveType::TriangleStrip)
                                {
                                    // The strip's second triangle takes its first two vertices swapped.
                                    std::vector<float> both = vertices(c, 0, 3), second = vertices(c, 1, 3);
                                    std::swap_ranges(second.begin(), second.begin() + 8, second.begin() + 8);
                                    both.insert(both.end(), second.begin(), second.end());
                                    for (int k = 0; k < 2; ++k)
                                    {
                                        e.setVertexBuffer(bytes(std::vector<float>(both.begin() + 24 * k,
                                                                                   both.begin() + 24 * (k + 1))),
                                                          0, 0);
                                        e.drawPrimitives(PrimitiveType::Triangle, 0, 3);
                                    }
                                }
                                else
                                    for (size_t k = 0; k < 2; ++k)
                                    {
                                        e.setVertexBuffer(bytes(vertices(c, 3 * k, 3)), 0, 0);
                                        e.drawPrimitives(PrimitiveType::Triangle, 0, 3);
                                    }
                                if (hidden)
                                    sprite(e, coverState,
                                           spriteQuad(9, 5, 22, 19, 11.0f / float(tw), 6.0f / float(th),
                                                      24.0f / float(tw), 20.0f / float(th)),
                                           float(w), float(h), cover);
                            });
                            return bytesOf(rt);
                        };
                        const std::vector<uint8_t> first = draw(true), apart = draw(false);
                        EXPECT_NE(under, apart);
                        EXPECT_TRUE(first == apart) << "the quad's first draw";
                        EXPECT_TRUE(draw(true) == apart) << "the quad's next draw";
                    }
}

// A replacing copy over most of a large target (as the screen pass copies
// the main target) writes its long rows past the caches. In every build of
// the loops, on one thread and four, each byte of it reaches a read-back and
// the next pass, whose upside-down draw of it takes each band's rows from
// another band: the copy's partial lines at either end of a row too (it
// leaves a few pixels on each side, and the quad's diagonal cuts each row
// at another column).
TEST_F(FastPathTest, LargeCopiesGiveEveryByteToWhatReadsThemNext)
{
    const uint32_t w = 1024, h = 768, left = 5, right = 1021;
    const auto rgbaFormat = mtl::PixelFormat::RGBA8Unorm;
    const std::vector<uint8_t> rgba = noise(w, h, 11), under = noise(w, h, 12);
    std::vector<uint8_t> copied = under, flipped(under.size());
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(rgba.begin() + std::ptrdiff_t((size_t(y) * w + left) * 4), (right - left) * 4,
                    copied.begin() + std::ptrdiff_t((size_t(y) * w + left) * 4));
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(copied.begin() + std::ptrdiff_t(size_t(h - 1 - y) * w * 4), w * 4,
                    flipped.begin() + std::ptrdiff_t(size_t(y) * w * 4));
    auto tex = rgbaTexture(w, h, rgba);
    auto copyState = spriteState(rgbaFormat, false);
    for (const LoopBuild& b : kLoopBuilds)
        for (uint32_t threads : {1u, 4u})
        {
            SCOPED_TRACE(testing::Message() << b.name << ", " << threads << " threads");
            useLoopBuild(b);
            mtl::setRasterThreadCount(threads);
            auto first = target(w, h, rgbaFormat), second = target(w, h, rgbaFormat);
            first->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, under.data(), w * 4);
            encode(pass(first, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, copyState,
                       spriteQuad(float(left), 0, float(right), float(h), float(left) / float(w), 0,
                                  float(right) / float(w), 1),
                       float(w), float(h), tex);
            });
            encode(pass(second, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, copyState, spriteQuad(0, 0, float(w), float(h), 0, 1, 1, 0), float(w), float(h), first);
            });
            EXPECT_TRUE(bytesOf(second) == flipped) << "the next pass";
            EXPECT_TRUE(bytesOf(first) == copied) << "the read-back";
        }
}

// A clear waits until the target is read or drawn on; a draw that replaces
// every pixel makes it unnecessary, any other draw writes it first.
TEST_F(FastPathTest, DeferredClearsAreWrittenWhenAnythingCouldSeeThem)
{
    const uint32_t w = 8, h = 6;
    std::vector<uint8_t> texels = noise(w, h, 4);
    texels[3] = 0;  // a transparent texel shows what lies under a blend
    auto tex = rgbaTexture(w, h, texels);
    const mtl::ClearColor red = {1, 0, 0, 1};
    struct Case
    {
        const char* what;
        std::vector<float> quad;
        BlendFactor source, destination;
        uint32_t mask;
        bool clearSeen;  // some pixel keeps a trace of the clear
    };
    const Case cases[] = {
        {"whole replace", spriteQuad(0, 0, w, h), BlendFactor::One, BlendFactor::Zero, mtl::ColorWriteMaskAll, false},
        {"one column short", spriteQuad(0, 0, w - 1, h, 0, 0, (w - 1.0f) / w, 1), BlendFactor::One, BlendFactor::Zero,
         mtl::ColorWriteMaskAll, true},
        {"whole blend", spriteQuad(0, 0, w, h), BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
         mtl::ColorWriteMaskAll, true},
        {"alpha only", spriteQuad(0, 0, w, h), BlendFactor::One, BlendFactor::Zero, mtl::ColorWriteMaskAlpha, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto rt = target(w, h);
        auto reference = target(w, h);
        auto ps = blended(c.source, c.destination, c.mask);
        encode(pass(rt, LoadAction::Clear, red),
               [&](mtl::RenderCommandEncoder& e) { sprite(e, ps, c.quad, float(w), float(h), tex); });
        // The same draw over a target whose red was written by a draw, not a clear.
        encode(pass(reference, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            sprite(e, blended(BlendFactor::One, BlendFactor::Zero), spriteQuad(0, 0, w, h), float(w), float(h),
                   rgbaTexture(1, 1, {255, 0, 0, 255}));
            sprite(e, ps, c.quad, float(w), float(h), tex);
        });
        EXPECT_FALSE(rt->hasDeferredFill());
        EXPECT_EQ(bytesOf(reference), bytesOf(rt));
        std::vector<uint8_t> got = bytesOf(rt);
        bool seen = false;
        for (size_t i = 0; i < got.size(); i += 4)
            seen = seen || (got[i] == 0 && got[i + 1] == 0 && got[i + 2] == 255);
        EXPECT_EQ(c.clearSeen, seen);
    }

    // Read back, sampled, or partly replaced before any draw: the clear colour.
    auto rt = target(w, h);
    encode(pass(rt, LoadAction::Clear, red), [](mtl::RenderCommandEncoder&) {});
    EXPECT_TRUE(rt->hasDeferredFill());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), pixel(rt, 7, 5));
    auto copy = target(1, 1);
    encode(pass(copy, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        sprite(e, blended(BlendFactor::One, BlendFactor::Zero), spriteQuad(0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f), 1, 1,
               rt);
    });
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), pixel(copy, 0, 0));
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(rt->replaceRegion(mtl::Region::make2D(1, 1, 1, 1), 0, green, 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel(rt, 1, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), pixel(rt, 0, 0));
}

// A clear is written only where draws reach; the target reads, samples and
// takes written texels as if it had been written whole.
TEST_F(FastPathTest, AClearIsWrittenOnlyWhereDrawsReachAndReadsAsIfWhole)
{
    const uint32_t w = 64, h = 32;
    auto tex = rgbaTexture(8, 8, noise(8, 8, 9));
    const mtl::ClearColor red = {1, 0, 0, 1};
    auto alpha = blended(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha);
    auto opaque = blended(BlendFactor::One, BlendFactor::Zero);
    auto rt = target(w, h);
    // The same red written by a draw.
    auto reference = target(w, h);
    encode(pass(reference, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
        sprite(e, opaque, spriteQuad(0, 0, w, h), float(w), float(h), rgbaTexture(1, 1, {255, 0, 0, 255}));
    });
    // Two corners drawn on, one pass after the other.
    const std::vector<float> corners[] = {spriteQuad(2, 3, 10, 11), spriteQuad(50, 20, 60, 30)};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        for (const mtl::TextureRef& t : {rt, reference})
        {
            encode(
                pass(t, t == rt && i == 0 ? LoadAction::Clear : LoadAction::Load, red),
                [&](mtl::RenderCommandEncoder& e) { sprite(e, alpha, corners[i], float(w), float(h), tex, linear()); });
        }
        EXPECT_TRUE(rt->hasDeferredFill());  // the middle was never drawn on
        EXPECT_EQ(bytesOf(reference), bytesOf(rt));
    }
    // Sampled: a strip copied one to one, across texels drawn and not drawn.
    std::vector<uint8_t> strips[2];
    for (int i = 0; i < 2; ++i)
    {
        auto strip = target(w, 8);
        encode(pass(strip, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
            sprite(e, opaque, spriteQuad(0, 0, w, 8, 0, 4.0f / h, 1, 12.0f / h), float(w), 8, i ? reference : rt);
        });
        strips[i] = bytesOf(strip);
    }
    EXPECT_EQ(strips[1], strips[0]);
    // Written by hand between the drawn corners.
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(rt->replaceRegion(mtl::Region::make2D(30, 5, 1, 1), 0, green, 4));
    ASSERT_TRUE(reference->replaceRegion(mtl::Region::make2D(30, 5, 1, 1), 0, green, 4));
    EXPECT_EQ(bytesOf(reference), bytesOf(rt));
    rt->settle();
    EXPECT_FALSE(rt->hasDeferredFill());
    EXPECT_EQ(bytesOf(reference), bytesOf(rt));

    // A new clear covers what the old one had written.
    encode(pass(rt, LoadAction::Clear, {0, 0, 1, 1}),
           [&](mtl::RenderCommandEncoder& e) { sprite(e, alpha, corners[0], float(w), float(h), tex, linear()); });
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(rt, 30, 5));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(rt, 55, 25));
}

// The part of a clear that queued draws reach is written by the threads
// that run them, before the draws: in rows that no draw of the run covers
// (where the written part grows between a corner drawn earlier and a draw
// far from it) as well as under blends that read it, and under the draws of
// a later pass that reach further. Several threads give the bytes of one,
// and both those of the clear colour drawn by a draw.
TEST_F(FastPathTest, ClearedTexelsThatQueuedDrawsReachAreWrittenBeforeThem)
{
    const uint32_t w = 512, h = 512;
    auto tex = rgbaTexture(16, 16, noise(16, 16, 21));
    const mtl::ClearColor red = {1, 0, 0, 1};
    auto alpha = blended(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha);
    auto opaque = blended(BlendFactor::One, BlendFactor::Zero);
    // Returns the bytes read back after each pass; reference: the red is drawn.
    auto drawScene = [&](uint32_t threads, bool reference) {
        mtl::setRasterThreadCount(threads);
        auto rt = target(w, h);
        std::vector<uint8_t> seen;
        auto readBack = [&] {
            std::vector<uint8_t> b = bytesOf(rt);
            seen.insert(seen.end(), b.begin(), b.end());
        };
        encode(pass(rt, LoadAction::Clear, reference ? mtl::ClearColor{} : red), [&](mtl::RenderCommandEncoder& e) {
            if (reference)
                sprite(e, opaque, spriteQuad(0, 0, w, h), float(w), float(h), rgbaTexture(1, 1, {255, 0, 0, 255}));
            sprite(e, alpha, spriteQuad(0, 0, 16, 16), float(w), float(h), tex);
        });
        readBack();
        encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
            sprite(e, alpha, spriteQuad(0, 300, w, h, 0, 0, 5, 3), float(w), float(h), tex, linear());
            sprite(e, alpha, spriteQuad(100, 280, 400, 320, 0, 0, 2, 1), float(w), float(h), tex);
        });
        EXPECT_FALSE(rt->hasDeferredFill());
        readBack();
        return seen;
    };
    const std::vector<uint8_t> drawn = drawScene(1, true);
    for (uint32_t threads : {1u, 2u, 4u, 0u})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(drawn, drawScene(threads, false));
    }
}

TEST_F(FastPathTest, ClearsFillEveryTexelOfEachFormat)
{
    const mtl::ClearColor colour = {1, 0.5, 0.25, 0.75};
    struct Case
    {
        mtl::PixelFormat format;
        std::vector<uint8_t> texel;
    };
    const Case cases[] = {
        {mtl::PixelFormat::RGBA8Unorm, {255, 128, 64, 191}},
        {mtl::PixelFormat::BGRA8Unorm, {64, 128, 255, 191}},
        // r 15, g 8, b 4, a 11 as 0xF84B, little-endian.
        {mtl::PixelFormat::ABGR4Unorm, {0x4B, 0xF8}},
        // r 31, g 32, b 8 as 0xFC08.
        {mtl::PixelFormat::B5G6R5Unorm, {0x08, 0xFC}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        auto rt = target(5, 3, c.format);
        encode(pass(rt, LoadAction::Clear, colour), [](mtl::RenderCommandEncoder&) {});
        std::vector<uint8_t> got(rt->storageSize());
        ASSERT_TRUE(rt->getBytes(got.data(), 5 * c.texel.size(), mtl::Region::make2D(0, 0, 5, 3)));
        for (size_t i = 0; i < got.size(); i += c.texel.size())
            ASSERT_EQ(c.texel, std::vector<uint8_t>(got.begin() + std::ptrdiff_t(i),
                                                    got.begin() + std::ptrdiff_t(i + c.texel.size())))
                << "texel " << i / c.texel.size();
    }
}

// Large draws are cut into bands over the threads: every kind of primitive,
// filter, blend and the stencil give the same bytes as on one thread.
TEST_F(FastPathTest, ManyThreadsDrawTheBytesOfOne)
{
    const uint32_t w = 320, h = 240;
    auto tex = rgbaTexture(16, 16, noise(16, 16, 5));
    auto drawScene = [&](uint32_t threads) {
        mtl::setRasterThreadCount(threads);
        EXPECT_EQ(std::min(threads, allowedCpus()), mtl::rasterThreadCount());
        auto rt = target(w, h);
        mtl::TextureDescriptor sd = mtl::TextureDescriptor::texture2D(mtl::PixelFormat::Stencil8, w, h, false);
        sd.usage = mtl::TextureUsageRenderTarget;
        auto stencil = device->newTextureWithDescriptor(sd);
        mtl::RenderPassDescriptor p = pass(rt, LoadAction::Clear, {0.1, 0.2, 0.3, 1});
        p.stencilAttachment.texture = stencil;
        p.stencilAttachment.loadAction = LoadAction::Clear;
        encode(p, [&](mtl::RenderCommandEncoder& e) {
            // A turned, magnified sprite into the stencil's mark...
            auto mark = pipeline("vertexSprite", "fragmentSprite");
            mark.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
            mtl::DepthStencilDescriptor inc;
            inc.frontFaceStencil.depthStencilPassOperation = mtl::StencilOperation::IncrementClamp;
            inc.backFaceStencil = inc.frontFaceStencil;
            e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(inc));
            float cx = 150, cy = 110, r = 140;
            std::vector<float> turned;
            float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
            int order[6] = {0, 1, 2, 1, 3, 2};
            for (int i : order)
            {
                float a = 0.4f, x = corners[i][0] * r, y = corners[i][1] * r * 0.6f;
                turned.insert(turned.end(),
                              {cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a),
                               corners[i][2], corners[i][3], 1, 0.8f, 0.6f, 0.7f});
            }
            sprite(e, state(mark), turned, float(w), float(h), tex, linear());
            // ...then an additive sprite only where the mark is.
            auto masked = pipeline("vertexSprite", "fragmentSprite");
            masked.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
            setBlend(masked, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::One, BlendFactor::One);
            mtl::DepthStencilDescriptor equal;
            equal.frontFaceStencil.stencilCompareFunction = mtl::CompareFunction::Equal;
            equal.backFaceStencil = equal.frontFaceStencil;
            e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(equal));
            e.setStencilReferenceValue(1);
            sprite(e, state(masked), spriteQuad(20, 30, 300, 230, 0, 0, 3, 2, {0.5f, 1, 0.5f, 0.8f}), float(w),
                   float(h), tex);
        });
        mtl::RenderPassDescriptor plain = pass(rt, LoadAction::Load);
        encode(plain, [&](mtl::RenderCommandEncoder& e) {
            // Multiply with the destination, nearest and repeating.
            mtl::SamplerDescriptor repeat;
            repeat.sAddressMode = repeat.tAddressMode = mtl::SamplerAddressMode::Repeat;
            sprite(e, blended(BlendFactor::DestinationColor, BlendFactor::Zero),
                   spriteQuad(0, 100, 320, 240, 0, 0, 7, 3), float(w), float(h), tex, repeat);
            // Lines and points of the debug functions.
            auto debug = state(pipeline("vertexDebugDraw", "fragmentDebugDraw"));
            e.setRenderPipelineState(debug);
            std::vector<float> lines;
            for (int i = 0; i <= 40; ++i)
                lines.insert(lines.end(), {float(i * 8), float(120 + 100 * std::sin(i * 0.3)), 0, 1, 1, 0.5f, 0, 1});
            float view[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
            float size = 9;
            e.setVertexBuffer(bytes(lines), 0, 0);
            e.setVertexBuffer(bytes(view, sizeof view), 0, 2);
            e.setVertexBuffer(bytes(&size, sizeof size), 0, 3);
            e.drawPrimitives(PrimitiveType::LineStrip, 0, 41);
            e.drawPrimitives(PrimitiveType::Point, 0, 41);
        });
        return mtl::captureTexture(*rt).rgba;
    };
    std::vector<uint8_t> one = drawScene(1);
    EXPECT_EQ(one, drawScene(3));
    EXPECT_EQ(one, drawScene(8));
}

// With several raster threads, draws wait to run together, yet each acts as
// if it ran when encoded: an upload between two draws of one encoder reaches
// only the second; a read-back between them sees the first; a texture that
// an open encoder of another command buffer draws into is sampled with those
// draws; vertices rewritten in their buffer after a draw leave it as it was;
// and a new pass's clear of a texture comes after the draws into it. Each
// case gives the bytes of one raster thread on several.
TEST_F(FastPathTest, QueuedDrawsActAsIfTheyRanWhenEncoded)
{
    const uint32_t w = 256, h = 128;
    const std::vector<uint8_t> first = noise(16, 16, 31), second = noise(16, 16, 32);
    auto ps = state(pipeline("vertexSprite", "fragmentSprite"));
    auto over = blended(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha);
    // Each case encodes into a fresh target and returns what it read back
    // along the way, the target's final bytes last.
    const std::vector<std::function<std::vector<uint8_t>()>> cases = {
        // An upload between two draws.
        [&] {
            auto rt = target(w, h);
            auto tex = rgbaTexture(16, 16, first);
            encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, ps, spriteQuad(0, 0, 160, 128), float(w), float(h), tex, linear());
                tex->replaceRegion(mtl::Region::make2D(0, 0, 16, 16), 0, second.data(), 16 * 4);
                sprite(e, over, spriteQuad(96, 0, 256, 128), float(w), float(h), tex, linear());
            });
            return bytesOf(rt);
        },
        // A read-back between two draws.
        [&] {
            auto rt = target(w, h);
            auto tex = rgbaTexture(16, 16, first);
            std::vector<uint8_t> between;
            encode(pass(rt, LoadAction::Clear, {0.2, 0.4, 0.6, 1}), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, over, spriteQuad(0, 0, 200, 128), float(w), float(h), tex, linear());
                between = bytesOf(rt);
                sprite(e, over, spriteQuad(50, 0, 256, 128, 0, 0, 2, 1), float(w), float(h), tex);
            });
            std::vector<uint8_t> after = bytesOf(rt);
            between.insert(between.end(), after.begin(), after.end());
            return between;
        },
        // A texture drawn into by an open encoder, sampled by another command buffer's.
        [&] {
            auto rt = target(w, h), drawn = target(w, h);
            auto tex = rgbaTexture(16, 16, first);
            auto cb1 = queue->commandBuffer(), cb2 = queue->commandBuffer();
            auto e1 = cb1->renderCommandEncoderWithDescriptor(pass(drawn, LoadAction::Clear, {1, 0, 0, 1}));
            sprite(*e1, over, spriteQuad(0, 0, 256, 128, 0, 0, 3, 2), float(w), float(h), tex, linear());
            auto e2 = cb2->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear));
            sprite(*e2, ps, spriteQuad(0, 0, 256, 128), float(w), float(h), drawn, linear());
            e2->endEncoding();
            e1->endEncoding();
            cb2->commit();
            cb1->commit();
            return bytesOf(rt);
        },
        // Vertices rewritten in their buffer after the draw that read them.
        [&] {
            auto rt = target(w, h);
            auto tex = rgbaTexture(16, 16, first);
            const std::vector<float> left = spriteQuad(0, 0, 150, 128), right = spriteQuad(100, 0, 256, 128);
            auto vertices = bytes(left);
            encode(pass(rt, LoadAction::Clear), [&](mtl::RenderCommandEncoder& e) {
                e.setRenderPipelineState(over);
                e.setVertexBuffer(vertices, 0, 0);
                e.setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
                e.setFragmentTexture(tex, 0);
                e.setFragmentSamplerState(device->newSamplerStateWithDescriptor(linear()), 0);
                e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
                std::memcpy(vertices->contents(), right.data(), right.size() * sizeof(float));
                e.drawPrimitives(PrimitiveType::Triangle, 0, 6);
            });
            return bytesOf(rt);
        },
        // A pass that clears a texture an open encoder still draws into.
        [&] {
            auto rt = target(w, h);
            auto tex = rgbaTexture(16, 16, first);
            auto cb1 = queue->commandBuffer(), cb2 = queue->commandBuffer();
            auto e1 = cb1->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0, 1, 0, 1}));
            sprite(*e1, ps, spriteQuad(0, 0, 256, 128), float(w), float(h), tex, linear());
            auto e2 = cb2->renderCommandEncoderWithDescriptor(pass(rt, LoadAction::Clear, {0, 0, 1, 1}));
            sprite(*e2, over, spriteQuad(60, 20, 200, 100), float(w), float(h), tex);
            e2->endEncoding();
            cb2->commit();
            std::vector<uint8_t> between = bytesOf(rt);
            sprite(*e1, over, spriteQuad(0, 0, 128, 128), float(w), float(h), tex, linear());
            e1->endEncoding();
            cb1->commit();
            std::vector<uint8_t> after = bytesOf(rt);
            between.insert(between.end(), after.begin(), after.end());
            return between;
        },
    };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "case " << k);
        mtl::setRasterThreadCount(1);
        const std::vector<uint8_t> one = cases[k]();
        mtl::setRasterThreadCount(4);
        EXPECT_EQ(one, cases[k]());
    }
}

// The specialised 8-bit writers give the bytes of the general per-channel
// blend: source-alpha over against the same factors spelled with the colour
// factors (which the alpha equation reads as alpha), a plain write against a
// colour-only mask. Vertex colours past 0..1 and NaN, turned and magnified
// linear quads over noise, on both byte orders.
TEST_F(FastPathTest, SpecialisedWritersMatchTheGeneralBlendOnEveryByte)
{
    // The sprite loop's float form, which gives the writers' bytes.
    mtl::detail::allowIntegerSpriteLoop(false);
    const uint32_t w = 96, h = 64;
    auto tex = rgbaTexture(8, 8, noise(8, 8, 11));
    auto background = noise(w, h, 3);
    const float nan = std::nanf("");
    struct Case
    {
        mtl::PixelFormat format;
        bool alpha;
    } cases[] = {{mtl::PixelFormat::BGRA8Unorm, true},
                 {mtl::PixelFormat::RGBA8Unorm, true},
                 {mtl::PixelFormat::BGRA8Unorm, false},
                 {mtl::PixelFormat::RGBA8Unorm, false}};
    for (const Case& c : cases)
    {
        auto draw = [&](bool general) {
            // The general blend one channel at a time.
            mtl::detail::allowFourChannelFactorWriter(!general);
            auto rt = target(w, h, c.format);
            rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
            auto desc = pipeline("vertexSprite", "fragmentSprite");
            desc.colorAttachment0.pixelFormat = c.format;
            if (c.alpha && !general)
                setBlend(desc, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                         BlendFactor::OneMinusSourceAlpha);
            else if (c.alpha)
                setBlend(desc, BlendFactor::SourceAlpha, BlendFactor::SourceColor, BlendFactor::OneMinusSourceAlpha,
                         BlendFactor::OneMinusSourceColor);
            else if (general)
                desc.colorAttachment0.writeMask =
                    mtl::ColorWriteMaskRed | mtl::ColorWriteMaskGreen | mtl::ColorWriteMaskBlue;
            auto ps = state(desc);
            encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, ps, spriteQuad(4, 4, 60, 44, 0, 0, 1, 1, {1.4f, 0.6f, -0.3f, 0.7f}), float(w), float(h), tex,
                       linear());
                sprite(e, ps, spriteQuad(30, 20, 92, 60, 0.1f, 0.2f, 0.9f, 0.7f, {0.2f, 1, 0.8f, 1}), float(w),
                       float(h), tex);
                sprite(e, ps, spriteQuad(10, 40, 40, 62, 0, 0, 1, 1, {nan, 0.5f, 0.5f, nan}), float(w), float(h), tex);
                // Colours varying over a turned quad.
                std::vector<float> turned = spriteQuad(20, 8, 80, 56, 0, 0, 2, 2);
                for (size_t v = 0; v < turned.size(); v += 8)
                {
                    float x = turned[v] - 50, y = turned[v + 1] - 32;
                    turned[v] = 50 + x * 0.8f - y * 0.6f, turned[v + 1] = 32 + x * 0.6f + y * 0.8f;
                    turned[v + 4] = float(v % 3) * 0.6f, turned[v + 7] = float(v % 5) * 0.3f;
                }
                sprite(e, ps, turned, float(w), float(h), tex, linear());
            });
            return bytesOf(rt);
        };
        std::vector<uint8_t> fast = draw(false), general = draw(true);
        if (!c.alpha)  // the masked write leaves the alpha bytes as they were
            for (size_t i = 3; i < fast.size(); i += 4)
                fast[i] = background[i];
        EXPECT_EQ(general, fast) << "format " << int(c.format) << (c.alpha ? " alpha" : " plain");
        EXPECT_NE(background, fast);
    }
}

// Blends of any factors and write masks on 8-bit targets, four channels at
// once, give the bytes of the per-channel writer: each factor as a colour
// and as an alpha factor, on both sides, the game's blend modes, masks with
// blending and without, fragments past 0..1 and NaN, over noise, on both
// byte orders.
TEST_F(FastPathTest, FourChannelFactorBlendsMatchThePerChannelWriter)
{
    using F = BlendFactor;
    const F all[] = {F::Zero,
                     F::One,
                     F::SourceColor,
                     F::OneMinusSourceColor,
                     F::SourceAlpha,
                     F::OneMinusSourceAlpha,
                     F::DestinationColor,
                     F::OneMinusDestinationColor,
                     F::DestinationAlpha,
                     F::OneMinusDestinationAlpha};
    struct Case
    {
        bool blending;
        F srcRGB, srcAlpha, dstRGB, dstAlpha;
        uint32_t mask;
    };
    std::vector<Case> cases;
    const uint32_t every = mtl::ColorWriteMaskAll;
    for (size_t k = 0; k < std::size(all); ++k)
    {
        const F f = all[k], g = all[(k + 3) % std::size(all)], h = all[(k + 7) % std::size(all)];
        cases.push_back({true, f, g, h, f, every});
        cases.push_back({true, h, f, f, g, every});
    }
    cases.push_back({true, F::SourceAlpha, F::SourceAlpha, F::One, F::One, every});
    cases.push_back({true, F::Zero, F::One, F::Zero, F::Zero, mtl::ColorWriteMaskAlpha});
    cases.push_back({true, F::DestinationAlpha, F::DestinationAlpha, F::OneMinusDestinationAlpha,
                     F::OneMinusDestinationAlpha, mtl::ColorWriteMaskRed | mtl::ColorWriteMaskBlue});
    cases.push_back({false, F::One, F::One, F::Zero, F::Zero, mtl::ColorWriteMaskGreen | mtl::ColorWriteMaskAlpha});
    cases.push_back({false, F::One, F::One, F::Zero, F::Zero, mtl::ColorWriteMaskNone});
    const uint32_t w = 64, h = 40;
    auto tex = rgbaTexture(8, 8, noise(8, 8, 31));
    auto background = noise(w, h, 32);
    const float nan = std::nanf("");
    for (mtl::PixelFormat format : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " factors " << int(c.srcRGB) << " "
                                            << int(c.srcAlpha) << " " << int(c.dstRGB) << " " << int(c.dstAlpha)
                                            << " mask " << c.mask << (c.blending ? "" : " no blending"));
            auto draw = [&](bool fourChannels) {
                mtl::detail::allowFourChannelFactorWriter(fourChannels);
                auto rt = target(w, h, format);
                rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
                auto desc = pipeline("vertexSprite", "fragmentSprite");
                desc.colorAttachment0.pixelFormat = format;
                setBlend(desc, c.srcRGB, c.srcAlpha, c.dstRGB, c.dstAlpha);
                desc.colorAttachment0.blendingEnabled = c.blending;
                desc.colorAttachment0.writeMask = c.mask;
                auto ps = state(desc);
                encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                    sprite(e, ps, spriteQuad(2, 2, 50, 30, 0, 0, 1, 1, {1.4f, 0.6f, -0.3f, 0.7f}), float(w), float(h),
                           tex, linear());
                    sprite(e, ps, spriteQuad(20, 10, 62, 38, 0.1f, 0.2f, 0.9f, 0.7f, {0.2f, 1, 0.8f, 0.4f}), float(w),
                           float(h), tex);
                    sprite(e, ps, spriteQuad(6, 24, 30, 39, 0, 0, 1, 1, {nan, 0.5f, 0.5f, nan}), float(w), float(h),
                           tex);
                });
                return bytesOf(rt);
            };
            const std::vector<uint8_t> perChannel = draw(false), fourChannels = draw(true);
            EXPECT_EQ(perChannel, fourChannels);
        }
    mtl::detail::allowFourChannelFactorWriter(true);
}

// Sprites of 8-bit textures onto 8-bit targets take the rasteriser's own
// loop: in its float form it gives the bytes of the fragment call on both
// texture and target byte orders, replacing and blending, filtered and
// nearest, magnified, minified, turned, with colours past 0..1 and NaN,
// coordinates past the texture's edge or not numbers, rows of every length
// and a primitive reaching far past the target; and in every build of the loop, including
// rows of a wide texture whose blocks take their texels from a run of the
// row's columns (minified less and more than such a run holds, mirrored,
// clamped at both edges).
TEST_F(FastPathTest, TheSpriteLoopGivesTheBytesOfTheFragmentCall)
{
    mtl::detail::allowIntegerSpriteLoop(false);
    const uint32_t w = 301, h = 227;
    const auto background = noise(w, h, 9);
    const float nan = std::nanf("");
    const std::vector<SpriteLoopCase> cases = spriteLoopCases();
    for (const SpriteLoopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "texture " << int(c.texture) << " target " << int(c.target)
                                        << (c.alpha ? " alpha" : " replace") << (c.filtered ? " linear" : " nearest"));
        auto small = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.texture, 8, 8, false));
        small->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, noise(8, 8, 21).data(), 8 * 4);
        auto large = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.texture, 300, 250, false));
        large->replaceRegion(mtl::Region::make2D(0, 0, 300, 250), 0, noise(300, 250, 22).data(), 300 * 4);
        // One texel wide: a texel's right neighbour is itself.
        auto thin = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.texture, 1, 9, false));
        thin->replaceRegion(mtl::Region::make2D(0, 0, 1, 9), 0, noise(1, 9, 23).data(), 4);
        auto strip = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.texture, 200, 40, false));
        strip->replaceRegion(mtl::Region::make2D(0, 0, 200, 40), 0, noise(200, 40, 24).data(), 200 * 4);
        mtl::SamplerDescriptor sd;
        if (c.filtered)
            sd = linear();
        auto draw = [&](bool byCall) {
            auto rt = target(w, h, c.target);
            rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
            auto desc = pipeline("vertexSprite", "fragmentSprite");
            if (byCall)
                desc.fragmentFunction = std::make_shared<mtl::Function>(mtl_test::kSpriteByCall);
            desc.colorAttachment0.pixelFormat = c.target;
            if (c.alpha)
                setBlend(desc, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                         BlendFactor::OneMinusSourceAlpha);
            auto ps = state(desc);
            encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                sprite(e, ps, spriteQuad(3, 2, 70, 51, 0, 0, 1, 1, {1.4f, 0.6f, -0.3f, 0.7f}), float(w), float(h),
                       small, sd);
                sprite(e, ps, spriteQuad(40, 30, 99, 75, -0.2f, 0.1f, 1.3f, 1.2f, {0.2f, 1, 0.8f, 1}), float(w),
                       float(h), small, sd);
                sprite(e, ps, spriteQuad(10, 40, 41, 62, 0, 0, 1, 1, {nan, 0.5f, 0.5f, nan}), float(w), float(h), small,
                       sd);
                // Minified: a large texture onto a few pixels per row, one to
                // seven pixels wide.
                for (int k = 0; k < 7; ++k)
                    sprite(e, ps, spriteQuad(float(5 + k * 12), 60, float(6 + k * 13), 76, 0.05f, 0, 0.95f, 1),
                           float(w), float(h), large, sd);
                sprite(e, ps, spriteQuad(0, 0, 31.5f, 27.25f, 0, 0, 1, 1, {1, 1, 1, 0.5f}), float(w), float(h), large,
                       sd);
                sprite(e, ps, spriteQuad(60, 4, 90, 40, -0.5f, -0.1f, 1.5f, 1.1f), float(w), float(h), thin, sd);
                // Pixels onto texels one to one but for a coordinate that is
                // not a number: no texel copy can be made of it.
                sprite(e, ps, spriteQuad(150, 130, 158, 138, nan, 0, 1, 1), float(w), float(h), small, sd);
                // Texel columns 1.3 to 4.6 a pixel apart, across the
                // 32 columns a block's run of the row holds at 4.4; then
                // mirrored, and past both edges of the texture.
                float top = 80;
                for (float apart : {1.3f, 2.44f, 3.9f, 4.2f, 4.6f})
                {
                    sprite(e, ps, spriteQuad(1.7f, top, 1.7f + 200 / apart, top + 9, 0.003f, 0.1f, 1, 0.9f), float(w),
                           float(h), strip, sd);
                    top += 10;
                }
                sprite(e, ps, spriteQuad(120, 80, 202, 96, 1, 0, 0, 1), float(w), float(h), strip, sd);
                sprite(e, ps, spriteQuad(110, 100, 220, 120, -0.15f, 0.2f, 1.15f, 0.7f, {1, 0.7f, 1, 0.9f}), float(w),
                       float(h), strip, sd);
                // Colours varying over a turned quad.
                std::vector<float> turned = spriteQuad(20, 8, 80, 56, 0, 0, 2, 2);
                for (size_t v = 0; v < turned.size(); v += 8)
                {
                    float x = turned[v] - 50, y = turned[v + 1] - 32;
                    turned[v] = 50 + x * 0.8f - y * 0.6f, turned[v + 1] = 32 + x * 0.6f + y * 0.8f;
                    turned[v + 4] = float(v % 3) * 0.6f, turned[v + 7] = float(v % 5) * 0.3f;
                }
                sprite(e, ps, turned, float(w), float(h), small, sd);
                // Triangles of every shape, texture coordinates and colours.
                std::vector<float> scattered;
                uint32_t seed = 77;
                auto next = [&seed](float lo, float hi) {
                    seed = seed * 1664525u + 1013904223u;
                    return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
                };
                for (int t = 0; t < 24 * 3; ++t)
                    scattered.insert(scattered.end(),
                                     {next(-10, 310), next(-10, 235), next(-0.3f, 1.3f), next(-0.3f, 1.3f),
                                      next(0, 1.2f), next(0, 1), next(0, 1), next(0, 1.1f)});
                sprite(e, ps, scattered, float(w), float(h), small, sd);
                sprite(e, ps, scattered, float(w), float(h), large, sd);
                // Vertices millions of pixels away: edge values past what a
                // double holds exactly.
                sprite(e, ps, {-3.0e6f, -2.5e6f, 0, 0,    1,  1,      1,    0.8f, 3.5e6f, 10, 1, 0,
                               1,       1,       1, 0.8f, 20, 3.9e6f, 0.5f, 1,    1,      1,  1, 0.8f},
                       float(w), float(h), small, sd);
            });
            return bytesOf(rt);
        };
        const std::vector<uint8_t> byCall = draw(true);
        for (const LoopBuild& b : kLoopBuilds)
        {
            SCOPED_TRACE(b.name);
            useLoopBuild(b);
            const std::vector<uint8_t> loop = draw(false);
            EXPECT_EQ(byCall, loop);
            EXPECT_NE(background, loop);
        }
    }
}

// The sprite loop's integer form, which sprites whose vertex colours are all
// within 0..1 take: each sprite alone over noise keeps every channel within a
// level of the float form's, on both byte orders, replacing and blending,
// filtered and nearest, magnified, minified, turned, tinted, past the
// texture's edge, one texel wide, opaque (also under colours of alpha under
// 1) and in runs of opaque and clear texels, rows of a wide texture
// minified, mirrored and clamped at both edges; its builds give the same
// bytes, and so do its column tables (upright quads with the texture's
// corner at a right angle, minified, magnified, mirrored, past the edges);
// texels of alpha 0 leave the target's bytes as they were; and a sprite
// with a colour past 0..1 or NaN keeps the float form's bytes.
TEST_F(FastPathTest, TheSpriteLoopsIntegerFormStaysWithinALevelOfTheFloatForm)
{
    const uint32_t w = 160, h = 120;
    const auto background = noise(w, h, 5);
    const std::vector<SpriteLoopCase> cases = spriteLoopCases();
    // Each sprite's vertices and texture (0: 8 x 8, 1: 300 x 250, 2: 1 x 9,
    // 3: 8 x 8 of alpha 0, 4: 8 x 8 of alpha 255, 5: 8 x 8 of alpha 0 and
    // 255 in runs, 6: 200 x 40), and whether its colours are past 0..1.
    struct Sprite
    {
        std::vector<float> verts;
        int texture;
        bool past;
    };
    std::vector<float> turned = spriteQuad(20, 8, 120, 96, 0, 0, 2, 2);
    for (size_t v = 0; v < turned.size(); v += 8)
    {
        float x = turned[v] - 70, y = turned[v + 1] - 52;
        turned[v] = 70 + x * 0.8f - y * 0.6f, turned[v + 1] = 52 + x * 0.6f + y * 0.8f;
        turned[v + 4] = float(v % 3) * 0.4f, turned[v + 5] = 0.9f, turned[v + 7] = float(v % 5) * 0.25f;
    }
    std::vector<float> scattered;
    uint32_t seed = 91;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    for (int t = 0; t < 12 * 3; ++t)
        scattered.insert(scattered.end(), {next(-10, 170), next(-10, 130), next(-0.3f, 1.3f), next(-0.3f, 1.3f),
                                           next(0, 1), next(0, 1), next(0, 1), next(0, 1)});
    const std::vector<Sprite> sprites = {
        {spriteQuad(3, 2, 150, 111), 0, false},
        {spriteQuad(10, 7, 131, 95, -0.2f, 0.1f, 1.3f, 1.2f, {0.2f, 1, 0.8f, 1}), 0, false},
        {spriteQuad(0, 0, 61.5f, 47.25f, 0.05f, 0, 0.95f, 1, {1, 1, 1, 0.5f}), 1, false},
        {spriteQuad(5, 60, 17, 76, 0.05f, 0, 0.95f, 1), 1, false},
        {spriteQuad(60, 4, 90, 40, -0.5f, -0.1f, 1.5f, 1.1f), 2, false},
        {turned, 0, false},
        {scattered, 0, false},
        {scattered, 1, false},
        {spriteQuad(3, 2, 150, 111, 0, 0, 1, 1, {1, 0.5f, 0.5f, 1}), 3, false},
        {spriteQuad(3, 2, 150, 111, -0.1f, 0, 1.1f, 1), 4, false},
        {spriteQuad(3, 2, 150, 111, 0, 0, 1, 1, {1, 0.8f, 1, 0.6f}), 4, false},
        {spriteQuad(0, 0, 160, 120, 0, 0, 1, 1, {0.9f, 1, 0.7f, 1}), 5, false},
        {spriteQuad(3, 2, 150, 111, 0, 0, 1, 1, {1.4f, 0.6f, 0.3f, 0.7f}), 0, true},
        {spriteQuad(10, 40, 41, 62, 0, 0, 1, 1, {std::nanf(""), 0.5f, 0.5f, 1}), 1, true},
        {spriteQuad(1.7f, 3, 83.7f, 40, 0.003f, 0.1f, 1, 0.9f), 6, false},
        {spriteQuad(1.2f, 50, 48.8f, 60, 0.003f, 0, 1, 1, {0.9f, 1, 0.7f, 1}), 6, false},
        {spriteQuad(30, 70, 112, 90, 1, 0, 0, 1), 6, false},
        {spriteQuad(40, 95, 150, 115, -0.15f, 0.2f, 1.15f, 0.7f), 6, false},
        {spriteQuad(1.7f, 3, 83.7f, 40.5f), 6, false},
        {spriteQuad(20.3f, 44, 140.6f, 80.5f, 1, 1, 0, 0), 6, false},
        {spriteQuad(5, 85, 150, 118, 0, 0, 1.25f, 1.3f), 6, false},
        {spriteQuad(7.5f, 3.25f, 13, 119, 0, 0, 1, 1, {1, 1, 1, 1}), 1, false},
        // Across from the corner but not down, and down but not across.
        {spriteQuad(60, 2, 140, 30, 0, 0.2f, 1, 0.8f), 6, false},
        {spriteQuad(62, 33, 141, 61, 0.2f, 0, 0.9f, 1), 6, false},
        // Across from the corner, and down along a row too; down from it,
        // and across down a column too.
        {{10, 64, 0, 0, 1, 1, 1, 1, 150, 64, 1, 1, 1, 1, 1, 1, 10, 118, 0, 0.3f, 1, 1, 1, 1}, 6, false},
        {{12, 4, 0, 0, 1, 1, 1, 1, 150, 4, 1, 0, 1, 1, 1, 1, 12, 60, 0.3f, 1, 1, 1, 1, 1}, 6, false},
    };
    int differing = 0;
    for (const SpriteLoopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "texture " << int(c.texture) << " target " << int(c.target)
                                        << (c.alpha ? " alpha" : " replace") << (c.filtered ? " linear" : " nearest"));
        auto clear = noise(8, 8, 21), opaque = clear, runs = clear;
        for (size_t i = 3; i < clear.size(); i += 4)
            clear[i] = 0, opaque[i] = 255, runs[i] = (i / 4) % 8 < 3 ? 0 : 255;
        mtl::TextureRef textures[7];
        const struct
        {
            uint32_t w, h;
            std::vector<uint8_t> texels;
        } sources[7] = {{8, 8, noise(8, 8, 21)},
                        {300, 250, noise(300, 250, 22)},
                        {1, 9, noise(1, 9, 23)},
                        {8, 8, clear},
                        {8, 8, opaque},
                        {8, 8, runs},
                        {200, 40, noise(200, 40, 24)}};
        for (int k = 0; k < 7; ++k)
        {
            textures[k] = device->newTextureWithDescriptor(
                mtl::TextureDescriptor::texture2D(c.texture, sources[k].w, sources[k].h, false));
            textures[k]->replaceRegion(mtl::Region::make2D(0, 0, sources[k].w, sources[k].h), 0,
                                       sources[k].texels.data(), sources[k].w * 4);
        }
        auto ps = spriteState(c.target, c.alpha);
        for (size_t k = 0; k < sprites.size(); ++k)
        {
            SCOPED_TRACE(testing::Message() << "sprite " << k);
            const Sprite& one = sprites[k];
            auto draw = [&](bool integer, const LoopBuild& b, bool tables = true) {
                mtl::detail::allowIntegerSpriteLoop(integer);
                mtl::detail::allowSpriteColumnTables(tables);
                useLoopBuild(b);
                auto rt = target(w, h, c.target);
                rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
                encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                    sprite(e, ps, one.verts, float(w), float(h), textures[one.texture],
                           c.filtered ? linear() : mtl::SamplerDescriptor{});
                });
                return bytesOf(rt);
            };
            const std::vector<uint8_t> floats = draw(false, kLoopBuilds[0]);
            const std::vector<uint8_t> wide = draw(true, kLoopBuilds[0]);
            for (const LoopBuild& b : kLoopBuilds)
            {
                SCOPED_TRACE(b.name);
                EXPECT_EQ(wide, draw(true, b));
                EXPECT_EQ(wide, draw(true, b, false)) << "without column tables";
                EXPECT_EQ(floats, draw(false, b));
            }
            if (one.texture == 3 && c.alpha)
            {
                EXPECT_EQ(background, wide);
                continue;
            }
            EXPECT_NE(background, wide);
            if (one.past)
            {
                EXPECT_EQ(floats, wide);
                continue;
            }
            int most = 0;
            for (size_t i = 0; i < wide.size(); ++i)
            {
                const int d = std::abs(int(wide[i]) - int(floats[i]));
                most = std::max(most, d);
                differing += d != 0;
            }
            EXPECT_LE(most, 1);
        }
    }
    // The integer form ran: rounding parts the two forms somewhere.
    EXPECT_GT(differing, 0);
}

// Upright quads of opaque textures in the integer form: one triangle of each
// takes its columns from a table, the other works them out at every pixel,
// and the sixteen-pixel rows of either read texels through windows of 32.
// The bytes are those of the eight-pixel loop working out every pixel, at
// every minification (a window too narrow for some pixels' pairs, a texture
// narrower than a window), past the texture's edges on both sides and
// mirrored, in rows of every length from any column (split where a later
// draw hides their middle), a texture large enough to be read ahead, both
// byte orders, replacing and blending, on one thread and four.
TEST_F(FastPathTest, UprightSpritesFromColumnTablesGiveTheLoopsBytes)
{
    const uint32_t w = 160, h = 120;
    const auto background = noise(w, h, 31);
    struct Source
    {
        uint32_t w, h;
    };
    const Source sources[] = {{390, 300}, {600, 520}, {32, 40}, {31, 40}, {720, 50}};
    struct Sprite
    {
        std::vector<float> verts;
        int texture;
    };
    // A quad turned by `angle` radians about its middle.
    auto turned = [](std::vector<float> quad, float angle) {
        float x0 = quad[0], x1 = quad[0], y0 = quad[1], y1 = quad[1];
        for (size_t v = 0; v < quad.size(); v += 8)
            x0 = std::min(x0, quad[v]), x1 = std::max(x1, quad[v]), y0 = std::min(y0, quad[v + 1]),
            y1 = std::max(y1, quad[v + 1]);
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, c = std::cos(angle), s = std::sin(angle);
        for (size_t v = 0; v < quad.size(); v += 8)
        {
            const float x = quad[v] - cx, y = quad[v + 1] - cy;
            quad[v] = cx + x * c - y * s, quad[v + 1] = cy + x * s + y * c;
        }
        return quad;
    };
    // A quad's triangle with the texture's corner (0, 0) at its right angle
    // takes a table: the first one's (x0, y0) corner or the second's (x1, y1).
    // A turned quad takes none.
    std::vector<float> narrow;
    for (int k = 0; k < 17; ++k)
    {
        // Rows of 1 to 17 pixels, from every column of a register, two or
        // three texels a pixel.
        const float x = 3.3f + float(k) * 9.1f, y = 2.0f + float(k % 5) * 23.0f;
        const std::vector<float> quad =
            spriteQuad(x, y, x + float(k) + 0.9f, y + 19.5f, 0, 0, 0.005f * (float(k) + 0.9f), 0.95f);
        narrow.insert(narrow.end(), quad.begin(), quad.end());
    }
    const std::vector<Sprite> sprites = {
        // 2.44 and 1.21 texels a pixel, nearly four, and many pixels a texel.
        {spriteQuad(0, 0, 160, 120, 0, 0, 1, 1), 0},
        {spriteQuad(1.3f, 2.6f, 150.7f, 118.2f, 0, 0, 0.465f, 0.7f), 0},
        {spriteQuad(0.5f, 3, 159.5f, 117, 0, 0, 1, 1), 1},
        {spriteQuad(2, 1, 158, 119, 0, 0, 0.16f, 0.4f), 1},
        // Too many texels a pixel for a window: the loop's own reads.
        {spriteQuad(4, 4, 140, 110, 0, 0, 1, 1), 4},
        // Past the right and bottom edges; mirrored both ways, past the
        // left and top edges.
        {spriteQuad(3.7f, 5.2f, 155.1f, 114.9f, 0, 0, 1.3f, 1.25f), 0},
        {spriteQuad(6, 2, 152, 118, 1.2f, 1.1f, 0, 0), 0},
        {spriteQuad(0, 0, 160, 120, 1, 1, 0, 0), 2},
        // A texture a window wide, and one a texel narrower.
        {spriteQuad(10.5f, 7, 120, 101.5f, 0, 0, 1.05f, 1), 2},
        {spriteQuad(10.5f, 7, 120, 101.5f, 0, 0, 1.05f, 1), 3},
        {narrow, 0},
        {narrow, 1},
        // Read ahead (the second texture): mirrored, so that a row asks for
        // its lines right to left, and turned a little, so that the blocks
        // of a run cross texel rows.
        {spriteQuad(6, 2, 152, 118, 0.55f, 0.5f, 0, 0), 1},
        {turned(spriteQuad(20, 14, 140, 106, 0, 0, 0.5f, 0.45f), 0.1f), 1},
    };
    std::vector<mtl::TextureRef> textures;
    for (mtl::PixelFormat format : {mtl::PixelFormat::RGBA8Unorm, mtl::PixelFormat::BGRA8Unorm})
        for (size_t k = 0; k < std::size(sources); ++k)
        {
            auto texels = opaqueNoise(sources[k].w, sources[k].h, 40 + uint32_t(k));
            textures.push_back(device->newTextureWithDescriptor(
                mtl::TextureDescriptor::texture2D(format, sources[k].w, sources[k].h, false)));
            textures.back()->replaceRegion(mtl::Region::make2D(0, 0, sources[k].w, sources[k].h), 0, texels.data(),
                                           sources[k].w * 4);
        }
    auto cover = rgbaTexture(4, 4, opaqueNoise(4, 4, 77));
    for (mtl::PixelFormat targetFormat : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
        for (bool alpha : {false, true})
            for (size_t t = 0; t < textures.size(); t += std::size(sources))
            {
                auto ps = spriteState(targetFormat, alpha);
                auto opaque = spriteState(targetFormat, false);
                for (size_t k = 0; k < sprites.size(); ++k)
                    for (bool hidden : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "sprite " << k << " texture " << int(textures[t]->pixelFormat()) << " target "
                                     << int(targetFormat) << (alpha ? " alpha" : " replace")
                                     << (hidden ? " hidden" : ""));
                        const Sprite& one = sprites[k];
                        expectTheLoopsBytes(background, w, h, targetFormat, [&](mtl::RenderCommandEncoder& e) {
                            sprite(e, ps, one.verts, float(w), float(h), textures[t + size_t(one.texture)], linear());
                            if (hidden)
                                sprite(e, opaque, spriteQuad(37.25f, 0, 101.5f, 120), float(w), float(h), cover);
                        });
                    }
            }
}

// Upright blended quads of textures with clear, translucent and opaque
// parts in the integer form: the triangle that takes a column table and
// the other one run sixteen-pixel rows that blend the filtered texels of
// the table row and of the window row. The bytes are those of the
// eight-pixel loop working out every pixel, at twice the texture's size (whole blocks of clear texels, of opaque ones
// and of mixed ones), at other scales, past the texture's edges and mirrored, in rows of every length from any column,
// both byte orders, on one thread and four.
TEST_F(FastPathTest, BlendedSpritesFromColumnTablesGiveTheLoopsBytes)
{
    const uint32_t w = 160, h = 120;
    const auto background = noise(w, h, 57);
    struct Source
    {
        uint32_t w, h;
    };
    const Source sources[] = {{80, 60}, {390, 300}, {32, 40}};
    std::vector<float> narrow;
    for (int k = 0; k < 17; ++k)
    {
        const float x = 3.3f + float(k) * 9.1f, y = 2.0f + float(k % 5) * 23.0f;
        const std::vector<float> quad =
            spriteQuad(x, y, x + float(k) + 0.9f, y + 19.5f, 0.1f, 0.05f, 0.1f + 0.012f * (float(k) + 0.9f), 0.4f);
        narrow.insert(narrow.end(), quad.begin(), quad.end());
    }
    const std::vector<std::vector<float>> sprites = {
        // Twice the first texture's size, from a whole pixel and from
        // part of one.
        spriteQuad(0, 0, 160, 120, 0, 0, 1, 1),
        spriteQuad(0.5f, 0.25f, 160.5f, 120.25f, 0, 0, 1, 1),
        // Shrunk, and past the right and bottom edges; mirrored both ways.
        spriteQuad(1.3f, 2.6f, 150.7f, 118.2f, 0, 0, 1.7f, 1.6f),
        spriteQuad(3.7f, 5.2f, 155.1f, 114.9f, 0, 0, 1.3f, 1.25f),
        spriteQuad(6, 2, 152, 118, 1.2f, 1.1f, -0.1f, 0),
        narrow,
    };
    std::vector<mtl::TextureRef> textures;
    for (mtl::PixelFormat format : {mtl::PixelFormat::RGBA8Unorm, mtl::PixelFormat::BGRA8Unorm})
        for (size_t k = 0; k < std::size(sources); ++k)
        {
            const uint32_t tw = sources[k].w, th = sources[k].h;
            auto texels = noise(tw, th, 90 + uint32_t(k));
            // Patches of clear texels (colours left in them), opaque ones
            // and translucent ones, with single texels of each kind among
            // the others.
            for (uint32_t y = 0; y < th; ++y)
                for (uint32_t x = 0; x < tw; ++x)
                {
                    uint8_t& a = texels[(size_t(y) * tw + x) * 4 + 3];
                    const uint32_t kind = (x / 12 + y / 9 + (x * 7 + y * 3) % 23 / 22) % 3;
                    a = kind == 0 ? 0 : kind == 1 ? 255 : a;
                }
            textures.push_back(
                device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(format, tw, th, false)));
            textures.back()->replaceRegion(mtl::Region::make2D(0, 0, tw, th), 0, texels.data(), tw * 4);
        }
    for (mtl::PixelFormat targetFormat : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
        for (size_t t = 0; t < textures.size(); ++t)
            for (size_t k = 0; k < sprites.size(); ++k)
            {
                SCOPED_TRACE(testing::Message()
                             << "sprite " << k << " texture " << t << " target " << int(targetFormat));
                auto ps = spriteState(targetFormat, true);
                expectTheLoopsBytes(background, w, h, targetFormat, [&](mtl::RenderCommandEncoder& e) {
                    sprite(e, ps, sprites[k], float(w), float(h), textures[t], linear());
                });
            }
}

// Sprites of textures narrower than a 32-texel window (1, 2, 15, 16, 17 and
// 31 texels across), opaque and with clear, translucent and opaque
// patches: magnified with the texture's corners at the quad's (its last
// texel rows read by the last pixel rows), past every edge, mirrored from
// part of a pixel on, minified onto rows shorter than a register, in rows of
// every length from 1 to 17 pixels, turned (blocks whose pixels read
// several texel rows), tinted alike and per vertex. The bytes are those of
// the eight-pixel loop working out every pixel: the sixteen-pixel rows
// with and without column tables on one thread and four, and each narrower
// build of the loop, on both byte orders, replacing and blending, with and
// without a later draw hiding their middle.
TEST_F(FastPathTest, SpritesOfNarrowTexturesGiveTheLoopsBytes)
{
    const uint32_t w = 96, h = 64;
    const auto background = noise(w, h, 71);
    auto turned = [](float degrees, float u0, float v0, float u1, float v1, mtl::Float4 c = {1, 1, 1, 1}) {
        std::vector<float> quad = spriteQuad(18, 10, 78, 54, u0, v0, u1, v1, c);
        const float cs = std::cos(degrees * 3.14159265f / 180), sn = std::sin(degrees * 3.14159265f / 180);
        for (size_t v = 0; v < quad.size(); v += 8)
        {
            const float x = quad[v] - 48, y = quad[v + 1] - 32;
            quad[v] = 48 + x * cs - y * sn, quad[v + 1] = 32 + x * sn + y * cs;
        }
        return quad;
    };
    std::vector<float> minified = spriteQuad(3.3f, 5, 12.6f, 40, 0, 0, 1, 1);
    for (const std::vector<float>& quad :
         {spriteQuad(20, 5, 39.5f, 58, 0.02f, 0, 0.97f, 1), spriteQuad(50.75f, 41, 55.5f, 62, 0, 0.1f, 1, 0.9f)})
        minified.insert(minified.end(), quad.begin(), quad.end());
    std::vector<float> strips;
    float x = 0.4f;
    for (int k = 0; k < 17; ++k)
    {
        const float y = k < 9 ? 1.5f : 33.25f;
        if (k == 9)
            x = 0.4f;
        const std::vector<float> quad = spriteQuad(x, y, x + float(k) + 0.9f, y + 29, 0, 0, 1, 1);
        strips.insert(strips.end(), quad.begin(), quad.end());
        x += float(k) + 2.7f;
    }
    std::vector<float> tints = spriteQuad(2, 3, 93, 62, 0, 0, 1, 1);
    for (size_t v = 0; v < tints.size(); v += 8)
        tints[v + 4] = 0.3f + 0.1f * float(v / 8), tints[v + 5] = 0.9f, tints[v + 6] = float(v / 8 % 2),
                  tints[v + 7] = 0.5f + 0.08f * float(v / 8);
    const std::vector<std::vector<float>> sprites = {
        spriteQuad(1.5f, 2.25f, 94.5f, 61, 0, 0, 1, 1),
        spriteQuad(4, 3, 90, 60, -0.3f, -0.25f, 1.35f, 1.2f),
        spriteQuad(0.5f, 0.25f, 96, 64, 1, 1, 0, 0),
        minified,
        strips,
        turned(20, 0, 0, 1, 1),
        turned(-35, -0.1f, 0.2f, 1.1f, 0.9f),
        spriteQuad(2, 2, 90, 60, 0, 0, 1, 1, {0.8f, 0.45f, 1, 0.7f}),
        tints,
    };
    std::vector<mtl::TextureRef> textures;
    std::vector<std::string> names;
    for (uint32_t tw : {1u, 2u, 15u, 16u, 17u, 31u})
        for (bool translucent : {false, true})
        {
            const uint32_t th = 9 + tw % 4;
            auto texels = noise(tw, th, 100 + tw);
            for (uint32_t ty = 0; ty < th; ++ty)
                for (uint32_t tx = 0; tx < tw; ++tx)
                {
                    uint8_t& a = texels[(size_t(ty) * tw + tx) * 4 + 3];
                    const uint32_t kind = (tx / 3 + ty / 2) % 3;
                    a = !translucent || kind == 1 ? 255 : kind == 0 ? 0 : a;
                }
            const mtl::PixelFormat format =
                textures.size() % 4 < 2 ? mtl::PixelFormat::RGBA8Unorm : mtl::PixelFormat::BGRA8Unorm;
            textures.push_back(
                device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(format, tw, th, false)));
            textures.back()->replaceRegion(mtl::Region::make2D(0, 0, tw, th), 0, texels.data(), tw * 4);
            names.push_back(std::to_string(tw) + " x " + std::to_string(th) + (translucent ? " translucent" : "") +
                            " format " + std::to_string(int(format)));
        }
    auto cover = rgbaTexture(4, 4, opaqueNoise(4, 4, 79));
    for (mtl::PixelFormat targetFormat : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
        for (bool alpha : {false, true})
        {
            auto ps = spriteState(targetFormat, alpha);
            auto opaque = spriteState(targetFormat, false);
            for (size_t t = 0; t < textures.size(); ++t)
                for (size_t k = 0; k < sprites.size(); ++k)
                    for (bool hidden : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "sprite " << k << " texture " << names[t] << " target " << int(targetFormat)
                                     << (alpha ? " alpha" : " replace") << (hidden ? " hidden" : ""));
                        auto draw = [&](mtl::RenderCommandEncoder& e) {
                            sprite(e, ps, sprites[k], float(w), float(h), textures[t], linear());
                            if (hidden)
                                sprite(e, opaque, spriteQuad(30.25f, 0, 61.5f, 64), float(w), float(h), cover);
                        };
                        expectTheLoopsBytes(background, w, h, targetFormat, draw);
                        const std::vector<uint8_t> loop =
                            drawnBy(kLoopBuilds[1], false, background, w, h, targetFormat, draw);
                        for (const LoopBuild& b : {kLoopBuilds[2], kLoopBuilds[3]})
                            EXPECT_EQ(loop, drawnBy(b, true, background, w, h, targetFormat, draw)) << b.name;
                    }
        }
}

// Sprites whose vertices sit at corners of the texture (every coordinate 0
// or 1), whose rows add the weights the coordinates pick instead of
// multiplying them: a quad cut along either diagonal, turned (no edge
// level), wound the other way, mirrored, a triangle with two vertices at one
// corner (u and v the same sum) and one along the texture's top row alone
// (v zero throughout), minified (a texture large enough to be read ahead)
// and magnified, opaque and with clear and translucent texels, from part
// of a pixel on (rows from any column), with a later draw hiding their
// middle. The bytes are those of the eight-pixel loop working out every
// pixel, on both byte orders, replacing and blending, on one thread and four.
TEST_F(FastPathTest, SpritesAtTheTexturesCornersGiveTheLoopsBytes)
{
    const uint32_t w = 160, h = 120;
    const auto background = noise(w, h, 63);
    // x, y, u, v of each vertex, three a triangle.
    using Corners = std::vector<std::array<float, 4>>;
    auto turned = [](float degrees) {
        const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
        auto at = [&](float x, float y, float u, float v) {
            return std::array<float, 4>{80 + x * c - y * s, 60 + x * s + y * c, u, v};
        };
        return Corners{at(-70, -48, 0, 0), at(70, -48, 1, 0), at(-70, 48, 0, 1),
                       at(70, -48, 1, 0),  at(70, 48, 1, 1),  at(-70, 48, 0, 1)};
    };
    const std::vector<Corners> sprites = {
        // The other diagonal: right angles at (1, 0) and (0, 1).
        {{1.3f, 2.6f, 0, 0},
         {150.7f, 2.6f, 1, 0},
         {150.7f, 118.2f, 1, 1},
         {1.3f, 2.6f, 0, 0},
         {150.7f, 118.2f, 1, 1},
         {1.3f, 118.2f, 0, 1}},
        // Turned a little and a lot.
        turned(7),
        turned(-50),
        // Wound the other way, mirrored across.
        {{4.5f, 3, 1, 0},
         {4.5f, 117.5f, 1, 1},
         {155.25f, 3, 0, 0},
         {155.25f, 3, 0, 0},
         {4.5f, 117.5f, 1, 1},
         {155.25f, 117.5f, 0, 1}},
        // Mirrored down, the quad's usual cut.
        {{0.5f, 1, 0, 1}, {159, 1, 1, 1}, {0.5f, 119, 0, 0}, {159, 1, 1, 1}, {159, 119, 1, 0}, {0.5f, 119, 0, 0}},
        // Two vertices at the corner (1, 1); one row of texels across.
        {{10.2f, 5, 0, 0}, {150, 30, 1, 1}, {60, 114, 1, 1}},
        {{3, 40, 0, 0}, {157, 52, 1, 0}, {90, 100, 1, 0}},
    };
    struct Source
    {
        uint32_t w, h;
        bool translucent;
    };
    const Source sources[] = {{390, 300, false}, {600, 520, false}, {48, 40, false}, {390, 300, true}};
    auto cover = rgbaTexture(4, 4, opaqueNoise(4, 4, 78));
    for (mtl::PixelFormat format : {mtl::PixelFormat::RGBA8Unorm, mtl::PixelFormat::BGRA8Unorm})
        for (const Source& source : sources)
        {
            auto texels = noise(source.w, source.h, 64 + source.w);
            for (uint32_t y = 0; y < source.h; ++y)
                for (uint32_t x = 0; x < source.w; ++x)
                {
                    uint8_t& a = texels[(size_t(y) * source.w + x) * 4 + 3];
                    const uint32_t kind = (x / 12 + y / 9) % 3;
                    a = !source.translucent || kind == 1 ? 255 : kind == 0 ? 0 : a;
                }
            auto texture =
                device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(format, source.w, source.h, false));
            texture->replaceRegion(mtl::Region::make2D(0, 0, source.w, source.h), 0, texels.data(), source.w * 4);
            for (mtl::PixelFormat targetFormat : {mtl::PixelFormat::BGRA8Unorm, mtl::PixelFormat::RGBA8Unorm})
                for (bool alpha : {false, true})
                {
                    auto ps = spriteState(targetFormat, alpha);
                    auto opaque = spriteState(targetFormat, false);
                    for (size_t k = 0; k < sprites.size(); ++k)
                        for (bool hidden : {false, true})
                        {
                            SCOPED_TRACE(testing::Message()
                                         << "sprite " << k << " texture " << source.w << " x " << source.h
                                         << (source.translucent ? " translucent" : "") << " format " << int(format)
                                         << " target " << int(targetFormat) << (alpha ? " alpha" : " replace")
                                         << (hidden ? " hidden" : ""));
                            std::vector<float> verts;
                            for (const auto& c : sprites[k])
                                verts.insert(verts.end(), {c[0], c[1], c[2], c[3], 1, 1, 1, 1});
                            expectTheLoopsBytes(background, w, h, targetFormat, [&](mtl::RenderCommandEncoder& e) {
                                sprite(e, ps, verts, float(w), float(h), texture, linear());
                                if (hidden)
                                    sprite(e, opaque, spriteQuad(41.25f, 0, 97.5f, 120), float(w), float(h), cover);
                            });
                        }
                }
        }
}

// A sprite of a texture that holds a single texel value, under white
// vertex colours, takes that value at every pixel in the integer form of
// the sprite loop: its bytes are those of the same sprite over a texture
// whose sampled part alone holds the value (the loop's filter at work), on
// both byte orders, replacing and blending, filtered and nearest, opaque,
// clear and half transparent, in every build of the loop.
TEST_F(FastPathTest, ASpriteOfASingleTexelValueGivesTheFiltersBytes)
{
    const uint32_t w = 96, h = 64;
    const auto background = noise(w, h, 31);
    const std::vector<uint8_t> values[] = {{200, 40, 90, 255}, {10, 250, 30, 0}, {200, 40, 90, 131}};
    // Magnified, minified onto a few pixels, and turned.
    std::vector<float> turned = spriteQuad(20, 10, 76, 54);
    for (size_t v = 0; v < turned.size(); v += 8)
    {
        const float x = turned[v] - 48, y = turned[v + 1] - 32;
        turned[v] = 48 + x * 0.8f - y * 0.6f, turned[v + 1] = 32 + x * 0.6f + y * 0.8f;
    }
    const std::vector<float> shapes[] = {spriteQuad(3.25f, 2.5f, 90.5f, 61.75f), spriteQuad(40, 5, 43.5f, 9), turned};
    for (const SpriteLoopCase& c : spriteLoopCases())
        for (const std::vector<uint8_t>& value : values)
        {
            SCOPED_TRACE(testing::Message()
                         << "texture " << int(c.texture) << " target " << int(c.target)
                         << (c.alpha ? " alpha" : " replace") << (c.filtered ? " linear" : " nearest") << " alpha byte "
                         << int(value[3]));
            auto made = [&](uint32_t tw, uint32_t th, uint32_t columns) {
                // The value in the first columns, noise in the rest.
                std::vector<uint8_t> texels = noise(tw, th, 32);
                for (uint32_t y = 0; y < th; ++y)
                    for (uint32_t x = 0; x < columns; ++x)
                        std::copy(value.begin(), value.end(), texels.begin() + std::ptrdiff_t((y * tw + x) * 4));
                auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(c.texture, tw, th, false));
                t->replaceRegion(mtl::Region::make2D(0, 0, tw, th), 0, texels.data(), tw * 4);
                return t;
            };
            // The sprites of the second texture sample its first quarter:
            // columns 0 to 8 at most, each of them the value.
            auto single = made(16, 16, 16), part = made(32, 16, 16);
            auto ps = spriteState(c.target, c.alpha);
            for (const LoopBuild& b : kLoopBuilds)
            {
                useLoopBuild(b);
                auto draw = [&](const mtl::TextureRef& texture, float u1) {
                    auto rt = target(w, h, c.target);
                    rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
                    encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                        for (std::vector<float> verts : shapes)
                        {
                            for (size_t v = 2; v < verts.size(); v += 8)
                                verts[v] *= u1;
                            sprite(e, ps, verts, float(w), float(h), texture,
                                   c.filtered ? linear() : mtl::SamplerDescriptor{});
                        }
                    });
                    return bytesOf(rt);
                };
                const std::vector<uint8_t> got = draw(single, 1), filtered = draw(part, 0.25f);
                EXPECT_EQ(filtered, got) << b.name;
                if (c.alpha && value[3] == 0)
                    EXPECT_EQ(background, got);
                else
                    EXPECT_NE(background, got);
            }
        }
}

// What is known of a texture's texels holds until its bytes change: after
// each way of writing them (an upload of the whole or of one texel, a clear
// of the texture as a target, a draw onto it), the draws over it give the
// bytes of the same draws over a new texture of its bytes, on one raster
// thread and on four. Its kinds: a texture of one value under sprites, and
// a mostly clear one blended one to one, whose clear texels are passed over.
TEST_F(FastPathTest, WhatIsKnownOfATexturesTexelsIsWorkedOutAgainOnceTheyChange)
{
    const uint32_t w = 48, h = 32, tw = 16, th = 16;
    const std::vector<uint8_t> background = noise(w, h, 41);
    const std::vector<uint8_t> value = {200, 40, 90, 255}, other = {30, 220, 10, 140};
    auto uniform = [&](const std::vector<uint8_t>& v) {
        std::vector<uint8_t> texels(size_t(tw) * th * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = v[i % 4];
        return texels;
    };
    // Clear but for a patch in rows 2 to 5 and column 14 of rows 0 to 3.
    std::vector<uint8_t> mostlyClear = noise(tw, th, 43);
    for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x)
        {
            uint8_t& alpha = mostlyClear[(size_t(y) * tw + x) * 4 + 3];
            alpha = ((y >= 2 && y < 6 && x >= 2 && x < 6) || (x == 14 && y < 4)) ? uint8_t(alpha | 1) : 0;
        }
    struct Kind
    {
        const char* what;
        std::vector<uint8_t> texels;
        bool copy;  // drawn one to one, blended; else sprites magnified, minified, shifted off the copy
    };
    const Kind kinds[] = {{"one value", uniform(value), false}, {"mostly clear", mostlyClear, true}};
    auto draw = [&](const Kind& k, const mtl::TextureRef& texture) {
        auto rt = target(w, h);
        rt->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, background.data(), w * 4);
        auto ps = spriteState(mtl::PixelFormat::BGRA8Unorm, true);
        encode(pass(rt, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
            if (k.copy)
            {
                sprite(e, ps, spriteQuad(8, 9, 24, 25), float(w), float(h), texture);
                return;
            }
            sprite(e, ps, spriteQuad(1.5f, 2.25f, 40.5f, 30), float(w), float(h), texture, linear());
            sprite(e, ps, spriteQuad(30, 3, 37.5f, 9.5f), float(w), float(h), texture, linear());
        });
        return bytesOf(rt);
    };
    const uint8_t one[4] = {255, 255, 255, 255};
    struct Case
    {
        const char* what;
        std::function<void(const mtl::TextureRef&)> write;
    };
    const Case cases[] = {
        {"an upload of the whole",
         [&](const mtl::TextureRef& t) {
             const std::vector<uint8_t> texels = uniform(other);
             t->replaceRegion(mtl::Region::make2D(0, 0, tw, th), 0, texels.data(), tw * 4);
         }},
        {"an upload of one texel",
         [&](const mtl::TextureRef& t) { t->replaceRegion(mtl::Region::make2D(9, 12, 1, 1), 0, one, 4); }},
        {"a clear",
         [&](const mtl::TextureRef& t) {
             encode(pass(t, LoadAction::Clear, {0.2, 0.4, 0.6, 0.8}), [](mtl::RenderCommandEncoder&) {});
         }},
        {"a draw onto part of it",
         [&](const mtl::TextureRef& t) {
             encode(pass(t, LoadAction::Load), [&](mtl::RenderCommandEncoder& e) {
                 sprite(e, spriteState(mtl::PixelFormat::RGBA8Unorm, false), spriteQuad(4, 4, 9, 12), float(tw),
                        float(th), rgbaTexture(2, 2, noise(2, 2, 42)));
             });
         }},
    };
    for (uint32_t threads : {1u, 4u})
    {
        mtl::setRasterThreadCount(threads);
        for (const Kind& k : kinds)
            for (const Case& c : cases)
            {
                SCOPED_TRACE(testing::Message() << k.what << ", " << c.what << ", threads " << threads);
                auto texture = target(tw, th, mtl::PixelFormat::RGBA8Unorm);
                texture->replaceRegion(mtl::Region::make2D(0, 0, tw, th), 0, k.texels.data(), tw * 4);
                // Drawn twice, so that all there is to know of it is known.
                draw(k, texture);
                const std::vector<uint8_t> first = draw(k, texture);
                c.write(texture);
                const std::vector<uint8_t> now = bytesOf(texture);
                ASSERT_NE(k.texels, now);
                const std::vector<uint8_t> expected = draw(k, rgbaTexture(tw, th, now));
                EXPECT_NE(first, expected);
                EXPECT_EQ(expected, draw(k, texture));
                EXPECT_EQ(expected, draw(k, texture));
            }
    }
}

// A draw that covers its pixels with colours of its own (replacing, or
// opaque texels blended by source alpha under colours of alpha 1) hides
// them from the draws before it in a run and from the pass's clear, which
// skip them: the pixels are those of the same draws run one at a time. Its
// kinds: magnified, turned, a texture of one value, a texel copy, a strip,
// tinted; and draws that look alike but do not hide: a colour's alpha under
// 1, a texel made translucent after the texture was opaque, the float form.
TEST_F(FastPathTest, DrawsThatCoverTheirPixelsHideThemFromTheDrawsBefore)
{
    const uint32_t w = 96, h = 64;
    auto noisy = [&](uint32_t tw, uint32_t th, uint32_t seed, bool opaque) {
        std::vector<uint8_t> texels = noise(tw, th, seed);
        for (size_t i = 3; opaque && i < texels.size(); i += 4)
            texels[i] = 255;
        return rgbaTexture(tw, th, texels);
    };
    auto under = noisy(24, 24, 41, false), over = noisy(24, 24, 42, false), opaque = noisy(30, 20, 43, true);
    auto single = rgbaTexture(16, 16, std::vector<uint8_t>(16 * 16 * 4, 255));
    auto blendDesc = pipeline("vertexSprite", "fragmentSprite");
    setBlend(blendDesc, BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
             BlendFactor::OneMinusSourceAlpha);
    auto blend = state(blendDesc), replace = blended(BlendFactor::One, BlendFactor::Zero);
    std::vector<float> turned = spriteQuad(20, 10, 76, 54);
    for (size_t v = 0; v < turned.size(); v += 8)
    {
        const float x = turned[v] - 48, y = turned[v + 1] - 32;
        turned[v] = 48 + x * 0.8f - y * 0.6f, turned[v + 1] = 32 + x * 0.6f + y * 0.8f;
    }
    const struct
    {
        const char* name;
        bool replacing;
        std::vector<float> verts;
        mtl::TextureRef texture;
        bool strip = false, translucentTexel = false, floatForm = false;
    } cases[] = {
        {"replacing", true, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f), opaque},
        {"magnified", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f), opaque},
        {"turned", false, turned, opaque},
        {"one value", false, spriteQuad(12, 8.5f, 60, 44), single},
        {"texel copy", false, spriteQuad(20, 12, 50, 32), opaque},
        {"strip", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f), opaque, true},
        {"tinted", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f, 0, 0, 1, 1, {0.6f, 0.3f, 1, 1}), opaque},
        {"alpha under 1", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f, 0, 0, 1, 1, {1, 1, 1, 0.98f}), opaque},
        {"translucent texel", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f), opaque, false, true},
        {"float form", false, spriteQuad(10.5f, 6.25f, 70.5f, 50.75f), opaque, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto texture = c.texture;
        if (c.translucentTexel)
        {
            std::vector<uint8_t> texels = opaqueNoise(30, 20, 43);
            texture = rgbaTexture(30, 20, texels);
            const uint8_t half[4] = {9, 200, 30, 128};
            texture->replaceRegion(mtl::Region::make2D(14, 9, 1, 1), 0, half, 4);
        }
        std::vector<float> verts = c.verts;
        if (c.strip)  // the quad's first three corners and its fourth
            verts = {verts.begin(), verts.begin() + 24},
            verts.insert(verts.end(), c.verts.begin() + 32, c.verts.begin() + 40);
        mtl::detail::allowIntegerSpriteLoop(!c.floatForm);
        auto draw = [&](uint32_t threads, bool oneAtATime) {
            mtl::setRasterThreadCount(threads);
            auto rt = target(w, h);
            encode(pass(rt, LoadAction::Clear, {0.2, 0.4, 0.6, 0.8}), [&](mtl::RenderCommandEncoder& e) {
                auto settle = [&] {
                    if (oneAtATime)  // a read-back runs the draws encoded so far
                        pixel(rt, 0, 0);
                };
                sprite(e, blend, spriteQuad(4, 3, 40.5f, 30.5f), float(w), float(h), under, linear());
                settle();
                sprite(e, blend, spriteQuad(30, 20, 90, 60, 0, 0, 1, 1, {0.5f, 1, 0.8f, 0.7f}), float(w), float(h),
                       under, linear());
                settle();
                e.setRenderPipelineState(c.replacing ? replace : blend);
                e.setVertexBuffer(bytes(verts), 0, 0);
                e.setVertexBuffer(bytes(ortho(float(w), float(h))), 0, 1);
                e.setFragmentTexture(texture, 0);
                e.setFragmentSamplerState(device->newSamplerStateWithDescriptor(linear()), 0);
                e.drawPrimitives(c.strip ? PrimitiveType::TriangleStrip : PrimitiveType::Triangle, 0,
                                 uint32_t(verts.size() / 8));
                settle();
                sprite(e, blend, spriteQuad(50, 30, 80, 62), float(w), float(h), over, linear());
            });
            return bytesOf(rt);
        };
        const std::vector<uint8_t> reference = draw(1, true);
        for (uint32_t threads : {1u, 2u, 0u})
            EXPECT_EQ(reference, draw(threads, false)) << threads << " threads";
    }
}

// The sprite loop reads a texel's bytes without dividing: every byte of every
// channel must still read as the byte divided by 255, as the span path's
// table has it, in every build of the loop.
TEST_F(FastPathTest, TheSpriteLoopReadsEveryByteAsItsQuotientBy255)
{
    for (const LoopBuild& b : kLoopBuilds)
    {
        SCOPED_TRACE(b.name);
        useLoopBuild(b);
        const bool wide = b.wide;
        int wrong = 0;
        for (uint32_t first = 0; first < 256; first += 8)
        {
            // Lane j holds byte first + j in channel j % 4, and other bytes
            // in the other channels, so that each channel sees every byte.
            uint32_t words[4][8];
            for (int shift = 0; shift < 4; ++shift)
                for (uint32_t j = 0; j < 8; ++j)
                {
                    const uint32_t b = first + j;
                    words[shift][j] = ((b << (8 * shift)) | ((255 - b) << (8 * ((shift + 1) % 4)))) &
                                      ~(0xffu << (8 * ((shift + 2) % 4)));
                }
            for (int shift = 0; shift < 4; ++shift)
            {
                float channels[4][8];
                mtl::detail::spriteLoopChannels(words[shift], wide, channels);
                for (uint32_t j = 0; j < 8; ++j)
                    for (int c = 0; c < 4; ++c)
                    {
                        const uint32_t byte = (words[shift][j] >> (8 * c)) & 0xff;
                        const float expected = float(byte) / 255.0f;
                        if (channels[c][j] != expected && ++wrong <= 8)
                            ADD_FAILURE() << "byte " << byte << " of channel " << c << " reads " << channels[c][j]
                                          << ", not " << expected;
                    }
            }
        }
        EXPECT_EQ(0, wrong);
    }
}

// FNV-1a of the bytes.
uint64_t digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The game's own frame (the sample base as the main job draws it, kept as
// captures beside the benchmarks, at 1024 x 768 and at 2048 x 1536) has the
// same bytes on one raster thread and on several, with the sprite loop
// taking four pixels at a time or eight. In the loop's float form they are
// the bytes the frame had before the rasteriser's shortcuts; the integer
// form (the default) keeps every channel within a level of them.
TEST_F(FastPathTest, TheGamesFrameHasTheSameBytesOnAnyNumberOfThreads)
{
    const struct
    {
        const char* file;
        uint32_t width, height;
        uint64_t floatDigest, integerDigest;
    } scenes[] = {{"base_1024x768.zgc", 1024, 768, 0xf40978c1386054a0ull, 0xf40978c1386054a0ull},
                  {"base_2048x1536.zgc", 2048, 1536, 0xd7cdefc1df19891dull, 0x1219c38e74a39ce0ull}};
    for (const auto& scene : scenes)
    {
        SCOPED_TRACE(scene.file);
        auto replay = mtl::CaptureReplay::load(device, zyr_test::sourcePath("bench/scenes/") + scene.file);
        ASSERT_TRUE(replay);
        EXPECT_EQ(replay->drawCount(), 116u);
        std::vector<uint8_t> frames[2];  // the float form's, the integer form's
        for (bool integer : {false, true})
        {
            std::vector<uint8_t>& one = frames[integer ? 1 : 0];
            for (const LoopBuild& b : kLoopBuilds)
                for (uint32_t threads : {1u, 2u, 4u, 0u})
                {
                    SCOPED_TRACE(testing::Message()
                                 << threads << " threads, " << b.name << (integer ? ", integer form" : ", float form"));
                    mtl::detail::allowIntegerSpriteLoop(integer);
                    useLoopBuild(b);
                    mtl::setRasterThreadCount(threads);
                    replay->play(*queue);
                    const std::vector<uint8_t> frame = bytesOf(replay->lastTarget());
                    ASSERT_EQ(frame.size(), size_t(scene.width) * scene.height * 4);
                    if (one.empty())
                        one = frame;
                    EXPECT_EQ(one, frame);
                }
        }
        EXPECT_EQ(digest(frames[0]), scene.floatDigest);
        EXPECT_EQ(digest(frames[1]), scene.integerDigest);
        int most = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            most = std::max(most, std::abs(int(frames[0][i]) - int(frames[1][i])));
        EXPECT_LE(most, 1);
    }
}

// The raster threads follow the affinity mask, not the machine: pinned to
// one CPU, no count asked for starts a second thread; unpinned, the default
// is one thread per CPU of the mask.
TEST_F(FastPathTest, ThreadCountFollowsTheCpusTheProcessMayRunOn)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof original, &original));
    const uint32_t cpus = uint32_t(CPU_COUNT(&original));
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    for (uint32_t asked : {0u, 1u, 2u, 8u, 256u})
    {
        mtl::setRasterThreadCount(asked);
        EXPECT_EQ(1u, mtl::rasterThreadCount()) << "asked for " << asked;
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof original, &original));
    mtl::setRasterThreadCount(0);
    EXPECT_EQ(cpus, mtl::rasterThreadCount());
    mtl::setRasterThreadCount(cpus + 5);
    EXPECT_EQ(cpus, mtl::rasterThreadCount());
}

// Back-to-back runs of the raster threads: every job of a run has run once
// when the run returns, and no worker that wakes late runs a job of a run
// that is over or takes one of the next.
TEST_F(FastPathTest, EachRunDoesAllItsJobsOnceBeforeItReturns)
{
    struct Run
    {
        std::atomic<int> done[40];
        uint32_t jobs = 0;
    };
    for (uint32_t threads : {2u, 8u})
    {
        mtl::setRasterThreadCount(threads);
        std::vector<Run> runs(300);
        for (size_t r = 0; r < runs.size(); ++r)
        {
            Run& run = runs[r];
            run.jobs = 2 + uint32_t(r % 39);
            for (auto& d : run.done)
                d.store(0);
            auto job = [&run](uint32_t i) { run.done[i].fetch_add(1); };
            mtl::detail::forEachJob(run.jobs, job);
            for (uint32_t i = 0; i < 40; ++i)
                ASSERT_EQ(i < run.jobs ? 1 : 0, run.done[i].load()) << "run " << r << " job " << i;
        }
        // Nothing of an earlier run ran once it had returned.
        for (size_t r = 0; r < runs.size(); ++r)
            for (uint32_t i = 0; i < 40; ++i)
                ASSERT_EQ(i < runs[r].jobs ? 1 : 0, runs[r].done[i].load()) << "run " << r << " job " << i;
    }
}

// The view hands out a drawable's texture again once nobody else holds it:
// not the screen, not a caller.
TEST_F(FastPathTest, DrawablesReuseTexturesThatNobodyHolds)
{
    mtl::MTKView view(device, 16, 8);
    auto present = [&] {
        auto cb = queue->commandBuffer();
        cb->presentDrawable(view.currentDrawable());
        cb->commit();
    };
    mtl::Texture* a = view.currentDrawable()->texture().get();
    present();  // a is the screen
    mtl::Texture* b = view.currentDrawable()->texture().get();
    EXPECT_NE(a, b);
    present();  // b is the screen, a is free
    mtl::TextureRef held = view.currentDrawable()->texture();
    EXPECT_EQ(a, held.get());
    present();  // a is the screen and held here, b is free
    EXPECT_EQ(b, view.currentDrawable()->texture().get());
    present();  // b is the screen, a still held
    mtl::Texture* c = view.currentDrawable()->texture().get();
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);

    view.setDrawableSize(20, 10);
    EXPECT_EQ(20u, view.currentDrawable()->texture()->width());
}

}  // namespace
}  // namespace mtl_test
