#pragma once

#include "graphics/2d/SSI/SpriteShaderInfo.h"

// The mesh sprite shader set: a mesh placed by the sprite's own transform and
// tinted by its colour. One shared instance; never shares a draw call.
class SSISpriteMesh : public SpriteShaderInfo
{
public:
    static bool init();
    static void shutdown();
    static SSISpriteMesh* obtain();
    static Shader* getShader() { return msShader; }

    bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) override;
    bool canBatchWith(const SpriteShaderInfo*) const override { return false; }
    int32_t getKind() const override { return kMesh; }

private:
    static Shader* msShader;
    static SSISpriteMesh* msInstance;
    static int32_t msHandles[3];  // "mvp", "texture", "color"
};
