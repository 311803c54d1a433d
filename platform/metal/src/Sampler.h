#pragma once
// Texture sampling for fragment functions: addressing, nearest and bilinear
// filtering. The caller holds the texture's lock while sampling.
//
// The arithmetic lives in templates over the texel layout, so that the
// rasteriser's span loops run it without a format look-up or a division per
// texel; Sampler picks the same templates at run time for the fragment
// functions that are called one pixel at a time.
#include <cstring>
#include <memory>
#include <vector>

#include "PixelCodec.h"
#include "metal/Library.h"
#include "metal/Resources.h"

// The span loops need the sampling inlined to keep their texel arithmetic
// in registers; a call per texel costs more than the filter itself.
#define MTL_ALWAYS_INLINE inline __attribute__((always_inline))

namespace mtl
{
namespace detail
{

int addressTexel(int i, int n, SamplerAddressMode mode);

// Coordinates this far out would overflow the texel arithmetic.
inline float tame(float x)
{
    if (!(x == x) || x - x != 0)  // NaN or infinite
        return 0.0f;
    return x < -1.0e6f ? -1.0e6f : (x > 1.0e6f ? 1.0e6f : x);
}

// floor for the texel arithmetic, without a library call.
inline int floorToInt(float x)
{
    x = x < -1073741824.0f ? -1073741824.0f : (x > 1073741824.0f ? 1073741824.0f : x);
    int i = int(x);
    return i - (float(i) > x ? 1 : 0);
}

// Texel layouts: decode one texel to the channels' values in 0..1.
struct Rgba8Texels
{
    static constexpr size_t kBytes = 4;
    MTL_ALWAYS_INLINE Float4 read(const uint8_t* p) const
    {
        return {kUnorm8[p[0]], kUnorm8[p[1]], kUnorm8[p[2]], kUnorm8[p[3]]};
    }
};

struct Bgra8Texels
{
    static constexpr size_t kBytes = 4;
    MTL_ALWAYS_INLINE Float4 read(const uint8_t* p) const
    {
        return {kUnorm8[p[2]], kUnorm8[p[1]], kUnorm8[p[0]], kUnorm8[p[3]]};
    }
};

// Any uncompressed colour format, decoded through its channel tables.
struct AnyTexels
{
    PixelFormat format = PixelFormat::Invalid;
    size_t bytes = 4;
    ChannelTables tables = {};
    Float4 read(const uint8_t* p) const
    {
        uint32_t c[4];
        unpack(format, p, c);
        return {tables.t[0][c[0]], tables.t[1][c[1]], tables.t[2][c[2]], tables.t[3][c[3]]};
    }
};

template <class T>
constexpr size_t texelBytes(const T&)
{
    return T::kBytes;
}
inline size_t texelBytes(const AnyTexels& t)
{
    return t.bytes;
}

// Level 0 of a texture with its addressing.
template <class Texels>
struct TexelSource
{
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    float fwidth = 0, fheight = 0;
    SamplerAddressMode s = SamplerAddressMode::ClampToEdge, t = SamplerAddressMode::ClampToEdge;
    bool clampBoth = true;
    Texels texels;

