#pragma once
// The default library's fragment functions and the arithmetic they share.
// The rasteriser recognises them by address and runs the same arithmetic
// inline over a span of pixels instead of calling them once per pixel.
#include "metal/Library.h"

namespace mtl::detail
{

struct Mat4
{
    float m[16];
};  // column-major

inline Float4 transform(const Mat4& a, float x, float y, float z, float w)
{
    const float* m = a.m;
    return {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
            m[2] * x + m[6] * y + m[10] * z + m[14] * w, m[3] * x + m[7] * y + m[11] * z + m[15] * w};
}

inline Float4 mul(Float4 a, Float4 b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

inline float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// fragmentSpriteHUE's last step: the colour through the matrix, clamped.
inline Float4 hue(const Mat4& m, Float4 c)
{
    Float4 r = transform(m, c.x, c.y, c.z, c.w);
    return {clamp01(r.x), clamp01(r.y), clamp01(r.z), clamp01(r.w)};
}

Float4 fragmentSprite(const FragmentInput& in);
Float4 fragmentSpriteHUE(const FragmentInput& in);
Float4 fragmentSpriteMesh(const FragmentInput& in);
Float4 fragmentSpriteColor(const FragmentInput& in);
Float4 fragmentStencil(const FragmentInput& in);
Float4 fragmentDebugDraw(const FragmentInput& in);

}  // namespace mtl::detail
