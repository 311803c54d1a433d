#pragma once

#include "graphics/2d/SSI/SpriteShaderInfo.h"

// The stencil shader set "stencil": untextured positions for clip rectangles
// and mask clean-up. One shared instance.
class SSISpriteStencil : public SpriteShaderInfo
{
public:
    static bool init();
    static void shutdown();
    static SSISpriteStencil* obtain();
    static Shader* getShader() { return msShader; }

    bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) override;
    bool canBatchWith(const SpriteShaderInfo* other) const override { return other && other->getKind() == kStencil; }
    int32_t getKind() const override { return kStencil; }

private:
    static Shader* msShader;
    static SSISpriteStencil* msInstance;
    static int32_t msHandles[1];  // "projMat"
};
