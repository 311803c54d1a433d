/*
 * Fills a base's language setting and authorization offer from the player's profile, and hands out
 * both by way of the base, which must already hold its records.
 */
#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

namespace gameAPI
{
namespace
{
StarBaseAccountRecords& of(StarBase& base)
{
    StarBaseAccountRecords* found = base.getAccountRecords();
    ZYR_FATAL_CHECK(found);
    return *found;
}
}  // namespace

void StarBaseAccountRecords::load(const StarBase& base, const game_logic::profile_data::ProfileData& profile)
{
    mSettings.load(&profile);
    // In another mode the authorization keeps its state from construction; the language is loaded
    // either way.
    if (base.getMode() == StarBase::modeOwn)
        mAuthorization.load(profile);
}

Settings& getSettings(StarBase& base)
{
    return of(base).mSettings;
}

Authorization& getAuthorization(StarBase& base)
{
    return of(base).mAuthorization;
}
}  // namespace gameAPI
