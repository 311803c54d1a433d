// A 1024 x 768 frame of a few hundred textured, alpha-blended sprites.
#include <benchmark/benchmark.h>

#include <vector>

#include "metal/Device.h"

namespace {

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
    for (int i = 0; i < kSprites; ++i) {
        float x0 = float((i * 97) % 960), y0 = float((i * 53) % 704), x1 = x0 + 64, y1 = y0 + 64;
        float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                            {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (auto& v : quad)
            verts.insert(verts.end(), {v[0], v[1], v[2], v[3], 1, 1, 1, 0.8f});
    }
    float proj[16] = {2.0f / 1024, 0, 0, 0, 0, -2.0f / 768, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto vb = device->newBufferWithBytes(verts.data(), verts.size() * 4, 0);
    auto pb = device->newBufferWithBytes(proj, sizeof proj, 0);

    for (auto _ : st) {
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
