#include "graphics/render/Internal/GraphicsModules.h"

#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/Sprite.h"
#include "graphics/2d/SSI/SSISpriteBatching.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/SSI/SSISpriteMesh.h"
#include "graphics/2d/SSI/SSISpriteStencil.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Shader.h"
#include "graphics/render/Texture.h"

#include <iterator>

namespace render_internal
{
namespace
{
template <bool (*INIT)()>
void startInfo()
{
    INIT();  // a missing set is reported when the renderer obtains it
}

// Modules not yet part of the engine join at their places: after "mesh
// sprites" models, skeletal animations and entities, before "materials".
const GraphicsModule kStartModules[] = {
    {"meshes", Mesh::init},
    {"textures", Texture::init},
    {"shaders", Shader::init},
    {"ssi_default", startInfo<SSISpriteDefault::init>},
    {"ssi_color_matrix", startInfo<SSISpriteColorMatrix::init>},
    {"ssi_mesh", startInfo<SSISpriteMesh::init>},
    {"ssi_batching", startInfo<SSISpriteBatching::init>},
    {"ssi_stencil", startInfo<SSISpriteStencil::init>},
    {"sprites", Sprite::init},
    {"anim sprites", AnimSprite::init},
    {"mesh sprites", MeshSprite::init},
    {"materials", Material::init},
    {"texture loaders", TextureLoader::init},
};

// Modules not yet part of the engine join at their places: entities, models
// and skeletal animations before "texture loaders".
const GraphicsModule kStopModules[] = {
    {"sprites", Sprite::shutdown},
    {"anim sprites", AnimSprite::shutdown},
    {"mesh sprites", MeshSprite::shutdown},
    {"ssi_stencil", SSISpriteStencil::shutdown},
    {"ssi_default", SSISpriteDefault::shutdown},
    {"ssi_color_matrix", SSISpriteColorMatrix::shutdown},
    {"ssi_mesh", SSISpriteMesh::shutdown},
    {"ssi_batching", SSISpriteBatching::shutdown},
    {"texture loaders", TextureLoader::shutdown},
    {"materials", Material::shutdown},
    {"meshes", Mesh::shutdown},
    {"textures", Texture::shutdown},
    {"shaders", Shader::shutdown},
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
