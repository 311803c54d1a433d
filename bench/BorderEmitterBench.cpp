// The ground border's rebuild for a base of 150 buildings (the footprints
// marked, the fill and border meshes built and handed to the renderer as
// two mesh sprites; the scene objects' two script answers per building are
// not part of it), aim 5 ms, a rare event; and a path emitter spawning from
// a sprite template, per emitted sprite.
#include "BenchEngine.h"

#include "affectors/EmitterAffectors.h"
#include "affectors/affector_buffer.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace border_mesh;

struct Engine
{
    Engine()
    {
        vary::QueueParams params;
        params.capacity = 4096;
        params.minStep = 0.0f;
        params.maxStep = 10.0f;
        params.name = "VARY_GAME_EFFECTS_QUEUE";
        vary::createQueue(game_queues::kGameEffects, params);
        GameSprite::init(int32_t(game_queues::kGameEffects));
        affector_buffer::initBuffers();
        texture = Texture::create(Texture::fmt8888, 32, 32, 0xffffffffu, nullptr);
        material = Material::create(texture, "spark", nullptr);
    }
    zyr_bench::BenchEngine engine{"qor_bench_border_"};
    Texture* texture = nullptr;
    Material* material = nullptr;
};

Engine& engine()
{
    static Engine sEngine;
    return sEngine;
}

// 150 footprints of 2 to 4 cells over the buildable area, some touching.
std::vector<Vec2> footprints()
{
    std::vector<Vec2> cells;
    for (int32_t i = 0; i < 150; ++i)
        cells.emplace_back(float(6 + (i * 7) % 68), float(6 + (i * 13) % 68));
    return cells;
}

MeshSprite* meshSprite(const VertexWriter& vertices, Texture* texture)
{
    Mesh* mesh =
        Mesh::create(vertices.data(), vertices.size(), Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
    if (!mesh)
        return nullptr;
    MeshSprite* sprite = MeshSprite::create(mesh, texture, 1020);
    mesh->release();
    return sprite;
}

void BM_GroundBorderRecreate150(benchmark::State& state)
{
    Engine& e = engine();
    const std::vector<Vec2> cells = footprints();
    std::vector<Vertex> buffer(StarBaseBorderVisualizator::kMaxVertices);
    Grid grid;
    for (auto _ : state)
    {
        std::memset(grid, 0, sizeof(grid));
        for (size_t i = 0; i < cells.size(); ++i)
            markFootprint(grid, int32_t(cells[i].x), int32_t(cells[i].y), 2 + int32_t(i % 3));
        VertexWriter fill(buffer.data(), uint32_t(buffer.size()));
        buildFill(grid, fill);
        Sprite* a = meshSprite(fill, e.texture);
        VertexWriter border(buffer.data(), uint32_t(buffer.size()));
        buildBorder(grid, border);
        Sprite* b = meshSprite(border, e.texture);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        Sprite::remove(a);
        Sprite::remove(b);
    }
}
BENCHMARK(BM_GroundBorderRecreate150)->Unit(benchmark::kMicrosecond);

// One emitter with an interval of 1 ms, moved 10 units a step of 0.1 s:
// a hundred sprites a step, each a game sprite of the template.
void BM_PathEmitterPerSprite(benchmark::State& state)
{
    Engine& e = engine();
    GameSpriteTemplate* spark = GameSpriteTemplate::create("bench_spark", 10, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    spark->addMaterial(e.material);
    Sprite* sprite = Sprite::create(e.material, 1);
    GameSprite* emitterSprite = new GameSprite(sprite, nullptr);
    emitterSprite->addAffector(
        EmitterAffector::create(TimeRange(0, std::numeric_limits<float>::infinity()), spark, 0.001f, 0.0f, int16_t(0)));
    int64_t emitted = 0;
    for (auto _ : state)
    {
        sprite->setPosition(sprite->getPosition() + Vec2(10, 0));
        emitterSprite->update(0.1f);
        emitted += 100;
        state.PauseTiming();
        // The emitted sprites have no affectors: the queue lets them go.
        vary::clearQueue(game_queues::kGameEffects);
        state.ResumeTiming();
    }
    state.counters["ns_per_sprite"] =
        benchmark::Counter(double(emitted), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    delete emitterSprite;
    Sprite::remove(sprite);
    GameSpriteTemplate::remove(spark);
}
BENCHMARK(BM_PathEmitterPerSprite)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
