#pragma once

// The quests' script classes: QuestsHelper on the current base's quest list,
// by group (a helper called on its class table), and Quest, a pointer object
// of one quest of that list (its constants are the class table's).

#include "gameAPI/logic/Quests/Quest.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::Quest)

namespace lua_support
{
// Both at their place in the export unit's class order.
void addQuestsClasses();
}  // namespace lua_support
