#pragma once

// The script class `SoundManagerHelper`: mutes and unmutes the game sounds.
// While muted no game-sound template starts a sound; sounds already playing
// and the music are not touched.
namespace lua_support
{
// Does nothing; the script export unit calls it so that these bindings are linked.
void linkSoundBindings();
}  // namespace lua_support
