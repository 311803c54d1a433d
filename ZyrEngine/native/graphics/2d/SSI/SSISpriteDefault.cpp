/*
 * Owns the shader set for ordinary sprites and its shared instance; apply ignores the sprite
 * itself, because position and colour are read from the vertices.
 */
#include "graphics/2d/SSI/SSISpriteDefault.h"

#include "core/Assert.h"
#include "graphics/render/Shader.h"

using namespace ssi_internal;

namespace
{
const char* const kAttributes[] = {"position", "texCoord", "color"};

const ShaderSetDesc kSet = {
    "sprite",
    "sprite",
    "vertexSprite",
    "fragmentSprite",
    "shaders/glsl/sprite.vs",
    "shaders/glsl/sprite.ps",
    "shaders/hlsl/sprite_vs.hlsl",
    "shaders/hlsl/sprite_ps.hlsl",
    SpriteShaderInfo::spriteVertexLayout,
    kAttributes,
    3,
    {{"projMat", 1, false}, {"texture", 0, true}},
    2,
};
}  // namespace

Shader* SSISpriteDefault::msShader = nullptr;
int32_t SSISpriteDefault::msHandles[2] = {-1, -1};
SSISpriteDefault* SSISpriteDefault::msInstance = nullptr;

bool SSISpriteDefault::init()
{
    if (!loadShaderSet(kSet, msShader, msHandles))
        return false;
    // The creating reference stays with msInstance, so callers that release only what obtain gave
    // them leave the instance alive.
    if (!msInstance)
        msInstance = new SSISpriteDefault;
    return true;
}

void SSISpriteDefault::shutdown()
{
    // Sprites may still hold the instance: it stays, and obtain refuses.
    releaseShaderSet(msShader, msHandles, kSet.uniformCount);
}

SSISpriteDefault* SSISpriteDefault::obtain()
{
    return obtainShared(msShader, msInstance);
}

bool SSISpriteDefault::apply(const Sprite*, const Matrix4* projection, const void* vertexData)
{
    // Only the projection and texture unit are needed, so consecutive draws with this set upload
    // nothing again.
    return applyProjectedSet(msShader, msHandles[0], msHandles[1], projection, vertexData);
}
