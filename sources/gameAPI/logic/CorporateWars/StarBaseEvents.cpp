/*
 * Loads the corporation war and both massacres from one profile, and reaches a base's set through
 * the base itself.
 */
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"

#include "gameAPI/logic/StarBase/StarBase.h"

namespace gameAPI
{
void StarBaseEvents::load(const game_logic::profile_data::ProfileData& profile)
{
    war.load(profile);
    corpMassacre.load(profile);
    playerMassacre.load(profile);
}

StarBaseEvents& star_base_events::of(StarBase& starBase)
{
    return starBase.getEventRecords();
}
}  // namespace gameAPI
