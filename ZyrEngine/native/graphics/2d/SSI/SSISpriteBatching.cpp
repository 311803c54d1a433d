/*
 * Owns the shader set for static batches and its one shared instance: init loads the set, obtain
 * hands out the instance while the set is loaded, and apply uploads the batch sprite's own matrix
 * and colour.
 */
#include "graphics/2d/SSI/SSISpriteBatching.h"

#include "core/Assert.h"
#include "graphics/render/Shader.h"

using namespace ssi_internal;

namespace
{
const char* const kAttributes[] = {"position", "texCoord", "color"};

const ShaderSetDesc kSet = {
    "sprite_batching",
    "sprite_batching",
    "vertexSprite",
    "fragmentSpriteColor",
    "shaders/glsl/sprite.vs",
    "shaders/glsl/spriteColor.ps",
    "shaders/hlsl/sprite_vs.hlsl",
    "shaders/hlsl/spriteColor_ps.hlsl",
    SpriteShaderInfo::spriteVertexLayout,
    kAttributes,
    3,
    {{"projMat", 1, false}, {"u_texture", 0, true}, {"u_color", 1, false}},
    3,
};
}  // namespace

Shader* SSISpriteBatching::msShader = nullptr;
// Indexed in the order of kSet's uniforms, which applyTintedSprite expects: matrix, texture,
// colour; -1 means not loaded.
int32_t SSISpriteBatching::msHandles[3] = {-1, -1, -1};
SSISpriteBatching* SSISpriteBatching::msInstance = nullptr;

bool SSISpriteBatching::init()
{
    if (!loadShaderSet(kSet, msShader, msHandles))
        return false;
    // An instance left from before a shutdown is used again.
    if (!msInstance)
        msInstance = new SSISpriteBatching;
    return true;
}

void SSISpriteBatching::shutdown()
{
    // Sprites may still hold the instance: it stays, and obtain refuses.
    releaseShaderSet(msShader, msHandles, kSet.uniformCount);
}

SSISpriteBatching* SSISpriteBatching::obtain()
{
    return obtainShared(msShader, msInstance);
}

bool SSISpriteBatching::apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData)
{
    return applyTintedSprite(msShader, msHandles, sprite, projection, vertexData);
}
