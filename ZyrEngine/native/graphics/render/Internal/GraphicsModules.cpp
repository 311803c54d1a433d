#include "graphics/render/Internal/GraphicsModules.h"

#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Texture.h"

#include <iterator>

namespace render_internal
{
namespace
{
// Modules not yet part of the engine join at their places: meshes before
// "textures"; after it shaders, the sprite shader infos (default, colour
// matrix, mesh, batching, stencil), sprites, animated sprites, mesh sprites,
// models, skeletal animations, entities and materials, before the texture loaders.
const GraphicsModule kStartModules[] = {
    {"textures", Texture::init},
    {"texture loaders", TextureLoader::init},
};

// Before "textures": sprites, animated sprites, mesh sprites, the shader
// infos (stencil, default, colour matrix, mesh, batching), entities, models,
// skeletal animations before "texture loaders"; materials and meshes after
// it. After "textures": shaders.
const GraphicsModule kStopModules[] = {
    {"texture loaders", TextureLoader::shutdown},
    {"textures", Texture::shutdown},
};
}  // namespace

GraphicsModuleList startModules()
{
    return {kStartModules, uint32_t(std::size(kStartModules))};
}

GraphicsModuleList stopModules()
{
    return {kStopModules, uint32_t(std::size(kStopModules))};
}

void runModules(const GraphicsModuleList& list)
{
    for (uint32_t i = 0; i < list.count; ++i)
        list.modules[i].run();
}
}  // namespace render_internal
