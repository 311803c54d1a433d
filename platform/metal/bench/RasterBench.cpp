// Frames of the software GPU. The sample scene's frame is issued as the
// renderer issues it: the drawable cleared at the frame start, the main
// target (power-of-two backing) cleared and drawn into (a planet, three
// rotated ships, a title and an orbit line, alpha-blended and linearly
// filtered, laid out in a 1024 x 768 design scaled to the view), then the
// drawable cleared again and covered by the main target's final quad. Each
// frame benchmark reports its time beside a memcpy of the view's bytes in
// the same process (ratio_to_memcpy).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "metal/Device.h"
#include "metal/MTKView.h"
#include "metal/Png.h"
#include "metal/Threads.h"

namespace
{

using Clock = std::chrono::steady_clock;

uint32_t powerOfTwoAbove(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p *= 2;
    return p;
}

// Milliseconds of one memcpy of n bytes between two buffers, the best of several.
double memcpyMilliseconds(size_t n)
{
    std::vector<uint8_t> a(n, 1), b(n, 2);
    double best = 1e9;
    for (int i = 0; i < 20; ++i)
    {
        auto t0 = Clock::now();
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        a[size_t(i)] = uint8_t(i);
    }
    return best;
}

struct SpriteVertex
{
    float x, y, u, v, r, g, b, a;
};

// Two clockwise triangles of a quad of size (w, h) centred on (cx, cy), turned by degrees.
void addQuad(std::vector<SpriteVertex>& out, float cx, float cy, float w, float h, float degrees,
             mtl::Float4 c = {1, 1, 1, 1})
{
    float a = degrees * 0.017453292f, cs = std::cos(a), sn = std::sin(a);
    auto corner = [&](float lx, float ly, float u, float v) {
        return SpriteVertex{cx + lx * cs - ly * sn, cy + lx * sn + ly * cs, u, v, c.x, c.y, c.z, c.w};
    };
    SpriteVertex tl = corner(-w / 2, -h / 2, 0, 0), tr = corner(w / 2, -h / 2, 1, 0);
    SpriteVertex bl = corner(-w / 2, h / 2, 0, 1), br = corner(w / 2, h / 2, 1, 1);
    out.insert(out.end(), {tl, tr, bl, tr, br, bl});
}

class SampleScene
{
public:
    SampleScene(uint32_t width, uint32_t height)
        : mDevice(mtl::Device::createSystemDefaultDevice()), mView(mDevice, width, height), mWidth(width),
          mHeight(height)
    {
        mQueue = mDevice->newCommandQueue();
        mLibrary = mDevice->newDefaultLibrary();
        mtl::TextureDescriptor rt = mtl::TextureDescriptor::texture2D(
            mtl::PixelFormat::BGRA8Unorm, powerOfTwoAbove(width), powerOfTwoAbove(height), false);
        rt.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
        mMain = mDevice->newTextureWithDescriptor(rt);
        mPlanet = image("planet.png");
        mShip = image("ship.png");
        mTitle = title();
        mAlpha = pipeline("vertexSprite", "fragmentSprite", mtl::BlendFactor::SourceAlpha,
                          mtl::BlendFactor::OneMinusSourceAlpha);
        mCopy = pipeline("vertexSprite", "fragmentSprite", mtl::BlendFactor::One, mtl::BlendFactor::Zero);
        mLines = pipeline("vertexDebugDraw", "fragmentDebugDraw", mtl::BlendFactor::SourceAlpha,
                          mtl::BlendFactor::OneMinusSourceAlpha);
        mtl::SamplerDescriptor linear;
        linear.minFilter = linear.magFilter = mtl::SamplerMinMagFilter::Linear;
        mLinear = mDevice->newSamplerStateWithDescriptor(linear);

        // Design units to the main target's viewport, y down.
        float design[16] = {2.0f / 1024, 0, 0, 0, 0, -2.0f / 768, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        mDesign = mDevice->newBufferWithBytes(design, sizeof design, 0);
        float screen[16] = {2.0f / float(width), 0, 0, 0, 0, -2.0f / float(height), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        mScreen = mDevice->newBufferWithBytes(screen, sizeof screen, 0);

        std::vector<SpriteVertex> planet, ships, titleQuad, final;
        addQuad(planet, 512, 420, 256, 256, 0);
        addQuad(ships, 248, 478, 96, 96, 30);
        addQuad(ships, 788, 378, 96, 96, -20, {1, 0.7f, 0.5f, 1});
        addQuad(ships, 624, 224, 48, 48, 160);
        addQuad(titleQuad, 512, 92, 620, 64, 0);
        float u1 = float(width) / float(mMain->width()), v1 = float(height) / float(mMain->height());
        float w = float(width), h = float(height);
        final = {{0, 0, 0, 0, 1, 1, 1, 1},  {w, 0, u1, 0, 1, 1, 1, 1},  {0, h, 0, v1, 1, 1, 1, 1},
                 {w, 0, u1, 0, 1, 1, 1, 1}, {w, h, u1, v1, 1, 1, 1, 1}, {0, h, 0, v1, 1, 1, 1, 1}};
        mPlanetQuad = buffer(planet);
        mShipQuads = buffer(ships);
        mTitleQuad = buffer(titleQuad);
        mFinalQuad = buffer(final);

        // The orbit: an ellipse of 32 segments, as debug drawing strips it.
        std::vector<float> orbit;
        for (int i = 0; i <= 32; ++i)
        {
            float a = float(i) * 6.2831853f / 32;
            orbit.insert(orbit.end(), {512 + 250 * std::cos(a), 420 + 80 * std::sin(a), 0, 1, 0.4f, 0.8f, 1, 1});
        }
        mOrbit = mDevice->newBufferWithBytes(orbit.data(), orbit.size() * 4, 0);
        float one = 1;
        mPointSize = mDevice->newBufferWithBytes(&one, sizeof one, 0);
    }

    bool ready() const { return mMain && mPlanet && mShip && mTitle && mAlpha && mCopy && mLines; }

    void frame()
    {
        mtl::CommandBufferRef commands = mQueue->commandBuffer();
        mtl::DrawableRef drawable = mView.currentDrawable();
        // The frame start clears the screen; the renderer turns to the main target at once.
        commands->renderCommandEncoderWithDescriptor(pass(drawable->texture()))->endEncoding();

        mtl::RenderCommandEncoderRef e = commands->renderCommandEncoderWithDescriptor(pass(mMain));
        e->setViewport({0, 0, double(mWidth), double(mHeight), 0, 1});
        e->setRenderPipelineState(mAlpha);
        e->setFragmentSamplerState(mLinear, 0);
        e->setVertexBuffer(mDesign, 0, 1);
        sprites(*e, mPlanet, mPlanetQuad, 6);
        sprites(*e, mShip, mShipQuads, 18);
        sprites(*e, mTitle, mTitleQuad, 6);
        e->setRenderPipelineState(mLines);
        e->setVertexBuffer(mOrbit, 0, 0);
        e->setVertexBuffer(mDesign, 0, 2);
        e->setVertexBuffer(mPointSize, 0, 3);
        e->drawPrimitives(mtl::PrimitiveType::LineStrip, 0, 33);
        e->endEncoding();

        e = commands->renderCommandEncoderWithDescriptor(pass(drawable->texture()));
        finalQuad(*e);
        e->endEncoding();
        commands->presentDrawable(drawable);
        commands->commit();
    }

    // The final quad alone onto a drawable that is neither cleared nor presented.
    void finalQuadOnly()
    {
        mtl::CommandBufferRef commands = mQueue->commandBuffer();
        mtl::DrawableRef drawable = mView.currentDrawable();
        mtl::RenderPassDescriptor p = pass(drawable->texture());
        p.colorAttachment0.loadAction = mtl::LoadAction::Load;
        mtl::RenderCommandEncoderRef e = commands->renderCommandEncoderWithDescriptor(p);
        finalQuad(*e);
        e->endEncoding();
        commands->commit();
    }

private:
    static mtl::RenderPassDescriptor pass(const mtl::TextureRef& target)
    {
        mtl::RenderPassDescriptor p;
        p.colorAttachment0.texture = target;
        p.colorAttachment0.loadAction = mtl::LoadAction::Clear;
        return p;
    }

    void sprites(mtl::RenderCommandEncoder& e, const mtl::TextureRef& texture, const mtl::BufferRef& quads,
                 uint32_t count)
    {
        e.setVertexBuffer(quads, 0, 0);
        e.setFragmentTexture(texture, 0);
        e.drawPrimitives(mtl::PrimitiveType::Triangle, 0, count);
    }

    void finalQuad(mtl::RenderCommandEncoder& e)
    {
        e.setRenderPipelineState(mCopy);
        e.setFragmentSamplerState(mLinear, 0);
        e.setFragmentTexture(mMain, 0);
        e.setVertexBuffer(mFinalQuad, 0, 0);
        e.setVertexBuffer(mScreen, 0, 1);
        e.drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
    }

    mtl::TextureRef image(const char* name)
    {
        mtl::Image png;
        if (!mtl::readPng(std::string(ZYR_METAL_BENCH_DATA) + "/" + name, png))
            return nullptr;
        auto t = mDevice->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, png.width, png.height, false));
        if (t)
            t->replaceRegion(mtl::Region::make2D(0, 0, png.width, png.height), 0, png.rgba.data(), png.width * 4);
        return t;
    }

