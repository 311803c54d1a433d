// The path finder's search on small committed grids: golden paths where the
// open list's order decides between equal costs, the walker kinds, the
// trimming toward a target, the refusals, the per-frame budget on the engine
// clock, a plain form of the search (full node reset, decrease-key by a
// linear scan) that must give the same paths, and searches in a row that
// must not see each other's state.
#include "gameplay/pathfinder/PathFinder.h"

#include "core/ClockSource.h"
#include "gameplay/map/GameLuaObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using PathFinder::SearchRequest;
using PathFinder::SearchResult;

// Grid legend: '.' walkable, '#' blocked, '1'..'9' walkable with that weight
// (a weight above 1 is a wall piece with its own wall object), 'P' a space
// platform (not walkable), 'T' a cell of the target building (blocked).
struct Board
{
    // Owns the wall objects that grid nodes point at by raw pointer, so a board must outlive the
    // searches on its grid. Scan order makes walls[0] the topmost, then leftmost, piece.
    std::vector<std::unique_ptr<GameLuaObject>> walls;
    std::unique_ptr<GameLuaObject> target;
};

// Builds the shared grid so that node (x, y) is rows[y][x]. The width comes from the first row, so
// there must be at least one row and none may be shorter.
Board load(const std::vector<std::string>& rows, bool isSpace = false)
{
    const int32_t h = int32_t(rows.size());
    const int32_t w = int32_t(rows.front().size());
    PathFinder::create(w, h, isSpace);
    Grid* grid = PathFinder::getGrid();
    Board board;
    int32_t tx = w, ty = h, tx1 = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            GridNode* n = grid->node(x, y);
            const char c = rows[size_t(y)][size_t(x)];
            // Wall pieces stay walkable: the search may cross them at a price, whereas '#', 'P'
            // and 'T' cells are closed to a ground walker without a target.
            n->walkable = c == '#' || c == 'P' || c == 'T' ? 0 : 1;
            if (c == 'P')
                n->spacePlatform = reinterpret_cast<GameLuaObject*>(grid);  // identity only
            if (c >= '1' && c <= '9')
            {
                grid->setWeight(x, y, float(c - '0'));
                if (c > '1')
                {
                    auto wall = std::make_unique<GameLuaObject>();
                    wall->getGamePosition()->setPosition(Vec2(float(x), float(y)));
                    n->object = wall.get();
                    board.walls.push_back(std::move(wall));
                }
            }
            if (c == 'T')
            {
                tx = std::min(tx, x);
                ty = std::min(ty, y);
                tx1 = std::max(tx1, x);
            }
        }
    if (tx1 >= 0)
    {
        // An object's size is one number, so the width stands for both sides and the 'T' block is
        // expected to be square: columns 6 to 7 give size 2 at x = 6.
        board.target = std::make_unique<GameLuaObject>();
        board.target->getGamePosition()->setSize(tx1 - tx + 1);
        board.target->getGamePosition()->setPosition(Vec2(float(tx), float(ty)));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (rows[size_t(y)][size_t(x)] == 'T')
                    grid->node(x, y)->object = board.target.get();
    }
    return board;
}

std::string text(const SearchResult& r)
{
    std::string s;
    for (int32_t i = 0; i < r.count; ++i)
    {
        if (i)
            s += ' ';
        s += std::to_string(int32_t(r.points[i].x)) + "," + std::to_string(int32_t(r.points[i].y));
    }
    return s;
}

SearchRequest request(int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t walker = PathFinder::kDefaulWalker)
{
    SearchRequest r;
    r.startX = sx;
    r.startY = sy;
    r.goalX = gx;
    r.goalY = gy;
    r.walkerType = walker;
    return r;
}

