#include "Rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Fill.h"
#include "PixelCodec.h"
#include "Sampler.h"
#include "Shaders.h"
#include "Workers.h"
#include "metal/Capture.h"
#include "metal/Threads.h"

namespace mtl
{
namespace detail
{

constexpr int kSpan = 64;  // pixels shaded and written together

// Everything the per-pixel work reads, gathered once per draw.
struct DrawContext
{
    uint8_t* color = nullptr;
    PixelFormat colorFormat = PixelFormat::Invalid;
    uint32_t colorWidth = 0;
    size_t texelBytes = 0;
    ChannelMax channelMax = {};
    ChannelTables channelTables = {};
    uint8_t* stencil = nullptr;
    uint32_t stencilWidth = 0;
    StencilDescriptor front, back;
    uint32_t stencilReference = 0;
    const RenderPipelineColorAttachmentDescriptor* blend = nullptr;
    const PipelinePlan* plan = nullptr;
    FragmentFn fragment = nullptr;
    StageBuffers fragmentBuffers;
    const Texture* texture = nullptr;
    SamplerDescriptor samplerDescriptor;
    Float4 uniformColour = {1, 1, 1, 1};                 // fragment buffer 1 of the mesh and colour sprites
    Mat4 hueMatrix = {};                                 // fragment buffer 0 of the hue sprites
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // pixels, end exclusive
    CullMode cull = CullMode::None;
};

// Up to kSpan pixels of one row: their varyings, stencil results and colours.
struct Span
{
    int x = 0, y = 0, n = 0;
    bool front = true;
    const Varyings* whole = nullptr;  // points: the vertex's varyings for every pixel
    bool masked = false;              // pass[] tells which pixels survived the stencil
    uint8_t pass[kSpan];
    float u[kSpan], v[kSpan];
    Float4 colour[kSpan];
    Float4 out[kSpan];
};

namespace
{

constexpr int kSubBits = 8;  // window coordinates snap to 1/256 pixel
constexpr int64_t kSubOne = int64_t(1) << kSubBits;
constexpr float kGuardBand = float(1 << 22);  // farther vertices drop the primitive
constexpr int64_t kParallelPixels = 1 << 14;  // smaller draws stay on the calling thread

uint32_t quantise(float v, uint32_t max)
{
    v = v > 0 ? (v < 1 ? v : 1) : 0;         // NaN too becomes 0
    return uint32_t(v * float(max) + 0.5f);  // v * max + 0.5 >= 0.5: truncation is the floor
}

float cleanChannel(float v)
{
    return std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f);
}

struct WinVertex
{
    float x = 0, y = 0;
    bool valid = false;
    Varyings v;
};

// ---- stencil

bool stencilCompare(CompareFunction f, uint32_t ref, uint32_t stored)
{
    switch (f)
    {
    case CompareFunction::Never:
        return false;
    case CompareFunction::Equal:
        return ref == stored;
    default:
        return true;
    }
}

uint32_t stencilApply(StencilOperation op, uint32_t v)
{
    switch (op)
    {
    case StencilOperation::Zero:
        return 0;
    case StencilOperation::IncrementClamp:
        return v < 255 ? v + 1 : 255;
    case StencilOperation::DecrementClamp:
        return v > 0 ? v - 1 : 0;
    default:
        return v;
    }
}

// The operations that leave the value as it is.
bool keepsStencil(StencilOperation op)
{
    return op != StencilOperation::Zero && op != StencilOperation::IncrementClamp &&
           op != StencilOperation::DecrementClamp;
}

template <StencilOperation Op>
void applyStencilRow(uint8_t* row, int n, uint32_t writeMask)
{
    for (int i = 0; i < n; ++i)
    {
        const uint8_t st = row[i];
        row[i] = uint8_t((st & ~writeMask) | (stencilApply(Op, st) & writeMask));
    }
}

// The operation on n values, through the write mask.
void applyStencil(StencilOperation op, uint8_t* row, int n, uint32_t writeMask)
{
    switch (op)
    {
    case StencilOperation::Zero:
        applyStencilRow<StencilOperation::Zero>(row, n, writeMask);
        return;
    case StencilOperation::IncrementClamp:
        applyStencilRow<StencilOperation::IncrementClamp>(row, n, writeMask);
        return;
    case StencilOperation::DecrementClamp:
        applyStencilRow<StencilOperation::DecrementClamp>(row, n, writeMask);
        return;
    default:
        return;
    }
}

// Stencil test and update of the span; false when every pixel is discarded.
bool stencilSpan(const DrawContext& ctx, Span& s)
{
    if (!ctx.stencil)
    {
        s.masked = false;
        return true;
    }
    s.masked = true;
    const StencilDescriptor& d = s.front ? ctx.front : ctx.back;
    uint8_t* row = ctx.stencil + size_t(s.y) * ctx.stencilWidth + size_t(s.x);
    uint32_t ref = ctx.stencilReference & d.readMask;
    // The same results, the comparison and operation chosen once a span.
    if (d.stencilCompareFunction != CompareFunction::Equal)
    {
        const bool pass = stencilCompare(d.stencilCompareFunction, 0, 0);
        std::memset(s.pass, pass ? 1 : 0, size_t(s.n));
        applyStencil(pass ? d.depthStencilPassOperation : d.stencilFailureOperation, row, s.n, d.writeMask);
        return pass && s.n > 0;
    }
    if (keepsStencil(d.depthStencilPassOperation) && keepsStencil(d.stencilFailureOperation))
    {
        bool any = false;
        for (int i = 0; i < s.n; ++i)
        {
            const bool pass = ref == (row[i] & d.readMask);
            s.pass[i] = pass;
            any |= pass;
        }
        return any;
    }
    bool any = false;
    for (int i = 0; i < s.n; ++i)
    {
        uint8_t& st = row[i];
        bool pass = stencilCompare(d.stencilCompareFunction, ref, st & d.readMask);
        uint32_t next = stencilApply(pass ? d.depthStencilPassOperation : d.stencilFailureOperation, st);
        st = uint8_t((st & ~d.writeMask) | (next & d.writeMask));
        s.pass[i] = pass;
        any |= pass;
    }
    return any;
}

// ---- shading

struct ConstantSample
{
    Float4 colour;
    Float4 operator()(float, float) const { return colour; }
};

template <class Texels>
struct NearestSample
{
    TexelSource<Texels> source;
    MTL_ALWAYS_INLINE Float4 operator()(float u, float v) const { return sampleNearest(source, u, v); }
};

template <Shade K, class Sample>
void shadeWith(const DrawContext& ctx, Sample&& sample, Span& s)
{
    for (int i = 0; i < s.n; ++i)
    {
        if constexpr (K == Shade::Sprite)
            s.out[i] = mul(sample(s.u[i], s.v[i]), s.colour[i]);
        else if constexpr (K == Shade::SpriteHUE)
            s.out[i] = hue(ctx.hueMatrix, mul(sample(s.u[i], s.v[i]), s.colour[i]));
        else if constexpr (K == Shade::SpriteMesh)
            s.out[i] = mul(sample(s.u[i], s.v[i]), ctx.uniformColour);
        else
            s.out[i] = mul(mul(sample(s.u[i], s.v[i]), s.colour[i]), ctx.uniformColour);
    }
}

template <Shade K, class Texels>
void shadeFiltered(const DrawContext& ctx, const TexelSource<Texels>& source, bool linear, Span& s)
{
    if (linear)
        shadeWith<K>(ctx, LinearSpanSampler<Texels>{source}, s);
    else
        shadeWith<K>(ctx, NearestSample<Texels>{source}, s);
}

template <Shade K>
void shadeSampled(const DrawContext& ctx, const SamplingPlan* plan, Span& s)
{
    if (!plan || plan->constant)
    {
        shadeWith<K>(ctx, ConstantSample{plan ? plan->colour : Float4{0, 0, 0, 0}}, s);
        return;
    }
    switch (plan->kind)
    {
    case TexelKind::Rgba8:
        shadeFiltered<K>(ctx, sourceOf<Rgba8Texels>(*plan), plan->linear, s);
        return;
    case TexelKind::Bgra8:
        shadeFiltered<K>(ctx, sourceOf<Bgra8Texels>(*plan), plan->linear, s);
        return;
    default:
        shadeFiltered<K>(ctx, plan->source, plan->linear, s);
        return;
    }
}

// What a primitive samples: the plan for the inline paths, a Sampler for
// fragment functions called per pixel.
struct PrimitiveSampling
{
    std::optional<SamplingPlan> plan;
    std::optional<Sampler> sampler;

    PrimitiveSampling(const DrawContext& ctx, bool minify)
    {
        if (!ctx.texture)
            return;
        if (ctx.plan->shade == Shade::Other)
            sampler.emplace(*ctx.texture, ctx.samplerDescriptor, minify);
        else
            plan = planSampling(*ctx.texture, ctx.samplerDescriptor, minify);
    }
};

void shade(const DrawContext& ctx, const PrimitiveSampling& sampling, Span& s)
{
    const SamplingPlan* plan = sampling.plan ? &*sampling.plan : nullptr;
    switch (ctx.plan->shade)
    {
    case Shade::Sprite:
        shadeSampled<Shade::Sprite>(ctx, plan, s);
        return;
    case Shade::SpriteHUE:
        shadeSampled<Shade::SpriteHUE>(ctx, plan, s);
        return;
    case Shade::SpriteMesh:
        shadeSampled<Shade::SpriteMesh>(ctx, plan, s);
        return;
    case Shade::SpriteColor:
        shadeSampled<Shade::SpriteColor>(ctx, plan, s);
        return;
    case Shade::Stencil:
        for (int i = 0; i < s.n; ++i)
            s.out[i] = {1, 1, 1, 1};
        return;
    case Shade::DebugDraw:
        for (int i = 0; i < s.n; ++i)
            s.out[i] = s.colour[i];
        return;
    case Shade::Other:
    {
        const Sampler* sampler = sampling.sampler ? &*sampling.sampler : nullptr;
        Varyings in;
        for (int i = 0; i < s.n; ++i)
        {
            if (s.whole)
            {
                s.out[i] = ctx.fragment(FragmentInput{ctx.fragmentBuffers, sampler, *s.whole});
                continue;
            }
            in.uv[0] = s.u[i], in.uv[1] = s.v[i];
            in.color = s.colour[i];
            s.out[i] = ctx.fragment(FragmentInput{ctx.fragmentBuffers, sampler, in});
        }
        return;
    }
    }
}

// ---- writing

float factor(BlendFactor f, const float src[4], const float dst[4], int c)
{
    // In the alpha equation (c = 3) the colour factors take the alpha component.
    switch (f)
    {
    case BlendFactor::Zero:
        return 0;
    case BlendFactor::One:
        return 1;
    case BlendFactor::SourceColor:
        return src[c];
    case BlendFactor::OneMinusSourceColor:
        return 1 - src[c];
    case BlendFactor::SourceAlpha:
        return src[3];
    case BlendFactor::OneMinusSourceAlpha:
        return 1 - src[3];
    case BlendFactor::DestinationColor:
        return dst[c];
    case BlendFactor::OneMinusDestinationColor:
        return 1 - dst[c];
    case BlendFactor::DestinationAlpha:
        return dst[3];
    case BlendFactor::OneMinusDestinationAlpha:
        return 1 - dst[3];
    }
    return 0;
}

// Any format, factors and write mask.
void writeFactors(const DrawContext& ctx, const Span& s)
{
    const RenderPipelineColorAttachmentDescriptor& b = *ctx.blend;
    static constexpr uint32_t kMaskBit[4] = {ColorWriteMaskRed, ColorWriteMaskGreen, ColorWriteMaskBlue,
                                             ColorWriteMaskAlpha};
    uint8_t* row = ctx.color + (size_t(s.y) * ctx.colorWidth + size_t(s.x)) * ctx.texelBytes;
    for (int i = 0; i < s.n; ++i)
    {
        if (s.masked && !s.pass[i])
            continue;
        uint8_t* p = row + size_t(i) * ctx.texelBytes;
        uint32_t dstInt[4];
        unpack(ctx.colorFormat, p, dstInt);
        const Float4& o = s.out[i];
        float src[4] = {cleanChannel(o.x), cleanChannel(o.y), cleanChannel(o.z), cleanChannel(o.w)};
        float dst[4];
        for (int c = 0; c < 4; ++c)
            dst[c] = ctx.channelTables.t[c][dstInt[c]];
        uint32_t result[4];
        for (int c = 0; c < 4; ++c)
        {
            float v = src[c];
            if (b.blendingEnabled)
            {
                bool alpha = c == 3;
                float sf = factor(alpha ? b.sourceAlphaBlendFactor : b.sourceRGBBlendFactor, src, dst, c);
                float df = factor(alpha ? b.destinationAlphaBlendFactor : b.destinationRGBBlendFactor, src, dst, c);
                v = src[c] * sf + dst[c] * df;
            }
            result[c] = (b.writeMask & kMaskBit[c]) ? quantise(v, ctx.channelMax.c[c]) : dstInt[c];
        }
        pack(ctx.colorFormat, result, p);
    }
}

// Byte offsets of red, green, blue and alpha in a texel of an 8-bit layout.
template <TargetKind T>
struct Order8
{
    static constexpr int r = T == TargetKind::Bgra8 ? 2 : 0;
    static constexpr int g = 1;
    static constexpr int b = T == TargetKind::Bgra8 ? 0 : 2;
    static constexpr int a = 3;
};

#if defined(__SSE2__)
// The same arithmetic on the four channels at once, lanes in the target's
// byte order. max before min clamps NaN to 0, as cleanChannel and quantise
// do; the products and sums are the scalar ones, so the bytes are equal.
template <TargetKind T, BlendKind B>
void write8(const DrawContext& ctx, const Span& s)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    uint8_t* p = ctx.color + (size_t(s.y) * ctx.colorWidth + size_t(s.x)) * 4;
    for (int i = 0; i < s.n; ++i, p += 4)
    {
        if (s.masked && !s.pass[i])
            continue;
        __m128 c = _mm_loadu_ps(&s.out[i].x);
        if constexpr (T == TargetKind::Bgra8)
            c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
        c = _mm_min_ps(_mm_max_ps(c, zero), one);
        if constexpr (B == BlendKind::Alpha)
        {
            float a = _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
            if (a == 0)  // the blend gives back every byte as it is
                continue;
            if (a < 1)
            {  // an opaque fragment is written as it is
                __m128 d = _mm_setr_ps(kUnorm8[p[0]], kUnorm8[p[1]], kUnorm8[p[2]], kUnorm8[p[3]]);
                c = _mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(a)), _mm_mul_ps(d, _mm_set1_ps(1 - a)));
                c = _mm_min_ps(_mm_max_ps(c, zero), one);
            }
        }
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        uint32_t bytes = uint32_t(_mm_cvtsi128_si32(q));
        std::memcpy(p, &bytes, 4);
    }
}

