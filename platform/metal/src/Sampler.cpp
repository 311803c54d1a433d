/*
 * Turns a texture and a sampler descriptor into a plan once, then answers colour lookups from that
 * plan. Planning picks the filter, the address modes and the texel layout, and replaces compressed
 * data by a decoded RGBA copy from a cache shared between threads. Sampling then branches on the
 * plan to reach code specialised for the two common layouts, or a generic path for the rest. A
 * plan points at raw texels: decoded ones are kept alive by the plan, but the bytes of an
 * uncompressed texture must outlive it.
 */
#include "Sampler.h"

#include <algorithm>
#include <mutex>

#include "Pvrtc.h"

namespace mtl
{
namespace detail
{
namespace
{

// Decoded copies of compressed levels, by the level's stamp (which no other
// content ever has), newest last. A level is decoded once while its bytes
// stay; the oldest copies go once the whole passes the budget, and a plan
// that still samples one keeps it alive.
struct DecodedLevel
{
    uint64_t stamp;
    std::shared_ptr<const std::vector<uint8_t>> texels;
};
// 64 MiB of decoded texels. A 1024 x 1024 level takes 4 MiB at 4 bytes per texel, so sixteen of
// them fit.
constexpr size_t kDecodedBudgetBytes = size_t(64) << 20;
std::mutex gDecodedLock;  // the list is shared by every thread that plans a draw
std::vector<DecodedLevel> gDecoded;

// Looks the level up under the lock, decodes it with the lock released so other threads can go on
// planning, then locks again to add it and trim the list. Returns null if decoding fails, and
// caches nothing in that case.
std::shared_ptr<const std::vector<uint8_t>> decodedTexels(const Texture& texture)
{
    const uint64_t stamp = texture.compressedStamp();
    {
        std::lock_guard<std::mutex> lock(gDecodedLock);
        auto found =
            std::find_if(gDecoded.begin(), gDecoded.end(), [stamp](const DecodedLevel& d) { return d.stamp == stamp; });
        if (found != gDecoded.end())
        {
            // A hit moves to the back: with A, B, C in the list, finding A leaves B, C, A. The
            // front is thus the copy unused for longest, which is what the trimming below relies
            // on.
            std::rotate(found, found + 1, gDecoded.end());
            return gDecoded.back().texels;
        }
    }
    const PixelFormat format = texture.pixelFormat();
    const PvrtcRate rate = format == PixelFormat::PVRTC_RGB_2BPP || format == PixelFormat::PVRTC_RGBA_2BPP
                               ? PvrtcRate::TwoBits
                               : PvrtcRate::FourBits;
    const bool opaque = format == PixelFormat::PVRTC_RGB_2BPP || format == PixelFormat::PVRTC_RGB_4BPP;
    // The cast comes first so that the product is computed in size_t. The result has 4 bytes per
    // texel, matching the RGBA8Unorm format the plan gives it.
    auto texels = std::make_shared<std::vector<uint8_t>>(size_t(texture.width()) * texture.height() * 4);
    if (!decodePvrtc(texture.data(), texture.storageSize(), texture.width(), texture.height(), rate, opaque,
                     texels->data()))
        return nullptr;
    std::lock_guard<std::mutex> lock(gDecodedLock);
    gDecoded.push_back({stamp, texels});
    size_t bytes = 0;
    for (const DecodedLevel& d : gDecoded)
        bytes += d.texels->size();
    size_t drop = 0;
    // Copies of 30, 30 and 20 MiB total 80, so dropping the first leaves 50 and the loop stops.
    // The test on drop keeps the newest entry even when it exceeds the budget alone.
    while (bytes > kDecodedBudgetBytes && drop + 1 < gDecoded.size())
        bytes -= gDecoded[drop++].texels->size();
    gDecoded.erase(gDecoded.begin(), gDecoded.begin() + long(drop));
    return texels;
}

}  // namespace

int addressTexel(int i, int n, SamplerAddressMode mode)
{
    switch (mode)
    {
    case SamplerAddressMode::Repeat:
        // The remainder keeps the sign of i, so n is added before the second one. For i = -1 and n
        // = 4 that gives -1, then 3, the last texel. n must be above zero.
        return ((i % n) + n) % n;
    case SamplerAddressMode::MirrorRepeat:
    {
        // The pattern repeats every 2n texels, with the second half reversed. For n = 4, i = 4
        // gives m = 4 and texel 3, and i = -1 gives m = 7 and texel 0, so edge texels appear twice
        // in a row.
        int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    default:
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }
}

SamplingPlan planSampling(const Texture& texture, const SamplerDescriptor& descriptor, bool minify)
{
    SamplingPlan plan;
    PixelFormat format = texture.pixelFormat();
    const uint8_t* texels = texture.data();
    if (isCompressed(format) && texture.width() && texture.height())
    {
        plan.decoded = decodedTexels(texture);
        // After a failed decode the format stays compressed and is left to the check below.
        if (plan.decoded)
        {
            format = PixelFormat::RGBA8Unorm;
            texels = plan.decoded->data();
        }
    }
    // Sizes of zero must stop here, since wrapping a coordinate would divide by them. Such a plan
    // gives transparent black everywhere and its source is left unfilled.
    if (!isColorRenderable(format) || texture.width() == 0 || texture.height() == 0)
    {
        plan.constant = true;
        plan.colour = {0, 0, 0, 0};
        return plan;
    }
    plan.linear = (minify ? descriptor.minFilter : descriptor.magFilter) == SamplerMinMagFilter::Linear;
    plan.kind = format == PixelFormat::RGBA8Unorm   ? TexelKind::Rgba8
                : format == PixelFormat::BGRA8Unorm ? TexelKind::Bgra8
                                                    : TexelKind::Any;
    // A reference into the plan, so the assignments below fill the plan itself.
    TexelSource<AnyTexels>& s = plan.source;
    s.data = texels;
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
    // Must come first, because a constant plan has no texels to read.
    if (mPlan.constant)
        return mPlan.colour;
    switch (mPlan.kind)
    {
    case TexelKind::Rgba8:
    {
        // The fixed texel type lets the filter be compiled for this layout, instead of going
        // through the format and channel tables of the generic source.
        TexelSource<Rgba8Texels> s = sourceOf<Rgba8Texels>(mPlan);
        return mPlan.linear ? sampleLinear(s, u, v) : sampleNearest(s, u, v);
    }
    case TexelKind::Bgra8:
    {
        TexelSource<Bgra8Texels> s = sourceOf<Bgra8Texels>(mPlan);
        return mPlan.linear ? sampleLinear(s, u, v) : sampleNearest(s, u, v);
    }
    default:
        return mPlan.linear ? sampleLinear(mPlan.source, u, v) : sampleNearest(mPlan.source, u, v);
    }
}

Float4 sample(const Sampler& sampler, float u, float v)
{
    return sampler.sample(u, v);
}

}  // namespace mtl
