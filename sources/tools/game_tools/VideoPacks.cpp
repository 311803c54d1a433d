/*
 * Implements the service with empty bodies and a constant false, without any state.
 */
#include "tools/game_tools/VideoPacks.h"

namespace video_packs
{
void fetchVideoPack(const char*, const char*, const char*) {}

void releaseVideoPacks(const char*) {}

bool isVideoPackReady(const char*)
{
    return false;
}
}  // namespace video_packs