class PathFinderTest : public ::testing::Test
{
protected:
    // Switches the limit off, so that a slow machine cannot turn an expected path into kTryLater.
    void SetUp() override { PathFinder::setFrameBudget(0.0); }
    // Budget and frame time are shared state of the path finder and would otherwise carry over
    // into the next test.
    void TearDown() override
    {
        PathFinder::setFrameBudget(PathFinder::kFrameBudget);
        PathFinder::resetFrameTime();
        mBoard = {};
        PathFinder::destroy();
    }
    Board mBoard;
};

// ---- The plain form: every node reset, decrease-key by a linear scan.
struct PlainSearch
{
    // A binary heap by f with the smallest at 0; the children of i are at 2i + 1 and 2i + 2. A
    // changed f must be followed by a sift, since nothing else restores the order.
    std::vector<GridNode*> open;

    void siftUp(size_t i)
    {
        // The comparison is strict, so a node stops below a parent of equal f. Such ties decide
        // which of several equally short paths is found.
        while (i > 0 && open[i]->f < open[(i - 1) / 2]->f)
        {
            std::swap(open[i], open[(i - 1) / 2]);
            i = (i - 1) / 2;
        }
    }
    void siftDown(size_t i)
    {
        for (;;)
        {
            size_t l = 2 * i + 1, c = l;
            if (l >= open.size())
                return;
            // Of two equal children the right one is taken, here and in pop; choosing the left
            // would change the order among equal costs.
            if (l + 1 < open.size() && !(open[l]->f < open[l + 1]->f))
                c = l + 1;
            if (!(open[c]->f < open[i]->f))
                return;
            std::swap(open[c], open[i]);
            i = c;
        }
    }
    // Moves the hole down to a leaf along the smaller children, and only then puts the last node
    // there and sifts it up. Keys 1 2 3 4: 2 moves to the root, 4 fills its place, and 2 4 3
    // remains. Stopping the hole early could order equal keys differently.
    GridNode* pop()
    {
        GridNode* root = open[0];
        GridNode* last = open.back();
        open.pop_back();
        // With one node there is no hole to fill, and writing to the emptied vector would be out
        // of bounds.
        if (open.empty())
            return root;
        size_t hole = 0;
        for (;;)
        {
            size_t l = 2 * hole + 1, c = l;
            if (l >= open.size())
                break;
            if (l + 1 < open.size() && !(open[l]->f < open[l + 1]->f))
                c = l + 1;
            open[hole] = open[c];
            hole = c;
        }
        open[hole] = last;
        siftUp(hole);
        return root;
    }

