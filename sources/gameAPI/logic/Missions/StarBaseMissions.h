#pragma once

#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"
#include "gameAPI/logic/PeriodicalEvent/EventRewards.h"
#include "gameAPI/logic/PeriodicalEvent/PeriodicalEvent.h"
#include "gameAPI/logic/StarBase/LiveCount.h"

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// One star base's daily missions, periodical event, event missions and
// event reward ladder. The base owns them: it makes them in its
// construction and they go with it. Main thread only.
struct StarBaseMissions : LiveCount<StarBaseMissions>
{
    explicit StarBaseMissions(StarBase* base)
        : mMissions(base), mEventMissions(base), mEventRewards(base), mPeriodicalEvent(base)
    {
    }

    Missions mMissions;                // profile field 64, own base
    EventMissions mEventMissions;      // profile fields 79 and 83, event base
    EventRewards mEventRewards;        // profile field 80, event base
    PeriodicalEvent mPeriodicalEvent;  // profile fields 81 and 82

    // Loaded by the base's mode in its construction, once the base holds
    // them: the event base its event missions and ladder, every base the
    // event, the own base after the tutorial its daily missions unless they
    // are locked.
    void load(const StarBase& base, const game_logic::profile_data::ProfileData& profile);
};

// The base's objects; the base made them in its construction.
Missions& getMissions(StarBase& base);
EventMissions& getEventMissions(StarBase& base);
EventRewards& getEventRewards(StarBase& base);
PeriodicalEvent& getPeriodicalEvent(StarBase& base);
}  // namespace gameAPI
