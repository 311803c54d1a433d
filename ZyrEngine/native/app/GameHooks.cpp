/*
 * Holds one process-wide hook table, replaced whole by the setter and read afresh on each address
 * query.
 */
#include "app/GameHooks.h"

namespace app
{
namespace
{
GameHooks gHooks;
}

void setGameHooks(const GameHooks& hooks)
{
    gHooks = hooks;
}

const GameHooks& getGameHooks()
{
    return gHooks;
}

const char* game_server_url()
{
    const char* url = gHooks.getServerUrl ? gHooks.getServerUrl() : nullptr;
    return url ? url : "";
}
}  // namespace app