    // Status and path, for searches without a target.
    std::string run(const SearchRequest& q)
    {
        Grid& g = *PathFinder::getGrid();
        for (int32_t y = 0; y < g.getHeight(); ++y)
            for (int32_t x = 0; x < g.getWidth(); ++x)
            {
                GridNode* n = g.node(x, y);
                n->g = n->f = n->h = n->steps = 0;
                n->opened = n->closed = 0;
                n->parent = nullptr;
            }
        GridNode* start = g.node(q.startX, q.startY);
        GridNode* goal = g.node(q.goalX, q.goalY);
        // Gives the node if this walker may enter it, else null. Walker 3 enters every cell of the
        // grid; walker 1 does too, except in space, where it needs a platform or walkable ground;
        // the others need walkable ground. bypassWalls then narrows this to a weight of exactly 1.
        auto ok = [&](int32_t x, int32_t y) -> GridNode* {
            GridNode* n = g.node(x, y);
            if (!n)
                return nullptr;
            bool pass = q.walkerType == 3 || (q.walkerType == 1 && (!g.isSpace() || n->spacePlatform || n->walkable)) ||
                        n->walkable;
            if (pass && q.bypassWalls)
                pass = g.getWeight(x, y) == 1.0f;
            return pass ? n : nullptr;
        };
        // The start is not put through ok, so a unit may stand on a cell that it could not enter
        // from a neighbour.
        start->opened = 1;
        open.assign(1, start);
        while (!open.empty())
        {
            GridNode* m = pop();
            m->closed = 1;
            bool reached = m == goal;
            // Compared in squares: range 2 ends a search for (6, 0) at (4, 0), as 4 <= 4, but not
            // at (3, 0), where 9 > 4. The start is left out, so being in range there does not end
            // the search.
            if (!reached && q.shootOverWall && m != start)
            {
                const int32_t dx = m->x - goal->x, dy = m->y - goal->y;
                reached = float(dx * dx + dy * dy) <= q.range * q.range;
            }
            if (reached)
            {
                std::vector<std::string> cells;
                for (GridNode* n = m; n; n = n->parent)
                    cells.insert(cells.begin(), std::to_string(n->x) + "," + std::to_string(n->y));
                std::string s = "1:";
                for (size_t i = 0; i < cells.size(); ++i)
                    s += (i ? " " : "") + cells[i];
                return s;
            }
            // Up, right, down, left, then the diagonals: the order in which equal costs enter the
            // heap, and so part of the result. Unset entries are null, which keeps walker 3 on
            // straight steps.
            GridNode* nb[8] = {ok(m->x, m->y - 1), ok(m->x + 1, m->y), ok(m->x, m->y + 1), ok(m->x - 1, m->y)};
            if (q.walkerType != 3)
            {
                // A diagonal needs at least one of its two straight neighbours open. From (0, 1)
                // to (1, 0) a blocked (1, 1) does not matter as long as (0, 0) is open.
                if (nb[0] || nb[3])
                    nb[4] = ok(m->x - 1, m->y - 1);
                if (nb[1] || nb[0])
                    nb[5] = ok(m->x + 1, m->y - 1);
                if (nb[2] || nb[1])
                    nb[6] = ok(m->x + 1, m->y + 1);
                if (nb[2] || nb[3])
                    nb[7] = ok(m->x - 1, m->y + 1);
            }
            for (int32_t k = 0; k < 8; ++k)
            {
                GridNode* n = nb[k];
                if (!n || n->closed)
                    continue;
                float extra = 0, step = (k < 4 ? 1.0f : 1.4142135f) / q.speed;
                if (q.walkerType == 0 || q.walkerType == 3)
                {
                    const float w = g.getWeight(n->x, n->y);
                    if (w > 0)
                    {
                        // Breaking a wall is cheaper the more attackers share it. Weight 9 with
                        // attackerFactor 1 and dps 1 costs 4.5 without wall targets and 4.5 / 4 =
                        // 1.125 with three.
                        extra =
                            w * 0.5f /
                            ((float(g.wallTargets()[size_t(n->y * g.getWidth() + n->x)]) + q.attackerFactor) * q.dps);
                        if (q.afterBattle)
                            extra *= 1000000.0f;
                    }
                    // Only the step grows with the steps behind it, not the wall's extra: with a
                    // coefficient of 0.5 the third straight step costs 1 + 2 x 0.5 = 2 at speed 1.
                    step *= 1 + m->steps * q.wayProgressionCoef;
                }
                const float newG = m->g + (extra + step);
                // An equal cost does not replace the parent, so the first of two equal routes
                // stays.
                if (n->opened && !(newG < n->g))
                    continue;
                n->g = newG;
                n->steps = m->steps + 1;
                // The estimate is kept once computed. It depends on the goal and the speed, so a
                // value left from another search would mislead this one, hence the reset at the
                // top.
                if (!(n->h > 0))
                    n->h = (1 / q.speed) *
                           std::sqrt(float((n->x - goal->x) * (n->x - goal->x) + (n->y - goal->y) * (n->y - goal->y)));
                n->f = newG + n->h;
                n->parent = m;
                if (n->opened)
                {
                    size_t i = 0;
                    while (open[i] != n)
                        ++i;
                    siftUp(i);
                    siftDown(i);
                }
                else
                {
                    n->opened = 1;
                    open.push_back(n);
                    siftUp(open.size() - 1);
                }
            }
        }
        return "0:";
    }
};

