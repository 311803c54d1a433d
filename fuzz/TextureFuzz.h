#pragma once
// One texture loader kind parsing the caller's bytes.
#include "FuzzSupport.h"

#include "graphics/TextureLoaders/TextureLoader.h"

#include <vector>

namespace zyr_fuzz
{
inline void parseTexture(uint32_t type, const uint8_t* data, size_t size)
{
    startFileModules();
    TextureLoader* loader = TextureLoader::createLoader(type);
    if (!loader)
        return;
    std::vector<uint8_t> copy(data, data + size);
    loader->setOwnership(TextureLoader::owCallerData);
    loader->parse(copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()));
    loader->release();
}
}  // namespace zyr_fuzz
