/*
 * Holds the order in which the graphics modules are started and stopped, as two constant tables of
 * names and plain function pointers. startModules and stopModules hand out a view of a table with
 * its length, and runModules calls the entries from first to last. The order of the rows is
 * therefore the order of the calls, and moving a row changes behaviour.
 */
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
#include "graphics/3d/Anim.h"
#include "graphics/3d/Model.h"
#include "graphics/3d/SSIEntityDefault.h"
#include "graphics/render/Entity.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Shader.h"
#include "graphics/render/Texture.h"

#include <iterator>

namespace render_internal
{
namespace
{
// Adapts an init that returns bool to the void signature of GraphicsModule::run. The result is
// dropped, so a failed init does not stop the modules after it.
template <bool (*INIT)()>
void startInfo()
{
    INIT();  // a missing set is reported when the renderer obtains it
}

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
    {"models", Model::init},
    {"skeletal animations", Anim::init},
    {"entities", Entity::init},
    {"materials", Material::init},
    {"texture loaders", TextureLoader::init},
};

// Not the start table reversed: sprites go first, while meshes, textures and shaders, which start
// first, go last. The ssi_entity row appears only here.
const GraphicsModule kStopModules[] = {
    {"sprites", Sprite::shutdown},
    {"anim sprites", AnimSprite::shutdown},
    {"mesh sprites", MeshSprite::shutdown},
    {"ssi_stencil", SSISpriteStencil::shutdown},
    {"ssi_default", SSISpriteDefault::shutdown},
    {"ssi_color_matrix", SSISpriteColorMatrix::shutdown},
    {"ssi_mesh", SSISpriteMesh::shutdown},
    {"ssi_batching", SSISpriteBatching::shutdown},
    {"ssi_entity", SSIEntityDefault::shutdown},
    {"entities", Entity::shutdown},
    {"models", Model::shutdown},
    {"skeletal animations", Anim::shutdown},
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
    // Nothing is undone or skipped here; calling this twice runs each entry twice.
    for (uint32_t i = 0; i < list.count; ++i)
        list.modules[i].run();
}
}  // namespace render_internal
