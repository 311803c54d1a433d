// The affectors' costs: obtaining and releasing one pooled affector against
// malloc/free, std::pmr::unsynchronized_pool_resource and Boost.Pool's
// object_pool; a game sprite stepping twelve affectors (follow, float,
// velocity, rotate-on-trajectory), one stepping twelve appearance affectors
// (alpha, blink, pulse, rotate); and the effects queue stepping 5,000 game
// sprites of two affectors each.
#include "affectors/AppearanceAffectors.h"
#include "affectors/MotionAffectors.h"
#include "affectors/TrajectoryAffectors.h"
#include "affectors/affector_buffer.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/Sprite.h"

#include <benchmark/benchmark.h>
#include <boost/pool/object_pool.hpp>

#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <new>
#include <vector>

namespace
{
// With no end time, affectors don't expire however many iterations the library picks, so each step
// has the same number of them to run.
const float kForever = std::numeric_limits<float>::infinity();

// A sprite without a material (drawn by nobody): what the affectors move.
struct PlainSprite : Sprite
{
    PlainSprite() : Sprite(1) { setSize(Vec2(10, 10)); }
};

struct Engine
{
    // The effects queue is created before GameSprite::init is given its id. The capacity of 6144
    // leaves room for the 5,000 sprites of the largest benchmark, and the 0.016 step lies between
    // the minimum of 0 and the maximum of 1.
    Engine()
    {
        vary::init();
        task::init();
        Sprite::init();
        map::init();
        vary::QueueParams params;
        params.capacity = 6144;
        params.minStep = 0.0f;
        params.maxStep = 1.0f;
        params.name = "VARY_GAME_EFFECTS_QUEUE";
        vary::createQueue(game_queues::kGameEffects, params);
        GameSprite::init(int32_t(game_queues::kGameEffects));
        affector_buffer::initBuffers();
        target = new GameLuaObject();
        target->getGamePosition()->setPosFromCenter(Vec2(40, 40));
        vary::add(target, game_queues::kLuaObjects);
    }
    GameLuaObject* target = nullptr;
};

// Built on the first call and shared by later benchmarks. Callers call it ahead of their timed
// loop, so the setup isn't measured.
Engine& engine()
{
    static Engine sEngine;
    return sEngine;
}

// Only one affector is held at a time, so this measures the create and release path rather than a
// growing pool. DoNotOptimize keeps the compiler from dropping the unused object.
void BM_PooledAffector(benchmark::State& state)
{
    engine();
    for (auto _ : state)
    {
        PositionAffector* a = PositionAffector::create(TimeRange(0, 1), Vec2(), Vec2(1, 1));
        benchmark::DoNotOptimize(a);
        a->release();
    }
}
BENCHMARK(BM_PooledAffector);

void BM_MallocFree(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* m = std::malloc(sizeof(PositionAffector));
        // Construction and destruction are done by hand around the raw block, so this loop pays
        // for them as the pooled versions do and the difference lies in the allocation.
        auto* a = new (m) PositionAffector(TimeRange(0, 1), Vec2(), Vec2(1, 1));
        benchmark::DoNotOptimize(a);
        a->~PositionAffector();
        std::free(m);
    }
}
BENCHMARK(BM_MallocFree);

void BM_PmrPool(benchmark::State& state)
{
    // The pool lives outside the loop, so freed blocks can be reused from one turn to the next.
    std::pmr::unsynchronized_pool_resource pool;
    for (auto _ : state)
    {
        void* m = pool.allocate(sizeof(PositionAffector), alignof(PositionAffector));
        auto* a = new (m) PositionAffector(TimeRange(0, 1), Vec2(), Vec2(1, 1));
        benchmark::DoNotOptimize(a);
        a->~PositionAffector();
        // The size and alignment must match those given to allocate, as the resource uses them to
        // find the block's pool.
        pool.deallocate(m, sizeof(PositionAffector), alignof(PositionAffector));
    }
}
BENCHMARK(BM_PmrPool);