// factor() of the four channels at once; lane 3 is the alpha equation's,
// where the colour factors read alpha as they do there.
MTL_ALWAYS_INLINE __m128 factor4(BlendFactor f, __m128 src, __m128 dst)
{
    const __m128 one = _mm_set1_ps(1.0f);
    switch (f)
    {
    case BlendFactor::Zero:
        return _mm_setzero_ps();
    case BlendFactor::One:
        return one;
    case BlendFactor::SourceColor:
        return src;
    case BlendFactor::OneMinusSourceColor:
        return _mm_sub_ps(one, src);
    case BlendFactor::SourceAlpha:
        return _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
    case BlendFactor::OneMinusSourceAlpha:
        return _mm_sub_ps(one, _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3)));
    case BlendFactor::DestinationColor:
        return dst;
    case BlendFactor::OneMinusDestinationColor:
        return _mm_sub_ps(one, dst);
    case BlendFactor::DestinationAlpha:
        return _mm_shuffle_ps(dst, dst, _MM_SHUFFLE(3, 3, 3, 3));
    case BlendFactor::OneMinusDestinationAlpha:
        return _mm_sub_ps(one, _mm_shuffle_ps(dst, dst, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    return _mm_setzero_ps();
}

// writeFactors on an 8-bit target, the four channels at once in the
// target's byte order: the factors, products, sums and rounding are the
// scalar ones, so the bytes are equal.
template <TargetKind T>
void writeFactors8(const DrawContext& ctx, const Span& s)
{
    using O = Order8<T>;
    const RenderPipelineColorAttachmentDescriptor& b = *ctx.blend;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    // Lane 3 takes the alpha factors, the others the colour ones.
    const __m128 alphaLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    // Bytes the write mask leaves as they are.
    alignas(16) uint8_t kept[16] = {};
    const uint32_t maskBit[4] = {ColorWriteMaskRed, ColorWriteMaskGreen, ColorWriteMaskBlue, ColorWriteMaskAlpha};
    const int at[4] = {O::r, O::g, O::b, O::a};
    for (int c = 0; c < 4; ++c)
        kept[at[c]] = (b.writeMask & maskBit[c]) ? 0 : 0xff;
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kept));
    uint8_t* p = ctx.color + (size_t(s.y) * ctx.colorWidth + size_t(s.x)) * 4;
    int i = 0;
    if (!b.blendingEnabled && !s.masked)
    {
        // Without blending, four pixels at a time: each pixel's channels
        // clamped and rounded as below, then the masked bytes put back.
        const __m128i keep4 = _mm_shuffle_epi32(keep, 0);
        auto quantised = [&](int k) {
            __m128 v = _mm_loadu_ps(&s.out[k].x);
            if constexpr (T == TargetKind::Bgra8)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            v = _mm_min_ps(_mm_max_ps(v, zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        };
        for (; i + 4 <= s.n; i += 4, p += 16)
        {
            const __m128i low = _mm_packs_epi32(quantised(i), quantised(i + 1));
            const __m128i high = _mm_packs_epi32(quantised(i + 2), quantised(i + 3));
            const __m128i q = _mm_packus_epi16(low, high);
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_or_si128(_mm_and_si128(keep4, old), _mm_andnot_si128(keep4, q)));
        }
    }
    for (; i < s.n; ++i, p += 4)
    {
        if (s.masked && !s.pass[i])
            continue;
        __m128 v = _mm_loadu_ps(&s.out[i].x);
        if constexpr (T == TargetKind::Bgra8)
            v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
        v = _mm_min_ps(_mm_max_ps(v, zero), one);
        uint32_t held;
        std::memcpy(&held, p, 4);
        if (b.blendingEnabled)
        {
            const __m128 src = v;
            const __m128 dst = _mm_setr_ps(kUnorm8[p[0]], kUnorm8[p[1]], kUnorm8[p[2]], kUnorm8[p[3]]);
            const __m128 sf = _mm_or_ps(_mm_andnot_ps(alphaLane, factor4(b.sourceRGBBlendFactor, src, dst)),
                                        _mm_and_ps(alphaLane, factor4(b.sourceAlphaBlendFactor, src, dst)));
            const __m128 df = _mm_or_ps(_mm_andnot_ps(alphaLane, factor4(b.destinationRGBBlendFactor, src, dst)),
                                        _mm_and_ps(alphaLane, factor4(b.destinationAlphaBlendFactor, src, dst)));
            v = _mm_add_ps(_mm_mul_ps(src, sf), _mm_mul_ps(dst, df));
            v = _mm_min_ps(_mm_max_ps(v, zero), one);
        }
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        const __m128i old = _mm_cvtsi32_si128(int(held));
        q = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, q));
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(q));
        std::memcpy(p, &bytes, 4);
    }
}
#else
template <TargetKind T, BlendKind B>
void write8(const DrawContext& ctx, const Span& s)
{
    using O = Order8<T>;
    uint8_t* p = ctx.color + (size_t(s.y) * ctx.colorWidth + size_t(s.x)) * 4;
    for (int i = 0; i < s.n; ++i, p += 4)
    {
        if (s.masked && !s.pass[i])
            continue;
        const Float4& o = s.out[i];
        float r = cleanChannel(o.x), g = cleanChannel(o.y), b = cleanChannel(o.z), a = cleanChannel(o.w);
        if constexpr (B == BlendKind::Alpha)
        {
            if (a == 0)  // the blend gives back every byte as it is
                continue;
            if (a < 1)
            {  // an opaque fragment is written as it is
                float k = 1 - a;
                r = r * a + kUnorm8[p[O::r]] * k;
                g = g * a + kUnorm8[p[O::g]] * k;
                b = b * a + kUnorm8[p[O::b]] * k;
                a = a * a + kUnorm8[p[O::a]] * k;
            }
        }
        p[O::r] = uint8_t(quantise(r, 255));
        p[O::g] = uint8_t(quantise(g, 255));
        p[O::b] = uint8_t(quantise(b, 255));
        p[O::a] = uint8_t(quantise(a, 255));
    }
}
#endif

// ---- the copy path: texel centres one to one onto pixel centres

// A primitive whose texture coordinates move one texel per pixel, so that
// each pixel takes exactly the texel (texel x = pixel x + dx, likewise y).
struct TexelCopy
{
    const uint8_t* texels = nullptr;
    int width = 0, height = 0;
    bool swapRB = false;  // the texture's red and blue bytes sit where the target has the other
    int dx = 0, dy = 0;
};

// Within this many texels of an exact match, the filter reads the texel alone.
constexpr double kCopyTolerance = 1.0 / 1024;

bool isWhite(const Float4& c)
{
    return c.x == 1 && c.y == 1 && c.z == 1 && c.w == 1;
}

std::optional<TexelCopy> texelCopy(const DrawContext& ctx, const SamplingPlan* plan, const int64_t x[3],
                                   const int64_t y[3], const WinVertex* const v[3])
{
    const PipelinePlan& p = *ctx.plan;
    if (p.shade != Shade::Sprite || p.target == TargetKind::Any || p.blend == BlendKind::Factors || ctx.stencil ||
        !plan || plan->constant || plan->kind == TexelKind::Any)
        return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (!isWhite(v[i]->v.color))
            return std::nullopt;
    double w = plan->source.width, h = plan->source.height;
    double dx = std::round(double(v[0]->v.uv[0]) * w - double(x[0]) / kSubOne);
    double dy = std::round(double(v[0]->v.uv[1]) * h - double(y[0]) / kSubOne);
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(double(v[i]->v.uv[0]) * w - double(x[i]) / kSubOne - dx) > kCopyTolerance ||
            std::fabs(double(v[i]->v.uv[1]) * h - double(y[i]) / kSubOne - dy) > kCopyTolerance)
            return std::nullopt;
    }
    if (std::fabs(dx) > 1e8 || std::fabs(dy) > 1e8)
        return std::nullopt;
    TexelCopy c;
    c.texels = plan->source.data;
    c.width = plan->source.width;
    c.height = plan->source.height;
    c.swapRB = (plan->kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    c.dx = int(dx);
    c.dy = int(dy);
    return c;
}

// Pixels x0..x1 (inclusive) of row y from the texel row; false when the
// texels needed are not all inside the texture (addressing then applies).
bool copyRow(const DrawContext& ctx, const TexelCopy& c, int x0, int x1, int y)
{
    int64_t ty = int64_t(y) + c.dy, tx0 = int64_t(x0) + c.dx, tx1 = int64_t(x1) + c.dx;
    if (ty < 0 || ty >= c.height || tx0 < 0 || tx1 >= c.width)
        return false;
    const uint8_t* src = c.texels + (size_t(ty) * size_t(c.width) + size_t(tx0)) * 4;
    uint8_t* dst = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    size_t n = size_t(x1 - x0 + 1);
    int sr = c.swapRB ? 2 : 0, sb = c.swapRB ? 0 : 2;
    if (ctx.plan->blend == BlendKind::Replace)
    {
        if (!c.swapRB)
        {
            std::memcpy(dst, src, n * 4);
            return true;
        }
        for (size_t i = 0; i < n; ++i, src += 4, dst += 4)
        {
            uint8_t t[4] = {src[sr], src[1], src[sb], src[3]};
            std::memcpy(dst, t, 4);
        }
        return true;
    }
    // Source-alpha over in integers: (s a + d (255 - a)) / 255 is never
    // halfway between two integers, so rounding it matches the float blend.
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: s a + d (255 - a) + 127 stays
    // below 65536, and (x + 1 + ((x + 1) >> 8)) >> 8 is x / 255 for every
    // such x, so the bytes are the loop's below.
    // Texels of alpha 0 leave their pixels as they are: (255 d + 127) / 255
    // is d.
    const __m128i alphaBytes = _mm_set1_epi32(int(0xff000000u));
    for (; n >= 4; n -= 4, src += 16, dst += 16)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, alphaBytes), _mm_setzero_si128())) == 0xffff)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        const __m128i bias = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
        __m128i halves[2];
        for (int h = 0; h < 2; ++h)
        {
            __m128i sh = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
            const __m128i dh = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
            if (c.swapRB)
                sh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
            const __m128i a =
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            __m128i x =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sh, a), _mm_mullo_epi16(dh, _mm_sub_epi16(full, a))),
                              _mm_add_epi16(bias, one));
            halves[h] = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(halves[0], halves[1]));
    }
#endif
    for (size_t i = 0; i < n; ++i, src += 4, dst += 4)
    {
        uint32_t a = src[3], k = 255 - a;
        dst[0] = uint8_t((src[sr] * a + dst[0] * k + 127) / 255);
        dst[1] = uint8_t((src[1] * a + dst[1] * k + 127) / 255);
        dst[2] = uint8_t((src[sb] * a + dst[2] * k + 127) / 255);
        dst[3] = uint8_t((a * a + dst[3] * k + 127) / 255);
    }
    return true;
}

// ---- the fused sprite path

#if defined(__SSE2__)
// A sprite over an 8-bit texture clamped at its edges onto an 8-bit target
// without a stencil: interpolation, filter, colour product and write in one
// loop over blocks of four pixels, each pixel a lane and each channel a
// register. Every lane runs the operations of the span path (interpolation,
// LinearSpanSampler or sampleNearest, shadeWith and write8) in their order,
// and a texel's byte divided by 255 is the table's value, so the bytes are
// the same.
struct FusedSprite
{
    const DrawContext* ctx = nullptr;
    const uint8_t* texels = nullptr;
    int width = 0, height = 0;
    float fwidth = 0, fheight = 0;
    float u[3] = {}, v[3] = {};
    float colour[3][4] = {};  // the vertices' colours in the texture's byte order
    bool white[4] = {};       // a channel whose three vertex values are 1
    double inv = 0;
};

