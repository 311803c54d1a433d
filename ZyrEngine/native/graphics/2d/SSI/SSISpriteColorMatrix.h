#pragma once

#include "graphics/2d/SSI/SpriteShaderInfo.h"

// The colour-matrix shader set "hue_sprite": a 4 x 4 matrix applied to each
// fragment's colour. One instance per sprite; two batch when their matrices
// are equal.
class SSISpriteColorMatrix : public SpriteShaderInfo
{
public:
    static bool init();
    static void shutdown();
    // A new instance (identity matrix, one reference), or null before init.
    static SSISpriteColorMatrix* obtain();
    static Shader* getShader() { return msShader; }

    // Hue rotation in radians, saturation (1 keeps colours, -1 skips it),
    // brightness added to the colour channels (0 skips it).
    void adjustColor(float hue, float saturation, float brightness);
    const Matrix4& getMatrix() const { return mMatrix; }

    bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) override;
    bool canBatchWith(const SpriteShaderInfo* other) const override;
    int32_t getKind() const override { return kColorMatrix; }

private:
    SSISpriteColorMatrix() = default;

    Matrix4 mMatrix;  // column by column

    static Shader* msShader;
    static int32_t msHandles[3];  // "projMat", "texture", "colormatrix"
};
