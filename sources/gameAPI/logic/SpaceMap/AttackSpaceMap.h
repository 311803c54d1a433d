#pragma once

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class SpaceMap;
class StarBase;

// The galaxy map of a space base under attack: the bases the attack's
// profile lists (field 102), which the attacker may go on to. One attack is
// loaded at a time, so one map is kept, owned by the attacked base's
// session: its set-up loads it and the session's end releases it.
namespace attack_space_map
{
// Replaces the kept map by the profile's list, for `base`.
SpaceMap& load(StarBase* base, const game_logic::profile_data::ProfileData& profile);
// The map loaded for `base`; null for any other base or when none is.
SpaceMap* get(const StarBase* base);
// Drops the map when it is `base`'s.
void release(const StarBase* base);
}  // namespace attack_space_map
}  // namespace gameAPI
