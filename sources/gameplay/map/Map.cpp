/*
 * Reads and edits the nodes of the path finder's grid, converts between cells and scene points,
 * and manages the map description, the scene object queue and the ground tiles. The fill and
 * release functions work in pairs on a square footprint; what they write into the nodes is what
 * the placement and free-cell queries later read. Call init before createGameObject, since it
 * creates the queue the objects join, and loadFromPlist before createSprites, which refuses to run
 * without a description. The description, the tile list and the resize registration are shared
 * module state. Tiles are torn down by destroySprites, not by shutdown.
 */
#include "gameplay/map/Map.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/idle/Idle.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/pathfinder/OneStepMover.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "math/Random.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "gameplay/perf_manager/PerfManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace map
{
namespace
{
// Owned here: loadFromPlist swaps it and shutdown clears it, so an element obtained through
// getLoadedInfo must not be kept across either call.
plist::Element* gLoadedInfo = nullptr;
// Empty means that no tiles exist; createTileSprites refuses to run otherwise, and destroySprites
// empties it again.
std::vector<Sprite*> gTiles;
// Keeps the resize callback registered at most once, and tells destroySprites whether there is one
// to remove.
bool gResizeRegistered = false;

// Indexed by surface kind, so the order is part of the texture names, and the space prefix must
// stay at index kSpaceSurface. Kind 2 with tile 4 gives "winter_map_tile_4".
constexpr const char* kSurfacePrefixes[kNumSurfaces] = {"", "crystals_", "winter_", "lava_", "desert_", "space_"};
constexpr int32_t kGroundTileLayer = -4000;
constexpr int32_t kSpaceTileLayer = -4001;
constexpr float kTileSide = 2048.0f;
// The space background is fitted to the screen from these sizes.
constexpr Vec2 kSpaceReferenceScreen(2028.0f, 1200.0f);
constexpr Vec2 kSpaceBackgroundSize(2028.0f, 2048.0f);
constexpr uint32_t kQueueCapacity = 1024;

Grid* grid()
{
    return PathFinder::getGrid();
}

// Null without a grid, so a caller needs one test for both a missing grid and a missing node.
GridNode* nodeAt(int32_t x, int32_t y)
{
    Grid* g = grid();
    return g ? g->node(x, y) : nullptr;
}

// Calls `visit(node, i, j)` for every cell of the n x n footprint inside the grid.
template <class F>
void forFootprint(const Vec2& cell, int32_t n, F visit)
{
    // Cells without a node are skipped silently, so a footprint that crosses the edge is visited
    // in part. Callers that need the whole footprint ask footprintInside first.
    Grid* g = grid();
    if (!g)
        return;
    const int32_t x0 = wholeCell(cell.x);
    const int32_t y0 = wholeCell(cell.y);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            GridNode* node = g->node(x0 + i, y0 + j);
            if (node)
                visit(*node, i, j);
        }
}

// The footprint's cells outside the grid are reported once.
bool footprintInside(const Vec2& cell, int32_t n)
{
    // Two opposite corners decide, because an upright square lies inside when both of them do. On
    // an 84-cell grid, cell 81 with n = 3 ends at 83 and fits, while cell 82 ends at 84 and does
    // not. Without a grid the answer is false.
    Grid* g = grid();
    if (!g)
        return false;
    const int32_t x0 = wholeCell(cell.x);
    const int32_t y0 = wholeCell(cell.y);
    return g->contains(x0, y0) && g->contains(x0 + n - 1, y0 + n - 1);
}

// Tests the untruncated value: -0.5 is outside here although wholeCell would turn it into 0, and
// 83.9 is still inside a limit of 84.
bool isOutside(float c, int32_t limit)
{
    return c < 0.0f || c >= float(limit);
}

void fitSpaceTile(Sprite* tile, const Vec2& screen)
{
    // The larger ratio wins, so the picture keeps its proportions and covers the screen on both
    // axes. A 1014 x 900 screen gives 0.5 and 0.75; the scale 0.75 makes the tile 1521 x 1536.
    const float scale = std::max(screen.x / kSpaceReferenceScreen.x, screen.y / kSpaceReferenceScreen.y);
    tile->setSize(kSpaceBackgroundSize * scale);
}

Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

void onScreenResized(unsigned char, void*)
{
    const Vec2 screen = screenSize();
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (base && base->isSpaceBase())
    {
        // A space base has a single tile, so refitting the front one is enough. The list can be
        // empty if its material or sprite could not be made.
        if (!gTiles.empty())
            fitSpaceTile(gTiles.front(), screen);
        return;
    }
    for (Sprite* tile : gTiles)
        tile->setPosition(Vec2((screen.x - tile->getSize().x) * 0.5f, tile->getPosition().y));
}
}  // namespace

