#pragma once

#include "lua/LuaZyrPrivate.h"
#include "network/GSProtocol/GSProtocol.h"

// A server answer as a non-owning script object "Response": the game's own
// bindings push one while the answer's event is delivered.
ZYR_LUA_TYPE(GSProtocol::Response)

namespace luaZyrEngineExport
{
// The value engine_getEngineGsAppVersion answers.
inline constexpr const char* kEngineGsAppVersion = "5.0.15";
}  // namespace luaZyrEngineExport
