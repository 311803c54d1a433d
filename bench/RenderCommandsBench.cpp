// The CPU cost of one sprite run without the rasteriser: the sprite list
// turned into commands, the commands batched, the vertex array filled.
// Sprites lie on eight layers in a 1024 x 768 view, drawn from two atlases
// of four frames; a fifth of each layer's sprites come from the other atlas.
// Created in random layer order, the walk of the layer-sorted list jumps
// through memory; created layer by layer (as scenes and pages mostly are),
// it reads sprites in allocation order. Each frame starts with the layer
// sort, as the renderer's does; the first one sorts every new sprite.
// Before the timing, the scene is drawn whole through the software GPU with
// the batcher on and off: every pixel must be the same ("pixels_differing"
// is 0, else the benchmark stops with an error), so that a batch never
// joins a sprite past one drawn over it. The atlases' frames are coloured
// and translucent, so that any change of order shows.
#include "core/Event.h"
#include "core/Time.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/render/RenderCommandBatcher.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "metal/Png.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kLayers = 8;
constexpr int kFramesPerAtlas = 4;

// A renderer on a 1024 x 768 view inside one begun frame, and the sprites.
class SpriteScene
{
public:
    SpriteScene(int count, bool byLayer)
    {
        zyr_time::init();
        event::enable();
        mView = mtl::FrameState::create(1024, 768);
        Render::init(1);
        mRender = Render::get();
        mRender->resize(1024, 768);
        // Each atlas frame is one translucent colour (bytes R, G, B, A from the least significant).
        for (int a = 0; a < 2; ++a)
        {
            std::vector<uint32_t> texels(256 * 256);
            for (uint32_t y = 0; y < 256; ++y)
                for (uint32_t x = 0; x < 256; ++x)
                {
                    const uint32_t frame = x / 64;
                    texels[y * 256 + x] = a == 0 ? 0xa0000000u | ((60 * frame) << 8) | 0xf0u
                                                 : 0xb0000000u | 0xf00000u | ((50 + 60 * frame) << 8);
                }
            mAtlases[a] = Texture::create(Texture::fmt8888, 256, 256, texels.data(), 256 * 256 * 4, nullptr);
        }
        for (int i = 0; i < 2 * kFramesPerAtlas; ++i)
        {
            Material* frame = Material::create(mAtlases[i / kFramesPerAtlas], nullptr, nullptr);
            const float u = float(i % kFramesPerAtlas) * 0.25f;
            frame->setTexCoords(u, 0, u + 0.25f, 0.25f);
            mFrames.push_back(frame);
        }
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < count; ++i)
        {
            const uint32_t drawn = next();
            const int32_t layer = byLayer ? int32_t(i * kLayers / count) : int32_t(drawn % kLayers);
            const int atlas = (next() % 5 == 0) ? 1 - layer % 2 : layer % 2;
            Sprite* sprite =
                Sprite::create(mFrames[size_t(atlas * kFramesPerAtlas + int(next() % kFramesPerAtlas))], layer);
            sprite->setPosition(Vec2(float(next() % 1000), float(next() % 744)));
            sprite->setSize(Vec2(24, 24));
            if (next() % 8 == 0)
                sprite->setAngle(float(next() % 360));
            mSprites.push_back(sprite);
        }
        mView->startFrame();
        mRender->beginFrame();
        mRender->getBatcher()->setEnabled(true);
    }

    ~SpriteScene()
    {
        mRender->endFrame();
        mView->finishFrame();
        for (Sprite* sprite : mSprites)
            Sprite::remove(sprite);
        for (Material* frame : mFrames)
            frame->release();
        for (Texture* atlas : mAtlases)
            atlas->release();
        Render::shutdown();
        mView.reset();
        event::disableAndClear();
        zyr_time::shutdown();
    }

    // Draws the scene whole, batched and then sprite by sprite, into the
    // main target; the pixels that differ between the two.
    uint64_t pixelsDifferingFromUnbatched()
    {
        mRender->endFrame();
        mView->finishFrame();
        mtl::Image drawn[2];
        for (int batched = 1; batched >= 0; --batched)
        {
            mView->startFrame();
            mRender->beginFrame();
            mRender->getBatcher()->setEnabled(batched != 0);
            mRender->draw();
            drawn[batched] = mtl::captureTexture(*static_cast<TextureMT*>(mRender->getMainRT())->getMTLTexture());
            mRender->endFrame();
            mView->finishFrame();
        }
        mView->startFrame();
        mRender->beginFrame();
        mRender->getBatcher()->setEnabled(true);
        uint64_t differing = drawn[0].rgba.size() == drawn[1].rgba.size() ? 0 : UINT64_MAX;
        for (size_t i = 0; differing != UINT64_MAX && i + 3 < drawn[0].rgba.size(); i += 4)
            differing += std::memcmp(&drawn[0].rgba[i], &drawn[1].rgba[i], 4) != 0 ? 1 : 0;
        return differing;
    }

    // Moves every hundredth sprite, a different one each frame, to another layer.
    void moveOnePercent()
    {
        for (size_t i = mMoveFrom % 100; i < mSprites.size(); i += 100)
            mSprites[i]->setLayer((mSprites[i]->getLayer() + 3) % kLayers);
        ++mMoveFrom;
    }

    // The layer sort and one run up to the filled vertex array; the draw calls it would make.
    uint32_t buildRun()
    {
        Sprite::sortByLayer();
        RenderCommandBuffer* buffer = mRender->getCommandBuffer();
        mRender->drawSprites(INT_MIN, INT_MAX);
        mRender->getBatcher()->batchSprites(buffer, mRender->getFrameView().origin, mRender->getScreenSize());
        buffer->setMode(RenderCommandBuffer::modeCommandExecution);
        const uint32_t draws = buffer->getCount(RenderCommand::tDrawSprite);
        buffer->setMode(RenderCommandBuffer::modeIdle);
        return draws;
    }

