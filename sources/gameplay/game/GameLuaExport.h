#pragma once

// The game's script API: the star base, its buildings and their constants,
// script-built player actions and the channel's switches, and the request of
// the own base. Registered at load time into the engine's registries.

namespace gameLuaExport
{
// Does nothing; the script host calls it so that a program linking the game
// library also links this unit and with it the registration of its bindings.
void linkBindings();
}  // namespace gameLuaExport