// ---- Conversions

Vec2 cellToPos(const Vec2& cell)
{
    // Both cell axes move a point along x, but they pull y in opposite directions, which makes the
    // diamond layout. Cell (0, 0) lands on the origin, and cell (1, 0) lands 35.4717 further in x
    // and 20.503145 lower in y.
    return Vec2(kOriginX + kCellHalfWidth * (cell.x + cell.y), kOriginY + kCellHalfHeight * (cell.y - cell.x));
}

Vec2 posToCell(const Vec2& pos, bool withCamera)
{
    Vec2 p = pos;
    if (withCamera)
        if (Render* render = Render::get())
            p += render->getView2D()->getPosition() - render->getScreenSize() * 0.5f;
    // Undoes cellToPos: a is cell.x + cell.y and b is cell.y - cell.x, so half their difference is
    // x and half their sum is y. For a = 1 and b = -1 the cell is (1, 0). The result keeps its
    // fraction; callers that need a whole cell must truncate it.
    const float a = (p.x - kOriginX) / kCellHalfWidth;
    const float b = (p.y - kOriginY) / kCellHalfHeight;
    return Vec2((a - b) * 0.5f, (a + b) * 0.5f);
}

Vec2 scaleCellToMap(const Vec2& v)
{
    // The same transform as cellToPos without the origin, for offsets and extents instead of
    // places: (1, 1) becomes (70.9434, 0).
    return Vec2(kCellHalfWidth * (v.x + v.y), kCellHalfHeight * (v.y - v.x));
}

Vec2 getCellSizes()
{
    // These are the half width and half height of the diamond, not its full sides.
    return Vec2(kCellHalfWidth, kCellHalfHeight);
}

Vec2 getMapSize()
{
    return Vec2(float(kMapWidth), float(kMapHeight));
}

Vec2 getWorldSize()
{
    return Vec2(kWorldWidth, kWorldHeight);
}

// ---- Cells

bool isCellFree(const Vec2& cell)
{
    const int32_t x = wholeCell(cell.x);
    const int32_t y = wholeCell(cell.y);
    GridNode* node = nodeAt(x, y);
    // A weight of exactly 1 still leaves the cell free; anything above blocks it. This is how
    // cells taken through fillCellsWithWeight become occupied, since that function leaves walkable
    // alone. A node implies a grid, so grid() needs no second test.
    return node && node->walkable && !(grid()->getWeight(x, y) > 1.0f);
}

bool canEstablishRect(const Vec2& cell, const Vec2& size)
{
    const int32_t x0 = wholeCell(cell.x);
    const int32_t y0 = wholeCell(cell.y);
    const int32_t w = wholeCell(size.x);
    const int32_t h = wholeCell(size.y);
    // The last cell is included: a width of 3 fits at 75, where it ends at 77, and is refused at
    // 76. A zero size within the limits passes, because the loops below then test nothing.
    if (x0 < kFirstBuildableCell || y0 < kFirstBuildableCell || x0 + w - 1 > kLastBuildableCell ||
        y0 + h - 1 > kLastBuildableCell)
        return false;
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j)
        {
            GridNode* node = nodeAt(x0 + i, y0 + j);
            if (!node || !node->walkable || !node->buildable)
                return false;
        }
    return true;
}

bool canEstablishSquare(const Vec2& cell, int32_t n)
{
    return canEstablishRect(cell, Vec2(float(n), float(n)));
}

void fillCellsWithObject(const Vec2& cell, int32_t n, GameLuaObject* object)
{
    if (!object)
        return;
    if (object->isSpacePlatform())
    {
        // Platforms live in a node field of their own and go through fillCellsWithSpacePlatform,
        // so that an object can stand on top of one.
        ZYR_REPORT("Try to fill cells with space platform!");
        return;
    }
    // Checked before the first write, so a footprint that crosses the edge changes no cell at all.
    if (!ZYR_CHECK_TEXT(footprintInside(cell, n), "Try to set object from invalid coords!"))
        return;
    const uint8_t inner = object->isWalkable() ? 1 : 0;
    forFootprint(cell, n, [&](GridNode& node, int32_t i, int32_t j) {
        node.object = object;
        node.buildable = 0;
        // From three cells a side, the outer ring stays walkable so that units can pass between
        // neighbouring objects. With n = 3 the eight border cells are walkable and just the middle
        // one follows the object; with n = 2 all four follow it.
        const bool border = i == 0 || j == 0 || i == n - 1 || j == n - 1;
        node.walkable = (n >= 3 && border) ? 1 : inner;
    });
}

