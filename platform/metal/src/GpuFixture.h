#pragma once
// Shared set-up of the software GPU tests: validation reports fail the test
// unless a test expects them, and small helpers to build passes and quads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metal/Device.h"
#include "metal/Library.h"
#include "metal/Validation.h"

namespace mtl_test
{

class GpuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOld = mtl::setValidationHandler([this](const std::string& m) {
            if (mCollect)
                mReports.push_back(m);
            else
                ADD_FAILURE() << "validation report: " << m;
        });
        device = mtl::Device::createSystemDefaultDevice();
        queue = device->newCommandQueue();
        library = device->newDefaultLibrary();
    }
    void TearDown() override { mtl::setValidationHandler(mOld); }

    // Collects reports instead of failing; returns and clears the collected ones.
    void expectReports() { mCollect = true; }
    std::vector<std::string> takeReports()
    {
        std::vector<std::string> r = std::move(mReports);
        mReports.clear();
        return r;
    }

    mtl::TextureRef target(uint32_t w, uint32_t h, mtl::PixelFormat f = mtl::PixelFormat::BGRA8Unorm)
    {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2D(f, w, h, false);
        d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
        return device->newTextureWithDescriptor(d);
    }

    mtl::TextureRef rgbaTexture(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba)
    {
        auto t = device->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, w, h, false));
        t->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, rgba.data(), w * 4);
        return t;
    }

    mtl::RenderPipelineDescriptor pipeline(const char* vertex, const char* fragment)
    {
        mtl::RenderPipelineDescriptor d;
        d.label = "Pipeline_Default";
        d.vertexFunction = library->newFunctionWithName(vertex);
        d.fragmentFunction = library->newFunctionWithName(fragment);
        d.colorAttachment0.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
        d.colorAttachment0.blendingEnabled = true;
        setBlend(d, mtl::BlendFactor::One, mtl::BlendFactor::One, mtl::BlendFactor::Zero, mtl::BlendFactor::Zero);
        return d;
    }

    static void setBlend(mtl::RenderPipelineDescriptor& d, mtl::BlendFactor sRGB, mtl::BlendFactor sA,
                         mtl::BlendFactor dRGB, mtl::BlendFactor dA)
    {
        d.colorAttachment0.sourceRGBBlendFactor = sRGB;
        d.colorAttachment0.sourceAlphaBlendFactor = sA;
        d.colorAttachment0.destinationRGBBlendFactor = dRGB;
        d.colorAttachment0.destinationAlphaBlendFactor = dA;
    }

    mtl::RenderPipelineStateRef state(const mtl::RenderPipelineDescriptor& d)
    {
        mtl::ErrorRef error;
        auto s = device->newRenderPipelineStateWithDescriptor(d, &error);
        EXPECT_TRUE(s) << (error ? error->description() : "");
        return s;
    }

    static mtl::RenderPassDescriptor pass(const mtl::TextureRef& color, mtl::LoadAction load,
                                          mtl::ClearColor clear = {})
    {
        mtl::RenderPassDescriptor p;
        p.colorAttachment0.texture = color;
        p.colorAttachment0.loadAction = load;
        p.colorAttachment0.clearColor = clear;
        return p;
    }

    // Column-major matrix mapping pixels (0..w, 0..h, y down) to clip space.
    static std::vector<float> ortho(float w, float h)
    {
        return {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    }

    mtl::BufferRef bytes(const void* p, size_t n) { return device->newBufferWithBytes(p, n, 0); }
    template <class T>
    mtl::BufferRef bytes(const std::vector<T>& v)
    {
        return bytes(v.data(), v.size() * sizeof(T));
    }

    // Sprite vertices (x, y, u, v, r, g, b, a) of an axis-aligned quad as two
    // clockwise triangles: top-left, top-right, bottom-left; top-right, bottom-right, bottom-left.
    static std::vector<float> spriteQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                                         float u1 = 1, float v1 = 1, mtl::Float4 c = {1, 1, 1, 1})
    {
        auto vert = [&](float x, float y, float u, float v) {
            return std::vector<float>{x, y, u, v, c.x, c.y, c.z, c.w};
        };
        std::vector<float> out;
        for (auto& v : {vert(x0, y0, u0, v0), vert(x1, y0, u1, v0), vert(x0, y1, u0, v1), vert(x1, y0, u1, v0),
                        vert(x1, y1, u1, v1), vert(x0, y1, u0, v1)})
            out.insert(out.end(), v.begin(), v.end());
        return out;
    }

    // BGRA bytes of one pixel of a BGRA8 target.
    static std::vector<uint8_t> pixel(const mtl::TextureRef& t, uint32_t x, uint32_t y)
    {
        std::vector<uint8_t> p(4);
        t->getBytes(p.data(), 4, mtl::Region::make2D(x, y, 1, 1));
        return p;
    }

    mtl::DeviceRef device;
    mtl::CommandQueueRef queue;
    mtl::LibraryRef library;

private:
    mtl::ValidationHandler mOld;
    bool mCollect = false;
    std::vector<std::string> mReports;
};

// The sprite's product, a texel times the vertex colour, through a fragment
// function called at every pixel, as any function the rasteriser does not
// know.
inline mtl::Float4 spriteByCall(const mtl::FragmentInput& in)
{
    mtl::Float4 t = in.sampler ? mtl::sample(*in.sampler, in.in.uv[0], in.in.uv[1]) : mtl::Float4{};
    const mtl::Float4& c = in.in.color;
    return {t.x * c.x, t.y * c.y, t.z * c.z, t.w * c.w};
}
inline const mtl::FunctionInfo kSpriteByCall = {
    "spriteByCall", mtl::FunctionType::Fragment, nullptr, spriteByCall, 0, 0, true};

}  // namespace mtl_test
