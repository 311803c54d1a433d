#pragma once

// The script classes of the daily missions and the periodical event: the
// helpers MissionsHelper, EventMissionsHelper, EventRewardsHelper and
// PeriodicalEventHelper, each pushing the current base's object (nil
// without a base), and the pointer classes Missions, EventMissions,
// EventRewards and PeriodicalEvent whose methods act on it. A method called
// on its class table has no object: it answers its default and changes
// nothing (PeriodicalEvent's getIsFirstLaunchBySession is program-wide and
// answers the same there).

#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"
#include "gameAPI/logic/PeriodicalEvent/EventRewards.h"
#include "gameAPI/logic/PeriodicalEvent/PeriodicalEvent.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::Missions)
ZYR_LUA_TYPE(gameAPI::EventMissions)
ZYR_LUA_TYPE(gameAPI::EventRewards)
ZYR_LUA_TYPE(gameAPI::PeriodicalEvent)

namespace lua_support
{
// The eight classes, each helper before its class, at their place in the
// export unit's class order.
void addMissionsAndEventClasses();
}  // namespace lua_support