void releaseCellsWithObject(const Vec2& cell, int32_t n)
{
    // Clears the cells whatever object they hold. When an object moves, release its old footprint
    // before filling the new one, or the cells the two share end up empty.
    forFootprint(cell, n, [](GridNode& node, int32_t, int32_t) {
        node.object = nullptr;
        node.walkable = 1;
        node.buildable = 1;
    });
}

void fillCellsWithWeight(const Vec2& cell, int32_t n, float weight, GameLuaObject* object)
{
    const bool platform = object && object->isSpacePlatform();
    Grid* g = grid();
    forFootprint(cell, n, [&](GridNode& node, int32_t, int32_t) {
        // A platform must not displace the object recorded in the cell, so its fill changes just
        // the weight and the buildable flag.
        if (!platform)
            node.object = object;
        node.buildable = 0;
        g->setWeight(node.x, node.y, weight);
    });
}

void releaseCellsWithWeight(const Vec2& cell, int32_t n)
{
    // May be null, but the visitor that uses it runs only when forFootprint has found a grid.
    Grid* g = grid();
    forFootprint(cell, n, [&](GridNode& node, int32_t, int32_t) {
        node.object = nullptr;
        node.buildable = 1;
        g->setWeight(node.x, node.y, 0.0f);
    });
}

void fillCellsWithObjectType(const Vec2& cell, int32_t n, int32_t type)
{
    // The type is narrowed to eight bits, so it has to lie in 0..255 to be stored unchanged.
    forFootprint(cell, n, [&](GridNode& node, int32_t, int32_t) { node.objectType = uint8_t(type); });
}

GameLuaObject* getObjectAt(int32_t x, int32_t y)
{
    // An empty cell and a cell without a node both give null, and nothing is reported, unlike in
    // getSpacePlatformAt.
    GridNode* node = nodeAt(x, y);
    return node ? node->object : nullptr;
}

// ---- Space platforms

bool canEstablishPlatform(const Vec2& cell, int32_t n, bool checkConnection)
{
    const int32_t x0 = wholeCell(cell.x);
    const int32_t y0 = wholeCell(cell.y);
    if (x0 < kFirstBuildableCell || y0 < kFirstBuildableCell || x0 + n > kLastBuildableCell + 1 ||
        y0 + n > kLastBuildableCell + 1)
        return false;
    // Corners are enough among platforms of equal side: when two such squares overlap, each has a
    // corner inside the other. A platform that is being moved counts as an obstacle too until its
    // cells are released.
    for (const auto& [x, y] :
         {std::pair{x0, y0}, std::pair{x0 + n - 1, y0}, std::pair{x0, y0 + n - 1}, std::pair{x0 + n - 1, y0 + n - 1}})
        if (const GridNode* node = nodeAt(x, y); node && node->spacePlatform)
            return false;
    if (!checkConnection)
        return true;
    // Grows a group outwards from the new platform, moving platforms over from the rest as they
    // touch a member. Whatever remains in the rest is cut off.
    std::vector<Vec2> rest = getPlatforms();
    std::vector<Vec2> group{Vec2(float(x0), float(y0))};
    // Sides must touch along some length. With n = 6, platforms at (6, 6) and (12, 8) are joined,
    // since dx is 6 and dy is 2; (6, 6) and (12, 12) meet at a corner and are not.
    const auto adjacent = [n](const Vec2& a, const Vec2& b) {
        const float dx = std::fabs(a.x - b.x);
        const float dy = std::fabs(a.y - b.y);
        return (dx == float(n) && dy < float(n)) || (dy == float(n) && dx < float(n));
    };
    // A platform may touch one that joins later in the same pass, hence the repeats. A pass that
    // joins nothing changes nothing more, and a useful one removes at least one entry, so as many
    // passes as there were platforms suffice for the longest chain.
    for (size_t pass = 0, passes = rest.size(); pass < passes && !rest.empty(); ++pass)
        for (size_t i = 0; i < rest.size();)
        {
            bool joined = false;
            for (const Vec2& member : group)
                joined = joined || adjacent(rest[i], member);
            if (!joined)
            {
                ++i;
                continue;
            }
            group.push_back(rest[i]);
            // The index stays put, because the next entry slides into the freed place.
            rest.erase(rest.begin() + std::ptrdiff_t(i));
        }
    // With no other platforms the rest starts empty, so the first platform may stand alone.
    return rest.empty();
}

