/*
 * Builds the six vertices and the projection that stretch the wanted part of the backing texture
 * over a screen of w by h.
 */
#include "graphics/render/Internal/FinalQuad.h"

FinalQuad makeFinalQuad(float w, float h, int32_t wantedWidth, int32_t wantedHeight, uint32_t backingWidth,
                        uint32_t backingHeight, int32_t api)
{
    // d = backing / (wanted / screen): texture units per screen pixel, inverted.
    const float du = float(backingWidth) / (float(wantedWidth) / w);
    // With h 1080, a wanted height of 540 and a backing height of 1024, dv is 2048, so y = 0 gets
    // v = 1080 / 2048 = 540 / 1024 and y = h gets 0.
    const float dv = float(backingHeight) / (float(wantedHeight) / h);
    const float corners[6][2] = {{0, 0}, {w, 0}, {0, h}, {0, h}, {w, 0}, {w, h}};
    FinalQuad quad;
    for (int i = 0; i < 6; ++i)
    {
        const float x = corners[i][0], y = corners[i][1];
        quad.vertices[i] = {x, y, 0, 1, 1, 1, 1, x / du, (h - y) / dv};
    }
    Matrix4& m = quad.projection;
    m.m[0][0] = 2 / w;
    m.m[3][0] = -1;
    m.m[1][1] = api != 0 ? 2 / h : -2 / h;
    m.m[3][1] = api != 0 ? -1 : 1;
    m.m[2][2] = -1;
    return quad;
}
