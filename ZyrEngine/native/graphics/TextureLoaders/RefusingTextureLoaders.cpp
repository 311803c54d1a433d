/*
 * Refuses input unread, freeing it if the loader owns it.
 */
#include "graphics/TextureLoaders/RefusingTextureLoaders.h"

void RefusingTextureLoader::parse(uint8_t* data, uint32_t)
{
    mStatus = stUnsupported;
    releaseInput(data);
}
