#pragma once

// The engine's calls on the game, filled by the game before app::init. The
// engine never includes game headers; it asks through these hooks, and an
// empty hook gives the stated answer.
namespace app
{
struct GameHooks
{
    // The game-server base address (a scheme and a host). Empty hook: "".
    const char* (*getServerUrl)() = nullptr;
};

// Copies the table; a default-constructed table empties every hook.
void setGameHooks(const GameHooks& hooks);
const GameHooks& getGameHooks();

// The game's server address, or "" when the hook is empty or answers null.
const char* game_server_url();
}  // namespace app
