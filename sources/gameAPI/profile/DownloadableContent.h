#pragma once

// The downloadable content's special-offer actions that the server
// delivered and that wait to be applied. Nothing fills the list in this
// game: hasNewSteamDLC answers whether it holds any, applySteamDLC applies
// them to the current base and empties it.
namespace gameAPI::profile
{
bool hasNewSteamDLC();
void applySteamDLC();
}  // namespace gameAPI::profile
