#pragma once

#include "gameAPI/logic/Authorization/Authorization.h"
#include "gameAPI/logic/Settings/Settings.h"

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The star base's language setting and authorization offer, made with the
// base and gone with it. Main thread only.
struct StarBaseAccountRecords
{
    explicit StarBaseAccountRecords(StarBase* base) : mSettings(base), mAuthorization(base) {}

    Settings mSettings;            // profile field 26, every base
    Authorization mAuthorization;  // profile field 91, own base

    // Made and loaded in the base's construction.
    static void create(StarBase& base, const game_logic::profile_data::ProfileData& profile);
    // With the base's destruction.
    static void destroy(const StarBase& base);
    // The base's; null for none.
    static StarBaseAccountRecords* find(const StarBase* base);
};

// The base's records; the base made them in its construction.
Settings& getSettings(StarBase& base);
Authorization& getAuthorization(StarBase& base);
}  // namespace gameAPI
