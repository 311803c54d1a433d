/*
 * Keeps one SpaceMap together with the base it was loaded for: load replaces both, which ends
 * every reference to the earlier map, while get and release do something only for that same base.
 */
#include "gameAPI/logic/SpaceMap/AttackSpaceMap.h"

#include "gameAPI/logic/SpaceMap/SpaceMap.h"

#include <memory>

namespace gameAPI::attack_space_map
{
namespace
{
std::unique_ptr<SpaceMap> gMap;
const StarBase* gOwner = nullptr;
}  // namespace

SpaceMap& load(StarBase* base, const game_logic::profile_data::ProfileData& profile)
{
    gMap = std::make_unique<SpaceMap>(base);
    gOwner = base;
    gMap->load(&profile);
    return *gMap;
}

SpaceMap* get(const StarBase* base)
{
    return base && base == gOwner ? gMap.get() : nullptr;
}

void release(const StarBase* base)
{
    if (!base || base != gOwner)
        return;
    gMap.reset();
    gOwner = nullptr;
}
}  // namespace gameAPI::attack_space_map