struct GoldenCase
{
    const char* name;
    std::vector<std::string> rows;
    SearchRequest request;
    bool space;
    const char* path;  // "" for no path
};

std::vector<GoldenCase> goldenCases()
{
    auto q = [](int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t walker = 0) {
        return request(sx, sy, gx, gy, walker);
    };
    // Speed 2 halves both the step cost and the estimate, so the order of nodes, and with it the
    // path, stays the same; the five steps cost 2.5.
    SearchRequest slowCorridor = q(0, 0, 5, 0);
    slowCorridor.speed = 2.0f;
    SearchRequest progression = q(0, 2, 6, 2);
    progression.wayProgressionCoef = 0.5f;
    SearchRequest afterBattle = q(0, 1, 4, 1);
    afterBattle.afterBattle = true;
    // Plain '.' cells do not have weight 1, so bypassWalls shuts them out: the first case can use
    // only its row of '1', and the second has nowhere to go.
    SearchRequest bypass = q(0, 0, 3, 0);
    bypass.bypassWalls = true;
    SearchRequest bypassNone = q(0, 0, 2, 0);
    bypassNone.bypassWalls = true;
    SearchRequest inRange = q(0, 0, 6, 0);
    inRange.shootOverWall = true;
    inRange.range = 2.0f;
    // Around the three 9s the detour costs 2 + 2 x 1.414 = 4.83, against 4 for the straight line.
    // Walker 2 pays nothing for walls and goes straight; walker 0 adds three walls to the 4 and
    // goes around.
    return {
        {"straight steps in the open list's order",
         {"...", "...", "..."},
         q(0, 0, 2, 2, 3),
         false,
         "0,0 1,0 1,1 2,1 2,2"},
        {"diagonal across the open", {"...", "...", "..."}, q(0, 0, 2, 2), false, "0,0 1,1 2,2"},
        {"start equal to goal", {"...", "...", "..."}, q(1, 1, 1, 1), false, "1,1"},
        {"around a block", {".....", ".###.", "....."}, q(0, 1, 4, 1), false, "0,1 1,0 2,0 3,0 4,1"},
        {"no diagonal between two blocked straight steps", {".#", "#."}, q(0, 0, 1, 1), false, ""},
        {"robomine straight through buildings", {"....", "####", "...."}, q(0, 0, 0, 2, 3), false, "0,0 0,1 0,2"},
        {"robomine never diagonal", {"...", "...", "..."}, q(0, 0, 1, 1, 3), false, "0,0 1,0 1,1"},
        {"civilian ignores wall weights", {".....", ".999.", "....."}, q(0, 1, 4, 1, 2), false, "0,1 1,1 2,1 3,1 4,1"},
        {"default walker goes around a wall", {".....", ".999.", "....."}, q(0, 1, 4, 1), false, "0,1 1,0 2,0 3,0 4,1"},
        {"a cheap wall is broken through", {"..#..", "..2..", "..#.."}, q(0, 1, 4, 1), false, "0,1 1,1 2,1 3,1 4,1"},
        {"after the battle the wall is avoided",
         {".....", "..2..", "....."},
         afterBattle,
         false,
         "0,1 1,1 2,0 3,1 4,1"},
        {"fly walker over blocked ground", {".#.", "###", ".#."}, q(0, 0, 2, 2, 1), false, "0,0 1,1 2,2"},
        {"fly walker in space keeps to platforms",
         {"P#P", "P#P", "PPP"},
         q(0, 0, 2, 0, 1),
         true,
         "0,0 0,1 1,2 2,1 2,0"},
        {"ground walker in space has no cell", {"P#P", "P#P", "PPP"}, q(0, 0, 2, 0), true, ""},
        {"bypass admits only weight 1", {"1111", "...."}, bypass, false, "0,0 1,0 2,0 3,0"},
        {"bypass with no weights finds nothing", {"....", "...."}, bypassNone, false, ""},
        {"speed scales every step alike", {"......", "......"}, slowCorridor, false, "0,0 1,0 2,0 3,0 4,0 5,0"},
        {"way progression makes long detours dear",
         {".......", ".#####.", ".......", ".#####.", "......."},
         progression,
         false,
         "0,2 1,2 2,2 3,2 4,2 5,2 6,2"},
        {"shoot over wall stops in range", {".......", "......."}, inRange, false, "0,0 1,0 2,0 3,0 4,0"},
        {"equal detours: the upper wins on the heap's order",
         {"...", ".#.", "..."},
         q(0, 1, 2, 1),
         false,
         "0,1 1,0 2,1"},
        {"the goal walled off", {"...#.", "...#.", "...#."}, q(0, 0, 4, 1), false, ""},
    };
}