void fillCellsWithSpacePlatform(const Vec2& cell, int32_t n, GameLuaObject* platform)
{
    if (!platform)
        return;
    if (!platform->isSpacePlatform())
    {
        ZYR_REPORT("Try to fill cells with object!");
        return;
    }
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    const bool battle =
        base && (base->getMode() == gameAPI::StarBase::modeAttack || base->getMode() == gameAPI::StarBase::modeReplay);
    const gameAPI::Building* building = platform->getBuilding();
    // Outside battles a platform at level 0, or one without a building, leaves its cells closed.
    const uint8_t usable = battle || (building && building->getLevel() > 0) ? 1 : 0;
    if (!ZYR_CHECK_TEXT(footprintInside(cell, n), "Try to set space platform from invalid coords!"))
        return;
    forFootprint(cell, n, [&](GridNode& node, int32_t, int32_t) {
        // Filling again with the same platform is allowed, so a repeated call can open the cells
        // once the building's level is above 0.
        if (node.spacePlatform && node.spacePlatform != platform)
            ZYR_REPORT("Try to move space platform to seized cell!");
        else
            node.spacePlatform = platform;
        node.buildable = usable;
        node.walkable = usable;
    });
}

void releaseCellsWithSpacePlatform(const Vec2& cell, int32_t n)
{
    // The reverse of releaseCellsWithObject: cells without a platform are open space, so they
    // become closed, not free.
    forFootprint(cell, n, [](GridNode& node, int32_t, int32_t) {
        node.spacePlatform = nullptr;
        node.walkable = 0;
        node.buildable = 0;
    });
}

GameLuaObject* getSpacePlatformAt(int32_t x, int32_t y)
{
    Grid* g = grid();
    if (!g)
        return nullptr;
    // Tested first because the node is used below without a null check.
    if (!g->contains(x, y))
    {
        ZYR_REPORT("Try to get space platform from invalid coords!");
        return nullptr;
    }
    return g->node(x, y)->spacePlatform;
}

std::vector<Vec2> getPlatforms()
{
    std::vector<Vec2> platforms;
    // Stepping by the platform's side hits a platform of that side exactly once, even when it is
    // off the lattice: any run of that many cells within the limits holds one lattice cell. The
    // lower limit of 1 keeps the loops moving if the size is 0.
    const int32_t step = std::max(gameAPI::Building::getSizeOnMap(gameAPI::buildings::btSpacePlatform), 1);
    for (int32_t y = kFirstBuildableCell; y <= kLastBuildableCell; y += step)
        for (int32_t x = kFirstBuildableCell; x <= kLastBuildableCell; x += step)
        {
            const GridNode* node = nodeAt(x, y);
            // The position comes from the platform itself, since the lattice cell that was hit may
            // lie anywhere within it.
            if (node && node->spacePlatform)
                platforms.push_back(node->spacePlatform->getGamePosition()->getPosition());
        }
    return platforms;
}

Vec2 getUnitLastJourneyDestination()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (base && base->isSpaceBase())
    {
        const std::vector<Vec2> platforms = getPlatforms();
        if (platforms.empty())
            return Vec2();
        const Vec2 first = platforms[size_t(math::randomInt(0, int32_t(platforms.size()) - 1))];
        const GameLuaObject* platform = getSpacePlatformAt(int32_t(first.x), int32_t(first.y));
        // At least 1, so that the random range 0..s - 1 below is never reversed.
        const int32_t s = std::max(platform ? platform->getSize() : 1, 1);
        const float dx = float(math::randomInt(0, s - 1));
        const float dy = float(math::randomInt(0, s - 1));
        // The half cell aims at the middle of the chosen cell: a platform of side 3 at 10 gives
        // 10.5, 11.5 or 12.5.
        return Vec2(first.x + 0.5f + dx, first.y + 0.5f + dy);
    }
    const int32_t last = kMapWidth - 1;
    // One draw picks the edge and a second the place along it, so a corner can come from either of
    // its two edges.
    switch (math::randomInt(1, 4))
    {
    case 1:
        return Vec2(float(math::randomInt(0, last)), 0.0f);
    case 2:
        return Vec2(0.0f, float(math::randomInt(0, last)));
    case 3:
        return Vec2(float(last), float(math::randomInt(0, last)));
    default:
        return Vec2(float(math::randomInt(0, last)), float(last));
    }
}

