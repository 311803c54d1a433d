/*
 * Owns the shader set for meshes drawn one at a time; apply gives each sprite's placement and
 * colour as uniforms, so the mesh's vertices stay unchanged and can serve several sprites.
 */
#include "graphics/2d/SSI/SSISpriteMesh.h"

#include "core/Assert.h"
#include "graphics/render/Shader.h"

using namespace ssi_internal;

namespace
{
// Mesh vertices have no colour attribute; the tint comes through the "color" uniform instead.
const char* const kAttributes[] = {"position", "texCoord"};

const ShaderSetDesc kSet = {
    "meshSprite",
    "mesh_sprite",
    "vertexSpriteMesh",
    "fragmentSpriteMesh",
    "shaders/glsl/meshSprite.vs",
    "shaders/glsl/meshSprite.ps",
    "shaders/hlsl/meshSprite_vs.hlsl",
    "shaders/hlsl/meshSprite_ps.hlsl",
    SpriteShaderInfo::meshVertexLayout,
    kAttributes,
    2,
    {{"mvp", 2, false}, {"texture", 0, true}, {"color", 1, false}},
    3,
};
}  // namespace

Shader* SSISpriteMesh::msShader = nullptr;
int32_t SSISpriteMesh::msHandles[3] = {-1, -1, -1};
SSISpriteMesh* SSISpriteMesh::msInstance = nullptr;

bool SSISpriteMesh::init()
{
    if (!loadShaderSet(kSet, msShader, msHandles))
        return false;
    if (!msInstance)
        msInstance = new SSISpriteMesh;
    return true;
}

void SSISpriteMesh::shutdown()
{
    // Sprites may still hold the instance: it stays, and obtain refuses.
    releaseShaderSet(msShader, msHandles, kSet.uniformCount);
}

SSISpriteMesh* SSISpriteMesh::obtain()
{
    return obtainShared(msShader, msInstance);
}

bool SSISpriteMesh::apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData)
{
    // The order of msHandles must stay matrix, texture, colour, because applyTintedSprite
    // addresses them by index.
    return applyTintedSprite(msShader, msHandles, sprite, projection, vertexData);
}