    // Glyph-like strokes of opaque colour on transparent texels.
    mtl::TextureRef title()
    {
        const uint32_t w = 620, h = 64;
        std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
        for (uint32_t y = 12; y < 52; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if ((x / 3) % 5 < 2 || (y / 4) % 6 == 0)
                {
                    uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                    p[0] = 255, p[1] = 208, p[2] = 112, p[3] = 255;
                }
        auto t = mDevice->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, w, h, false));
        if (t)
            t->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, rgba.data(), w * 4);
        return t;
    }

    mtl::RenderPipelineStateRef pipeline(const char* vertex, const char* fragment, mtl::BlendFactor source,
                                         mtl::BlendFactor destination)
    {
        mtl::RenderPipelineDescriptor d;
        d.vertexFunction = mLibrary->newFunctionWithName(vertex);
        d.fragmentFunction = mLibrary->newFunctionWithName(fragment);
        d.colorAttachment0.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
        d.colorAttachment0.blendingEnabled = true;
        d.colorAttachment0.sourceRGBBlendFactor = d.colorAttachment0.sourceAlphaBlendFactor = source;
        d.colorAttachment0.destinationRGBBlendFactor = d.colorAttachment0.destinationAlphaBlendFactor = destination;
        return mDevice->newRenderPipelineStateWithDescriptor(d, nullptr);
    }

    mtl::BufferRef buffer(const std::vector<SpriteVertex>& v)
    {
        return mDevice->newBufferWithBytes(v.data(), v.size() * sizeof(SpriteVertex), 0);
    }

    mtl::DeviceRef mDevice;
    mtl::MTKView mView;
    uint32_t mWidth, mHeight;
    mtl::CommandQueueRef mQueue;
    mtl::LibraryRef mLibrary;
    mtl::TextureRef mMain, mPlanet, mShip, mTitle;
    mtl::RenderPipelineStateRef mAlpha, mCopy, mLines;
    mtl::SamplerStateRef mLinear;
    mtl::BufferRef mDesign, mScreen, mPlanetQuad, mShipQuads, mTitleQuad, mFinalQuad, mOrbit, mPointSize;
};