using FusedRowFn = void (*)(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3]);

MTL_ALWAYS_INLINE int clampIndex(int i, int n)
{
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// tame() of four values: NaN and infinities become 0, the rest is clamped.
MTL_ALWAYS_INLINE __m128 tame4(__m128 x)
{
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(x, x), _mm_setzero_ps());
    x = _mm_and_ps(x, finite);
    return _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1.0e6f)), _mm_set1_ps(-1.0e6f));
}

// floorToInt() of four values that are not NaN.
MTL_ALWAYS_INLINE __m128i floor4(__m128 x)
{
    x = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1073741824.0f)), _mm_set1_ps(-1073741824.0f));
    const __m128i i = _mm_cvttps_epi32(x);
    // The mask of "float(i) > x" is -1 where the truncation went up.
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
}

// Edge values this far from zero keep every sum of the row exact in a double.
constexpr double kExactEdge = 4503599627370496.0;  // 2^52

// The barycentric weights of four pixels from their edge values, each
// float(double(w) * inv) as the span path takes it.
MTL_ALWAYS_INLINE __m128 weight4(__m128d w01, __m128d w23, __m128d inv)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(w01, inv)), _mm_cvtpd_ps(_mm_mul_pd(w23, inv)));
}

// Four texels' bytes (one 32-bit word per lane) as the four channels' values
// in 0..1, channel k from byte k: the float division gives kUnorm8's values.
struct Channels4
{
    __m128 c[4];
};

// A byte b over 255 without a division: b / 256 is exact, and b / 65280
// (= b / 255 - b / 256) is so small beside it that the one rounding of the
// sum gives the correctly rounded quotient, bit for bit what b / 255.0f
// gives (the tests check every byte).
constexpr float kByteHigh = 0x1p-8f;
constexpr float kByteLow = 0x1.010102p-16f;  // 1 / 65280 rounded to a float

MTL_ALWAYS_INLINE __m128 unorm4(__m128i bytes)
{
    const __m128 b = _mm_cvtepi32_ps(bytes);
    return _mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(kByteHigh)), _mm_mul_ps(b, _mm_set1_ps(kByteLow)));
}

MTL_ALWAYS_INLINE void decode4(__m128i words, Channels4& out)
{
    const __m128i low = _mm_set1_epi32(0xff);
    out.c[0] = unorm4(_mm_and_si128(words, low));
    out.c[1] = unorm4(_mm_and_si128(_mm_srli_epi32(words, 8), low));
    out.c[2] = unorm4(_mm_and_si128(_mm_srli_epi32(words, 16), low));
    out.c[3] = unorm4(_mm_srli_epi32(words, 24));
}

MTL_ALWAYS_INLINE uint32_t wordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

MTL_ALWAYS_INLINE __m128i words4(const uint8_t* const p[4])
{
    return _mm_setr_epi32(int(wordAt(p[0])), int(wordAt(p[1])), int(wordAt(p[2])), int(wordAt(p[3])));
}

// The integer form of the loop's filter, colour product and blend, for
// sprites whose vertex colours are all within 0..1: a channel is a 16-bit
// lane holding its byte b as b * 256, weights and colours are 16-bit
// fractions of 65536 (1 is 65535), a product is the high half of the lanes'
// product, and the result rounds to a byte. It stays within a level of the
// float arithmetic. Four pixels fill two registers, pixels 0 and 1, then 2
// and 3, each four lanes in the texels' byte order; the eight-pixel loop
// runs the very same operations, so both give the same bytes.
MTL_ALWAYS_INLINE void widen4(__m128i words, __m128i out[2])
{
    const __m128i zero = _mm_setzero_si128();
    out[0] = _mm_unpacklo_epi8(zero, words);
    out[1] = _mm_unpackhi_epi8(zero, words);
}

// Values of 0..1 as 16-bit fractions in 32-bit lanes (x * 65536, at most 65535).
MTL_ALWAYS_INLINE __m128i fraction4(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, _mm_set1_ps(65536.0f)), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    return _mm_cvttps_epi32(x);
}

// Each pixel's fraction in the lanes of its four channels.
MTL_ALWAYS_INLINE void spread4(__m128i q, __m128i out[2])
{
    const __m128i lo = _mm_shuffle_epi32(q, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i hi = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 3, 2, 2));
    out[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0), 0);
    out[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0), 0);
}

// a * (1 - f) + b * f, as a - a * f + b * f: a itself where b = a or f = 0.
MTL_ALWAYS_INLINE __m128i mix4(__m128i a, __m128i b, __m128i f)
{
    return _mm_add_epi16(_mm_sub_epi16(a, _mm_mulhi_epu16(a, f)), _mm_mulhi_epu16(b, f));
}

// Four pixels' colours, a register a channel, as fractions in the pixels' lanes.
MTL_ALWAYS_INLINE void colours4(const __m128 colour[4], __m128i out[2])
{
    __m128i q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = _mm_sub_epi32(fraction4(colour[c]), _mm_set1_epi32(32768));  // signed, for the packing
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i q01 = _mm_xor_si128(_mm_packs_epi32(q[0], q[1]), flip);
    const __m128i q23 = _mm_xor_si128(_mm_packs_epi32(q[2], q[3]), flip);
    const __m128i lo = _mm_unpacklo_epi16(q01, q23), hi = _mm_unpackhi_epi16(q01, q23);
    out[0] = _mm_unpacklo_epi16(lo, hi);
    out[1] = _mm_unpackhi_epi16(lo, hi);
}

// Red and blue of every pixel change places.
MTL_ALWAYS_INLINE __m128i swapRedBlue4(__m128i s)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
}

// Source-alpha over the target's channels d (b * 256 too): the alpha a * 256
// becomes a * 257, the fraction a / 255 of 65535, and the result is s mixed
// towards d by 1 - that. Alpha 255 gives s itself, and alpha 0 what rounds
// to d's byte, so that blocks of opaque pixels need not read the target and
// blocks of clear ones are left alone.
MTL_ALWAYS_INLINE __m128i over4(__m128i s, __m128i d)
{
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_add_epi16(a, _mm_srli_epi16(a, 8));
    return mix4(s, d, _mm_xor_si128(a, _mm_set1_epi32(-1)));
}

// Whether every pixel of the two registers has alpha 255 (opaque) or 0 (clear).
MTL_ALWAYS_INLINE void alphaKinds4(__m128i s0, __m128i s1, bool& opaque, bool& clear)
{
    const __m128i lanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i a0 = _mm_and_si128(s0, lanes), a1 = _mm_and_si128(s1, lanes);
    const __m128i top = _mm_and_si128(_mm_set1_epi16(short(0xff00)), lanes);
    opaque = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a0, top), _mm_cmpeq_epi16(a1, top))) == 0xffff;
    clear = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(a0, a1), _mm_setzero_si128())) == 0xffff;
}

// Two registers of channels as four pixels' bytes, rounded.
MTL_ALWAYS_INLINE __m128i bytes4(__m128i s0, __m128i s1)
{
    const __m128i half = _mm_set1_epi16(128);
    return _mm_packus_epi16(_mm_srli_epi16(_mm_adds_epu16(s0, half), 8), _mm_srli_epi16(_mm_adds_epu16(s1, half), 8));
}

// The lanes of the channels whose vertex colours are all 1: their product is
// the sample itself.
MTL_ALWAYS_INLINE __m128i whiteLanes4(const bool white[4])
{
    auto m = [&](int c) { return short(white[c] ? -1 : 0); };
    return _mm_setr_epi16(m(0), m(1), m(2), m(3), m(0), m(1), m(2), m(3));
}

// Four pixels at a time, each pixel a lane and each channel a register:
// every lane runs the operations of the span path (interpolation,
// LinearSpanSampler or sampleNearest, shadeWith and write8) in their order,
// so the bytes are the same as one pixel at a time. Fixed: the filter,
// colour and blend in integers (see widen4).
template <bool Linear, BlendKind B, bool Swap, bool Fixed>
void fusedRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    const size_t rowBytes = size_t(f.width) * 4;
    // Whole edge values stay exact as doubles while the row's ends (the
    // last block's extra pixels included) are within 2^52.
    bool exact = true;
    const int64_t last = ((n + 3) & ~3) - 1;
    for (int k = 0; k < 3; ++k)
    {
        const double a = double(w[k]), z = double(w[k]) + double(d[k]) * double(last);
        exact =
            exact && std::fabs(a) < kExactEdge && std::fabs(z) < kExactEdge && std::fabs(double(d[k]) * 4) < kExactEdge;
    }
    const __m128d inv = _mm_set1_pd(f.inv);
    __m128d lo[3], hi[3], step[3];
    for (int k = 0; k < 3; ++k)
    {
        const double base = double(w[k]), dk = double(d[k]);
        lo[k] = _mm_setr_pd(base, base + dk);
        hi[k] = _mm_setr_pd(base + 2 * dk, base + 3 * dk);
        step[k] = _mm_set1_pd(4 * dk);
    }
    int64_t wi[3] = {w[0], w[1], w[2]};
    // The texels of the last block, kept while the next one reads the same.
    alignas(16) int32_t heldX[4] = {}, heldY[4] = {};
    bool held = false;
    Channels4 qa = {}, qb = {}, qc = {}, qd = {};
    __m128i ta[2] = {}, tb[2] = {}, tc[2] = {}, td[2] = {};  // the held texels, Fixed
    const bool allWhite = f.white[0] && f.white[1] && f.white[2] && f.white[3];
    const __m128i whiteMask = whiteLanes4(f.white);
    alignas(16) int32_t ix[4], iy[4];
    for (int start = 0; start < n; start += 4, p += 16)
    {
        __m128 b[3];
        if (exact)
        {
            for (int k = 0; k < 3; ++k)
            {
                b[k] = weight4(lo[k], hi[k], inv);
                lo[k] = _mm_add_pd(lo[k], step[k]);
                hi[k] = _mm_add_pd(hi[k], step[k]);
            }
        }
        else
        {
            alignas(16) float t[3][4];
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 3; ++k)
                    t[k][j] = float(double(wi[k] + d[k] * j) * f.inv);
            for (int k = 0; k < 3; ++k)
                b[k] = _mm_load_ps(t[k]);
        }
        for (int k = 0; k < 3; ++k)
            wi[k] += d[k] * 4;
        __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(f.u[0]), b[0]), _mm_mul_ps(_mm_set1_ps(f.u[1]), b[1])),
                              _mm_mul_ps(_mm_set1_ps(f.u[2]), b[2]));
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(f.v[0]), b[0]), _mm_mul_ps(_mm_set1_ps(f.v[1]), b[1])),
                              _mm_mul_ps(_mm_set1_ps(f.v[2]), b[2]));
        u = tame4(u), v = tame4(v);
        __m128 fx = zero, fy = zero;
        if constexpr (Linear)
        {
            const __m128 sx = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(f.fwidth)), half);
            const __m128 sy = _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(f.fheight)), half);
            const __m128i jx = floor4(sx), jy = floor4(sy);
            _mm_store_si128(reinterpret_cast<__m128i*>(ix), jx);
            _mm_store_si128(reinterpret_cast<__m128i*>(iy), jy);
            fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(jx));
            fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(jy));
        }
        else
        {
            _mm_store_si128(reinterpret_cast<__m128i*>(ix), floor4(_mm_mul_ps(u, _mm_set1_ps(f.fwidth))));
            _mm_store_si128(reinterpret_cast<__m128i*>(iy), floor4(_mm_mul_ps(v, _mm_set1_ps(f.fheight))));
        }
        // The colour of each lane, channel by channel; a vertex colour of 1
        // multiplies exactly, so a white channel is the weights' sum alone.
        __m128 colour[4] = {};
        if (!Fixed || !allWhite)
            for (int c = 0; c < 4; ++c)
                colour[c] = f.white[c] ? _mm_add_ps(_mm_add_ps(b[0], b[1]), b[2])
                                       : _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(f.colour[0][c]), b[0]),
                                                               _mm_mul_ps(_mm_set1_ps(f.colour[1][c]), b[1])),
                                                    _mm_mul_ps(_mm_set1_ps(f.colour[2][c]), b[2]));
        const bool same = held && ix[0] == heldX[0] && ix[1] == heldX[1] && ix[2] == heldX[2] && ix[3] == heldX[3] &&
                          iy[0] == heldY[0] && iy[1] == heldY[1] && iy[2] == heldY[2] && iy[3] == heldY[3];
        __m128 sample[4];
        if constexpr (Linear)
        {
            if (!same)
            {
                const uint8_t *pa[4], *pb[4], *pc[4], *pd[4];
                for (int j = 0; j < 4; ++j)
                {
                    const size_t c0 = size_t(clampIndex(ix[j], f.width)) * 4;
                    const size_t c1 = size_t(clampIndex(ix[j] + 1, f.width)) * 4;
                    const uint8_t* r0 = f.texels + size_t(clampIndex(iy[j], f.height)) * rowBytes;
                    const uint8_t* r1 = f.texels + size_t(clampIndex(iy[j] + 1, f.height)) * rowBytes;
                    pa[j] = r0 + c0, pb[j] = r0 + c1, pc[j] = r1 + c0, pd[j] = r1 + c1;
                }
                _mm_prefetch(reinterpret_cast<const char*>(pa[3] + 256), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(pc[3] + 256), _MM_HINT_T0);
                if constexpr (Fixed)
                {
                    widen4(words4(pa), ta), widen4(words4(pb), tb);
                    widen4(words4(pc), tc), widen4(words4(pd), td);
                }
                else
                {
                    decode4(words4(pa), qa), decode4(words4(pb), qb);
                    decode4(words4(pc), qc), decode4(words4(pd), qd);
                }
                _mm_store_si128(reinterpret_cast<__m128i*>(heldX),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(ix)));
                _mm_store_si128(reinterpret_cast<__m128i*>(heldY),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(iy)));
                held = true;
            }
            if constexpr (!Fixed)
            {
                const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
                for (int c = 0; c < 4; ++c)
                    sample[c] =
                        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(qa.c[c], gx), _mm_mul_ps(qb.c[c], fx)), gy),
                                   _mm_mul_ps(_mm_add_ps(_mm_mul_ps(qc.c[c], gx), _mm_mul_ps(qd.c[c], fx)), fy));
            }
        }
        else
        {
            if (!same)
            {
                const uint8_t* pt[4];
                for (int j = 0; j < 4; ++j)
                    pt[j] = f.texels + size_t(clampIndex(iy[j], f.height)) * rowBytes +
                            size_t(clampIndex(ix[j], f.width)) * 4;
                if constexpr (Fixed)
                    widen4(words4(pt), ta);
                else
                    decode4(words4(pt), qa);
                _mm_store_si128(reinterpret_cast<__m128i*>(heldX),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(ix)));
                _mm_store_si128(reinterpret_cast<__m128i*>(heldY),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(iy)));
                held = true;
            }
            for (int c = 0; c < 4; ++c)
                sample[c] = qa.c[c];
        }
        const int count = n - start < 4 ? n - start : 4;
        if constexpr (Fixed)
        {
            __m128i c16[2] = {ta[0], ta[1]};
            if constexpr (Linear)
            {
                __m128i wx[2], wy[2];
                spread4(fraction4(fx), wx), spread4(fraction4(fy), wy);
                for (int h = 0; h < 2; ++h)
                    c16[h] = mix4(mix4(ta[h], tb[h], wx[h]), mix4(tc[h], td[h], wx[h]), wy[h]);
            }
            if (!allWhite)
            {
                __m128i tint[2];
                colours4(colour, tint);
                for (int h = 0; h < 2; ++h)
                    c16[h] = _mm_or_si128(_mm_and_si128(whiteMask, c16[h]),
                                          _mm_andnot_si128(whiteMask, _mm_mulhi_epu16(c16[h], tint[h])));
            }
            if constexpr (Swap)
                c16[0] = swapRedBlue4(c16[0]), c16[1] = swapRedBlue4(c16[1]);
            bool opaque = B != BlendKind::Alpha, clear = false;
            if constexpr (B == BlendKind::Alpha)
                alphaKinds4(c16[0], c16[1], opaque, clear);
            if (clear)  // every pixel stays as it is
                continue;
            if (!opaque)  // an opaque block is its own source
            {
                __m128i back;
                if (count == 4)
                {
                    back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                }
                else
                {
                    alignas(16) uint32_t held4[4] = {};
                    std::memcpy(held4, p, size_t(count) * 4);
                    back = _mm_load_si128(reinterpret_cast<const __m128i*>(held4));
                }
                __m128i d16[2];
                widen4(back, d16);
                c16[0] = over4(c16[0], d16[0]), c16[1] = over4(c16[1], d16[1]);
            }
            const __m128i word = bytes4(c16[0], c16[1]);
            if (count == 4)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), word);
            }
            else
            {
                alignas(16) uint32_t out[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(out), word);
                std::memcpy(p, out, size_t(count) * 4);
            }
            continue;
        }
        // The product in the target's byte order, clamped.
        __m128 t[4];
        for (int c = 0; c < 4; ++c)
        {
            const int from = Swap && c != 1 && c != 3 ? 2 - c : c;
            t[c] = _mm_min_ps(_mm_max_ps(_mm_mul_ps(sample[from], colour[from]), zero), one);
        }
        __m128i keep = _mm_setzero_si128();  // lanes that leave their pixel as it is
        __m128i dst = _mm_setzero_si128();
        if constexpr (B == BlendKind::Alpha)
        {
            const __m128 a = t[3];
            keep = _mm_castps_si128(_mm_cmpeq_ps(a, zero));
            const __m128 under = _mm_cmplt_ps(a, one);
            const int partial = _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(keep), under));
            if (_mm_movemask_ps(_mm_castsi128_ps(keep)) | partial)
            {
                alignas(16) uint32_t held4[4] = {};
                std::memcpy(held4, p, size_t(count) * 4);
                dst = _mm_load_si128(reinterpret_cast<const __m128i*>(held4));
            }
            if (partial)
            {
                Channels4 back;
                decode4(dst, back);
                const __m128 k = _mm_sub_ps(one, a);
                for (int c = 0; c < 4; ++c)
                {
                    const __m128 mixed =
                        _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(t[c], a), _mm_mul_ps(back.c[c], k)), zero), one);
                    t[c] = _mm_or_ps(_mm_and_ps(under, mixed), _mm_andnot_ps(under, t[c]));
                }
            }
        }
        __m128i word = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t[0], scale), half));
        word = _mm_or_si128(word, _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t[1], scale), half)), 8));
        word = _mm_or_si128(word, _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t[2], scale), half)), 16));
        word = _mm_or_si128(word, _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t[3], scale), half)), 24));
        if constexpr (B == BlendKind::Alpha)
            word = _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, word));
        if (count == 4)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), word);
        }
        else
        {
            alignas(16) uint32_t out[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), word);
            std::memcpy(p, out, size_t(count) * 4);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop eight pixels at a time on machines with AVX2, chosen at run
