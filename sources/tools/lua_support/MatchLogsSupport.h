#pragma once

// The match logs' script classes: MatchLogsHelper, the entry to the loaded
// base's two match-log lists (every method, on an instance or on the class
// table, works on the current base and answers its defaults without one),
// and MatchLog, a view of one battle's record by pointer into the loaded
// base, refused once that base is released.

#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::MatchLog)

namespace lua_support
{
// At their place in the export unit's class order.
void addMatchLogClasses();
}  // namespace lua_support