// Milliseconds of CPU time the whole process (every raster thread) has used.
double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Runs one frame kind per iteration; threads 0 means one per CPU the process
// may run on. Beside the wall time per frame it reports the CPU time of the
// whole process per frame (cpu_ms_per_frame), which the threads' overhead
// raises above the single thread's.
template <class Frame>
void runFrames(benchmark::State& st, Frame frame)
{
    const auto width = uint32_t(st.range(0)), height = uint32_t(st.range(1));
    mtl::setRasterThreadCount(uint32_t(st.range(2)));
    SampleScene scene(width, height);
    if (!scene.ready())
    {
        st.SkipWithError("the sample images did not load");
        return;
    }
    double copy = memcpyMilliseconds(size_t(width) * height * 4);
    double total = 0;
    double cpu0 = processCpuMilliseconds();
    for (auto _ : st)
    {
        auto t0 = Clock::now();
        frame(scene);
        total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    double perFrame = total / double(st.iterations());
    st.counters["cpu_ms_per_frame"] = (processCpuMilliseconds() - cpu0) / double(st.iterations());
    st.counters["ms_per_frame"] = perFrame;
    st.counters["memcpy_ms"] = copy;
    st.counters["ratio_to_memcpy"] = perFrame / copy;
    st.counters["threads"] = double(mtl::rasterThreadCount());
    mtl::setRasterThreadCount(0);
}

void sampleSceneFrame(benchmark::State& st)
{
    runFrames(st, [](SampleScene& s) { s.frame(); });
}
BENCHMARK(sampleSceneFrame)
    ->ArgNames({"w", "h", "threads"})
    ->Args({2048, 1536, 1})
    ->Args({2048, 1536, 0})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond);