// time. No fused multiply-add is enabled, so each lane runs the very
// operations of the four-pixel loop and the bytes are the same on any
// machine.
#define MTL_AVX2 __attribute__((target("avx2")))

struct Channels8
{
    __m256 c[4];
};

MTL_AVX2 inline __m256 tame8(__m256 x)
{
    const __m256 finite = _mm256_cmp_ps(_mm256_sub_ps(x, x), _mm256_setzero_ps(), _CMP_EQ_OQ);
    x = _mm256_and_ps(x, finite);
    return _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(1.0e6f)), _mm256_set1_ps(-1.0e6f));
}

MTL_AVX2 inline __m256i floor8(__m256 x)
{
    x = _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(1073741824.0f)), _mm256_set1_ps(-1073741824.0f));
    const __m256i i = _mm256_cvttps_epi32(x);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(i), x, _CMP_GT_OS)));
}

MTL_AVX2 inline __m256 weight8(__m256d w03, __m256d w47, __m256d inv)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_mul_pd(w03, inv))),
                                _mm256_cvtpd_ps(_mm256_mul_pd(w47, inv)), 1);
}

MTL_AVX2 inline __m256 unorm8(__m256i bytes)
{
    const __m256 b = _mm256_cvtepi32_ps(bytes);
    return _mm256_add_ps(_mm256_mul_ps(b, _mm256_set1_ps(kByteHigh)), _mm256_mul_ps(b, _mm256_set1_ps(kByteLow)));
}

// Byte k of each 32-bit lane, alone in its lane (one shuffle a channel).
MTL_AVX2 inline __m256i byteOf8(__m256i words, int k)
{
    const char z = char(0x80), b = char(k);
    return _mm256_shuffle_epi8(words, _mm256_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z,
                                                       char(b + 12), z, z, z, b, z, z, z, char(b + 4), z, z, z,
                                                       char(b + 8), z, z, z, char(b + 12), z, z, z));
}

MTL_AVX2 inline void decode8(__m256i words, Channels8& out)
{
    out.c[0] = unorm8(byteOf8(words, 0));
    out.c[1] = unorm8(byteOf8(words, 1));
    out.c[2] = unorm8(byteOf8(words, 2));
    out.c[3] = unorm8(_mm256_srli_epi32(words, 24));
}

// The eight 32-bit words at those byte offsets, read one by one: eight loads
// take less time than a gather instruction on the game's frame.
MTL_AVX2 inline __m256i words8(const uint8_t* base, __m256i offsets)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    int32_t w[8];
    for (int j = 0; j < 8; ++j)
        std::memcpy(&w[j], base + at[j], 4);
    return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// Two texels side by side, at each of eight byte offsets: the first of
// each pair in `first`, the second in `second`, lane j from offset j.
MTL_AVX2 inline void pairs8(const uint8_t* base, __m256i offsets, __m256i& first, __m256i& second)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    auto two = [&](int j, int k) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[j]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(base + at[k])));
    };
    // Lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, each lane a pair of texels.
    const __m256 x = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(4, 5), 1));
    const __m256 y = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(2, 3)), two(6, 7), 1));
    first = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}

MTL_AVX2 inline __m256i clamp8(__m256i i, __m256i top)
{
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), top);
}

// widen4 and its kin eight pixels at a time: each 128-bit half of a register
// holds what the four-pixel loop's register holds, the low half pixels 0, 1
// (or 2, 3), the high half pixels 4, 5 (or 6, 7).
MTL_AVX2 inline void widen8(__m256i words, __m256i out[2])
{
    const __m256i zero = _mm256_setzero_si256();
    out[0] = _mm256_unpacklo_epi8(zero, words);
    out[1] = _mm256_unpackhi_epi8(zero, words);
}

MTL_AVX2 inline __m256i fraction8(__m256 x)
{
    x = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(x, _mm256_set1_ps(65536.0f)), _mm256_setzero_ps()),
                      _mm256_set1_ps(65535.0f));
    return _mm256_cvttps_epi32(x);
}

MTL_AVX2 inline void spread8(__m256i q, __m256i out[2])
{
    const __m256i lo = _mm256_shuffle_epi32(q, _MM_SHUFFLE(1, 1, 0, 0));
    const __m256i hi = _mm256_shuffle_epi32(q, _MM_SHUFFLE(3, 3, 2, 2));
    out[0] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0), 0);
    out[1] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0), 0);
}

MTL_AVX2 inline __m256i mix8(__m256i a, __m256i b, __m256i f)
{
    return _mm256_add_epi16(_mm256_sub_epi16(a, _mm256_mulhi_epu16(a, f)), _mm256_mulhi_epu16(b, f));
}

MTL_AVX2 inline void colours8(const __m256 colour[4], __m256i out[2])
{
    __m256i q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = _mm256_sub_epi32(fraction8(colour[c]), _mm256_set1_epi32(32768));
    const __m256i flip = _mm256_set1_epi16(short(0x8000));
    const __m256i q01 = _mm256_xor_si256(_mm256_packs_epi32(q[0], q[1]), flip);
    const __m256i q23 = _mm256_xor_si256(_mm256_packs_epi32(q[2], q[3]), flip);
    const __m256i lo = _mm256_unpacklo_epi16(q01, q23), hi = _mm256_unpackhi_epi16(q01, q23);
    out[0] = _mm256_unpacklo_epi16(lo, hi);
    out[1] = _mm256_unpackhi_epi16(lo, hi);
}

MTL_AVX2 inline __m256i swapRedBlue8(__m256i s)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
}

MTL_AVX2 inline __m256i over8(__m256i s, __m256i d)
{
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_add_epi16(a, _mm256_srli_epi16(a, 8));
    return mix8(s, d, _mm256_xor_si256(a, _mm256_set1_epi32(-1)));
}

MTL_AVX2 inline void alphaKinds8(__m256i s0, __m256i s1, bool& opaque, bool& clear)
{
    const __m256i lanes = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    const __m256i a0 = _mm256_and_si256(s0, lanes), a1 = _mm256_and_si256(s1, lanes);
    const __m256i top = _mm256_and_si256(_mm256_set1_epi16(short(0xff00)), lanes);
    opaque = _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a0, top), _mm256_cmpeq_epi16(a1, top))) == -1;
    clear = _mm256_testz_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a0, a1)) != 0;
}

MTL_AVX2 inline __m256i bytes8(__m256i s0, __m256i s1)
{
    const __m256i half = _mm256_set1_epi16(128);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_adds_epu16(s0, half), 8),
                               _mm256_srli_epi16(_mm256_adds_epu16(s1, half), 8));
}

// The coordinates of one block of eight pixels: texel indices, filter
// fractions and colour, worked out ahead of the texel reads.
struct Block8
{
    __m256i ix, iy;
    __m256 fx, fy;
    __m256 colour[4];
};

// The row in two stages over runs of up to kBlocks8 blocks: first every
// block's coordinates, then the texel reads, filter and write of each. The
// reads of a block then wait on no arithmetic of the block before, so that
// the CPU overlaps them with it; every lane still runs the operations of the
// four-pixel loop, in their order.
constexpr int kBlocks8 = 8;

