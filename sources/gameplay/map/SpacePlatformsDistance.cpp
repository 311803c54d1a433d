/*
 * Answers how many platform-to-platform steps separate two platforms by looking the pair up in a
 * table held for the whole program. A query that finds the table empty collects the current base's
 * platforms and runs one search from each of them. Every later query is then two map lookups.
 */
#include "gameplay/map/SpacePlatformsDistance.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameplay/game/Game.h"

#include <cmath>
#include <map>
#include <vector>

namespace space_map
{
namespace
{
// The grid step between neighbouring platforms, in cells.
constexpr float kPlatformStep = 10.0f;

// Platform UID -> (reachable platform UID -> steps).
std::map<int32_t, std::map<int32_t, int32_t>> gDistances;

struct Platform
{
    int32_t uid;
    Vec2 position;
};

// The gap must be exactly 10 on one axis and under 10 on the other. From (0, 0), a platform at
// (10, 4) is a neighbour, while (10, 10), touching only at the corner, is not.
bool isNeighbour(const Vec2& a, const Vec2& b)
{
    const float dx = std::fabs(a.x - b.x);
    const float dy = std::fabs(a.y - b.y);
    return (dx == kPlatformStep && dy < kPlatformStep) || (dx < kPlatformStep && dy == kPlatformStep);
}

std::map<int32_t, int32_t> reachFrom(const Platform& start, const std::vector<Platform>& platforms)
{
    std::map<int32_t, int32_t> reach{{start.uid, 0}};
    std::vector<Vec2> frontier{start.position};
    for (int32_t depth = 0; !frontier.empty(); ++depth)
    {
        std::vector<Vec2> next;
        for (const Vec2& from : frontier)
            for (const Platform& other : platforms)
            {
                // The start is already in the table with 0 steps and each platform enters it once,
                // at its smallest depth, so loops in the layout cannot keep the search running.
                if (!isNeighbour(from, other.position) || reach.count(other.uid) != 0)
                    continue;
                reach[other.uid] = depth + 1;
                next.push_back(other.position);
            }
        frontier = std::move(next);
    }
    return reach;
}

void build()
{
    const gameAPI::StarBase* base = game::getStarBase();
    if (!base || !base->isSpaceBase())
        return;
    const gameAPI::SpacePlatforms& spacePlatforms = base->getSpacePlatforms();
    if (!ZYR_CHECK_TEXT(spacePlatforms.getCount() > 0, "spacePlatforms.getNumPlatforms() > 0"))
        return;
    std::vector<Platform> platforms;
    for (int32_t i = 0; i < spacePlatforms.getCount(); ++i)
        if (const gameAPI::Building* platform = spacePlatforms.getPlatform(i))
            platforms.push_back({int32_t(platform->getUID()), platform->getPosition()});
    for (const Platform& platform : platforms)
        gDistances[platform.uid] = reachFrom(platform, platforms);
}
}  // namespace

int32_t getPlatformsDistance(int32_t fromUID, int32_t toUID)
{
    // A build that found no platforms leaves the table empty, so the next query tries again.
    if (gDistances.empty())
        build();
    const auto from = gDistances.find(fromUID);
    if (from == gDistances.end())
    {
        ZYR_REPORT("false");
        return -1;
    }
    const auto to = from->second.find(toUID);
    if (to == from->second.end())
    {
        ZYR_REPORT("false");
        return -1;
    }
    return to->second;
}

void clear()
{
    gDistances.clear();
}
}  // namespace space_map
