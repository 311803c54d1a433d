#pragma once

// The script classes of the game's music (`MusicManager`) and the game
// tools' one-shot flags for scripts.
namespace lua_support
{
// Does nothing; the script export unit calls it so that these bindings are linked.
void linkMusicBindings();
}  // namespace lua_support