    MTL_ALWAYS_INLINE Float4 at(int x, int y) const
    {
        if (clampBoth)
        {
            x = x < 0 ? 0 : (x >= width ? width - 1 : x);
            y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        }
        else
        {
            x = addressTexel(x, width, s);
            y = addressTexel(y, height, t);
        }
        return texels.read(data + (size_t(y) * size_t(width) + size_t(x)) * texelBytes(texels));
    }
};

template <class Texels>
MTL_ALWAYS_INLINE Float4 sampleNearest(const TexelSource<Texels>& src, float u, float v)
{
    u = tame(u), v = tame(v);
    return src.at(floorToInt(u * src.fwidth), floorToInt(v * src.fheight));
}

// The four texels around a sample point and the point's place between them.
struct TexelQuad
{
    Float4 a, b, c, d;  // (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)
};

template <class Texels>
MTL_ALWAYS_INLINE void fetchQuad(const TexelSource<Texels>& src, int ix, int iy, TexelQuad& q)
{
    if (src.clampBoth)
    {
        // The four texels' rows and columns, clamped once.
        int w = src.width, h = src.height;
        int x0 = ix < 0 ? 0 : (ix >= w ? w - 1 : ix), x1 = ix + 1 < 0 ? 0 : (ix + 1 >= w ? w - 1 : ix + 1);
        int y0 = iy < 0 ? 0 : (iy >= h ? h - 1 : iy), y1 = iy + 1 < 0 ? 0 : (iy + 1 >= h ? h - 1 : iy + 1);
        size_t bytes = texelBytes(src.texels);
        const uint8_t* r0 = src.data + size_t(y0) * size_t(w) * bytes;
        const uint8_t* r1 = src.data + size_t(y1) * size_t(w) * bytes;
        q.a = src.texels.read(r0 + size_t(x0) * bytes), q.b = src.texels.read(r0 + size_t(x1) * bytes);
        q.c = src.texels.read(r1 + size_t(x0) * bytes), q.d = src.texels.read(r1 + size_t(x1) * bytes);
    }
    else
    {
        q.a = src.at(ix, iy), q.b = src.at(ix + 1, iy), q.c = src.at(ix, iy + 1), q.d = src.at(ix + 1, iy + 1);
    }
}

MTL_ALWAYS_INLINE Float4 blendQuad(const TexelQuad& q, float fx, float fy)
{
    const Float4 &a = q.a, &b = q.b, &c = q.c, &d = q.d;
    float gx = 1 - fx, gy = 1 - fy;
    return {(a.x * gx + b.x * fx) * gy + (c.x * gx + d.x * fx) * fy,
            (a.y * gx + b.y * fx) * gy + (c.y * gx + d.y * fx) * fy,
            (a.z * gx + b.z * fx) * gy + (c.z * gx + d.z * fx) * fy,
            (a.w * gx + b.w * fx) * gy + (c.w * gx + d.w * fx) * fy};
}

// The texel under the sample point's corner (ix, iy) and the weights fx, fy.
template <class Texels>
MTL_ALWAYS_INLINE void linearPlace(const TexelSource<Texels>& src, float u, float v, int& ix, int& iy, float& fx,
                                   float& fy)
{
    u = tame(u), v = tame(v);
    float x = u * src.fwidth - 0.5f, y = v * src.fheight - 0.5f;
    ix = floorToInt(x), iy = floorToInt(y);
    fx = x - float(ix), fy = y - float(iy);
}

template <class Texels>
MTL_ALWAYS_INLINE Float4 sampleLinear(const TexelSource<Texels>& src, float u, float v)
{
    int ix, iy;
    float fx, fy;
    linearPlace(src, u, v, ix, iy, fx, fy);
    TexelQuad q;
    fetchQuad(src, ix, iy, q);
    return blendQuad(q, fx, fy);
}

// Bilinear sampling along a span: neighbouring pixels of a magnified
// texture mostly fall between the same four texels, which are decoded once.
template <class Texels>
struct LinearSpanSampler
{
    const TexelSource<Texels>& src;
    int ix = 0, iy = 0;
    bool held = false;
    TexelQuad q = {};

    MTL_ALWAYS_INLINE Float4 operator()(float u, float v)
    {
        int x, y;
        float fx, fy;
        linearPlace(src, u, v, x, y, fx, fy);
        if (!held || x != ix || y != iy)
        {
            fetchQuad(src, x, y, q);
            ix = x, iy = y, held = true;
        }
        return blendQuad(q, fx, fy);
    }
};

// What a draw samples, resolved once per primitive: a layout, a filter, or a
// fixed colour for textures that have no texels to read. A compressed
// texture is sampled from its decoded RGBA8 copy, which the plan holds.
enum class TexelKind
{
    Rgba8,
    Bgra8,
    Any
};

struct SamplingPlan
{
    bool constant = false;
    Float4 colour;  // when constant
    bool linear = false;
    TexelKind kind = TexelKind::Any;
    TexelSource<AnyTexels> source;                        // the texel layout fields are used for Any only
    std::shared_ptr<const std::vector<uint8_t>> decoded;  // a compressed texture's texels, or null
};

SamplingPlan planSampling(const Texture& texture, const SamplerDescriptor& descriptor, bool minify);

template <class Texels>
TexelSource<Texels> sourceOf(const SamplingPlan& plan, Texels texels = {})
{
    const TexelSource<AnyTexels>& a = plan.source;
    return {a.data, a.width, a.height, a.fwidth, a.fheight, a.s, a.t, a.clampBoth, texels};
}

}  // namespace detail

class Sampler
{
public:
    Sampler(const Texture& texture, const SamplerDescriptor& descriptor, bool minify);
    Float4 sample(float u, float v) const;

private:
    detail::SamplingPlan mPlan;
};

}  // namespace mtl
