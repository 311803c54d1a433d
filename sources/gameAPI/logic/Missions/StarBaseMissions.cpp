/*
 * Fills a base's mission objects from the player's profile according to the base's mode, and hands
 * them out to other code. The accessors all go through one lookup on the base, so they work only
 * once the base holds its records.
 */
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

namespace gameAPI
{
namespace
{
StarBaseMissions& of(StarBase& base)
{
    StarBaseMissions* found = base.getMissionRecords();
    // A base without its records stops the program here, since the accessors return references and
    // have no way to say "none".
    ZYR_FATAL_CHECK(found);
    return *found;
}
}  // namespace

void StarBaseMissions::load(const StarBase& base, const game_logic::profile_data::ProfileData& profile)
{
    const bool own = base.getMode() == StarBase::modeOwn && !base.getTutorial().isActive();
    if (own && base.isEventBase())
    {
        mEventMissions.load(&profile);
        mEventRewards.load(&profile);
    }
    mPeriodicalEvent.load(&profile);
    if (own && !base.isEventBase() && !base.getPlayerInfo().getUnlocks().isStateLocked(Unlocks::MISSIONS))
        mMissions.load(&profile);
}

Missions& getMissions(StarBase& base)
{
    return of(base).mMissions;
}
EventMissions& getEventMissions(StarBase& base)
{
    return of(base).mEventMissions;
}
EventRewards& getEventRewards(StarBase& base)
{
    return of(base).mEventRewards;
}
PeriodicalEvent& getPeriodicalEvent(StarBase& base)
{
    return of(base).mPeriodicalEvent;
}
}  // namespace gameAPI
