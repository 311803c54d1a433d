#pragma once

// The engine's own script API: files and time (and the classes other binding
// units push or test).

#include "core/Time.h"
#include "lua/LuaZyrPrivate.h"

ZYR_LUA_TYPE(zyr_time::TimeDate)

namespace luaZyrEngineExport
{
// Does nothing; the host calls it so that a program linking the engine
// library also links this unit and with it the registration of its bindings.
void linkBindings();

// "luaL_TimeDate".
const char* getTimeDateMetatableName();
}  // namespace luaZyrEngineExport
