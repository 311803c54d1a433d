/*
 * Answers which cells an open teleport reaches and whether a spot suits a new one, over one
 * file-wide list of raw teleport pointers. Adding a teleport also sets the shared squared radius;
 * removing one leaves that radius as it is. The zone queries walk the list in opening order and
 * read centres, ranges and capacities afresh, so a listed pointer must stay valid until it is
 * removed. The placement check uses neither list nor radius, just free cells and base cells.
 */
#include "gameplay/map/TeleportZones.h"

#include "gameplay/map/Map.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"

#include "gameplay/update_logic/techs_logic/TechKinds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace map
{
namespace
{
// The open teleports; each zone's centre, range and capacity are read from
// its teleport, which removes itself before it goes.
std::vector<techs_logic::TeleportUpdateLogic*> gZones;
// The squared range of the zone added last, used for every zone.
double gRadiusSq = 0.0;

double distanceSq(const Vec2& a, const Vec2& b)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    return dx * dx + dy * dy;
}

// The base's own cells, as the border view marks them (none without a view).
bool insideBase(const Vec2& cell)
{
    return starbase_border::isInside(cell);
}
}  // namespace

void addTeleportZone(techs_logic::TeleportUpdateLogic* teleport)
{
    // A null or already listed teleport returns before the radius is touched, so adding one again
    // does not refresh gRadiusSq.
    if (!teleport || std::find(gZones.begin(), gZones.end(), teleport) != gZones.end())
        return;
    gZones.push_back(teleport);
    gRadiusSq = double(teleport->getRange()) * double(teleport->getRange());
}

void removeTeleportZone(techs_logic::TeleportUpdateLogic* teleport)
{
    const auto it = std::find(gZones.begin(), gZones.end(), teleport);
    if (it != gZones.end())
        gZones.erase(it);
}

int32_t getNumTeleportZones()
{
    return int32_t(gZones.size());
}

bool isInTeleportZone(const Vec2& cell)
{
    for (const techs_logic::TeleportUpdateLogic* zone : gZones)
        if (distanceSq(zone->getCenterPosition(), cell) < gRadiusSq)
            return true;
    return false;
}

bool findFreeCellInTeleportZone(Vec2& cell)
{
    for (const techs_logic::TeleportUpdateLogic* zone : gZones)
    {
        const Vec2 centre = zone->getCenterPosition();
        if (distanceSq(centre, cell) > gRadiusSq)
            continue;
        const int32_t r = int32_t(zone->getRange());
        if (r < 0)
            continue;
        // The box runs from centre - r - 1 to centre + r: centre 10 and r 3 give 6 to 13, 8 cells
        // a side. The circle test drops its corners, and the scan takes the lowest x, then the
        // lowest y, not the nearest cell.
        const int32_t x0 = int32_t(centre.x) - r - 1;
        const int32_t y0 = int32_t(centre.y) - r - 1;
        const int32_t side = 2 * (r + 1);
        for (int32_t x = x0; x < x0 + side; ++x)
            for (int32_t y = y0; y < y0 + side; ++y)
            {
                const Vec2 c{float(x), float(y)};
                if (distanceSq(centre, c) <= gRadiusSq && isCellFree(c))
                {
                    cell = c;
                    return true;
                }
            }
    }
    return false;
}

bool isBaseCell(const Vec2& cell, int32_t count, techs_logic::TeleportUpdateLogic** teleport)
{
    if (count > 0)
        for (techs_logic::TeleportUpdateLogic* zone : gZones)
        {
            if (!(distanceSq(zone->getCenterPosition(), cell) < gRadiusSq))
                continue;
            // Written before the capacity check, so a full zone is reported too. If several full
            // zones overlap, the last one met stays; if none is met, the caller's pointer is left
            // untouched.
            if (teleport)
                *teleport = zone;
            if (zone->getCapacityLeft() >= count)
                return false;
        }
    return insideBase(cell);
}

bool canPlaceTeleport(const Vec2& cell, float radius)
{
    // Rounding outwards keeps fractional edges: cell.x 10 with radius 2.5 scans 7 to 13, clamped
    // to the map. A radius of 0 finds nothing, as no distance is below 0.
    const int32_t x0 = std::max(0, int32_t(std::floor(cell.x - radius)));
    const int32_t y0 = std::max(0, int32_t(std::floor(cell.y - radius)));
    const int32_t x1 = std::min(kMapWidth - 1, int32_t(std::ceil(cell.x + radius)));
    const int32_t y1 = std::min(kMapHeight - 1, int32_t(std::ceil(cell.y + radius)));
    const double radiusSq = double(radius) * double(radius);
    bool free = false;
    bool base = false;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
        {
            const Vec2 c{float(x), float(y)};
            if (!(distanceSq(cell, c) < radiusSq))
                continue;
            free = free || isCellFree(c);
            base = base || insideBase(c);
            if (free && base)
                return true;
        }
    return false;
}
}  // namespace map
