#pragma once

#include "gameAPI/logic/Authorization/Authorization.h"
#include "gameAPI/logic/Settings/Settings.h"
#include "gameAPI/logic/StarBase/LiveCount.h"

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The star base's language setting and authorization offer, owned by the
// base: made with it and gone with it. Main thread only.
struct StarBaseAccountRecords : LiveCount<StarBaseAccountRecords>
{
    explicit StarBaseAccountRecords(StarBase* base) : mSettings(base), mAuthorization(base) {}

    Settings mSettings;            // profile field 26, every base
    Authorization mAuthorization;  // profile field 91, own base

    // Loaded in the base's construction, once the base holds them.
    void load(const StarBase& base, const game_logic::profile_data::ProfileData& profile);
};

// The base's records; the base made them in its construction.
Settings& getSettings(StarBase& base);
Authorization& getAuthorization(StarBase& base);
}  // namespace gameAPI
