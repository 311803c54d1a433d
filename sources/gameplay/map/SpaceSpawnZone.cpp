/*
 * Works out rectangular zones beside the space platforms, draws them as shared tiles and handles
 * their selection. A build collects the zones first and then counts, for each overlay tile, how
 * many zones cover it, so that a tile goes only when its last zone is hidden. Selecting a zone
 * recolours its tiles, calls a script, opens the zone's ground for walking and, at the limit,
 * erases the unselected zones. Zones are addressed by their position in one shared list, so an
 * erase changes the indices of those behind it.
 */
#include "gameplay/map/SpaceSpawnZone.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "common/config/Config.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/Grid.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/UpdateLogic.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrPrivate.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace space_spawn_zone
{
namespace
{
constexpr float kTileColor[4] = {0.4f, 1.0f, 0.0f, 0.6f};
constexpr float kHighlightedColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Equal to the alpha in kTileColor, so a tile that is hidden and shown again looks as it did when
// it was made.
constexpr float kShownAlpha = 0.6f;
constexpr int32_t kDefaultLimit = 2;

std::vector<Zone> gZones;
std::vector<OverlayCell> gOverlay;  // empty until built
// Recounted when a zone is selected; a deselection leaves the number as it was.
int32_t gSelectedCount = 0;
bool gAppeared = true;

// The range test comes first, so the map is asked only about cells inside it.
bool hasPlatformAt(int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < map::kMapWidth && y < map::kMapHeight && map::getSpacePlatformAt(x, y);
}

// The zone's overlay cells that carry no platform, each checked against the
// overlay before it is read.
template <class Fn>
void forEachOverlayCell(const Zone& zone, Fn fn)
{
    // Halving turns map cells into tiles: a zone with y 26 and h 4 covers tile rows 13 and 14.
    // showOverlay walks the same range with the same platform test, and the two must stay alike or
    // the counts would no longer balance.
    for (int32_t j = zone.y / 2; j < (zone.y + zone.h) / 2; ++j)
        for (int32_t i = zone.x / 2; i < (zone.x + zone.w) / 2; ++i)
        {
            if (hasPlatformAt(2 * i, 2 * j))
                continue;
            const int32_t index = i + kOverlayWidth * j;
            if (!ZYR_CHECK_TEXT(i >= 0 && j >= 0 && i < kOverlayWidth && j < kOverlayHeight &&
                                    size_t(index) < gOverlay.size(),
                                "Invalid cell index!"))
                continue;
            fn(gOverlay[size_t(index)]);
        }
}

void setColor(Sprite* sprite, const float (&c)[4])
{
    sprite->setColorRGBA(c[0], c[1], c[2], c[3]);
}

// The strip's cells without a platform, as their bounding rectangle.
struct Bounds
{
    int32_t minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    void add(int32_t x, int32_t y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Before the first add, minX is INT_MAX and maxX is INT_MIN, so the untouched rectangle counts
    // as empty.
    bool empty() const { return minX > maxX; }
};

void addStrip(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t depth, int32_t length, bool rows)
{
    // `rows`: `depth` rows stepping by dy from y0, columns x0..x0+length-1;
    // otherwise `depth` columns stepping by dx from x0, rows y0...
    Bounds b;
    for (int32_t d = 0; d < depth; ++d)
        for (int32_t k = 0; k < length; ++k)
        {
            const int32_t x = rows ? x0 + k : x0 + d * dx;
            const int32_t y = rows ? y0 + d * dy : y0 + k;
            if (x < 0 || y < 0 || x >= map::kMapWidth || y >= map::kMapHeight || hasPlatformAt(x, y))
                continue;
            b.add(x, y);
        }
    // A strip lying wholly on other platforms or off the map makes no zone.
    if (b.empty())
        return;
    Zone zone;
    zone.x = b.minX;
    zone.y = b.minY;
    // Both bounds are inclusive, hence the 1: columns 16 to 25 give a width of 10.
    zone.w = b.maxX - b.minX + 1;
    zone.h = b.maxY - b.minY + 1;
    gZones.push_back(zone);
}

// Each platform adds its strips in the order lower y, higher y, lower x, higher x, and that order
// sets the zone indices. With s = 10 and a platform at (16, 16), the first strip starts at row 15
// and steps back min(16, 4) = 4 rows to row 12, giving the zone 16,12 of 10 x 4.
void collectZones(int32_t s)
{
    for (const Vec2& cell : map::getPlatforms())
    {
        const int32_t px = int32_t(cell.x);
        const int32_t py = int32_t(cell.y);
        const int32_t far = map::kMapWidth;
        if (py > 0)
            addStrip(px, py - 1, 0, -1, std::min(py, kMaxDepth), s, true);
        if (py + s <= far - 1)
            addStrip(px, py + s, 0, 1, std::min(far - (py + s), kMaxDepth), s, true);
        if (px > 0)
            addStrip(px - 1, py, -1, 0, std::min(px, kMaxDepth), s, false);
        if (px + s <= far - 1)
            addStrip(px + s, py, 1, 0, std::min(far - (px + s), kMaxDepth), s, false);
    }
}

void showOverlay()
{
    Material* material = Material::get("platform_spawn_zone");
    if (!material && !gZones.empty())
        ZYR_LOG_WARNING("Couldn't find the material 'platform_spawn_zone': the spawn zones show no tiles\n");
    for (const Zone& zone : gZones)
        for (int32_t j = zone.y / 2; j < (zone.y + zone.h) / 2; ++j)
            for (int32_t i = zone.x / 2; i < (zone.x + zone.w) / 2; ++i)
            {
                if (hasPlatformAt(2 * i, 2 * j))
                    continue;
                const int32_t index = i + kOverlayWidth * j;
                if (!ZYR_CHECK_TEXT(i >= 0 && j >= 0 && i < kOverlayWidth && j < kOverlayHeight, "Invalid cell index!"))
                    continue;
                OverlayCell& cell = gOverlay[size_t(index)];
                // The count goes up even without a material or sprite, because hideZone lowers it
                // for each covered tile regardless. A second zone on the same tile finds the
                // sprite already there and only adds to the count.
                cell.count += 1;
                if (cell.sprite || !material)
                    continue;
                // Tile i spans the cells 2i and 2i + 1, so its middle is at 2i + 0.5: tile (11,
                // 13) is centred on cell position (22.5, 26.5).
                const Vec2 centre = map::cellToPos(Vec2(float(2 * i) + 0.5f, float(2 * j) + 0.5f));
                Sprite* tile = Sprite::create(material, int32_t(centre.y) + kTileLayerOffset);
                if (!tile)
                    continue;
                tile->keepForOwner();
                tile->setPosition(centre - tile->getSize() * 0.5f);
                setColor(tile, kTileColor);
                cell.sprite = tile;
            }
}

// Undoes one zone's share of the counts made by showOverlay; tiles that another zone still covers
// keep their sprite.
void hideZone(const Zone& zone)
{
    forEachOverlayCell(zone, [](OverlayCell& cell) {
        cell.count -= 1;
        if (cell.count <= 0)
        {
            Sprite::remove(cell.sprite);
            cell.sprite = nullptr;
        }
    });
}

void makeWalkable(const Zone& zone)
{
    Grid* grid = PathFinder::getGrid();
    if (!grid)
        return;
    for (int32_t y = zone.y; y < zone.y + zone.h; ++y)
        for (int32_t x = zone.x; x < zone.x + zone.w; ++x)
            if (GridNode* node = grid->node(x, y))
                node->walkable = 1;
}

// The zones an attacker may open: the space base config's count.
int32_t attackLimit()
{
    return plist::getInt(
        plist::getElem(config::getConfigByName("space_star_base"), "space_attack_platform_build_count"), kDefaultLimit);
}

bool validIndex(int32_t index)
{
    return ZYR_CHECK_TEXT(index >= 0 && size_t(index) < gZones.size(), "Invalid index for spawn zone!");
}

int l_setIsSpawnZoneAppeared(lua_State* L)
{
    setIsSpawnZoneAppeared(luaZyr::fromLua<bool>(L, 1));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"space_spawn_zone_setIsSpawnZoneAppeared", l_setIsSpawnZoneAppeared},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace

// The order matters: clear removes the old sprites while the overlay still points to them, and the
// new overlay must have its full size before showOverlay indexes it. With a platform size below 1
// there are no zones, but the overlay still exists.
void build()
{
    clear();
    gOverlay.assign(size_t(kOverlayWidth * kOverlayHeight), OverlayCell());
    const int32_t s = gameAPI::Building::getSizeOnMap(gameAPI::buildings::btSpacePlatform);
    if (s >= 1)
        collectZones(s);
    showOverlay();
}

// The sprites are removed before the overlay is emptied, as it holds the pointers to them. Ground
// that was made walkable is not changed back here.
void clear()
{
    gZones.clear();
    for (OverlayCell& cell : gOverlay)
        Sprite::remove(cell.sprite);
    gOverlay.clear();
    gSelectedCount = 0;
    gAppeared = true;
}

int32_t findZoneAt(const Vec2& point)
{
    const Vec2 c = map::posToCell(point);
    // Adding 0.5 before the cut rounds to the nearest cell: 17.6 becomes 18 and 13.2 becomes 13.
    const int32_t a = int32_t(c.x + 0.5f);
    const int32_t b = int32_t(c.y + 0.5f);
    int32_t best = -1;
    int32_t bestArea = 0;
    for (size_t k = 0; k < gZones.size(); ++k)
    {
        const Zone& z = gZones[k];
        if (a < z.x || a >= z.x + z.w || b < z.y || b >= z.y + z.h)
            continue;
        if (z.spawned)
            return -1;
        // The strict comparison keeps the earlier zone when two have the same area.
        if (z.w * z.h > bestArea)
        {
            best = int32_t(k);
            bestArea = z.w * z.h;
        }
    }
    return best;
}

bool isSelected(int32_t index)
{
    return validIndex(index) && gZones[size_t(index)].selected != 0;
}

// Deselecting ends after the recolouring, so the zone stays spawned and its ground stays walkable.
// Selecting goes on to the script call and the limit, even if the zone was selected already.
void select(int32_t index, bool selected)
{
    if (!validIndex(index))
        return;
    Zone& zone = gZones[size_t(index)];
    // Tiles are touched only on a real change, so selecting a zone twice does not raise their
    // highlight counts twice.
    if ((zone.selected != 0) != selected)
    {
        zone.selected = selected ? 1 : 0;
        forEachOverlayCell(zone, [selected](OverlayCell& cell) {
            cell.highlighted = selected ? cell.highlighted + 1 : std::max(0, cell.highlighted - 1);
            if (!cell.sprite)
                return;
            // A tile shared by two selected zones stays highlighted until both are deselected.
            // setColor also sets the alpha, so a tile that returns to the plain colour while the
            // zones are hidden must be made transparent again.
            setColor(cell.sprite, cell.highlighted <= 0 ? kTileColor : kHighlightedColor);
            if (cell.highlighted <= 0 && !gAppeared)
                cell.sprite->setAlpha(0.0f);
        });
    }
    if (!selected)
        return;
    gSelectedCount = int32_t(std::count_if(gZones.begin(), gZones.end(), [](const Zone& z) { return z.selected; }));
    const int32_t limit = attackLimit();
    UpdateLogic::callGlobalProc(nullptr, "spawnSelectedSpaceZone", gSelectedCount, limit);
    // The script may have cleared the zones under us.
    for (size_t k = 0; k < gZones.size();)
    {
        // Zones are looked up afresh here; the reference taken before the script call may no
        // longer be valid.
        Zone& z = gZones[k];
        if (z.selected)
        {
            z.spawned = 1;
            makeWalkable(z);
            ++k;
        }
        else if (gSelectedCount >= limit)
        {
            hideZone(z);
            // The next zone moves into position k, so k does not advance. Indices that callers
            // kept from before are out of date after this.
            gZones.erase(gZones.begin() + std::ptrdiff_t(k));
        }
        else
            ++k;
    }
}

void setIsSpawnZoneAppeared(bool appeared)
{
    if (appeared == gAppeared)
        return;
    // Highlighted tiles are passed over below, so selected zones stay visible while the others are
    // hidden.
    gAppeared = appeared;
    for (OverlayCell& cell : gOverlay)
        if (cell.sprite && cell.highlighted <= 0)
            cell.sprite->setAlpha(appeared ? kShownAlpha : 0.0f);
}

int32_t getNumZones()
{
    return int32_t(gZones.size());
}

// The pointer leads into the zone list itself, so a build, a clear or a selection that erases
// zones can leave it dangling.
const Zone* getZone(int32_t index)
{
    return index >= 0 && size_t(index) < gZones.size() ? &gZones[size_t(index)] : nullptr;
}

const OverlayCell* getOverlayCell(int32_t i, int32_t j)
{
    if (i < 0 || j < 0 || i >= kOverlayWidth || j >= kOverlayHeight || gOverlay.empty())
        return nullptr;
    return &gOverlay[size_t(i + kOverlayWidth * j)];
}

int32_t getSelectedCount()
{
    return gSelectedCount;
}
}  // namespace space_spawn_zone