TEST_F(PathFinderTest, GoldenPathsOnTheCommittedGrids)
{
    for (const GoldenCase& c : goldenCases())
    {
        SCOPED_TRACE(c.name);
        mBoard = load(c.rows, c.space);
        const SearchResult r = PathFinder::findPath(c.request);
        // An empty expected path picks kNoPath. A start equal to its goal is kFound, with a path
        // of one point.
        EXPECT_EQ(r.status, *c.path ? PathFinder::kFound : PathFinder::kNoPath);
        EXPECT_EQ(text(r), c.path);
        // Holds even where the path crosses a wall, because none of these requests names a target.
        EXPECT_FALSE(r.meetsObstacle);
        mBoard = {};
    }
}

TEST_F(PathFinderTest, ThePlainFormGivesTheSamePaths)
{
    for (const GoldenCase& c : goldenCases())
    {
        SCOPED_TRACE(c.name);
        mBoard = load(c.rows, c.space);
        const SearchResult r = PathFinder::findPath(c.request);
        const std::string mine = std::to_string(r.status) + ":" + text(r);
        EXPECT_EQ(PlainSearch().run(c.request), mine);
        mBoard = {};
    }
    // A larger open field with scattered walls, where many keys decrease.
    std::vector<std::string> rows(20, std::string(20, '.'));
    // 7 and 3 share no factor with 20, so the blocks and the digits each spread over all rows and
    // columns. A later write may cover an earlier one: i = 3 puts '#' over the '2' that i = 1 left
    // at (1, 3).
    for (int32_t i = 0; i < 20; ++i)
    {
        rows[size_t(i)][size_t((i * 7) % 20)] = '#';
        rows[size_t((i * 3) % 20)][size_t(i)] = char('1' + i % 5);
    }
    rows[1][1] = '.';
    rows[18][18] = '.';
    mBoard = load(rows);
    for (int32_t walker : {0, 2, 3})
    {
        SearchRequest q = request(1, 1, 18, 18, walker);
        q.wayProgressionCoef = 0.05f;
        const SearchResult r = PathFinder::findPath(q);
        EXPECT_EQ(PlainSearch().run(q), std::to_string(r.status) + ":" + text(r)) << walker;
    }
}

