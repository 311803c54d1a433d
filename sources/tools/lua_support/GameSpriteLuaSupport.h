#pragma once

// The game's script functions of game sprites, sprite templates and
// affectors: the creators of game sprites with the game's ownership and
// animation rules, the templates on the effects and particle queues, the
// particle clear, the release and retiming of affectors, and the creators of
// the motion, trajectory and sound affectors. Affectors go to scripts as
// "luaL_GameSpriteAffector" (non-owning, checked by serial) or
// "luaL_GameSoundAffector" (holding a reference) objects.

namespace lua_support
{
// Adds the functions to the start-up registry; the script export unit calls
// it in its registration.
void addGameSpriteBindings();
}  // namespace lua_support
