// The CPU cost of one sprite run without the rasteriser: the sprite list
// turned into commands, the commands batched, the vertex array filled.
// Sprites lie on eight layers in a 1024 x 768 view, drawn from two atlases
// of four frames; a fifth of each layer's sprites come from the other atlas.
// Created in random layer order, the walk of the layer-sorted list jumps
// through memory; created layer by layer (as scenes and pages mostly are),
// it reads sprites in allocation order. Each frame starts with the layer
// sort, as the renderer's does; the first one sorts every new sprite.
#include "core/Event.h"
#include "core/Time.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/render/RenderCommandBatcher.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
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
        for (Texture*& atlas : mAtlases)
            atlas = Texture::create(Texture::fmt8888, 256, 256, 0xffffffffu, nullptr);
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
            Sprite* sprite = Sprite::create(mFrames[size_t(atlas * kFramesPerAtlas + int(next() % kFramesPerAtlas))], layer);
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
    uint32_t draws = 0;
    for (auto _ : state)
    {
        if (moving)
            scene.moveOnePercent();
        draws = scene.buildRun();
        benchmark::DoNotOptimize(draws);
    }
    // Seconds per sprite, shown with an SI prefix (n for nanoseconds).
    state.counters["time_per_sprite"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draws_per_frame"] = double(draws);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_SpritesToBatchedCommands)
    ->ArgNames({"sprites", "by_layer", "move_1pc"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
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