// Searches one after another on one grid find what each finds on a fresh
// grid: nothing of an earlier search (costs, parents, open or closed marks)
// leaks into the next, whichever cells either visited.
TEST_F(PathFinderTest, SearchesInARowFindWhatEachFindsOnAFreshGrid)
{
    std::vector<std::string> rows(24, std::string(24, '.'));
    for (int32_t i = 0; i < 24; ++i)
    {
        rows[size_t(i)][size_t((i * 5) % 24)] = '#';
        rows[size_t((i * 7) % 24)][size_t(i)] = char('1' + i % 4);
    }
    std::vector<SearchRequest> requests;
    for (int32_t k = 0; k < 12; ++k)
    {
        SearchRequest q = request((k * 5) % 24, (k * 11) % 24, (k * 17 + 3) % 24, (k * 7 + 9) % 24, k % 4);
        q.wayProgressionCoef = k % 3 == 0 ? 0.05f : 0.0f;
        // All cells are cleared before the first load, so the fresh grids and the shared one are
        // built from the same rows.
        rows[size_t(q.startY)][size_t(q.startX)] = '.';
        rows[size_t(q.goalY)][size_t(q.goalX)] = '.';
        requests.push_back(q);
    }
    std::vector<std::string> fresh;
    for (const SearchRequest& q : requests)
    {
        mBoard = load(rows);
        const SearchResult r = PathFinder::findPath(q);
        fresh.push_back(std::to_string(r.status) + ":" + text(r));
    }
    mBoard = load(rows);
    // The second round lets the first request follow the last one, and each request meet what its
    // own earlier run left.
    for (int32_t round = 0; round < 2; ++round)
        for (size_t i = 0; i < requests.size(); ++i)
        {
            const SearchResult r = PathFinder::findPath(requests[i]);
            EXPECT_EQ(fresh[i], std::to_string(r.status) + ":" + text(r)) << "round " << round << " search " << i;
        }
}

// A short search on a large grid leaves every cell it does not reach as it
// was, so that its cost follows the path and not the grid.
TEST_F(PathFinderTest, AShortSearchTouchesOnlyTheCellsItVisits)
{
    mBoard = load(std::vector<std::string>(336, std::string(336, '.')));
    Grid* grid = PathFinder::getGrid();
    // Marks planted away from the path act as probes: a reset of the whole grid would wipe them.
    // (40, 10) lies in the path's own row, 26 cells beyond the goal.
    for (auto [x, y] : {std::pair{300, 300}, std::pair{0, 335}, std::pair{40, 10}})
    {
        grid->node(x, y)->g = 42.0f;
        grid->node(x, y)->closed = 1;
    }
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(text(PathFinder::findPath(request(10, 10, 14, 10))), "10,10 11,10 12,10 13,10 14,10");
    for (auto [x, y] : {std::pair{300, 300}, std::pair{0, 335}, std::pair{40, 10}})
    {
        EXPECT_EQ(grid->node(x, y)->g, 42.0f) << x << "," << y;
        EXPECT_EQ(grid->node(x, y)->closed, 1) << x << "," << y;
    }
}

TEST_F(PathFinderTest, StartOrGoalOutsideTheGridIsRefused)
{
    mBoard = load({"...", "..."});
    // Each request breaks one coordinate: start x below 0, goal x equal to the width 3, start y
    // equal to the height 2, goal y below 0.
    for (const SearchRequest& q :
         {request(-1, 0, 2, 1), request(0, 0, 3, 1), request(0, 2, 1, 1), request(1, 1, 1, -1)})
    {
        const SearchResult r = PathFinder::findPath(q);
        EXPECT_EQ(r.status, PathFinder::kNoPath);
        EXPECT_EQ(r.count, 0);
    }
}

TEST_F(PathFinderTest, TrimmingTowardABuildingStopsWhereItIsInRangeAndVisible)
{
    // The target's footprint is entered as target cells; the path is cut at
    // the first point from which the building is within range.
    mBoard = load({"........", "......TT", "......TT", "........"});
    // The goal is a 'T' cell, which is not walkable, yet the search must find it. (4, 1) is the
    // first point 2 cells from the target's left column 6; (3, 1) is 3 away.
    SearchRequest q = request(0, 1, 6, 1);
    q.target = mBoard.target.get();
    q.range = 2.0f;
    SearchResult r = PathFinder::findPath(q);
    EXPECT_EQ(r.status, PathFinder::kFound);
    EXPECT_EQ(text(r), "0,1 1,1 2,1 3,1 4,1");
    EXPECT_FALSE(r.meetsObstacle);
    EXPECT_EQ(r.obstacle, nullptr);

    // A wall between hides the building until the wall itself is in range.
    mBoard = load({"....9.TT", "....9.TT", "....9..."});
    q = request(0, 0, 6, 0);
    q.target = mBoard.target.get();
    q.range = 1.0f;
    q.afterBattle = false;
    r = PathFinder::findPath(q);
    EXPECT_EQ(r.status, PathFinder::kFound);
}

