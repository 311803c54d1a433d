// The path finder on the base's 84 x 84 grid: the worst case (everything
// walkable, the goal walled off, the whole grid expanded) and a typical
// battle search (from the edge through a wall ring to a building, trimmed to
// the range), beside a textbook A* with a binary heap and lazy deletion and
// Boost.Graph's astar_search on a grid graph, with the same costs and
// heuristic; and one short path on grids of growing size.
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/pathfinder/PathFinder.h"

#include <benchmark/benchmark.h>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

namespace
{
// Cells per side, 7,056 in all. The obstacle coordinates in Scene and the searches' start and goal
// cells are fixed numbers that must stay below it.
constexpr int32_t kSize = 84;

// Walls around the goal (the worst case) or a ring with one gap around a
// storage at the centre (the battle).
struct Scene
{
    std::unique_ptr<GameLuaObject> storage;
    std::vector<std::unique_ptr<GameLuaObject>> walls;

    // Builds the one global path finder, so two scenes must not be alive at once. The grid is
    // changed in place before any timing starts.
    explicit Scene(bool ring)
    {
        PathFinder::create(kSize, kSize, false);
        PathFinder::setFrameBudget(0.0);
        Grid* grid = PathFinder::getGrid();
        if (!ring)
        {
            // Blocks the eight cells around (61, 61) and leaves the goal itself walkable. A search
            // learns that it is unreachable only by running out of cells.
            for (int32_t y = 60; y <= 62; ++y)
                for (int32_t x = 60; x <= 62; ++x)
                    if (x != 61 || y != 61)
                        grid->node(x, y)->walkable = 0;
            return;
        }
        storage = std::make_unique<GameLuaObject>();
        storage->getGamePosition()->setSize(3);
        storage->getGamePosition()->setPosition(Vec2(40, 40));
        // Marks the 3 x 3 footprint, cells 40 to 42 each way, matching the size and position given
        // to the storage. The nodes keep a raw pointer to it.
        for (int32_t y = 40; y < 43; ++y)
            for (int32_t x = 40; x < 43; ++x)
            {
                grid->node(x, y)->walkable = 0;
                grid->node(x, y)->object = storage.get();
            }
        // Each i gives one cell on each side of the square from 36 to 46; corners come up twice
        // and get the same values again. That is 40 distinct cells, 39 of them blocked once the
        // gap is left out.
        for (int32_t i = 36; i <= 46; ++i)
            for (auto [x, y] : {std::array{i, 36}, std::array{i, 46}, std::array{36, i}, std::array{46, i}})
            {
                // The gap is on the side away from the start at (5, 20), so a path into the ring
                // must go round it first.
                if (x == 46 && y == 41)
                    continue;  // the gap
                grid->setWeight(x, y, 5.0f);
                grid->node(x, y)->walkable = 0;
            }
    }
    // The body runs before the members are destroyed, so the path finder goes while the storage
    // its nodes point to still exists.
    ~Scene() { PathFinder::destroy(); }
};

void BM_PathFinderWorstCase(benchmark::State& state)
{
    Scene scene(false);
    PathFinder::SearchRequest q;
    q.startX = 0;
    q.startY = 0;
    q.goalX = 61;
    q.goalY = 61;
    for (auto _ : state)
        benchmark::DoNotOptimize(PathFinder::findPath(q).status);
}
BENCHMARK(BM_PathFinderWorstCase)->Unit(benchmark::kMicrosecond);

void BM_PathFinderBattleSearch(benchmark::State& state)
{
    Scene scene(true);
    PathFinder::SearchRequest q;
    q.startX = 5;
    q.startY = 20;
    // The centre of the storage, a blocked cell. The target below is the same object those nodes
    // carry.
    q.goalX = 41;
    q.goalY = 41;
    q.target = scene.storage.get();
    q.range = 2.0f;
    q.speed = 1.5f;
    q.wayProgressionCoef = 0.01f;
    for (auto _ : state)
        benchmark::DoNotOptimize(PathFinder::findPath(q).count);
    state.SetLabel("median of repetitions is the figure");
}
BENCHMARK(BM_PathFinderBattleSearch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same five-cell path in the open on grids of 84, 168 and 336 cells a
// side: its cost should follow the path, not the grid ("short 336/84").
void BM_PathFinderShortPath(benchmark::State& state)
{
    // Creates its own path finder because Scene has a fixed size. Creation stays outside the loop,
    // so the 16 times more cells of 336 against 84 show up only if the search itself touches them.
    const auto size = int32_t(state.range(0));
    PathFinder::create(size, size, false);
    PathFinder::setFrameBudget(0.0);
    PathFinder::SearchRequest q;
    q.startX = 10;
    q.startY = 10;
    q.goalX = 14;
    q.goalY = 10;
    for (auto _ : state)
        benchmark::DoNotOptimize(PathFinder::findPath(q).count);
    PathFinder::destroy();
}
BENCHMARK(BM_PathFinderShortPath)->ArgName("grid")->Arg(84)->Arg(168)->Arg(336)->Unit(benchmark::kMicrosecond);

// A textbook A*: std::priority_queue with stale entries skipped on pop.
int32_t textbookAStar(Grid& grid, int32_t sx, int32_t sy, int32_t gx, int32_t gy, float speed)
{
    const int32_t n = grid.getWidth() * grid.getHeight();
    std::vector<float> g(size_t(n), INFINITY);
    std::vector<uint8_t> closed(size_t(n), 0);
    using Item = std::pair<float, int32_t>;
    // std::greater turns the queue into a min-heap on estimated total cost; equal costs fall back
    // to the lower cell index.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    // Straight-line distance over speed. Steps cost their length over speed and weights only add,
    // so rounding aside it never overestimates: from (5, 20) to (46, 41) at speed 1.5 it is 46.07
    // / 1.5 = 30.7.
    auto h = [&](int32_t x, int32_t y) {
        return (1.0f / speed) * std::sqrt(float((x - gx) * (x - gx) + (y - gy) * (y - gy)));
    };
    const int32_t start = sy * grid.getWidth() + sx;
    g[size_t(start)] = 0;
    open.emplace(h(sx, sy), start);
    int32_t expanded = 0;
    // The order matters: the four straight steps come first, and diagonal k lies between straight
    // steps k - 4 and (k - 1) % 4. For example k = 4, up-left, lies between 0 (up) and 3 (left).
    static const int32_t dx[8] = {0, 1, 0, -1, -1, 1, 1, -1}, dy[8] = {-1, 0, 1, 0, -1, -1, 1, 1};
    while (!open.empty())
    {
        const int32_t m = open.top().second;
        open.pop();
        // A cell reached again more cheaply is pushed again instead of updated, so older entries
        // for it surface later and are dropped here.
        if (closed[size_t(m)])
            continue;
        closed[size_t(m)] = 1;
        ++expanded;
        const int32_t mx = m % grid.getWidth(), my = m / grid.getWidth();
        // Tested on pop rather than on push, when no cheaper way to the goal can still be waiting
        // in the heap.
        if (mx == gx && my == gy)
            return expanded;
        bool straight[4] = {};
        for (int32_t k = 0; k < 8; ++k)
        {
            // A diagonal is dropped only when both straight neighbours beside it are blocked; one
            // open side is enough.
            if (k >= 4 && !straight[(k - 4)] && !straight[(k - 1) % 4])
                continue;
            const int32_t x = mx + dx[k], y = my + dy[k];
            GridNode* node = grid.node(x, y);
            // Must come before the index is formed: from column 0 the left neighbour has x = -1,
            // and only a null node keeps it from indexing g.
            if (!node || !node->walkable)
                continue;
            if (k < 4)
                straight[k] = true;
            const int32_t i = y * grid.getWidth() + x;
            const float w = grid.getWeight(x, y);
            // Step length over speed plus half the entered cell's weight. At speed 1.5 a plain
            // diagonal costs 0.94, and a straight step onto weight 5 costs 0.67 + 2.5 = 3.17.
            const float cost = (k < 4 ? 1.0f : 1.4142135f) / speed + (w > 0 ? w * 0.5f : 0.0f);
            if (g[size_t(m)] + cost < g[size_t(i)])
            {
                g[size_t(i)] = g[size_t(m)] + cost;
                open.emplace(g[size_t(i)] + h(x, y), i);
            }
        }
    }
    // The heap ran dry, so the goal is unreachable. In the worst case that is 7,056 cells less
    // eight walls and the goal, 7,047 expanded.
    return expanded;
}

void BM_TextbookAStarWorstCase(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(textbookAStar(*PathFinder::getGrid(), 0, 0, 61, 61, 1.0f));
}
BENCHMARK(BM_TextbookAStarWorstCase)->Unit(benchmark::kMicrosecond);

void BM_TextbookAStarBattleSearch(benchmark::State& state)
{
    // The goal is the gap at (46, 41), not the storage's centre: this search has no target or
    // range and skips blocked cells, so it could never arrive at (41, 41).
    Scene scene(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(textbookAStar(*PathFinder::getGrid(), 5, 20, 46, 41, 1.5f));
}
BENCHMARK(BM_TextbookAStarBattleSearch)->Unit(benchmark::kMicrosecond);

// Boost.Graph on a 4-connected grid graph of the walkable cells; its edges
// cost a straight step, the heuristic is the same distance.
using BoostGrid = boost::grid_graph<2>;
using BoostVertex = boost::graph_traits<BoostGrid>::vertex_descriptor;

// Carries nothing; it is thrown only to leave the search, which has no early exit of its own.
struct FoundGoal
{
};

struct GoalVisitor : boost::default_astar_visitor
{
    BoostVertex goal;
    explicit GoalVisitor(BoostVertex g) : goal(g) {}
    // Called when a vertex leaves the queue, so the search ends at the same point as the textbook
    // one.
    template <class Graph>
    void examine_vertex(BoostVertex u, const Graph&)
    {
        if (u == goal)
            throw FoundGoal();
    }
};

struct BoostHeuristic : boost::astar_heuristic<BoostGrid, float>
{
    BoostVertex goal;
    explicit BoostHeuristic(BoostVertex g) : goal(g) {}
    // Never more than the four-way path: (0, 0) to (61, 61) is 86.3 in a straight line but 122
    // steps.
    float operator()(BoostVertex v) const
    {
        const float dx = float(v[0]) - float(goal[0]), dy = float(v[1]) - float(goal[1]);
        return std::sqrt(dx * dx + dy * dy);
    }
};

void BM_BoostAStarWorstCase(benchmark::State& state)
{
    Scene scene(false);
    Grid* grid = PathFinder::getGrid();
    const boost::array<std::size_t, 2> lengths = {{std::size_t(kSize), std::size_t(kSize)}};
    BoostGrid graph(lengths);
    const size_t n = num_vertices(graph);
    std::vector<BoostVertex> pred(n);
    std::vector<float> dist(n), cost(n);
    std::vector<boost::default_color_type> color(n);
    auto index = get(boost::vertex_index, graph);
    // Walls stay in the graph at a cost of 1e9 per entry. The goal can be reached only through
    // one, so the open cells, all far cheaper, are examined first.
    auto weight = boost::make_function_property_map<boost::graph_traits<BoostGrid>::edge_descriptor, float>(
        [grid](const boost::graph_traits<BoostGrid>::edge_descriptor& e) {
            const auto t = e.second;
            return grid->node(int32_t(t[0]), int32_t(t[1]))->walkable ? 1.0f : 1e9f;
        });
    const BoostVertex start{{0, 0}}, goal{{61, 61}};
    for (auto _ : state)
    {
        // The exception is the normal way out of each search, so its cost is part of the measured
        // time.
        try
        {
            boost::astar_search_no_init(graph, start, BoostHeuristic(goal),
                                        boost::visitor(GoalVisitor(goal))
                                            .predecessor_map(boost::make_iterator_property_map(pred.begin(), index))
                                            .distance_map(boost::make_iterator_property_map(dist.begin(), index))
                                            .rank_map(boost::make_iterator_property_map(cost.begin(), index))
                                            .color_map(boost::make_iterator_property_map(color.begin(), index))
                                            .weight_map(weight));
        }
        catch (const FoundGoal&)
        {
        }
        benchmark::DoNotOptimize(dist[0]);
        // The no_init search leaves its maps to the caller. They are reset here for the next
        // iteration, outside the timed part: every vertex unvisited and every distance at its
        // maximum but the start's 0.
        state.PauseTiming();
        std::fill(color.begin(), color.end(), boost::white_color);
        std::fill(dist.begin(), dist.end(), std::numeric_limits<float>::max());
        std::fill(cost.begin(), cost.end(), std::numeric_limits<float>::max());
        dist[index[start]] = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoostAStarWorstCase)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
