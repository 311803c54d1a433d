/*
 * Owns the position-only shader set for stencil drawing and its shared instance; the projection is
 * its one uniform, and the sprite passed to apply is ignored.
 */
#include "graphics/2d/SSI/SSISpriteStencil.h"

#include "core/Assert.h"
#include "graphics/render/Shader.h"

using namespace ssi_internal;

namespace
{
const char* const kAttributes[] = {"position"};

const ShaderSetDesc kSet = {
    "stencil",
    "stencil",
    "vertexStencil",
    "fragmentStencil",
    "shaders/glsl/stencil.vs",
    "shaders/glsl/stencil.ps",
    "shaders/hlsl/stencil_vs.hlsl",
    "shaders/hlsl/stencil_ps.hlsl",
    SpriteShaderInfo::positionVertexLayout,
    kAttributes,
    1,
    {{"projMat", 1, false}},
    1,
};
}  // namespace

Shader* SSISpriteStencil::msShader = nullptr;
int32_t SSISpriteStencil::msHandles[1] = {-1};
SSISpriteStencil* SSISpriteStencil::msInstance = nullptr;

bool SSISpriteStencil::init()
{
    // Does nothing when the set is already loaded, so init may be called again.
    if (!loadShaderSet(kSet, msShader, msHandles))
        return false;
    if (!msInstance)
        msInstance = new SSISpriteStencil;
    return true;
}

void SSISpriteStencil::shutdown()
{
    // Sprites may still hold the instance: it stays, and obtain refuses.
    releaseShaderSet(msShader, msHandles, kSet.uniformCount);
}

SSISpriteStencil* SSISpriteStencil::obtain()
{
    return obtainShared(msShader, msInstance);
}

bool SSISpriteStencil::apply(const Sprite*, const Matrix4* projection, const void* vertexData)
{
    // -1 tells applyProjectedSet that there is no texture uniform, so it skips the texture unit.
    return applyProjectedSet(msShader, msHandles[0], -1, projection, vertexData);
}