TEST_F(PathFinderTest, AWallOnThePathIsTheObstacleAndTheCutComesWithinItsRange)
{
    // The only way runs through a wall piece: with shootOverWall the path
    // ends at the first point within range of it, and the wall is reported.
    mBoard = load({"..#..TT", "..5..TT", "..#...."});
    // Range 1 cuts the path at (1, 1), next to the wall at (2, 1); with range 2 further down, the
    // start itself is near enough and one point remains.
    SearchRequest q = request(0, 1, 5, 0);
    q.target = mBoard.target.get();
    q.range = 1.0f;
    q.shootOverWall = false;
    SearchResult r = PathFinder::findPath(q);
    ASSERT_EQ(r.status, PathFinder::kFound);
    EXPECT_TRUE(r.meetsObstacle);
    EXPECT_EQ(r.obstacle, mBoard.walls[0].get());
    EXPECT_EQ(text(r), "0,1 1,1");

    q.shootOverWall = true;
    q.range = 2.0f;
    r = PathFinder::findPath(q);
    ASSERT_EQ(r.status, PathFinder::kFound);
    EXPECT_TRUE(r.meetsObstacle);
    EXPECT_EQ(r.obstacle, mBoard.walls[0].get());
    EXPECT_EQ(text(r), "0,1");

    // Fliers have no wall check: they stop when the building is in range.
    q = request(0, 1, 5, 0, PathFinder::kFlyWalker);
    q.target = mBoard.target.get();
    q.range = 1.0f;
    r = PathFinder::findPath(q);
    EXPECT_FALSE(r.meetsObstacle);
    // Only the column is compared: 4 is one cell from the target's first column 5. The -1 keeps an
    // empty path from reading before the array.
    EXPECT_EQ(r.count > 0 ? int32_t(r.points[r.count - 1].x) : -1, 4);
}

// Advances on every reading, as a slow machine's clock would.
class FinderSteppingClock : public zyr_time::ClockSource
{
public:
    explicit FinderSteppingClock(uint64_t stepNs) : mStep(stepNs) {}
    // Adds before returning, so two readings in a row lie exactly one step apart, however little
    // work is between them.
    uint64_t getTicks() override { return mTicks += mStep; }
    void getTimebase(uint32_t& numerator, uint32_t& denominator) override { numerator = denominator = 1; }
    int64_t getSystemMs() override { return 1700000000000LL; }

private:
    uint64_t mStep;
    uint64_t mTicks = 0;
};

// Time is compared with the budget before a search: with 6 ms spent the second still runs, and
// with 12 ms the third is refused, which places kFrameBudget between the two.
TEST_F(PathFinderTest, TheFrameBudgetRefusesSearchesOnceSpent)
{
    mBoard = load({"....", "...."});
    FinderSteppingClock clock(6000000);  // 6 ms between readings
    zyr_time::ScopedClockSource scoped(clock);
    PathFinder::setFrameBudget(PathFinder::kFrameBudget);
    PathFinder::resetFrameTime();

    // The first search of a frame always runs; each takes 6 ms.
    EXPECT_EQ(PathFinder::findPath(request(0, 0, 3, 1)).status, PathFinder::kFound);
    EXPECT_NEAR(PathFinder::getFrameTime(), 0.006, 1e-9);
    EXPECT_EQ(PathFinder::findPath(request(0, 0, 3, 1)).status, PathFinder::kFound);
    EXPECT_NEAR(PathFinder::getFrameTime(), 0.012, 1e-9);

    // Spent: refused without touching a node.
    Grid* grid = PathFinder::getGrid();
    grid->node(2, 1)->g = 42.0f;
    grid->node(2, 1)->opened = 7;
    const SearchResult refused = PathFinder::findPath(request(0, 0, 3, 1));
    EXPECT_EQ(refused.status, PathFinder::kTryLater);
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(grid->node(2, 1)->g, 42.0f);
    EXPECT_EQ(grid->node(2, 1)->opened, 7);
    EXPECT_NEAR(PathFinder::getFrameTime(), 0.012, 1e-9);

    // Out-of-grid requests are refused before the budget is looked at.
    EXPECT_EQ(PathFinder::findPath(request(0, 0, 9, 1)).status, PathFinder::kNoPath);

    // The frame callback starts the next frame afresh.
    PathFinder::resetFrameTime();
    EXPECT_EQ(PathFinder::findPath(request(0, 0, 3, 1)).status, PathFinder::kFound);

    // A budget at or below the floor disables the limit.
    for (double budget : {PathFinder::kBudgetFloor, 0.0})
    {
        PathFinder::setFrameBudget(budget);
        // Five searches add 30 ms without a reset between them, more than the 12 ms that led to a
        // refusal above.
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(PathFinder::findPath(request(0, 0, 3, 1)).status, PathFinder::kFound);
    }
}

