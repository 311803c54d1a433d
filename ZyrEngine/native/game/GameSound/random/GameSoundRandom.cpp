/*
 * Builds one child per request, chosen by a random index into the container's names, and returns
 * null when there is nothing to choose or canCreate refuses.
 */
#include "game/GameSound/random/GameSoundRandom.h"

#include "math/Random.h"

GameSoundTemplate* GameSoundRandomTemplate::creator(const char* templateName)
{
    return new GameSoundRandomTemplate(templateName);
}

void GameSoundRandomTemplate::destroyer(GameSoundTemplate* templ)
{
    if (ZYR_CHECK(dynamic_cast<GameSoundRandomTemplate*>(templ) != NULL))
        delete templ;
}

GameSound* GameSoundRandomTemplate::createInstance(const Vec2* position)
{
    // Names must be tested first: an empty list would give the range below an upper end of -1.
    if (mNames.empty() || !canCreate(position))
        return nullptr;
    return createChild(uint32_t(math::randomInt(0, int32_t(mNames.size()) - 1)), position);
}