// The grid limits are tested first, so the border view is asked only about cells within them.
bool isCellOutOfSpace(const Vec2& cell)
{
    // Inside the grid a space base's border view tells the open space apart.
    return isOutside(cell.x, kMapWidth) || isOutside(cell.y, kMapHeight) || starbase_border::isOutsidePlatforms(cell);
}

Vec2 clampToGrid(Vec2& cell)
{
    // Both axes are judged before either is changed. (-3, 40) becomes (0, 40) and (90, 40) becomes
    // (83, 40), but (-3, 90) has both outside and is returned as it came.
    const bool outX = isOutside(cell.x, kMapWidth);
    const bool outY = isOutside(cell.y, kMapHeight);
    if (outX && !outY)
        cell.x = cell.x < 0.0f ? 0.0f : float(kMapWidth - 1);
    else if (outY && !outX)
        cell.y = cell.y < 0.0f ? 0.0f : float(kMapHeight - 1);
    return cell;
}

// ---- The module

void init()
{
    ZYR_CHECK_TEXT(!gLoadedInfo, "!gLoadedInfo.isValid()");
    vary::QueueParams params;
    params.capacity = kQueueCapacity;
    params.minStep = 0.01f;
    params.maxStep = 0.25f;
    params.name = "GAME_LUA_OBJECTS_VARY_QUEUE";
    vary::createQueue(game_queues::kLuaObjects, params);
}

void loadFromPlist(const char* path, int32_t storage)
{
    const auto st = file::StorageType(storage);
    if (!file::isExists(st, path))
        ZYR_LOG_INFO("file not found (%s)\n", path);
    // The new description is loaded before the old one is cleared, and it takes over whatever the
    // load gave. If that is null, the old one is gone all the same, and the sprite functions
    // refuse to run.
    plist::Element* loaded = tools::loadPlistFromFile(path, st);
    plist::Elem old(gLoadedInfo);
    plist::clear(old);
    gLoadedInfo = loaded;
}

plist::Elem getLoadedInfo()
{
    return plist::Elem(gLoadedInfo);
}

void shutdown()
{
    one_step_mover::clear();
    vary::destroyQueue(game_queues::kLuaObjects);
    // The same quality test that guards idle::init in createSprites. The base's mode is not
    // considered, so this also runs when an attack or a space base kept the scenery from being
    // created.
    if (perf_manager::getQualityLevel() > 0)
        idle::shutdown();
    plist::Elem old(gLoadedInfo);
    plist::clear(old);
    // Reset so that a later init passes its check.
    gLoadedInfo = nullptr;
}

GameLuaObject* createGameObject(const char* name)
{
    auto* object = new GameLuaObject();
    lua_State* L = luaZyr::getState();
    // Stays -1 when there is no Lua state, the call fails or the script returns something else;
    // the object is still created and queued.
    int32_t ref = -1;
    if (L)
    {
        // Remembered so that the stack returns to this height whatever the call left on it.
        const int top = lua_gettop(L);
        luaZyr::pushNamedFunction(L, nullptr, "LuaCreateGameObject");
        luaZyr::toLua(L, name);
        lua_support::pushGameObject(L, object);
        if (luaZyr::callWithReport(L, 2, 1, elError, "%s %s\n", "LuaCreateGameObject"))
        {
            // A number is the script's own registry reference; an object
            // gets one here.
            if (lua_type(L, -1) == LUA_TNUMBER)
                ref = int32_t(lua_tointeger(L, -1));
            else if (lua_istable(L, -1) || lua_isuserdata(L, -1))
                ref = luaZyr::makeRegistryRef(L, -1);
        }
        lua_settop(L, top);
    }
    // Bound before it joins the queue, so an object found there already has its reference.
    object->setLuaObj(ref);
    if (!ZYR_CHECK_TEXT(vary::add(object, game_queues::kLuaObjects), "res"))
    {
        object->release();
        return nullptr;
    }
    return object;
}

GameLuaObject** getGameObjects(int32_t& count)
{
    count = 0;
    // The array is reinterpreted as it is, without adjusting the pointers, so Vary has to stay at
    // the very start of GameLuaObject. A null result always comes with a count of 0.
    Vary** objects = vary::getQueueObjects(game_queues::kLuaObjects, count);
    if (!objects)
        count = 0;
    // Only scene objects join this queue.
    return reinterpret_cast<GameLuaObject**>(objects);
}