void finalQuadCopy(benchmark::State& st)
{
    runFrames(st, [](SampleScene& s) { s.finalQuadOnly(); });
}
BENCHMARK(finalQuadCopy)
    ->ArgNames({"w", "h", "threads"})
    ->Args({2048, 1536, 1})
    ->Args({2048, 1536, 0})
    ->Unit(benchmark::kMillisecond);

// A 1024 x 768 frame of a few hundred textured, alpha-blended sprites.
void frameOfSprites(benchmark::State& st)
{
    auto device = mtl::Device::createSystemDefaultDevice();
    auto queue = device->newCommandQueue();
    mtl::TextureDescriptor rtd = mtl::TextureDescriptor::texture2D(mtl::PixelFormat::BGRA8Unorm, 1024, 768, false);
    rtd.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    auto rt = device->newTextureWithDescriptor(rtd);
    auto tex = device->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, 64, 64, false));
    std::vector<uint8_t> texels(64 * 64 * 4, 180);
    tex->replaceRegion(mtl::Region::make2D(0, 0, 64, 64), 0, texels.data(), 256);

    auto library = device->newDefaultLibrary();
    mtl::RenderPipelineDescriptor pd;
    pd.vertexFunction = library->newFunctionWithName("vertexSprite");
    pd.fragmentFunction = library->newFunctionWithName("fragmentSprite");
    pd.colorAttachment0.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
    pd.colorAttachment0.blendingEnabled = true;
    pd.colorAttachment0.sourceRGBBlendFactor = mtl::BlendFactor::SourceAlpha;
    pd.colorAttachment0.sourceAlphaBlendFactor = mtl::BlendFactor::SourceAlpha;
    pd.colorAttachment0.destinationRGBBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
    pd.colorAttachment0.destinationAlphaBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
    auto ps = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    auto sampler = device->newSamplerStateWithDescriptor({});

    const int kSprites = 300;
    std::vector<float> verts;
    for (int i = 0; i < kSprites; ++i)
    {
        float x0 = float((i * 97) % 960), y0 = float((i * 53) % 704), x1 = x0 + 64, y1 = y0 + 64;
        float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                            {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (auto& v : quad)
            verts.insert(verts.end(), {v[0], v[1], v[2], v[3], 1, 1, 1, 0.8f});
    }
    float proj[16] = {2.0f / 1024, 0, 0, 0, 0, -2.0f / 768, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto vb = device->newBufferWithBytes(verts.data(), verts.size() * 4, 0);
    auto pb = device->newBufferWithBytes(proj, sizeof proj, 0);

    for (auto _ : st)
    {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachment0.texture = rt;
        pass.colorAttachment0.loadAction = mtl::LoadAction::Clear;
        auto cb = queue->commandBuffer();
        auto enc = cb->renderCommandEncoderWithDescriptor(pass);
        enc->setRenderPipelineState(ps);
        enc->setVertexBuffer(vb, 0, 0);
        enc->setVertexBuffer(pb, 0, 1);
        enc->setFragmentTexture(tex, 0);
        enc->setFragmentSamplerState(sampler, 0);
        for (int i = 0; i < kSprites; ++i)
            enc->drawPrimitives(mtl::PrimitiveType::Triangle, uint32_t(i * 6), 6);
        enc->endEncoding();
        cb->commit();
    }
}
BENCHMARK(frameOfSprites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