private:
    std::shared_ptr<mtl::FrameState> mView;
    Render* mRender = nullptr;
    Texture* mAtlases[2] = {};
    std::vector<Material*> mFrames;
    std::vector<Sprite*> mSprites;
    size_t mMoveFrom = 0;
};

void BM_SpritesToBatchedCommands(benchmark::State& state)
{
    const auto count = int(state.range(0));
    SpriteScene scene(count, state.range(1) != 0);
    const bool moving = state.range(2) != 0;
    const uint64_t differing = scene.pixelsDifferingFromUnbatched();
    state.counters["pixels_differing"] = double(differing);
    if (differing != 0)
    {
        state.SkipWithError("the batched draws give other pixels than the unbatched ones");
        return;
    }
    uint32_t draws = 0;
    for (auto _ : state)
    {
        if (moving)
            scene.moveOnePercent();
        draws = scene.buildRun();
        benchmark::DoNotOptimize(draws);
    }
    // Seconds per sprite, shown with an SI prefix (n for nanoseconds).
    state.counters["time_per_sprite"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draws_per_frame"] = double(draws);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_SpritesToBatchedCommands)
    ->ArgNames({"sprites", "by_layer", "move_1pc"})
    ->ArgsProduct({{1000, 10000, 30000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The first sort of a batch of new sprites in random layers, beside sprites
// already sorted; only the sort is timed.
void BM_SortNewSprites(benchmark::State& state)
{
    const auto count = int(state.range(0));
    SpriteScene scene(0, false);
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    Material* material = Material::create(texture, nullptr, nullptr);
    std::vector<Sprite*> sprites;
    uint32_t seed = 99;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            sprites.push_back(Sprite::create(material, int32_t((seed >> 8) % 64)));
        }
        state.ResumeTiming();
        Sprite::sortByLayer();
        state.PauseTiming();
        for (Sprite* sprite : sprites)
            Sprite::remove(sprite);
        sprites.clear();
        state.ResumeTiming();
    }
    material->release();
    texture->release();
}
BENCHMARK(BM_SortNewSprites)->ArgName("sprites")->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
