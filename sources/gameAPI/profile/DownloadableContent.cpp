/*
 * Keeps one list of special-offer actions, created on first use and shared by both functions;
 * applying hands it over whole and then empties it, so applying again does nothing.
 */
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "gameAPI/profile/DownloadableContent.h"

#include "special_offers.pb.h"

namespace gameAPI::profile
{
namespace
{
game_logic::special_offers::SyncActions& pendingActions()
{
    static game_logic::special_offers::SyncActions actions;
    return actions;
}
}  // namespace

bool hasNewSteamDLC()
{
    return pendingActions().actions_size() > 0;
}

void applySteamDLC()
{
    if (pendingActions().actions_size() == 0)
        return;
    SpecialOffers::applyActions(pendingActions());
    pendingActions().Clear();
}
}  // namespace gameAPI::profile
