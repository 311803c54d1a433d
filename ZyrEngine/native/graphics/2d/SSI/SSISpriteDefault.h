#pragma once

#include "graphics/2d/SSI/SpriteShaderInfo.h"

// The default sprite shader set "sprite": textured, vertex-coloured sprites.
// One shared instance; batches with every other default info.
class SSISpriteDefault : public SpriteShaderInfo
{
public:
    static bool init();
    static void shutdown();
    // The shared instance with one more reference, or null before init.
    static SSISpriteDefault* obtain();
    static Shader* getShader() { return msShader; }

    bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) override;
    bool canBatchWith(const SpriteShaderInfo* other) const override { return other && other->getKind() == kDefault; }
    int32_t getKind() const override { return kDefault; }

private:
    static Shader* msShader;
    static SSISpriteDefault* msInstance;
    static int32_t msHandles[2];  // "projMat", "texture"
};
