#pragma once

#include "graphics/2d/SSI/SpriteShaderInfo.h"

// The shader set of static batches "sprite_batching": the batch's vertices
// placed by the batch sprite's transform and tinted by its colour. One
// shared instance.
class SSISpriteBatching : public SpriteShaderInfo
{
public:
    static bool init();
    static void shutdown();
    static SSISpriteBatching* obtain();
    static Shader* getShader() { return msShader; }

    bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) override;
    bool canBatchWith(const SpriteShaderInfo* other) const override { return other && other->getKind() == kBatching; }
    int32_t getKind() const override { return kBatching; }

private:
    static Shader* msShader;
    static SSISpriteBatching* msInstance;
    static int32_t msHandles[3];  // "projMat", "u_texture", "u_color"
};
