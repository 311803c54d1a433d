#pragma once

// The game's small script services: tool functions (directions, server
// time, durations, game layers, sprites, frame groups, configs, platform
// facts, local time, marked-up text, pointers, e-mail syntax, icon files),
// the config-number constants, the shuffled random `GameRandom`, the
// `RenderHelper` layer thresholds and the listing of one directory.

#include "lua/LuaZyrPrivate.h"
#include "tools/GameRandom/GameRandom.h"

ZYR_LUA_TYPE(GameRandom)

namespace lua_support
{
// Does nothing; the script export unit calls it so that a program linking
// the game library also links these bindings.
void linkToolBindings();

// The layer ranges RenderHelper hides now (-1 for none), below and above.
int32_t getHiddenRangeBelow();
int32_t getHiddenRangeAbove();
}  // namespace lua_support
