#include "Sampler.h"

#include <cmath>

#include "PixelCodec.h"

namespace mtl {
namespace {

int address(int i, int n, SamplerAddressMode mode)
{
    switch (mode) {
    case SamplerAddressMode::Repeat: return ((i % n) + n) % n;
    case SamplerAddressMode::MirrorRepeat: {
        int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    default: return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }
}

// Coordinates this far out would overflow the texel arithmetic.
float tame(float x) { return std::isfinite(x) ? std::fmax(-1.0e6f, std::fmin(1.0e6f, x)) : 0.0f; }

// PVRTC is not decoded: compressed textures sample as this magenta, so a
// frame shows plainly where one was used.
constexpr Float4 kUndecodedColour = {1, 0, 1, 1};

}  // namespace

Sampler::Sampler(const Texture& texture, const SamplerDescriptor& descriptor, bool minify)
    : mTexture(texture), mDescriptor(descriptor), mFilter(minify ? descriptor.minFilter : descriptor.magFilter)
{
}

Float4 Sampler::texel(int x, int y) const
{
    int w = int(mTexture.width()), h = int(mTexture.height());
    x = address(x, w, mDescriptor.sAddressMode);
    y = address(y, h, mDescriptor.tAddressMode);
    PixelFormat format = mTexture.pixelFormat();
    const uint8_t* p = mTexture.data() + (size_t(y) * w + x) * (bitsPerPixel(format) / 8);
    uint32_t c[4];
    detail::unpack(format, p, c);
    detail::ChannelMax m = detail::channelMax(format);
    return {float(c[0]) / m.c[0], float(c[1]) / m.c[1], float(c[2]) / m.c[2], float(c[3]) / m.c[3]};
}

Float4 Sampler::nearest(float u, float v) const
{
    return texel(int(std::floor(u * mTexture.width())), int(std::floor(v * mTexture.height())));
}

Float4 Sampler::linear(float u, float v) const
{
    float x = u * mTexture.width() - 0.5f, y = v * mTexture.height() - 0.5f;
    float x0 = std::floor(x), y0 = std::floor(y);
    float fx = x - x0, fy = y - y0;
    int ix = int(x0), iy = int(y0);
    Float4 a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1), d = texel(ix + 1, iy + 1);
    auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy;
    };
    return {mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z), mix(a.w, b.w, c.w, d.w)};
}

Float4 Sampler::sample(float u, float v) const
{
    PixelFormat format = mTexture.pixelFormat();
    if (detail::isCompressed(format))
        return kUndecodedColour;
    if (!detail::isColorRenderable(format) || mTexture.width() == 0 || mTexture.height() == 0)
        return {0, 0, 0, 0};
    u = tame(u), v = tame(v);
    return mFilter == SamplerMinMagFilter::Linear ? linear(u, v) : nearest(u, v);
}

Float4 sample(const Sampler& sampler, float u, float v) { return sampler.sample(u, v); }

}  // namespace mtl