template <bool Linear, BlendKind B, bool Swap, bool Fixed>
MTL_AVX2 void fusedRow8(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    const __m256i lastX = _mm256_set1_epi32(f.width - 1), lastY = _mm256_set1_epi32(f.height - 1);
    const __m256i rowTexels = _mm256_set1_epi32(f.width);
    bool exact = true;
    const int64_t last = ((n + 7) & ~7) - 1;
    for (int k = 0; k < 3; ++k)
    {
        const double a = double(w[k]), z = double(w[k]) + double(d[k]) * double(last);
        exact =
            exact && std::fabs(a) < kExactEdge && std::fabs(z) < kExactEdge && std::fabs(double(d[k]) * 8) < kExactEdge;
    }
    const __m256d inv = _mm256_set1_pd(f.inv);
    __m256d lo[3], hi[3], step[3];
    for (int k = 0; k < 3; ++k)
    {
        const double base = double(w[k]), dk = double(d[k]);
        lo[k] = _mm256_setr_pd(base, base + dk, base + 2 * dk, base + 3 * dk);
        hi[k] = _mm256_setr_pd(base + 4 * dk, base + 5 * dk, base + 6 * dk, base + 7 * dk);
        step[k] = _mm256_set1_pd(8 * dk);
    }
    int64_t wi[3] = {w[0], w[1], w[2]};
    __m256i heldX = _mm256_setzero_si256(), heldY = _mm256_setzero_si256();
    bool held = false;
    Channels8 qa = {}, qb = {}, qc = {}, qd = {};
    __m256i ta[2] = {}, tb[2] = {}, tc[2] = {}, td[2] = {};  // the held texels, Fixed
    const bool allWhite = f.white[0] && f.white[1] && f.white[2] && f.white[3];
    const __m256i whiteMask = _mm256_broadcastsi128_si256(whiteLanes4(f.white));
    Block8 blocks[kBlocks8];
    for (int run = 0; run < n; run += 8 * kBlocks8)
    {
        const int count8 = std::min(kBlocks8, (n - run + 7) / 8);
        for (int i = 0; i < count8; ++i)
        {
            Block8& k8 = blocks[i];
            __m256 b[3];
            if (exact)
            {
                for (int k = 0; k < 3; ++k)
                {
                    b[k] = weight8(lo[k], hi[k], inv);
                    lo[k] = _mm256_add_pd(lo[k], step[k]);
                    hi[k] = _mm256_add_pd(hi[k], step[k]);
                }
            }
            else
            {
                alignas(32) float t[3][8];
                for (int j = 0; j < 8; ++j)
                    for (int k = 0; k < 3; ++k)
                        t[k][j] = float(double(wi[k] + d[k] * j) * f.inv);
                for (int k = 0; k < 3; ++k)
                    b[k] = _mm256_load_ps(t[k]);
            }
            for (int k = 0; k < 3; ++k)
                wi[k] += d[k] * 8;
            __m256 u = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(f.u[0]), b[0]), _mm256_mul_ps(_mm256_set1_ps(f.u[1]), b[1])),
                _mm256_mul_ps(_mm256_set1_ps(f.u[2]), b[2]));
            __m256 v = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(f.v[0]), b[0]), _mm256_mul_ps(_mm256_set1_ps(f.v[1]), b[1])),
                _mm256_mul_ps(_mm256_set1_ps(f.v[2]), b[2]));
            u = tame8(u), v = tame8(v);
            if constexpr (Linear)
            {
                const __m256 sx = _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(f.fwidth)), half);
                const __m256 sy = _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(f.fheight)), half);
                k8.ix = floor8(sx), k8.iy = floor8(sy);
                k8.fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(k8.ix));
                k8.fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(k8.iy));
            }
            else
            {
                k8.ix = floor8(_mm256_mul_ps(u, _mm256_set1_ps(f.fwidth)));
                k8.iy = floor8(_mm256_mul_ps(v, _mm256_set1_ps(f.fheight)));
                k8.fx = zero, k8.fy = zero;
            }
            if (!Fixed || !allWhite)
                for (int c = 0; c < 4; ++c)
                    k8.colour[c] =
                        f.white[c] ? _mm256_add_ps(_mm256_add_ps(b[0], b[1]), b[2])
                                   : _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(f.colour[0][c]), b[0]),
                                                                 _mm256_mul_ps(_mm256_set1_ps(f.colour[1][c]), b[1])),
                                                   _mm256_mul_ps(_mm256_set1_ps(f.colour[2][c]), b[2]));
        }
        for (int i = 0; i < count8; ++i, p += 32)
        {
            const Block8& k8 = blocks[i];
            const __m256i ix = k8.ix, iy = k8.iy;
            const int start = run + 8 * i;
            const bool same = held && _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi32(ix, heldX),
                                                                            _mm256_cmpeq_epi32(iy, heldY))) == -1;
            __m256 sample[4];
            if (!same)
            {
                const __m256i one32 = _mm256_set1_epi32(1);
                const __m256i r0 = _mm256_mullo_epi32(clamp8(iy, lastY), rowTexels);
                // Byte offsets of the texels: below 2^31, as fusedRowOf checked.
                if (Linear && f.width > 1)
                {
                    // A texel and its right neighbour are side by side: one
                    // 8-byte read takes both, from column ix clamped to
                    // 0..width - 2. Left of the texture both are column 0 (the
                    // pair's first); right of it, both are the last column
                    // (the pair's second).
                    const __m256i start = clamp8(ix, _mm256_set1_epi32(f.width - 2));
                    const __m256 left = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), ix));
                    const __m256 right = _mm256_castsi256_ps(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(f.width - 2)));
                    const __m256i r1 = _mm256_mullo_epi32(clamp8(_mm256_add_epi32(iy, one32), lastY), rowTexels);
                    __m256i w[4];
                    pairs8(f.texels, _mm256_slli_epi32(_mm256_add_epi32(r0, start), 2), w[0], w[1]);
                    pairs8(f.texels, _mm256_slli_epi32(_mm256_add_epi32(r1, start), 2), w[2], w[3]);
                    for (int k = 0; k < 4; k += 2)
                    {
                        const __m256 first = _mm256_castsi256_ps(w[k]), second = _mm256_castsi256_ps(w[k + 1]);
                        w[k] = _mm256_castps_si256(_mm256_blendv_ps(first, second, right));
                        w[k + 1] = _mm256_castps_si256(_mm256_blendv_ps(second, first, left));
                    }
                    if constexpr (Fixed)
                        widen8(w[0], ta), widen8(w[1], tb), widen8(w[2], tc), widen8(w[3], td);
                    else
                        decode8(w[0], qa), decode8(w[1], qb), decode8(w[2], qc), decode8(w[3], qd);
                }
                else
                {
                    const __m256i c0 = clamp8(ix, lastX);
                    const __m256i first = words8(f.texels, _mm256_slli_epi32(_mm256_add_epi32(r0, c0), 2));
                    if constexpr (Fixed)
                        widen8(first, ta);
                    else
                        decode8(first, qa);
                    if constexpr (Linear)
                    {
                        // A texture one texel wide: the neighbour is the texel itself.
                        const __m256i r1 = _mm256_mullo_epi32(clamp8(_mm256_add_epi32(iy, one32), lastY), rowTexels);
                        const __m256i below = words8(f.texels, _mm256_slli_epi32(_mm256_add_epi32(r1, c0), 2));
                        if constexpr (Fixed)
                        {
                            tb[0] = ta[0], tb[1] = ta[1];
                            widen8(below, tc);
                            td[0] = tc[0], td[1] = tc[1];
                        }
                        else
                        {
                            qb = qa;
                            decode8(below, qc);
                            qd = qc;
                        }
                    }
                }
                heldX = ix, heldY = iy, held = true;
            }
            const int count = n - start < 8 ? n - start : 8;
            if constexpr (Fixed)
            {
                __m256i c16[2] = {ta[0], ta[1]};
                if constexpr (Linear)
                {
                    __m256i wx[2], wy[2];
                    spread8(fraction8(k8.fx), wx), spread8(fraction8(k8.fy), wy);
                    for (int h = 0; h < 2; ++h)
                        c16[h] = mix8(mix8(ta[h], tb[h], wx[h]), mix8(tc[h], td[h], wx[h]), wy[h]);
                }
                if (!allWhite)
                {
                    __m256i tint[2];
                    colours8(k8.colour, tint);
                    for (int h = 0; h < 2; ++h)
                        c16[h] = _mm256_or_si256(_mm256_and_si256(whiteMask, c16[h]),
                                                 _mm256_andnot_si256(whiteMask, _mm256_mulhi_epu16(c16[h], tint[h])));
                }
                if constexpr (Swap)
                    c16[0] = swapRedBlue8(c16[0]), c16[1] = swapRedBlue8(c16[1]);
                bool opaque = B != BlendKind::Alpha, clear = false;
                if constexpr (B == BlendKind::Alpha)
                    alphaKinds8(c16[0], c16[1], opaque, clear);
                if (clear)  // every pixel stays as it is
                    continue;
                if (!opaque)  // an opaque block is its own source
                {
                    __m256i back;
                    if (count == 8)
                    {
                        back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                    }
                    else
                    {
                        alignas(32) uint32_t held8[8] = {};
                        std::memcpy(held8, p, size_t(count) * 4);
                        back = _mm256_load_si256(reinterpret_cast<const __m256i*>(held8));
                    }
                    __m256i d16[2];
                    widen8(back, d16);
                    c16[0] = over8(c16[0], d16[0]), c16[1] = over8(c16[1], d16[1]);
                }
                const __m256i word = bytes8(c16[0], c16[1]);
                if (count == 8)
                {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), word);
                }
                else
                {
                    alignas(32) uint32_t out[8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(out), word);
                    std::memcpy(p, out, size_t(count) * 4);
                }
                continue;
            }
            if constexpr (Linear)
            {
                const __m256 fx = k8.fx, fy = k8.fy;
                const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
                for (int c = 0; c < 4; ++c)
                    sample[c] = _mm256_add_ps(
                        _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(qa.c[c], gx), _mm256_mul_ps(qb.c[c], fx)), gy),
                        _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(qc.c[c], gx), _mm256_mul_ps(qd.c[c], fx)), fy));
            }
            else
            {
                for (int c = 0; c < 4; ++c)
                    sample[c] = qa.c[c];
            }
            __m256 t[4];
            for (int c = 0; c < 4; ++c)
            {
                const int from = Swap && c != 1 && c != 3 ? 2 - c : c;
                t[c] = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(sample[from], k8.colour[from]), zero), one);
            }
            __m256i keep = _mm256_setzero_si256(), dst = _mm256_setzero_si256();
            if constexpr (B == BlendKind::Alpha)
            {
                const __m256 a = t[3];
                const __m256 none = _mm256_cmp_ps(a, zero, _CMP_EQ_OQ);
                keep = _mm256_castps_si256(none);
                const __m256 under = _mm256_cmp_ps(a, one, _CMP_LT_OS);
                const int partial = _mm256_movemask_ps(_mm256_andnot_ps(none, under));
                if (_mm256_movemask_ps(none) | partial)
                {
                    alignas(32) uint32_t back8[8] = {};
                    std::memcpy(back8, p, size_t(count) * 4);
                    dst = _mm256_load_si256(reinterpret_cast<const __m256i*>(back8));
                }
                if (partial)
                {
                    Channels8 back;
                    decode8(dst, back);
                    const __m256 k = _mm256_sub_ps(one, a);
                    for (int c = 0; c < 4; ++c)
                    {
                        const __m256 mixed = _mm256_min_ps(
                            _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(t[c], a), _mm256_mul_ps(back.c[c], k)), zero),
                            one);
                        t[c] = _mm256_or_ps(_mm256_and_ps(under, mixed), _mm256_andnot_ps(under, t[c]));
                    }
                }
            }
            __m256i word = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t[0], scale), half));
            word = _mm256_or_si256(
                word, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t[1], scale), half)), 8));
            word = _mm256_or_si256(
                word, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t[2], scale), half)), 16));
            word = _mm256_or_si256(
                word, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t[3], scale), half)), 24));
            if constexpr (B == BlendKind::Alpha)
                word = _mm256_or_si256(_mm256_and_si256(keep, dst), _mm256_andnot_si256(keep, word));
            if (count == 8)
            {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), word);
            }
            else
            {
                alignas(32) uint32_t out[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(out), word);
                std::memcpy(p, out, size_t(count) * 4);
            }
        }
    }
}

MTL_AVX2 void wideChannels(const uint32_t words[8], float channels[4][8])
{
    Channels8 q;
    decode8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)), q);
    for (int c = 0; c < 4; ++c)
        _mm256_storeu_ps(channels[c], q.c[c]);
}

std::atomic<bool> gWideAllowed{true};

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && gWideAllowed.load(std::memory_order_relaxed);
}
#endif

template <bool Linear, BlendKind B, bool Fixed>
FusedRowFn fusedRowFor(bool swap, bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide)
        return swap ? fusedRow8<Linear, B, true, Fixed> : fusedRow8<Linear, B, false, Fixed>;
#else
    (void)wide;
#endif
    return swap ? fusedRow<Linear, B, true, Fixed> : fusedRow<Linear, B, false, Fixed>;
}

template <bool Linear, BlendKind B>
FusedRowFn fusedRowFor(bool swap, bool wide, bool fixed)
{
    return fixed ? fusedRowFor<Linear, B, true>(swap, wide) : fusedRowFor<Linear, B, false>(swap, wide);
}

std::atomic<bool> gIntegerAllowed{true};

// Whether every channel of the three vertex colours is within 0..1 (not NaN):
// the integer form of the loop then gives the float form's bytes within a
// level.
bool unitColours(const Varyings& a, const Varyings& b, const Varyings& c)
{
    for (const Varyings* v : {&a, &b, &c})
        for (float x : {v->color.x, v->color.y, v->color.z, v->color.w})
            if (!(x >= 0 && x <= 1))
                return false;
    return true;
}

