// The PVR texture reader, from the header on.
#include "TextureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::parseTexture(TextureLoader::tPVR, data, size);
    return 0;
}
