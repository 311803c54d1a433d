// WAVE files (PCM and IMA ADPCM) read whole by the sound loader.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "media/sound/SoundLoader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    SoundLoader* loader = SoundLoader::createLoader(SoundLoader::ltWav);
    if (!loader)
        return 0;
    // The loader takes the buffer over when it loads.
    uint8_t* copy = static_cast<uint8_t*>(zyr_malloc(uint32_t(size) + 1));
    if (size)
        memcpy(copy, data, size);
    if (!loader->loadWhole(copy, uint32_t(size)))
        zyr_free(copy);
    loader->release();
    return 0;
}