// The fused row for the primitive, or null when the span path must run.
// Integer: the filter, colour and blend in integers.
FusedRowFn fusedRowOf(const DrawContext& ctx, const SamplingPlan* plan, bool integer)
{
    const PipelinePlan& p = *ctx.plan;
    if (p.shade != Shade::Sprite || p.target == TargetKind::Any || p.blend == BlendKind::Factors || ctx.stencil ||
        !plan || plan->constant || plan->kind == TexelKind::Any || !plan->source.clampBoth)
        return nullptr;
    const bool swap = (plan->kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    // The eight-pixel loop reads texels at 32-bit byte offsets.
    bool wide = uint64_t(plan->source.width) * uint64_t(plan->source.height) * 4 < (uint64_t(1) << 31);
#if defined(__x86_64__) || defined(__i386__)
    wide = wide && hasAvx2();
#else
    wide = false;
#endif
    integer = integer && gIntegerAllowed.load(std::memory_order_relaxed);
    if (p.blend == BlendKind::Alpha)
        return plan->linear ? fusedRowFor<true, BlendKind::Alpha>(swap, wide, integer)
                            : fusedRowFor<false, BlendKind::Alpha>(swap, wide, integer);
    return plan->linear ? fusedRowFor<true, BlendKind::Replace>(swap, wide, integer)
                        : fusedRowFor<false, BlendKind::Replace>(swap, wide, integer);
}

FusedSprite fusedSprite(const DrawContext& ctx, const SamplingPlan& plan, const Varyings* const v[3], double inv)
{
    FusedSprite f;
    f.ctx = &ctx;
    f.texels = plan.source.data;
    f.width = plan.source.width, f.height = plan.source.height;
    f.fwidth = plan.source.fwidth, f.fheight = plan.source.fheight;
    const bool bgra = plan.kind == TexelKind::Bgra8;
    for (int i = 0; i < 3; ++i)
    {
        f.u[i] = v[i]->uv[0], f.v[i] = v[i]->uv[1];
        const Float4& c = v[i]->color;
        const float ordered[4] = {bgra ? c.z : c.x, c.y, bgra ? c.x : c.z, c.w};
        std::memcpy(f.colour[i], ordered, sizeof ordered);
    }
    for (int c = 0; c < 4; ++c)
        f.white[c] = f.colour[0][c] == 1 && f.colour[1][c] == 1 && f.colour[2][c] == 1;
    f.inv = inv;
    return f;
}
#endif

// ---- primitives

// The shading is pure and no channel is written: the stencil alone changes.
bool onlyStencil(const DrawContext& ctx)
{
    return !ctx.plan->writesColour && ctx.plan->shade != Shade::Other;
}

void runSpan(const DrawContext& ctx, const PrimitiveSampling& sampling, Span& s)
{
    if (!stencilSpan(ctx, s) || onlyStencil(ctx))
        return;
    shade(ctx, sampling, s);
    ctx.plan->write(ctx, s);
}

void lerp(const Varyings& a, const Varyings& b, float t, Span& s, int i)
{
    s.u[i] = a.uv[0] + (b.uv[0] - a.uv[0]) * t;
    s.v[i] = a.uv[1] + (b.uv[1] - a.uv[1]) * t;
    s.colour[i].x = a.color.x + (b.color.x - a.color.x) * t;
    s.colour[i].y = a.color.y + (b.color.y - a.color.y) * t;
    s.colour[i].z = a.color.z + (b.color.z - a.color.z) * t;
    s.colour[i].w = a.color.w + (b.color.w - a.color.w) * t;
}

// The minifying filter applies when one pixel spans more than one texel.
bool minifies(const DrawContext& ctx, const WinVertex& a, const WinVertex& b, const WinVertex& c)
{
    if (!ctx.texture)
        return false;
    float x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
    float det = x1 * y2 - x2 * y1;
    if (det == 0)
        return false;
    float W = float(ctx.texture->width()), H = float(ctx.texture->height());
    float du1 = (b.v.uv[0] - a.v.uv[0]) * W, du2 = (c.v.uv[0] - a.v.uv[0]) * W;
    float dv1 = (b.v.uv[1] - a.v.uv[1]) * H, dv2 = (c.v.uv[1] - a.v.uv[1]) * H;
    float dudx = (du1 * y2 - du2 * y1) / det, dvdx = (dv1 * y2 - dv2 * y1) / det;
    float dudy = (du2 * x1 - du1 * x2) / det, dvdy = (dv2 * x1 - dv1 * x2) / det;
    float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    return rho2 > 1.0f;
}

struct Edge
{
    int64_t a, b, c;  // E(p) = a * px + b * py + c, in sub-pixel units
    bool topLeft;
    int64_t at(int64_t px, int64_t py) const { return a * px + b * py + c; }
};

// Edge from p to q of a triangle wound clockwise on screen (y down), so that
// the inside is E >= 0. Top edges run right along the top, left edges run up.
Edge makeEdge(int64_t px, int64_t py, int64_t qx, int64_t qy)
{
    int64_t dx = qx - px, dy = qy - py;
    Edge e;
    e.a = -dy;
    e.b = dx;
    e.c = dy * px - dx * py;
    e.topLeft = (dy == 0 && dx > 0) || dy < 0;
    return e;
}

int64_t floorDiv(int64_t a, int64_t b)  // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The pixels of each row inside an edge (E > 0, or E = 0 on a top or left
// edge), row after row: x >= -floor((E0 - need) / slope) for a rising edge,
// x <= floor((E0 - need) / -slope) for a falling one, where E0 is the edge at
// the row's first pixel centre. The quotient and remainder are carried from
// one row to the next (the numerator grows by the same amount each row), so
// no row divides and every row gets the bound the division gives.
class EdgeWalk
{
public:
    EdgeWalk(const Edge& e, int64_t cy)
    {
        const int64_t slope = e.a * kSubOne;
        const int64_t num = e.a * (kSubOne / 2) + e.b * cy + e.c - (e.topLeft ? 0 : 1);
        const int64_t step = e.b * kSubOne;
        mKind = slope > 0 ? 1 : (slope < 0 ? -1 : 0);
        if (mKind == 0)
        {
            mNum = num, mStep = step;
            return;
        }
        mDen = slope > 0 ? slope : -slope;
        mQ = floorDiv(num, mDen), mR = num - mQ * mDen;
        mQStep = floorDiv(step, mDen), mRStep = step - mQStep * mDen;
    }

    // Narrows [x0, x1] for the current row, then moves to the next.
    void clip(int64_t& x0, int64_t& x1)
    {
        if (mKind > 0)
            x0 = std::max(x0, -mQ);
        else if (mKind < 0)
            x1 = std::min(x1, mQ);
        else if (mNum < 0)
            x1 = x0 - 1;
        next();
    }

private:
    void next()
    {
        if (mKind == 0)
        {
            mNum += mStep;
            return;
        }
        mQ += mQStep, mR += mRStep;
        if (mR >= mDen)
            mR -= mDen, ++mQ;
    }

    int mKind = 0;
    int64_t mNum = 0, mStep = 0;                               // a flat edge: E - need itself
    int64_t mDen = 1, mQ = 0, mR = 0, mQStep = 0, mRStep = 0;  // floor((E - need) / |slope|) and its remainder
};

void triangle(const DrawContext& ctx, const WinVertex& v0, const WinVertex& v1, const WinVertex& v2)
{
    if (!v0.valid || !v1.valid || !v2.valid)
        return;
    int64_t x[3], y[3];
    const WinVertex* v[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i)
    {
        x[i] = std::llround(double(v[i]->x) * kSubOne);
        y[i] = std::llround(double(v[i]->y) * kSubOne);
    }
    int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0)
        return;
    // Positive area in y-down window space is clockwise on screen: the front face.
    bool front = area > 0;
    if (!front && ctx.cull == CullMode::Back)
        return;
    if (!front)
    {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    Edge e12 = makeEdge(x[1], y[1], x[2], y[2]);
    Edge e20 = makeEdge(x[2], y[2], x[0], y[0]);
    Edge e01 = makeEdge(x[0], y[0], x[1], y[1]);
    int minX = int(std::floor(double(std::min({x[0], x[1], x[2]})) / kSubOne - 0.5));
    int maxX = int(std::ceil(double(std::max({x[0], x[1], x[2]})) / kSubOne - 0.5));
    int minY = int(std::floor(double(std::min({y[0], y[1], y[2]})) / kSubOne - 0.5));
    int maxY = int(std::ceil(double(std::max({y[0], y[1], y[2]})) / kSubOne - 0.5));
    minX = std::max(minX, ctx.clipX0), maxX = std::min(maxX, ctx.clipX1 - 1);
    minY = std::max(minY, ctx.clipY0), maxY = std::min(maxY, ctx.clipY1 - 1);
    if (minX > maxX || minY > maxY)
        return;
    if (onlyStencil(ctx))
    {
        if (!ctx.stencil)
            return;
        Span s;
        s.front = front;
        EdgeWalk walk12(e12, int64_t(minY) * kSubOne + kSubOne / 2), walk20(e20, int64_t(minY) * kSubOne + kSubOne / 2),
            walk01(e01, int64_t(minY) * kSubOne + kSubOne / 2);
        for (int py = minY; py <= maxY; ++py)
        {
            int64_t x0 = minX, x1 = maxX;
            walk12.clip(x0, x1);
            walk20.clip(x0, x1);
            walk01.clip(x0, x1);
            for (int64_t start = x0; start <= x1; start += kSpan)
            {
                s.x = int(start), s.y = py, s.n = int(std::min<int64_t>(kSpan, x1 - start + 1));
                stencilSpan(ctx, s);
            }
        }
        return;
    }

    PrimitiveSampling sampling(ctx, minifies(ctx, *v[0], *v[1], *v[2]));
    std::optional<TexelCopy> copy = texelCopy(ctx, sampling.plan ? &*sampling.plan : nullptr, x, y, v);
    double inv = 1.0 / double(area);
    const Varyings &a = v[0]->v, &b = v[1]->v, &c = v[2]->v;
#if defined(__SSE2__)
    const FusedRowFn fused = fusedRowOf(ctx, sampling.plan ? &*sampling.plan : nullptr, unitColours(a, b, c));
    const Varyings* const vertexVaryings[3] = {&a, &b, &c};
    const FusedSprite sprite = fused ? fusedSprite(ctx, *sampling.plan, vertexVaryings, inv) : FusedSprite{};
#endif
    Span s;
    s.front = front;
    const int64_t firstCy = int64_t(minY) * kSubOne + kSubOne / 2;
    EdgeWalk walk12(e12, firstCy), walk20(e20, firstCy), walk01(e01, firstCy);
    for (int py = minY; py <= maxY; ++py)
    {
        int64_t cy = int64_t(py) * kSubOne + kSubOne / 2;
        int64_t x0 = minX, x1 = maxX;
        walk12.clip(x0, x1);
        walk20.clip(x0, x1);
        walk01.clip(x0, x1);
        if (x0 > x1)
            continue;
        if (copy && copyRow(ctx, *copy, int(x0), int(x1), py))
            continue;
#if defined(__SSE2__)
        if (fused)
        {
            int64_t cx = x0 * kSubOne + kSubOne / 2;
            int64_t w[3] = {e12.at(cx, cy), e20.at(cx, cy), e01.at(cx, cy)};
            const int64_t d[3] = {e12.a * kSubOne, e20.a * kSubOne, e01.a * kSubOne};
            fused(sprite, int(x0), int(x1 - x0 + 1), py, w, d);
            continue;
        }
#endif
        for (int64_t start = x0; start <= x1; start += kSpan)
        {
            s.x = int(start);
            s.y = py;
            s.n = int(std::min<int64_t>(kSpan, x1 - start + 1));
            int64_t cx = start * kSubOne + kSubOne / 2;
            int64_t w0 = e12.at(cx, cy), w1 = e20.at(cx, cy), w2 = e01.at(cx, cy);
            int64_t d0 = e12.a * kSubOne, d1 = e20.a * kSubOne, d2 = e01.a * kSubOne;
            for (int i = 0; i < s.n; ++i, w0 += d0, w1 += d1, w2 += d2)
            {
                float b0 = float(double(w0) * inv), b1 = float(double(w1) * inv), b2 = float(double(w2) * inv);
                s.u[i] = a.uv[0] * b0 + b.uv[0] * b1 + c.uv[0] * b2;
                s.v[i] = a.uv[1] * b0 + b.uv[1] * b1 + c.uv[1] * b2;
                s.colour[i].x = a.color.x * b0 + b.color.x * b1 + c.color.x * b2;
                s.colour[i].y = a.color.y * b0 + b.color.y * b1 + c.color.y * b2;
                s.colour[i].z = a.color.z * b0 + b.color.z * b1 + c.color.z * b2;
                s.colour[i].w = a.color.w * b0 + b.color.w * b1 + c.color.w * b2;
            }
            runSpan(ctx, sampling, s);
        }
    }
}

bool inClip(const DrawContext& ctx, int x, int y)
{
    return x >= ctx.clipX0 && x < ctx.clipX1 && y >= ctx.clipY0 && y < ctx.clipY1;
}

// A one-pixel line stepping along its major axis through pixel centres, the
// end point excluded so that strips touch each shared pixel once.
void line(const DrawContext& ctx, const WinVertex& a, const WinVertex& b)
{
    if (!a.valid || !b.valid)
        return;
    float dx = b.x - a.x, dy = b.y - a.y;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
    float span = end - start;
    if (span == 0)
        return;
    PrimitiveSampling sampling(ctx, false);
    int first = int(std::ceil(std::min(start, end) - 0.5f)), last = int(std::ceil(std::max(start, end) - 0.5f));
    Span s;
    s.n = 1;
    for (int i = first; i < last + 1; ++i)
    {
        float centre = float(i) + 0.5f;
        bool inside = span > 0 ? (centre >= start && centre < end) : (centre <= start && centre > end);
        if (!inside)
            continue;
        float t = (centre - start) / span;
        float minor = xMajor ? a.y + dy * t : a.x + dx * t;
        int m = int(std::floor(minor));
        int px = xMajor ? i : m, py = xMajor ? m : i;
        if (!inClip(ctx, px, py))
            continue;
        s.x = px;
        s.y = py;
        lerp(a.v, b.v, t, s, 0);
        runSpan(ctx, sampling, s);
    }
}

// An axis-aligned square of the vertex's point size centred on it.
void point(const DrawContext& ctx, const WinVertex& p)
{
    if (!p.valid)
        return;
    float half = std::max(p.v.pointSize, 1.0f) * 0.5f;
    int x0 = std::max(int(std::ceil(p.x - half - 0.5f)), ctx.clipX0);
    int x1 = std::min(int(std::ceil(p.x + half - 0.5f)), ctx.clipX1);
    int y0 = std::max(int(std::ceil(p.y - half - 0.5f)), ctx.clipY0);
    int y1 = std::min(int(std::ceil(p.y + half - 0.5f)), ctx.clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    PrimitiveSampling sampling(ctx, false);
    Span s;
    s.whole = &p.v;
    for (int i = 0; i < kSpan; ++i)
    {
        s.u[i] = p.v.uv[0], s.v[i] = p.v.uv[1];
        s.colour[i] = p.v.color;
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; x += kSpan)
        {
            s.x = x;
            s.y = y;
            s.n = std::min(kSpan, x1 - x);
            runSpan(ctx, sampling, s);
        }
}

WinVertex toWindow(const Varyings& v, const Viewport& vp)
{
    WinVertex w;
    w.v = v;
    if (!(v.position.w > 0))
        return w;
    float nx = v.position.x / v.position.w, ny = v.position.y / v.position.w;
    w.x = float((nx + 1) * 0.5 * vp.width + vp.originX);
    w.y = float((1 - ny) * 0.5 * vp.height + vp.originY);
    w.valid = std::isfinite(w.x) && std::isfinite(w.y) && std::fabs(w.x) < kGuardBand && std::fabs(w.y) < kGuardBand;
    return w;
}

StageBuffers stageBuffers(const BufferRef* buffers, const size_t* offsets)
{
    StageBuffers s;
    for (uint32_t i = 0; i < kMaxBufferSlots; ++i)
    {
        if (!buffers[i] || offsets[i] > buffers[i]->length())
            continue;
        s.bytes[i] = static_cast<const uint8_t*>(buffers[i]->contents()) + offsets[i];
        s.length[i] = buffers[i]->length() - offsets[i];
    }
    return s;
}

// The pixel edge of a viewport bound, within [0, limit]: a viewport may come
// from a capture file, and a bound far outside the target (or no number at
// all) has no whole pixel of its own.
int pixelEdge(double bound, int limit)
{
    const double edge = std::ceil(bound - 0.5);
    if (!(edge > 0))
        return 0;
    return edge < double(limit) ? int(edge) : limit;
}

void clip(DrawContext& ctx, const RenderCommandEncoder::State& s, const Texture& color, const Texture* stencil)
{
    const Viewport& vp = s.viewport;
    const int width = int(color.width()), height = int(color.height());
    ctx.clipX0 = pixelEdge(vp.originX, width);
    ctx.clipY0 = pixelEdge(vp.originY, height);
    ctx.clipX1 = pixelEdge(double(vp.originX) + vp.width, width);
    ctx.clipY1 = pixelEdge(double(vp.originY) + vp.height, height);
    if (stencil)
    {
        ctx.clipX1 = std::min(ctx.clipX1, int(stencil->width()));
        ctx.clipY1 = std::min(ctx.clipY1, int(stencil->height()));
    }
}

// Locks each distinct texture the draw touches, in address order.
class DrawLocks
{
public:
    DrawLocks(const Texture* a, const Texture* b, const Texture* c)
    {
        const Texture* t[3] = {a, b, c};
        std::sort(t, t + 3);
        for (int i = 0; i < 3; ++i)
            if (t[i] && (i == 0 || t[i] != t[i - 1]))
                mLocks[mCount++] = std::unique_lock<std::mutex>(t[i]->lock());
    }

private:
    std::unique_lock<std::mutex> mLocks[3];
    int mCount = 0;
};

// The triangles of the draw, in order (a strip's odd ones with their first two swapped).
template <class F>
void forEachTriangle(PrimitiveType type, const std::vector<WinVertex>& verts, F f)
{
    size_t n = verts.size();
    if (type == PrimitiveType::Triangle)
    {
        for (size_t i = 0; i + 2 < n; i += 3)
            f(verts[i], verts[i + 1], verts[i + 2]);
    }
    else if (type == PrimitiveType::TriangleStrip)
    {
        // Odd triangles swap their first two vertices to keep the strip's winding.
        for (size_t i = 0; i + 2 < n; ++i)
        {
            if (i % 2 == 0)
                f(verts[i], verts[i + 1], verts[i + 2]);
            else
                f(verts[i + 1], verts[i], verts[i + 2]);
        }
    }
}

void rasterise(const DrawContext& ctx, PrimitiveType type, const std::vector<WinVertex>& verts)
{
    size_t count = verts.size();
    switch (type)
    {
    case PrimitiveType::Point:
        for (size_t i = 0; i < count; ++i)
            point(ctx, verts[i]);
        break;
    case PrimitiveType::Line:
        for (size_t i = 0; i + 1 < count; i += 2)
            line(ctx, verts[i], verts[i + 1]);
        break;
    case PrimitiveType::LineStrip:
        for (size_t i = 0; i + 1 < count; ++i)
            line(ctx, verts[i], verts[i + 1]);
        break;
    case PrimitiveType::Triangle:
    case PrimitiveType::TriangleStrip:
        forEachTriangle(type, verts,
                        [&](const WinVertex& a, const WinVertex& b, const WinVertex& c) { triangle(ctx, a, b, c); });
        break;
    }
}

// True when the draw is two triangles of one axis-aligned rectangle, split
// along a diagonal, whose inside holds the centre of every pixel of the
// clip, which is the whole target: the draw then writes every pixel once.
bool coversWholeTarget(const DrawContext& ctx, PrimitiveType type, const std::vector<WinVertex>& verts,
                       const Texture& target)
{
    if (ctx.clipX0 != 0 || ctx.clipY0 != 0 || ctx.clipX1 != int(target.width()) || ctx.clipY1 != int(target.height()))
        return false;
    if (!((type == PrimitiveType::Triangle && verts.size() == 6) ||
          (type == PrimitiveType::TriangleStrip && verts.size() == 4)))
        return false;
    struct Tri
    {
        int64_t x[3], y[3];
    };
    std::vector<Tri> tris;
    bool ok = true;
    forEachTriangle(type, verts, [&](const WinVertex& a, const WinVertex& b, const WinVertex& c) {
        Tri t;
        const WinVertex* v[3] = {&a, &b, &c};
        // A vertex outside the guard band (or not a number) has no fixed-point
        // place: the draw is not the whole-target kind.
        if (!a.valid || !b.valid || !c.valid)
        {
            ok = false;
            return;
        }
        for (int i = 0; i < 3; ++i)
        {
            t.x[i] = std::llround(double(v[i]->x) * kSubOne);
            t.y[i] = std::llround(double(v[i]->y) * kSubOne);
        }
        int64_t area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        ok = ok && area != 0 && (area > 0 || ctx.cull != CullMode::Back);
        tris.push_back(t);
    });
    if (!ok || tris.size() != 2)
        return false;
    int64_t x0 = tris[0].x[0], x1 = x0, y0 = tris[0].y[0], y1 = y0;
    for (const Tri& t : tris)
        for (int i = 0; i < 3; ++i)
        {
            x0 = std::min(x0, t.x[i]), x1 = std::max(x1, t.x[i]);
            y0 = std::min(y0, t.y[i]), y1 = std::max(y1, t.y[i]);
        }
    // Each triangle takes three distinct corners; the two left out are opposite.
    int missing[2];
    for (int k = 0; k < 2; ++k)
    {
        bool seen[4] = {};
        for (int i = 0; i < 3; ++i)
        {
            bool left = tris[k].x[i] == x0, right = tris[k].x[i] == x1;
            bool top = tris[k].y[i] == y0, bottom = tris[k].y[i] == y1;
            if (!(left || right) || !(top || bottom))
                return false;
            seen[(right ? 1 : 0) + (bottom ? 2 : 0)] = true;
        }
        int absent = 0, which = -1;
        for (int c = 0; c < 4; ++c)
            if (!seen[c])
                ++absent, which = c;
        if (absent != 1)
            return false;
        missing[k] = which;
    }
    if ((missing[0] ^ missing[1]) != 3)
        return false;
    int64_t W = int64_t(target.width()) * kSubOne, H = int64_t(target.height()) * kSubOne;
    return x0 < kSubOne / 2 && y0 < kSubOne / 2 && x1 > W - kSubOne / 2 && y1 > H - kSubOne / 2;
}

// The pixels the draw's primitives can touch, within the clip: columns
// x0..x1 and rows y0..y1, ends exclusive.
struct DrawnBox
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int64_t pixels() const { return (y1 > y0 && x1 > x0) ? int64_t(y1 - y0) * (x1 - x0) : 0; }
};

DrawnBox drawnBox(const DrawContext& ctx, const std::vector<WinVertex>& verts)
{
    float top = 0, bottom = 0, left = 0, right = 0;
    bool any = false;
    for (const WinVertex& w : verts)
    {
        if (!w.valid)
            continue;
        float half = std::max(w.v.pointSize, 1.0f) * 0.5f + 1;
        if (!any)
            top = w.y - half, bottom = w.y + half, left = w.x - half, right = w.x + half, any = true;
        top = std::min(top, w.y - half), bottom = std::max(bottom, w.y + half);
        left = std::min(left, w.x - half), right = std::max(right, w.x + half);
    }
    DrawnBox box;
    if (!any)
        return box;
    box.y0 = std::max(ctx.clipY0, int(std::floor(top)));
    box.y1 = std::min(ctx.clipY1, int(std::ceil(bottom)) + 1);
    box.x0 = std::max(ctx.clipX0, int(std::floor(left)));
    box.x1 = std::min(ctx.clipX1, int(std::ceil(right)) + 1);
    return box;
}

// Writes the sampled texture's deferred fill where the draw can read it. The
// inline shades sample at coordinates between the vertices' and clamped
// addressing keeps every texel read inside their box (widened for the
// filter's neighbours and rounding); anything else may read any texel.
void settleSampled(const DrawContext& ctx, Texture& texture, const std::vector<WinVertex>& verts)
{
    if (!texture.hasDeferredFill())
        return;
    const SamplerDescriptor& d = ctx.samplerDescriptor;
    bool clamped =
        d.sAddressMode == SamplerAddressMode::ClampToEdge && d.tAddressMode == SamplerAddressMode::ClampToEdge;
    if (ctx.plan->shade == Shade::Other || !clamped || verts.empty())
    {
        texture.settle();
        return;
    }
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    bool first = true;
    for (const WinVertex& w : verts)
    {
        double u = double(tame(w.v.uv[0])), v = double(tame(w.v.uv[1]));
        if (first)
            u0 = u1 = u, v0 = v1 = v, first = false;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    double W = texture.width(), H = texture.height();
    auto low = [](double t, double n) { return uint32_t(std::clamp(std::floor(t * n) - 2 - n / 1024, 0.0, n)); };
    auto high = [](double t, double n) { return uint32_t(std::clamp(std::floor(t * n) + 3 + n / 1024, 0.0, n)); };
    texture.settleRegion(low(u0, W), low(v0, H), high(u1, W), high(v1, H));
}

std::atomic<bool> gFourChannelFactors{true};

template <TargetKind T>
WriteFn writerFor(BlendKind blend)
{
    switch (blend)
    {
    case BlendKind::Replace:
        return write8<T, BlendKind::Replace>;
    case BlendKind::Alpha:
        return write8<T, BlendKind::Alpha>;
    default:
#if defined(__SSE2__)
        return gFourChannelFactors.load(std::memory_order_relaxed) ? writeFactors8<T> : writeFactors;
#else
        return writeFactors;
#endif
    }
}

bool readsDestination(BlendFactor f)
{
    return f == BlendFactor::DestinationColor || f == BlendFactor::OneMinusDestinationColor ||
           f == BlendFactor::DestinationAlpha || f == BlendFactor::OneMinusDestinationAlpha;
}

}  // namespace

PipelinePlan planPipeline(const RenderPipelineDescriptor& d)
{
    PipelinePlan plan;
    FragmentFn f = d.fragmentFunction ? d.fragmentFunction->info().fragment : nullptr;
    plan.shade = f == fragmentSprite        ? Shade::Sprite
                 : f == fragmentSpriteHUE   ? Shade::SpriteHUE
                 : f == fragmentSpriteMesh  ? Shade::SpriteMesh
                 : f == fragmentSpriteColor ? Shade::SpriteColor
                 : f == fragmentStencil     ? Shade::Stencil
                 : f == fragmentDebugDraw   ? Shade::DebugDraw
                                            : Shade::Other;
    const RenderPipelineColorAttachmentDescriptor& c = d.colorAttachment0;
    plan.target = c.pixelFormat == PixelFormat::BGRA8Unorm   ? TargetKind::Bgra8
                  : c.pixelFormat == PixelFormat::RGBA8Unorm ? TargetKind::Rgba8
                                                             : TargetKind::Any;
    auto factors = [&](BlendFactor s, BlendFactor dst) {
        return c.sourceRGBBlendFactor == s && c.sourceAlphaBlendFactor == s && c.destinationRGBBlendFactor == dst &&
               c.destinationAlphaBlendFactor == dst;
    };
    bool allChannels = c.writeMask == ColorWriteMaskAll;
    plan.writesColour = (c.writeMask & ColorWriteMaskAll) != 0;
    if (allChannels && (!c.blendingEnabled || factors(BlendFactor::One, BlendFactor::Zero)))
        plan.blend = BlendKind::Replace;
    else if (allChannels && factors(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha))
        plan.blend = BlendKind::Alpha;
    plan.write = plan.target == TargetKind::Bgra8   ? writerFor<TargetKind::Bgra8>(plan.blend)
                 : plan.target == TargetKind::Rgba8 ? writerFor<TargetKind::Rgba8>(plan.blend)
                                                    : writeFactors;
    plan.replaces = allChannels && (!c.blendingEnabled || (c.destinationRGBBlendFactor == BlendFactor::Zero &&
                                                           c.destinationAlphaBlendFactor == BlendFactor::Zero &&
                                                           !readsDestination(c.sourceRGBBlendFactor) &&
                                                           !readsDestination(c.sourceAlphaBlendFactor)));
    return plan;
}

void allowWideSpriteLoop(bool allowed)
{
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    gWideAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

void allowIntegerSpriteLoop(bool allowed)
{
#if defined(__SSE2__)
    gIntegerAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

void allowFourChannelFactorWriter(bool allowed)
{
    gFourChannelFactors.store(allowed, std::memory_order_relaxed);
}

bool spriteLoopChannels(const uint32_t words[8], bool wide, float channels[4][8])
{
#if defined(__SSE2__)
#if defined(__x86_64__) || defined(__i386__)
    if (wide && __builtin_cpu_supports("avx2"))
    {
        wideChannels(words, channels);
        return true;
    }
#else
    (void)wide;
#endif
    for (int half = 0; half < 2; ++half)
    {
        Channels4 q;
        decode4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + half * 4)), q);
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(channels[c] + half * 4, q.c[c]);
    }
    return true;
#else
    (void)words, (void)wide, (void)channels;
    return false;
#endif
}