void BM_BoostObjectPool(benchmark::State& state)
{
    boost::object_pool<PositionAffector> pool;
    for (auto _ : state)
    {
        PositionAffector* a = pool.construct(TimeRange(0, 1), Vec2(), Vec2(1, 1));
        benchmark::DoNotOptimize(a);
        pool.destroy(a);
    }
}
BENCHMARK(BM_BoostObjectPool);

// Three of each kind, in the order that makes them act on each other.
void addTwelve(GameSprite* gs, GameLuaObject* target)
{
    // Three rounds of four kinds make twelve. The kinds are interleaved, so each round's rotation
    // comes after affectors that move the sprite.
    for (int i = 0; i < 3; ++i)
    {
        VelocityAffector::Params p;
        p.velocity = Vec2(3, 1);
        p.accumulate = true;
        gs->addAffector(FollowPositionAffector::create(TimeRange(0, kForever), target, Vec2(0, -20), -1));
        gs->addAffector(FloatAffector::create(TimeRange(0, kForever), 1.5f, 0.0f, 10.0f));
        gs->addAffector(VelocityAffector::create(TimeRange(0, kForever), p));
        gs->addAffector(RotateOnTrajectoryAffector::create(TimeRange(0, kForever), 0.0f, Vec2()));
    }
}

void BM_GameSpriteTwelveAffectors(benchmark::State& state)
{
    Engine& e = engine();
    Sprite* sprite = new PlainSprite;
    GameSprite gs(sprite, nullptr);
    addTwelve(&gs, e.target);
    for (auto _ : state)
        benchmark::DoNotOptimize(gs.update(0.016f));
    // The affectors go before the sprite they act on. This GameSprite was built without the
    // destroy flag, so the sprite is destroyed by hand.
    gs.clearAffectors();
    sprite->destroy();
}
BENCHMARK(BM_GameSpriteTwelveAffectors);

// Brightness is left out: it needs the colour-matrix shader, which no
// window is made for here.
void BM_GameSpriteTwelveAppearanceAffectors(benchmark::State& state)
{
    engine();
    Sprite* sprite = new PlainSprite;
    GameSprite gs(sprite, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        gs.addAffector(AlphaAffector::create(TimeRange(0, kForever), 1.0f, 0.0f));
        gs.addAffector(BlinkAffector::create(TimeRange(0, kForever), 1.0f, 0.5f, 0.25f));
        gs.addAffector(ScalePulseAffector::create(TimeRange(0, kForever), Vec2(1, 1), Vec2(1.2f, 1.2f), 0.5f));
        gs.addAffector(RotateAffector::create(TimeRange(0, kForever), 0.0f, 360.0f));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gs.update(0.016f));
    gs.clearAffectors();
    sprite->destroy();
}
BENCHMARK(BM_GameSpriteTwelveAppearanceAffectors);

void BM_EffectsQueue5000(benchmark::State& state)
{
    Engine& e = engine();
    constexpr int kSprites = 5000;
    for (int i = 0; i < kSprites; ++i)
    {
        Sprite* sprite = new PlainSprite;
        // The destroy flag leaves the sprite to its GameSprite, which is why no pointer is kept
        // for cleanup here.
        GameSprite* gs = GameSprite::createFromSprite(sprite, GAME_SPRITE_FLAG_DESTROY_SPRITE, nullptr, -1);
        // Offsets run from 0 to 49, so 100 sprites share each one; sprite 120, for example, gets
        // 20.
        gs->addAffector(FollowPositionAffector::create(TimeRange(0, kForever), e.target, Vec2(float(i % 50), 0), -1));
        gs->addAffector(FloatAffector::create(TimeRange(0, kForever), 1.5f, 0.0f, 10.0f));
    }
    for (auto _ : state)
        vary::update(0.016f);
    // Counts sprites, not queue steps: 10 iterations report 50,000 items, each with two affectors.
    state.SetItemsProcessed(state.iterations() * kSprites);
    // The library may call this function several times while it settles on an iteration count.
    // Sprites left behind would add up to 10,000 on the second call, beyond the queue's capacity
    // of 6144.
    vary::clearQueue(game_queues::kGameEffects);
}
BENCHMARK(BM_EffectsQueue5000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
