#include "gameplay/pathfinder/PathFinder.h"

#include "core/Time.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include <algorithm>
#include <cmath>
#include <memory>

Grid::Grid(int32_t width, int32_t height, bool isSpace)
    : mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0), mIsSpace(isSpace ? 1 : 0)
{
    const size_t count = size_t(mWidth) * size_t(mHeight);
    mNodes.resize(count);
    mWeights.assign(count, 0.0f);
    mMarks.assign(count, 0);
    mWallTargets.assign(count, 0);
    const uint8_t open = isSpace ? 0 : 1;
    for (int32_t y = 0; y < mHeight; ++y)
        for (int32_t x = 0; x < mWidth; ++x)
        {
            GridNode& n = mNodes[index(x, y)];
            n.x = x;
            n.y = y;
            n.walkable = open;
            n.buildable = open;
        }
}

namespace PathFinder
{
namespace
{
constexpr float kDiagonal = 1.4142135f;
// A weighted step after the battle costs this much more, so that walls are
// crossed only when nothing else leads there.
constexpr float kAfterBattleFactor = 1000000.0f;

std::unique_ptr<Grid> gGrid;
// The open list, a binary min-heap on f. Each entry carries its node's f,
// so that the heap's comparisons read the heap alone. It and the path
// buffer hold every cell of the grid, so neither can overflow.
struct OpenEntry
{
    float f;
    GridNode* node;
};
std::vector<OpenEntry> gOpen;
std::vector<Vec2> gPath;
int32_t gPathCount = 0;
// The running search's stamp; cells with another one hold nothing of it.
uint32_t gSearchStamp = 0;
double gBudget = kFrameBudget;
double gFrameTime = 0.0;
bool gCallbackAdded = false;

bool isUnitLogic(const UpdateLogic* logic)
{
    return logic && (logic->getLogicType() == UpdateLogic::ltUnit || logic->getLogicType() == UpdateLogic::ltHero);
}

// ---- The open list
void place(size_t i, const OpenEntry& entry)
{
    gOpen[i] = entry;
    entry.node->heapIndex = int32_t(i);
}

void siftUp(size_t i)
{
    const OpenEntry entry = gOpen[i];
    while (i > 0)
    {
        const size_t parent = (i - 1) / 2;
        if (!(entry.f < gOpen[parent].f))
            break;
        place(i, gOpen[parent]);
        i = parent;
    }
    place(i, entry);
}

void siftDown(size_t i)
{
    const size_t count = gOpen.size();
    const OpenEntry entry = gOpen[i];
    for (;;)
    {
        const size_t left = 2 * i + 1;
        if (left >= count)
            break;
        size_t child = left;
        if (left + 1 < count)
            child += size_t(!(gOpen[left].f < gOpen[left + 1].f));
        if (!(gOpen[child].f < entry.f))
            break;
        place(i, gOpen[child]);
        i = child;
    }
    place(i, entry);
}

void push(GridNode* node)
{
    gOpen.push_back({node->f, node});
    siftUp(gOpen.size() - 1);
}

// The hole left at the root walks down along the smaller child (the right
// one on a tie) to a leaf; the last node fills it and sifts up.
GridNode* pop()
{
    GridNode* root = gOpen.front().node;
    root->heapIndex = -1;
    const OpenEntry last = gOpen.back();
    gOpen.pop_back();
    const size_t count = gOpen.size();
    if (count == 0)
        return root;
    size_t hole = 0;
    for (;;)
    {
        const size_t left = 2 * hole + 1;
        if (left >= count)
            break;
        // The smaller child without a branch: the two compare at random.
        size_t child = left;
        if (left + 1 < count)
            child += size_t(!(gOpen[left].f < gOpen[left + 1].f));
        place(hole, gOpen[child]);
        hole = child;
    }
    place(hole, last);
    siftUp(hole);
    return root;
}

// The node's f has dropped: up, then the heap below its old place.
void decreaseKey(GridNode* node)
{
    const size_t old = size_t(node->heapIndex);
    gOpen[old].f = node->f;
    siftUp(old);
    siftDown(old);
}

// ---- The search
// Which cells a walker may enter. A search is compiled for each, so that
// the test at every neighbour is the walker's own, not a switch over all.
enum class Passage
{
    walkable,  // cells marked walkable
    flying,    // every cell on ground; platforms or walkable cells in space
    anywhere,  // every cell (and only straight steps)
};

Passage passageOf(int32_t walker)
{
    switch (walker)
    {
    case kFlyWalker:
        return Passage::flying;
    case kRoboMineWalker:
        return Passage::anywhere;
    default:
        return Passage::walkable;
    }
}

template <Passage P>
bool isPassable(const Grid& grid, const GridNode& node)
{
    if constexpr (P == Passage::flying)
        return !grid.isSpace() || node.spacePlatform != nullptr || node.walkable != 0;
    else if constexpr (P == Passage::anywhere)
        return true;
    else
        return node.walkable != 0;
}

template <Passage P>
struct Search
{
    const SearchRequest& request;
    Grid& grid;
    const UpdateLogic* targetLogic;
    int32_t targetCellX;
    int32_t targetCellY;

