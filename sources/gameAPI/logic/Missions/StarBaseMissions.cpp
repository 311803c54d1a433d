#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

#include <memory>
#include <unordered_map>

namespace gameAPI
{
namespace
{
std::unordered_map<const StarBase*, std::unique_ptr<StarBaseMissions>>& registry()
{
    static std::unordered_map<const StarBase*, std::unique_ptr<StarBaseMissions>> sRegistry;
    return sRegistry;
}

StarBaseMissions& of(StarBase& base)
{
    StarBaseMissions* found = StarBaseMissions::find(&base);
    ZYR_FATAL_CHECK(found);
    return *found;
}
}  // namespace

void StarBaseMissions::create(StarBase& base, const game_logic::profile_data::ProfileData& profile)
{
    auto& slot = registry()[&base];
    slot = std::make_unique<StarBaseMissions>(&base);
    const bool own = base.getMode() == StarBase::modeOwn && !base.getTutorial().isActive();
    if (own && base.isEventBase())
    {
        slot->mEventMissions.load(&profile);
        slot->mEventRewards.load(&profile);
    }
    slot->mPeriodicalEvent.load(&profile);
    if (own && !base.isEventBase() && !base.getPlayerInfo().getUnlocks().isStateLocked(Unlocks::MISSIONS))
        slot->mMissions.load(&profile);
}

void StarBaseMissions::destroy(const StarBase& base)
{
    registry().erase(&base);
}

StarBaseMissions* StarBaseMissions::find(const StarBase* base)
{
    auto found = registry().find(base);
    return found == registry().end() ? nullptr : found->second.get();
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