void clearColorTarget(Texture& texture, const ClearColor& color)
{
    ChannelMax m = channelMax(texture.pixelFormat());
    double rgba[4] = {color.red, color.green, color.blue, color.alpha};
    uint32_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = quantise(float(rgba[i]), m.c[i]);
    size_t texel = bitsPerPixel(texture.pixelFormat()) / 8;
    uint8_t packed[4] = {};
    pack(texture.pixelFormat(), c, packed);
    std::lock_guard<std::mutex> lock(texture.lock());
    texture.deferFill(repeatTexel(packed, texel));
}

void clearStencilTarget(Texture& texture, uint32_t value)
{
    uint8_t v = uint8_t(value & 0xFF);
    std::lock_guard<std::mutex> lock(texture.lock());
    texture.settle();
    fillBytes(texture.data(), texture.storageSize(), repeatTexel(&v, 1));
}

namespace
{

// A draw whose vertices are shaded and whose targets are settled, waiting
// to be rasterised; it keeps what its context points at.
struct QueuedDraw
{
    DrawContext ctx;
    PrimitiveType type;
    std::vector<WinVertex> verts;
    DrawnBox box;
    RenderPipelineStateRef pipeline;
    TextureRef color, stencil, texture;
};

struct DrawQueue
{
    std::vector<QueuedDraw> draws;  // all onto the first one's target, in order
};

std::mutex gQueueLock;  // guards gQueue
DrawQueue gQueue;
std::mutex gFlushLock;  // one flush at a time, so that queues run in order

// Runs the draws, in order, over bands of rows of their target: every band
// runs each draw that reaches it over its own rows only, so that the pixels
// are those of one draw after another on one thread. Large runs share the
// bands among the raster threads, several bands a thread so that uneven ones
// even out, none much under kBandPixels, which would cost more in wake-ups
// than it saves. Draws is a view of the queue's draws or of a single one.
template <class Draws>
void runDraws(const Draws& draws, size_t n, int64_t pixels)
{
    int y0 = 0, y1 = 0;
    bool any = false;
    for (size_t i = 0; i < n; ++i)
    {
        const DrawnBox& b = draws.box(i);
        if (b.pixels() <= 0)
            continue;
        y0 = any ? std::min(y0, b.y0) : b.y0, y1 = any ? std::max(y1, b.y1) : b.y1, any = true;
    }
    if (!any)
        return;
    const uint32_t threads = rasterThreadCount();
    if (threads <= 1 || pixels < kParallelPixels || y1 - y0 < 2)
    {
        for (size_t i = 0; i < n; ++i)
            rasterise(draws.ctx(i), draws.type(i), draws.verts(i));
        return;
    }
    constexpr int64_t kBandPixels = 8192;
    const int rows = y1 - y0;
    const int wanted = int(std::clamp<int64_t>(pixels / kBandPixels, 2, int64_t(threads) * 4));
    const int bandRows = std::max(4, (rows + wanted - 1) / wanted);
    const uint32_t bands = uint32_t((rows + bandRows - 1) / bandRows);
    auto band = [&](uint32_t j) {
        const int top = y0 + int(j) * bandRows, bottom = std::min(y1, top + bandRows);
        for (size_t i = 0; i < n; ++i)
        {
            const DrawnBox& b = draws.box(i);
            if (b.pixels() <= 0 || b.y1 <= top || b.y0 >= bottom)
                continue;
            DrawContext part = draws.ctx(i);
            part.clipY0 = std::max(part.clipY0, top);
            part.clipY1 = std::min(part.clipY1, bottom);
            rasterise(part, draws.type(i), draws.verts(i));
        }
    };
    forEachJob(bands, band);
}

struct QueueView
{
    const QueuedDraw* q;
    const DrawnBox& box(size_t i) const { return q[i].box; }
    const DrawContext& ctx(size_t i) const { return q[i].ctx; }
    PrimitiveType type(size_t i) const { return q[i].type; }
    const std::vector<WinVertex>& verts(size_t i) const { return q[i].verts; }
};

struct OneView
{
    const DrawContext& c;
    PrimitiveType t;
    const std::vector<WinVertex>& v;
    const DrawnBox& b;
    const DrawnBox& box(size_t) const { return b; }
    const DrawContext& ctx(size_t) const { return c; }
    PrimitiveType type(size_t) const { return t; }
    const std::vector<WinVertex>& verts(size_t) const { return v; }
};

}  // namespace