    bool isTargetCell(const GridNode& node) const
    {
        if (!request.target)
            return false;
        if (node.object == request.target)
            return true;
        return isUnitLogic(targetLogic) && node.x == targetCellX && node.y == targetCellY;
    }

    // The cell, when the walker may enter it (or it is the target's).
    GridNode* admissible(GridNode* node) const
    {
        bool ok = isPassable<P>(grid, *node);
        if (ok && request.bypassWalls)
            ok = grid.weightAt(grid.cellOf(*node)) == 1.0f;
        if (!ok && !isTargetCell(*node))
            return nullptr;
        return node;
    }

    // The neighbour of m that is dx, dy away, when it is inside the grid and
    // may be entered. Around a cell off the grid's border every neighbour is
    // inside, and is found by its number.
    GridNode* admissible(GridNode* m, bool offBorder, int32_t dx, int32_t dy) const
    {
        GridNode* node = offBorder ? m + ptrdiff_t(dy) * grid.getWidth() + dx : grid.node(m->x + dx, m->y + dy);
        return node ? admissible(node) : nullptr;
    }
};

// A new stamp for the search; only when the counter wraps are the cells
// walked, so that no stale stamp can equal a new one.
void beginSearch(Grid& grid)
{
    if (++gSearchStamp == 0)
    {
        for (int32_t y = 0; y < grid.getHeight(); ++y)
            for (int32_t x = 0; x < grid.getWidth(); ++x)
                grid.node(x, y)->searchStamp = 0;
        gSearchStamp = 1;
    }
    gOpen.clear();
    gPathCount = 0;
}

// The cell's search state, cleared when an earlier search left it.
GridNode* visit(GridNode* n)
{
    if (n->searchStamp != gSearchStamp)
    {
        n->searchStamp = gSearchStamp;
        n->g = n->f = n->h = n->steps = 0.0f;
        n->opened = n->closed = 0;
        n->parent = nullptr;
        n->heapIndex = -1;
    }
    return n;
}

void writePath(GridNode* last)
{
    int32_t count = 0;
    for (GridNode* n = last; n; n = n->parent)
        ++count;
    gPathCount = count;
    for (GridNode* n = last; n; n = n->parent)
        gPath[size_t(--count)] = Vec2(float(n->x), float(n->y));
}

float distance(const Vec2& a, const Vec2& b)
{
    return (a - b).length();
}

// Cuts the path where the target, or a wall on the way, can be hit; answers
// the wall met.
GameLuaObject* trimPath(const SearchRequest& request)
{
    const bool checkWalls = request.walkerType != kFlyWalker && request.walkerType != kHeroDefencer;
    for (int32_t i = 0; i < gPathCount; ++i)
    {
        const Vec2 p = gPath[size_t(i)];
        const int32_t cx = int32_t(p.x);
        const int32_t cy = int32_t(p.y);
        if (checkWalls && gGrid->getWeight(cx, cy) > 1.0f)
        {
            GridNode* node = gGrid->node(cx, cy);
            GameLuaObject* obstacle = node ? node->object : nullptr;
            for (int32_t j = 0; j <= i; ++j)
            {
                const Vec2 q = gPath[size_t(j)];
                if (distance(q, p) <= request.range &&
                    (request.shootOverWall || targetInRange(obstacle, q, false, request.range)))
                {
                    gPathCount = j + 1;
                    break;
                }
            }
            return obstacle;
        }
        const Vec2 c = closestPointOfTarget(request.target, p);
        if (distance(p, c) <= request.range && (request.shootOverWall || !isLineBlocked(p, c, request.target)))
        {
            gPathCount = i + 1;
            return nullptr;
        }
    }
    return nullptr;
}

// `asked` is copied, so that the loop keeps its fields in registers instead
// of reading them again after every store into a cell.
template <Passage P>
void runSearchFor(const SearchRequest& asked, SearchResult& result)
{
    const SearchRequest request = asked;
    Grid& grid = *gGrid;
    beginSearch(grid);
    GridNode* start = visit(grid.node(request.startX, request.startY));
    GridNode* goal = grid.node(request.goalX, request.goalY);
    const UpdateLogic* targetLogic = request.target ? request.target->getLogic() : nullptr;
    const Vec2 targetCentre = request.target ? request.target->getCenterPosition() : Vec2();
    const Search<P> search{request, grid, targetLogic, int32_t(targetCentre.x), int32_t(targetCentre.y)};

    bool mayStopInRange = request.shootOverWall;
    if (!mayStopInRange && request.target && isUnitLogic(targetLogic))
        mayStopInRange = goal->walkable == 0;
    const bool weighted = request.walkerType == kDefaulWalker || request.walkerType == kRoboMineWalker;
    const float rangeSq = request.range * request.range;
    const float invSpeed = 1.0f / request.speed;
    const float straightStep = 1.0f / request.speed;
    const float diagonalStep = kDiagonal / request.speed;
    const int32_t width = grid.getWidth(), height = grid.getHeight();

    start->opened = 1;
    push(start);
    while (!gOpen.empty())
    {
        GridNode* m = pop();
        m->closed = 1;
        bool reached = m == goal;
        if (!reached && mayStopInRange && m != start)
        {
            const int32_t dx = m->x - goal->x;
            const int32_t dy = m->y - goal->y;
            reached = float(dx * dx + dy * dy) <= rangeSq || (search.isTargetCell(*m) && m->walkable != 0);
        }
        if (reached)
        {
            writePath(m);
            result.status = kFound;
            if (request.target)
            {
                result.obstacle = trimPath(request);
                result.meetsObstacle = result.obstacle != nullptr;
            }
            return;
        }

        // Straight steps first; a diagonal only beside an admissible straight step.
        const bool offBorder = m->x > 0 && m->y > 0 && m->x < width - 1 && m->y < height - 1;
        GridNode* neighbours[8] = {};
        neighbours[0] = search.admissible(m, offBorder, 0, -1);
        neighbours[1] = search.admissible(m, offBorder, 1, 0);
        neighbours[2] = search.admissible(m, offBorder, 0, 1);
        neighbours[3] = search.admissible(m, offBorder, -1, 0);
        if constexpr (P != Passage::anywhere)
        {
            if (neighbours[0] || neighbours[3])
                neighbours[4] = search.admissible(m, offBorder, -1, -1);
            if (neighbours[1] || neighbours[0])
                neighbours[5] = search.admissible(m, offBorder, 1, -1);
            if (neighbours[2] || neighbours[1])
                neighbours[6] = search.admissible(m, offBorder, 1, 1);
            if (neighbours[2] || neighbours[3])
                neighbours[7] = search.admissible(m, offBorder, -1, 1);
        }
        for (int32_t k = 0; k < 8; ++k)
        {
            GridNode* n = neighbours[k];
            if (!n || visit(n)->closed)
                continue;
            float extra = 0.0f;
            float step = k < 4 ? straightStep : diagonalStep;
            if (weighted)
            {
                const size_t cell = grid.cellOf(*n);
                const float w = grid.weightAt(cell);
                if (w > 0.0f)
                {
                    const float targets = float(grid.wallTargets()[cell]);
                    extra = w * 0.5f / ((targets + request.attackerFactor) * request.dps);
                    if (request.afterBattle)
                        extra *= kAfterBattleFactor;
                }
                step *= 1.0f + m->steps * request.wayProgressionCoef;
            }
            const float newG = m->g + (extra + step);
            if (n->opened && !(newG < n->g))
                continue;
            n->g = newG;
            n->steps = m->steps + 1.0f;
            if (!(n->h > 0.0f))
            {
                const float dx = float(n->x - goal->x);
                const float dy = float(n->y - goal->y);
                n->h = invSpeed * std::sqrt(dx * dx + dy * dy);
            }
            n->f = newG + n->h;
            n->parent = m;
            if (n->opened)
                decreaseKey(n);
            else
            {
                n->opened = 1;
                push(n);
            }
        }
    }
    result.status = kNoPath;
}

void runSearch(const SearchRequest& request, SearchResult& result)
{
    switch (passageOf(request.walkerType))
    {
    case Passage::flying:
        return runSearchFor<Passage::flying>(request, result);
    case Passage::anywhere:
        return runSearchFor<Passage::anywhere>(request, result);
    case Passage::walkable:
        return runSearchFor<Passage::walkable>(request, result);
    }
}
}  // namespace

void create(int32_t width, int32_t height, bool isSpace)
{
    gGrid = std::make_unique<Grid>(width, height, isSpace);
    const size_t cells = size_t(gGrid->getWidth()) * size_t(gGrid->getHeight());
    gOpen.clear();
    gOpen.reserve(cells);
    gPath.assign(cells, Vec2());
    gPathCount = 0;
    gFrameTime = 0.0;
    if (!gCallbackAdded && VaryManager::hasDefaultManager() && vary::hasQueue(game_queues::kRoot))
        gCallbackAdded = vary::addUpdateCallback(resetFrameTime, game_queues::kRoot);
}

void destroy()
{
    if (gCallbackAdded && VaryManager::hasDefaultManager())
        vary::removeUpdateCallback(resetFrameTime);
    gCallbackAdded = false;
    gGrid.reset();
    gOpen = {};
    gPath = {};
    gPathCount = 0;
}

Grid* getGrid()
{
    return gGrid.get();
}

SearchResult findPath(const SearchRequest& request)
{
    SearchResult result;
    if (!gGrid || !gGrid->contains(request.startX, request.startY) || !gGrid->contains(request.goalX, request.goalY))
        return result;
    if (gBudget > kBudgetFloor && gFrameTime >= gBudget)
    {
        result.status = kTryLater;
        return result;
    }
    const uint64_t begin = zyr_time::getTicks();
    runSearch(request, result);
    const uint64_t end = zyr_time::getTicks();
    gFrameTime += zyr_time::ticksToMs(begin, end) / 1000.0;
    result.points = gPath.data();
    result.count = gPathCount;
    return result;
}

void setFrameBudget(double seconds)
{
    gBudget = seconds;
}

double getFrameBudget()
{
    return gBudget;
}

double getFrameTime()
{
    return gFrameTime;
}

void resetFrameTime(float)
{
    gFrameTime = 0.0;
}

Vec2 closestPointOfTarget(GameLuaObject* object, const Vec2& p)
{
    if (!object)
        return p;
    if (isUnitLogic(object->getLogic()))
    {
        const Vec2 c = object->getCenterPosition();
        return Vec2(float(int32_t(c.x)), float(int32_t(c.y)));
    }
    const Vec2 t = object->getPosition();
    const int32_t n = object->getSize();
    Vec2 best(t.x + float(n / 2), t.y + float(n / 2));
    float bestSq = 1000000.0f;
    for (int32_t y = int32_t(t.y); y < int32_t(t.y + float(n)); ++y)
        for (int32_t x = int32_t(t.x); x < int32_t(t.x + float(n)); ++x)
        {
            if (gGrid && gGrid->contains(x, y))
            {
                const GridNode* node = gGrid->node(x, y);
                if (node->walkable && !(gGrid->getWeight(x, y) > 1.0f))
                    continue;
            }
            const float dx = float(x) - p.x;
            const float dy = float(y) - p.y;
            const float sq = dx * dx + dy * dy;
            if (sq < bestSq)
            {
                bestSq = sq;
                best = Vec2(float(x), float(y));
            }
        }
    return best;
}

bool isLineBlocked(const Vec2& from, const Vec2& to, GameLuaObject* ignored)
{
    if (!gGrid)
        return false;
    const Vec2 d = to - from;
    const int32_t n = int32_t(d.length());
    for (int32_t i = 0; i < n; ++i)
    {
        const float t = float(i) / float(n);
        const int32_t x = int32_t(from.x + d.x * t);
        const int32_t y = int32_t(from.y + d.y * t);
        if (!gGrid->contains(x, y) || !(gGrid->getWeight(x, y) > 1.0f))
            continue;
        if (!ignored || gGrid->node(x, y)->object != ignored)
            return true;
    }
    return false;
}

bool targetInRange(GameLuaObject* object, const Vec2& p, bool ignoreLineOfSight, float range)
{
    const Vec2 c = closestPointOfTarget(object, p);
    if (!ignoreLineOfSight && isLineBlocked(p, c, object))
        return false;
    return range >= distance(c, p);
}

GameLuaObject* findClosestWallOnAttackLines(const Vec2& p, bool lowerY, bool higherY, bool lowerX, bool higherX)
{
    if (!gGrid)
        return nullptr;
    const int32_t x0 = int32_t(p.x);
    const int32_t y0 = int32_t(p.y);
    float best = float(2 * gGrid->getWidth());
    GameLuaObject* wall = nullptr;
    // Walks one attack line from the point's cell to the grid's edge; its first wall is kept when it
    // is closer than the best so far (a tie keeps the earlier line's).
    auto scan = [&](int32_t dx, int32_t dy) {
        // Bounded along the walk only: cells off the grid across it have no node.
        auto inside = [&](int32_t x, int32_t y) {
            return dx > 0 ? x < gGrid->getWidth() : dx < 0 ? x >= 0 : dy > 0 ? y < gGrid->getHeight() : y >= 0;
        };
        for (int32_t x = x0, y = y0; inside(x, y); x += dx, y += dy)
        {
            GridNode* node = gGrid->node(x, y);
            GameLuaObject* object = node ? node->object : nullptr;
            if (!object || !object->isWall())
                continue;
            const float d = dx != 0 ? std::fabs(p.x - float(x)) : std::fabs(p.y - float(y));
            if (d < best)
            {
                best = d;
                wall = object;
            }
            return;
        }
    };
    if (higherX)
        scan(1, 0);
    if (lowerX)
        scan(-1, 0);
    if (higherY)
        scan(0, 1);
    if (lowerY)
        scan(0, -1);
    return wall;
}

Vec2 getLastWalkablePos(const Vec2& from, const Vec2& to, bool throughObjects)
{
    Vec2 result = from;
    if (!gGrid)
        return result;
    const bool alongX = std::fabs(to.x - from.x) > std::fabs(to.y - from.y);
    const int32_t fixed = int32_t(alongX ? from.y : from.x);
    const int32_t begin = int32_t(alongX ? from.x : from.y);
    const bool up = alongX ? to.x > from.x : to.y > from.y;
    const int32_t lastCell = (alongX ? gGrid->getWidth() : gGrid->getHeight()) - 1;
    // Upward to the grid's last cell; downward to cell 1, cell 0 not visited.
    const int32_t end = up ? lastCell : 1;
    const int32_t stepBy = up ? 1 : -1;
    if (!up && begin <= 0)
        return result;
    for (int32_t c = begin; up ? c <= end : c >= end; c += stepBy)
    {
        const int32_t x = alongX ? c : fixed;
        const int32_t y = alongX ? fixed : c;
        GridNode* node = gGrid->node(x, y);
        if (!node)
            break;
        if (node->walkable || (throughObjects && node->object))
        {
            result = to;
            continue;
        }
        result = alongX ? Vec2(float(c), from.y) : Vec2(from.x, float(c));
        break;
    }
    return result;
}

bool isCellAttackable(int32_t x, int32_t y)
{
    GridNode* node = gGrid ? gGrid->node(x, y) : nullptr;
    if (!node || !node->object)
        return false;
    if (!node->walkable || gGrid->getWeight(x, y) > 1.0f)
        return true;
    const UpdateLogic* logic = node->object->getLogic();
    if (!logic || logic->getLogicType() != UpdateLogic::ltBuilding)
        return false;
    const gameAPI::Building* building = static_cast<const BuildingUpdateLogic*>(logic)->getBuilding();
    if (!building)
        return false;
    const int32_t type = building->getBuildingType();
    const bool heroPad = type == gameAPI::buildings::btHeroPad || type == gameAPI::buildings::btSpaceHeroPad;
    return heroPad && float(building->getHealth()) > 0.001f;
}

void markCell(const Vec2& p, bool add)
{
    if (!gGrid)
        return;
    const float last = float(gGrid->getWidth() - 1);
    const float x = std::clamp(p.x, 0.0f, last);
    const float y = std::clamp(p.y, 0.0f, float(gGrid->getHeight() - 1));
    const size_t index = size_t(int32_t(y * float(gGrid->getWidth()) + x));
    gGrid->marks()[index] = int8_t(gGrid->marks()[index] + (add ? 1 : -1));
}

int8_t getMark(const Vec2& p)
{
    if (!gGrid)
        return 0;
    const float at = p.y * float(gGrid->getWidth()) + p.x;
    // The formula reaches past the marks for points outside the grid.
    if (!(at > -1.0f) || at >= float(gGrid->marks().size()))
        return 0;
    return gGrid->marks()[size_t(int32_t(at))];
}

void addWallTarget(int32_t x, int32_t y, bool add)
{
    if (!gGrid || !gGrid->contains(x, y))
        return;
    gGrid->wallTargets()[size_t(y * gGrid->getWidth() + x)] += add ? 1 : -1;
}
}  // namespace PathFinder