void destroyGameObject(GameLuaObject* object)
{
    if (object)
        object->removeSelf();
}

void bindBuilding(GameLuaObject* object, gameAPI::Building* building)
{
    if (!object || !building)
        return;
    const int32_t type = building->getBuildingType();
    // Types without buildings (13, 14) and types past the table have no class.
    if (type < 0 || type > 56 || type == 13 || type == 14)
    {
        ZYR_REPORT("Unknown building type!");
        return;
    }
    // Every kind is still the plain class the factory made.
    object->setStarbaseObjectAPI(building);
}

bool createTileSprites(int32_t kind)
{
    // Changing the surface takes a destroySprites first; tiles are not replaced in place.
    if (!gTiles.empty())
    {
        ZYR_REPORT("Map sprites already created!");
        return false;
    }
    if (kind < 0 || kind >= kNumSurfaces)
    {
        ZYR_REPORT("Invalid map sprites type!");
        return false;
    }
    if (!ZYR_CHECK_TEXT(gLoadedInfo, "gLoadedInfo.isValid()"))
        return false;
    // A missing tile does not stop the loop. After a false result some tiles may exist, and they
    // still need destroySprites.
    bool result = true;
    const bool space = kind == kSpaceSurface;
    const int32_t count = space ? 1 : 6;
    for (int32_t i = 0; i < count; ++i)
    {
        SimpleString<64> name;
        name.format("%smap_tile_%d", kSurfacePrefixes[kind], i);
        Material* material = Material::get(name.c_str());
        if (!ZYR_CHECK_TEXT(material, "tileMat"))
        {
            result = false;
            continue;
        }
        Sprite* tile = Sprite::create(material, space ? kSpaceTileLayer : kGroundTileLayer);
        if (!tile)
        {
            result = false;
            continue;
        }
        if (space)
        {
            tile->addFlags(SPRITE_FLAG_SCREEN_SPACE);
            tile->setPosition(Vec2(0.0f, 0.0f));
            fitSpaceTile(tile, screenSize());
        }
        else
            tile->setPosition(Vec2(float(i % 3) * kTileSide, float(i / 3) * kTileSide));
        // The list never grows past the limit promised in the header. Ground tiles are laid out in
        // three columns and two rows: tile 4 goes to (2048, 2048), and three tiles of 2048 make up
        // the world width of 6144.
        ZYR_FATAL_CHECK(gTiles.size() < kMaxTileSprites);
        tile->keepForOwner();
        gTiles.push_back(tile);
    }
    // Just the space picture depends on the screen size, so ground tiles register no callback.
    if (space && !gResizeRegistered)
    {
        event::regCallback(EVENT_SCREEN_RESIZED, onScreenResized);
        gResizeRegistered = true;
    }
    return result;
}

bool createSprites()
{
    if (!ZYR_CHECK_TEXT(gLoadedInfo, "gLoadedInfo.isValid()"))
        return false;
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The base's chosen surface; a space base always shows space.
    const int32_t kind = base ? base->getSurfaces().getCurrentSurfaceTypeForLoad(base->isSpaceBase()) : 0;
    // The scenery below is created even if a tile is missing; the returned value speaks for the
    // tiles alone.
    const bool tiles = createTileSprites(kind);
    // Idle scenery only above the lowest quality, outside attacks and space bases.
    const bool attack = base && base->getMode() == gameAPI::StarBase::modeAttack;
    // Without a base both tests are false, so the scenery is created as for a ground base at home.
    const bool space = base && base->isSpaceBase();
    if (perf_manager::getQualityLevel() > 0 && !attack && !space)
    {
        idle::init("configs/idle.plist");
        plist::Elem idles = plist::getElem(plist::Elem(gLoadedInfo), "idles");
        for (uint32_t i = 0; i < plist::getNumElems(idles); ++i)
            idle::create(plist::getElemByIndex(idles, i));
    }
    return tiles;
}

void destroySprites()
{
    for (Sprite* tile : gTiles)
        tile->destroy();
    // Emptying the list lets createTileSprites run again, and leaves no pointers to destroyed
    // sprites for the resize handler.
    gTiles.clear();
    if (gResizeRegistered)
    {
        event::unregCallback(EVENT_SCREEN_RESIZED, onScreenResized);
        gResizeRegistered = false;
    }
}

const std::vector<Sprite*>& getTileSprites()
{
    return gTiles;
}
}  // namespace map
