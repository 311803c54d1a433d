#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"

#include <map>
#include <memory>

namespace gameAPI::star_base_events
{
namespace
{
std::map<const StarBase*, std::unique_ptr<StarBaseEvents>>& records()
{
    static std::map<const StarBase*, std::unique_ptr<StarBaseEvents>> sRecords;
    return sRecords;
}
}  // namespace

void create(StarBase* starBase, const game_logic::profile_data::ProfileData& profile)
{
    auto& slot = records()[starBase];
    slot = std::make_unique<StarBaseEvents>(starBase);
    slot->war.load(profile);
    slot->corpMassacre.load(profile);
    slot->playerMassacre.load(profile);
}

void destroy(const StarBase* starBase)
{
    records().erase(starBase);
}

StarBaseEvents& of(StarBase& starBase)
{
    auto& slot = records()[&starBase];
    if (!slot)
        slot = std::make_unique<StarBaseEvents>(&starBase);
    return *slot;
}
}  // namespace gameAPI::star_base_events