void flushDraws()
{
    std::lock_guard<std::mutex> flush(gFlushLock);
    DrawQueue queue;
    {
        std::lock_guard<std::mutex> lock(gQueueLock);
        if (gQueue.draws.empty())
            return;
        std::swap(queue, gQueue);
    }
    // The draws in runs of consecutive ones, each run with every texture its
    // draws touch locked in address order, at most kMostLocked at a time.
    constexpr size_t kMostLocked = 48;
    const std::vector<QueuedDraw>& draws = queue.draws;
    std::vector<const Texture*> textures;
    for (size_t begin = 0; begin < draws.size();)
    {
        textures.clear();
        size_t end = begin;
        int64_t pixels = 0;
        for (; end < draws.size(); ++end)
        {
            const size_t before = textures.size();
            for (const Texture* t : {draws[end].color.get(), draws[end].stencil.get(), draws[end].texture.get()})
                if (t && std::find(textures.begin(), textures.end(), t) == textures.end())
                    textures.push_back(t);
            if (textures.size() > kMostLocked && end > begin)
            {
                textures.resize(before);
                break;
            }
            pixels += draws[end].box.pixels();
        }
        std::sort(textures.begin(), textures.end());
        std::vector<std::unique_lock<std::mutex>> locks;
        locks.reserve(textures.size());
        for (const Texture* t : textures)
            locks.emplace_back(t->lock());
        runDraws(QueueView{draws.data() + begin}, end - begin, pixels);
        begin = end;
    }
}

void executeDraw(const RenderCommandEncoder::State& s, PrimitiveType type, const uint32_t* indices, uint32_t first,
                 uint32_t count)
{
    const RenderPipelineDescriptor& pipe = s.pipeline->descriptor();
    Texture& color = *s.pass.colorAttachment0.texture;
    Texture* stencil =
        pipe.stencilAttachmentPixelFormat == PixelFormat::Stencil8 ? s.pass.stencilAttachment.texture.get() : nullptr;
    const FunctionInfo& vf = pipe.vertexFunction->info();
    const FunctionInfo& ff = pipe.fragmentFunction->info();

    DrawContext ctx;
    ctx.colorFormat = color.pixelFormat();
    ctx.colorWidth = color.width();
    ctx.texelBytes = bitsPerPixel(ctx.colorFormat) / 8;
    ctx.channelMax = channelMax(ctx.colorFormat);
    ctx.channelTables = channelTables(ctx.colorFormat);
    ctx.blend = &pipe.colorAttachment0;
    ctx.plan = &s.pipeline->plan();
    ctx.fragment = ff.fragment;
    ctx.fragmentBuffers = stageBuffers(s.fragmentBuffers, s.fragmentOffsets);
    ctx.fragmentBuffers.read(1, 0, ctx.uniformColour);
    ctx.fragmentBuffers.read(0, 0, ctx.hueMatrix);
    Texture* texture = ff.samplesTexture ? s.fragmentTexture.get() : nullptr;
    ctx.texture = texture;
    if (s.fragmentSampler)
        ctx.samplerDescriptor = s.fragmentSampler->descriptor();
    ctx.cull = s.cullMode;
    if (s.depthStencil)
    {
        ctx.front = s.depthStencil->descriptor().frontFaceStencil;
        ctx.back = s.depthStencil->descriptor().backFaceStencil;
    }
    ctx.stencilReference = s.stencilReference;
    clip(ctx, s, color, stencil);

    StageBuffers vertexBuffers = stageBuffers(s.vertexBuffers, s.vertexOffsets);
    std::vector<WinVertex> verts(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Varyings v;
        vf.vertex(VertexInput{vertexBuffers, indices ? indices[first + i] : first + i}, v);
        verts[i] = toWindow(v, s.viewport);
    }

    // Draws of the inline shades wait in the queue when several raster
    // threads can share them; a draw of another target, one that samples
    // its own target, one that calls a fragment function per pixel (which
    // may read buffers as they are then) and any draw while a capture
    // records run the queue first and then themselves.
    const bool deferred = rasterThreadCount() > 1 && ctx.plan->shade != Shade::Other && texture != &color &&
                          (!stencil || texture != stencil) && !capture::recording();
    std::unique_lock<std::mutex> queue(gQueueLock, std::defer_lock);
    if (deferred)
    {
        queue.lock();
        if (!gQueue.draws.empty() && gQueue.draws.front().color.get() != &color)
        {
            queue.unlock();
            flushDraws();
            queue.lock();
        }
    }
    else
    {
        flushDraws();
    }
    DrawLocks locks(&color, stencil, texture);
    if (texture)
        settleSampled(ctx, *texture, verts);
    if (stencil)
        stencil->settle();
    DrawnBox box = drawnBox(ctx, verts);
    if (color.hasDeferredFill())
    {
        if (ctx.plan->replaces && !stencil && coversWholeTarget(ctx, type, verts, color))
            color.dropDeferredFill();
        else if (box.pixels() > 0)
            color.settleRegion(uint32_t(box.x0), uint32_t(box.y0), uint32_t(box.x1), uint32_t(box.y1));
    }
    ctx.color = color.data();
    if (stencil)
    {
        ctx.stencil = stencil->data();
        ctx.stencilWidth = stencil->width();
    }

    if (deferred)
    {
        gQueue.draws.push_back(QueuedDraw{ctx, type, std::move(verts), box, s.pipeline, s.pass.colorAttachment0.texture,
                                          stencil ? s.pass.stencilAttachment.texture : nullptr,
                                          texture ? s.fragmentTexture : nullptr});
        return;
    }
    runDraws(OneView{ctx, type, verts, box}, 1, box.pixels());
}

}  // namespace detail

RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& d)
    : mDescriptor(d), mPlan(std::make_unique<detail::PipelinePlan>(detail::planPipeline(d)))
{
}

RenderPipelineState::~RenderPipelineState() = default;

}  // namespace mtl
