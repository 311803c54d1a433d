#include "Sampler.h"

namespace mtl {
namespace detail {
namespace {

// PVRTC is not decoded: compressed textures sample as this magenta, so a
// frame shows plainly where one was used.
constexpr Float4 kUndecodedColour = {1, 0, 1, 1};

}  // namespace

int addressTexel(int i, int n, SamplerAddressMode mode)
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

SamplingPlan planSampling(const Texture& texture, const SamplerDescriptor& descriptor, bool minify)
{
    SamplingPlan plan;
    PixelFormat format = texture.pixelFormat();
    if (isCompressed(format)) {
        plan.constant = true;
        plan.colour = kUndecodedColour;
        return plan;
    }
    if (!isColorRenderable(format) || texture.width() == 0 || texture.height() == 0) {
        plan.constant = true;
        plan.colour = {0, 0, 0, 0};
        return plan;
    }
    plan.linear = (minify ? descriptor.minFilter : descriptor.magFilter) == SamplerMinMagFilter::Linear;
    plan.kind = format == PixelFormat::RGBA8Unorm   ? TexelKind::Rgba8
                : format == PixelFormat::BGRA8Unorm ? TexelKind::Bgra8
                                                    : TexelKind::Any;
    TexelSource<AnyTexels>& s = plan.source;
    s.data = texture.data();
    s.width = int(texture.width());
    s.height = int(texture.height());
    s.fwidth = float(texture.width());
    s.fheight = float(texture.height());
    s.s = descriptor.sAddressMode;
    s.t = descriptor.tAddressMode;
    s.clampBoth = s.s == SamplerAddressMode::ClampToEdge && s.t == SamplerAddressMode::ClampToEdge;
    s.texels.format = format;
    s.texels.bytes = bitsPerPixel(format) / 8;
    s.texels.tables = channelTables(format);
    return plan;
}

}  // namespace detail

Sampler::Sampler(const Texture& texture, const SamplerDescriptor& descriptor, bool minify)
    : mPlan(detail::planSampling(texture, descriptor, minify))
{
}

Float4 Sampler::sample(float u, float v) const
{
    using namespace detail;
    if (mPlan.constant)
        return mPlan.colour;
    switch (mPlan.kind) {
    case TexelKind::Rgba8: {
        TexelSource<Rgba8Texels> s = sourceOf<Rgba8Texels>(mPlan);
        return mPlan.linear ? sampleLinear(s, u, v) : sampleNearest(s, u, v);
    }
    case TexelKind::Bgra8: {
        TexelSource<Bgra8Texels> s = sourceOf<Bgra8Texels>(mPlan);
        return mPlan.linear ? sampleLinear(s, u, v) : sampleNearest(s, u, v);
    }
    default:
        return mPlan.linear ? sampleLinear(mPlan.source, u, v) : sampleNearest(mPlan.source, u, v);
    }
}

Float4 sample(const Sampler& sampler, float u, float v) { return sampler.sample(u, v); }

}  // namespace mtl
