#pragma once

#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"
#include "gameAPI/logic/StarBase/LiveCount.h"

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The corporation war and the two massacres of one star base, owned by the
// base: its construction makes and loads them, its destruction deletes
// them. Main thread only.
struct StarBaseEvents : LiveCount<StarBaseEvents>
{
    explicit StarBaseEvents(StarBase* starBase) : war(starBase), corpMassacre(starBase), playerMassacre(starBase) {}

    // From the profile, in the base's construction.
    void load(const game_logic::profile_data::ProfileData& profile);

    CorporateWars war;
    CorpMassacre corpMassacre;
    PlayerMassacre playerMassacre;
};

namespace star_base_events
{
// The base's records; a base that has none yet (one under construction
// before its step) gets them made empty.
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
