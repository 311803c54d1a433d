#pragma once

// The game's script API: the star base, its buildings and their constants,
// script-built player actions and the channel's switches, and the request of
// the own base. Registered at load time into the engine's registries.

#include <vector>

struct luaL_Reg;

namespace gameLuaExport
{
// Does nothing; the script host calls it so that a program linking the game
// library also links this unit and with it the registration of its bindings.
void linkBindings();
// StarBaseHelper's methods in registration order (__gc is added when the
// class is published).
const std::vector<luaL_Reg>& getStarBaseHelperMethods();
}  // namespace gameLuaExport
