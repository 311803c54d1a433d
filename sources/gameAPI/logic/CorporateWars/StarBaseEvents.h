#pragma once

#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The corporation war and the two massacres of one star base. The base's
// construction makes and loads them, its destruction deletes them; they
// live beside the base rather than in it. Main thread only.
struct StarBaseEvents
{
    explicit StarBaseEvents(StarBase* starBase) : war(starBase), corpMassacre(starBase), playerMassacre(starBase) {}

    CorporateWars war;
    CorpMassacre corpMassacre;
    PlayerMassacre playerMassacre;
};

namespace star_base_events
{
// Makes the base's records (replacing earlier ones) and loads them from the profile.
void create(StarBase* starBase, const game_logic::profile_data::ProfileData& profile);
// Deletes the base's records; nothing for a base without them.
void destroy(const StarBase* starBase);
// The base's records; a base that has none (one under construction before
// its step, or a test's bare record) gets them made empty.
StarBaseEvents& of(StarBase& starBase);
}  // namespace star_base_events

inline CorporateWars& getCorporateWars(StarBase& starBase)
{
    return star_base_events::of(starBase).war;
}
inline CorpMassacre& getCorpMassacre(StarBase& starBase)
{
    return star_base_events::of(starBase).corpMassacre;
}
inline PlayerMassacre& getPlayerMassacre(StarBase& starBase)
{
    return star_base_events::of(starBase).playerMassacre;
}
}  // namespace gameAPI