TEST_F(PathFinderTest, MarksCountAtClampedCellsAndReadZeroOutsideTheMarks)
{
    mBoard = load(std::vector<std::string>(84, std::string(84, '.')));
    PathFinder::markCell(Vec2(5, 7), true);
    PathFinder::markCell(Vec2(5.6f, 7.2f), true);
    EXPECT_EQ(PathFinder::getMark(Vec2(5, 7)), 1);
    // 7.2 x 84 + 5.6 = 610.4: the byte after (5, 7)'s.
    EXPECT_EQ(PathFinder::getMark(Vec2(5.6f, 7.2f)), 1);
    PathFinder::markCell(Vec2(-3, 100), true);  // clamped to (0, 83)
    EXPECT_EQ(PathFinder::getMark(Vec2(0, 83)), 1);
    PathFinder::markCell(Vec2(5, 7), false);
    EXPECT_EQ(PathFinder::getMark(Vec2(5, 7)), 0);
    // Outside the marks (a read the formula would take past the array).
    EXPECT_EQ(PathFinder::getMark(Vec2(83, 83.9f)), 0);
    // (0, 90) gives 90 x 84 = 7560, past the 84 x 84 = 7056 cells, and (-5, -1) gives -89, before
    // the first.
    EXPECT_EQ(PathFinder::getMark(Vec2(0, 90)), 0);
    EXPECT_EQ(PathFinder::getMark(Vec2(-5, -1)), 0);

    PathFinder::addWallTarget(3, 4, true);
    PathFinder::addWallTarget(3, 4, true);
    PathFinder::addWallTarget(3, 4, false);
    PathFinder::addWallTarget(-1, 4, true);
    EXPECT_EQ(PathFinder::getGrid()->wallTargets()[4 * 84 + 3], 1);
}

TEST_F(PathFinderTest, WallTargetsShareTheBreakThroughCost)
{
    // With two attackers already on the wall piece, breaking through is
    // cheaper than the long way round.
    mBoard = load({"...#...", "...9...", "...#...", "...#...", "......."});
    // At speed 1 the way round is six diagonal steps, about 8.49. Straight on, with attackerFactor
    // 1 and dps 1, it is 6 + 4.5 = 10.5 at first and 6 + 1.125 = 7.125 with three wall targets.
    SearchRequest q = request(0, 1, 6, 1);
    EXPECT_EQ(text(PathFinder::findPath(q)).find("3,1"), std::string::npos);
    PathFinder::addWallTarget(3, 1, true);
    PathFinder::addWallTarget(3, 1, true);
    PathFinder::addWallTarget(3, 1, true);
    EXPECT_NE(text(PathFinder::findPath(q)).find("3,1"), std::string::npos);
}
}  // namespace
