#pragma once

#include <cstdint>

// The two star-base requests of the defense mode; their answer loads the base
// as every star-base request's does.
namespace gameAPI::profile
{
// The player's own base in the defense mode ("star_base/defense" "preview",
// no key sent).
bool requestStarBaseForDefense();
// The developer's choice of a base and a difficulty ("select_starbase" with
// "player_id" and "difficulty", 4 bytes).
bool requestDevStarBaseForDefense(const char* playerId, uint32_t difficulty);
}  // namespace gameAPI::profile
