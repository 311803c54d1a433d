#pragma once

#include "graphics/render/Matrix4.h"

#include <cstdint>

// The two triangles that draw the main render target onto the screen, in
// hardware pixels, and their orthographic projection.
struct FinalQuadVertex
{
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

struct FinalQuad
{
    FinalQuadVertex vertices[6];
    Matrix4 projection;
};

// Texture coordinates sample exactly the wanted part of the power-of-two
// backing texture, its first row at the top of the screen. A nonzero api
// keeps the texture origin at the top (no V flip in the projection).
FinalQuad makeFinalQuad(float screenWidth, float screenHeight, int32_t wantedWidth, int32_t wantedHeight,
                        uint32_t backingWidth, uint32_t backingHeight, int32_t api);
