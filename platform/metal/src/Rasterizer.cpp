#include "Rasterizer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// The loops are written for x86-64: SSE2 always, AVX2 where the CPU has it.
#include <cpuid.h>
#include <immintrin.h>

#include "Fill.h"
#include "HiddenSpans.h"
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
    // The fragment function's buffers, while a draw that calls it runs (at
    // once, in its executeDraw; queued draws call none). Apart from the
    // context, which each band of a run copies for every draw.
    const StageBuffers* fragmentBuffers = nullptr;
    const Texture* texture = nullptr;
    // The texture's uniformWord as the draw was encoded, when that answer
    // holds while the draw runs (the draw does not write the texture).
    bool uniformKnown = false;
    std::optional<uint32_t> uniformWord;
    // The texture's alphaRuns for a blended sprite, or null.
    const AlphaRuns* alphaRuns = nullptr;
    SamplerDescriptor samplerDescriptor;
    Float4 uniformColour = {1, 1, 1, 1};                 // fragment buffer 1 of the mesh and colour sprites
    Mat4 hueMatrix = {};                                 // fragment buffer 0 of the hue sprites
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // pixels, end exclusive
    CullMode cull = CullMode::None;
    // The pixels that later draws of its run hide, and the draw's place in
    // the run; null outside a run.
    const HiddenSpans* hidden = nullptr;
    uint32_t order = 0;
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
// How far, in texels, the vertices' texture rows may lie from their pixel
// rows shifted by one amount, in a draw whose rows follow the pixels' (see
// rowsReadOf).
constexpr double kRowShiftTolerance = 1.0 / 64;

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

// A draw's vertices in window coordinates, in the order drawn.
using Vertices = std::span<const WinVertex>;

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
                s.out[i] = ctx.fragment(FragmentInput{*ctx.fragmentBuffers, sampler, *s.whole});
                continue;
            }
            in.uv[0] = s.u[i], in.uv[1] = s.v[i];
            in.color = s.colour[i];
            s.out[i] = ctx.fragment(FragmentInput{*ctx.fragmentBuffers, sampler, in});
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

// ---- the fused sprite path

// A sprite over an 8-bit texture clamped at its edges onto an 8-bit target
// without a stencil: interpolation, filter, colour product and write in one
// loop over blocks of pixels, each pixel a lane and each channel a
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
    // Some texture coordinate of a vertex is past +-1e5 or not a number: the
    // pixels' coordinates need tame(). Inside the triangle the weights are
    // within 0..1, so the others' stay within +-1e6, where tame() changes
    // nothing.
    bool tame = true;
    // The texture is too large to stay in the caches: its reads are asked
    // for ahead.
    bool prefetch = false;
    // Every texel has alpha 255 (as the texture's uploads left it) and the
    // vertex colours alpha 1: the integer form's every pixel is opaque.
    bool opaque = false;
    double inv = 0;
    // The column table (columnTable of SpriteRow.inl) of pixel columns
    // columnFrom on, when the sprite has one: the integer form's filtered
    // sprite whose texture column follows the pixel's column alone and
    // texture row the pixel's row alone.
    const int32_t* columnIx = nullptr;
    const int32_t* columnWeight = nullptr;
    int columnFrom = 0;
    // The table row's columns (tableRow), beside the column table when the
    // row takes them, columnCount of each from columnFrom on: a column's
    // texel and its right neighbour, clamped, as the byte indices of their
    // channels in four 16-bit lanes (mod 256), the texel's in the high
    // bytes and its neighbour's in the low ones (kPairChannels), its
    // weight across in all four lanes, and the first column of the 32
    // texels that hold the pairs of the eight pixels from it on.
    const uint64_t* pairs = nullptr;
    const uint64_t* weightLanes = nullptr;
    const int32_t* window = nullptr;
    int columnCount = 0;
    // The texel rows the sprite moves down a pixel row, for the table row's
    // reads ahead.
    float rowStep = 0;
    // The lines the table row asks for ahead in each texel row from a
    // block's first texel column on (see fetchAhead).
    int aheadLines = 4;
    // Every texture coordinate of a vertex is 0 or 1 and each coordinate is
    // the sum of at most two of the weights (sumSlots): u the weights of the
    // vertices sums[0] and sums[1], v those of sums[1] and sums[2], -1 for
    // none (a zero weight).
    bool summed = false;
    int8_t sums[3] = {-1, -1, -1};
    // The vertex (the slot of sums when summed) with an upright edge
    // opposite it, when its weights are kept: its weight follows the pixel's
    // column alone, that of column weightFrom + i at columnWeights[i].
    int columnSlot = -1;
    const float* columnWeights = nullptr;
    int weightFrom = 0;
};

using FusedRowFn = void (*)(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3]);

// Edge values this far from zero keep every sum of the row exact in a double.
constexpr double kExactEdge = 4503599627370496.0;  // 2^52

// A byte b over 255 without a division: b / 256 is exact, and b / 65280
// (= b / 255 - b / 256) is so small beside it that the one rounding of the
// sum gives the correctly rounded quotient, bit for bit what b / 255.0f
// gives (the tests check every byte).
constexpr float kByteHigh = 0x1p-8f;
constexpr float kByteLow = 0x1.010102p-16f;  // 1 / 65280 rounded to a float

// The registers of the sprite loop: four pixels a register with SSE2
// (Lanes4), eight with AVX2 (Lanes8). A register of pixels holds 32-bit
// lanes, one a pixel; a register of channels holds 16-bit lanes, four a
// pixel. Every operation acts on each 128-bit half of an eight-pixel
// register as on a four-pixel register, so that the loop written once over
// the lanes gives the same bytes at either width. F: floats, I: integers,
// D: the doubles of half the pixels. This file is compiled without fused
// multiply-adds (CMakeLists.txt), which the AVX-512 build's instructions
// would otherwise bring: each lane rounds every product as the span path does.
struct Lanes4
{
    static constexpr int n = 4;
    using F = __m128;
    using I = __m128i;
    using D = __m128d;

    MTL_ALWAYS_INLINE static F zero() { return _mm_setzero_ps(); }
    MTL_ALWAYS_INLINE static F set(float x) { return _mm_set1_ps(x); }
    MTL_ALWAYS_INLINE static F load(const float* p) { return _mm_load_ps(p); }
    MTL_ALWAYS_INLINE static void store(float* p, F a) { _mm_storeu_ps(p, a); }
    MTL_ALWAYS_INLINE static F add(F a, F b) { return _mm_add_ps(a, b); }
    MTL_ALWAYS_INLINE static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    MTL_ALWAYS_INLINE static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    MTL_ALWAYS_INLINE static F min(F a, F b) { return _mm_min_ps(a, b); }
    MTL_ALWAYS_INLINE static F max(F a, F b) { return _mm_max_ps(a, b); }
    MTL_ALWAYS_INLINE static F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
    MTL_ALWAYS_INLINE static F bitAndNot(F a, F b) { return _mm_andnot_ps(a, b); }
    MTL_ALWAYS_INLINE static F bitOr(F a, F b) { return _mm_or_ps(a, b); }
    MTL_ALWAYS_INLINE static F equal(F a, F b) { return _mm_cmpeq_ps(a, b); }
    MTL_ALWAYS_INLINE static F less(F a, F b) { return _mm_cmplt_ps(a, b); }
    MTL_ALWAYS_INLINE static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    MTL_ALWAYS_INLINE static int signs(F a) { return _mm_movemask_ps(a); }
    MTL_ALWAYS_INLINE static I truncate(F a) { return _mm_cvttps_epi32(a); }
    MTL_ALWAYS_INLINE static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
    MTL_ALWAYS_INLINE static I bits(F a) { return _mm_castps_si128(a); }
    MTL_ALWAYS_INLINE static F floats(I a) { return _mm_castsi128_ps(a); }
    // b where the mask is set, else a.
    MTL_ALWAYS_INLINE static F select(F mask, F a, F b)
    {
        return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a));
    }

    // Lane j: base + (first + j) * step.
    MTL_ALWAYS_INLINE static D ramp(double base, double step, int first)
    {
        return _mm_setr_pd(base + double(first) * step, base + double(first + 1) * step);
    }
    MTL_ALWAYS_INLINE static D setD(double x) { return _mm_set1_pd(x); }
    MTL_ALWAYS_INLINE static D addD(D a, D b) { return _mm_add_pd(a, b); }
    // float(lo * inv) in the first half of the lanes, float(hi * inv) in the rest.
    MTL_ALWAYS_INLINE static F product(D lo, D hi, D inv)
    {
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(lo, inv)), _mm_cvtpd_ps(_mm_mul_pd(hi, inv)));
    }

    MTL_ALWAYS_INLINE static I zeroI() { return _mm_setzero_si128(); }
    MTL_ALWAYS_INLINE static I set32(int x) { return _mm_set1_epi32(x); }
    MTL_ALWAYS_INLINE static I set16(short x) { return _mm_set1_epi16(x); }
    // A four-pixel register, in every 128-bit half.
    MTL_ALWAYS_INLINE static I halves(__m128i a) { return a; }
    MTL_ALWAYS_INLINE static I loadI(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    MTL_ALWAYS_INLINE static void storeI(void* p, I a) { _mm_storeu_si128(static_cast<__m128i*>(p), a); }
    MTL_ALWAYS_INLINE static I bitAnd(I a, I b) { return _mm_and_si128(a, b); }
    MTL_ALWAYS_INLINE static I bitAndNot(I a, I b) { return _mm_andnot_si128(a, b); }
    MTL_ALWAYS_INLINE static I bitOr(I a, I b) { return _mm_or_si128(a, b); }
    MTL_ALWAYS_INLINE static I bitXor(I a, I b) { return _mm_xor_si128(a, b); }
    MTL_ALWAYS_INLINE static I add32(I a, I b) { return _mm_add_epi32(a, b); }
    MTL_ALWAYS_INLINE static I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    MTL_ALWAYS_INLINE static I equal32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    MTL_ALWAYS_INLINE static I greater32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    MTL_ALWAYS_INLINE static I min32(I a, I b)
    {
        const I m = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
    }
    MTL_ALWAYS_INLINE static I max32(I a, I b)
    {
        const I m = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    // The low 32 bits of each product.
    MTL_ALWAYS_INLINE static I mul32(I a, I b)
    {
        const I even = _mm_mul_epu32(a, b);
        const I odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    template <int K>
    MTL_ALWAYS_INLINE static I left32(I a)
    {
        return _mm_slli_epi32(a, K);
    }
    template <int K>
    MTL_ALWAYS_INLINE static I right32(I a)
    {
        return _mm_srli_epi32(a, K);
    }
    template <int K>
    MTL_ALWAYS_INLINE static I right16(I a)
    {
        return _mm_srli_epi16(a, K);
    }
    MTL_ALWAYS_INLINE static I add16(I a, I b) { return _mm_add_epi16(a, b); }
    MTL_ALWAYS_INLINE static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    MTL_ALWAYS_INLINE static I addSaturated16(I a, I b) { return _mm_adds_epu16(a, b); }
    MTL_ALWAYS_INLINE static I mulHigh16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    MTL_ALWAYS_INLINE static I mulLow16(I a, I b) { return _mm_mullo_epi16(a, b); }
    MTL_ALWAYS_INLINE static I equal16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
    MTL_ALWAYS_INLINE static I pack32(I a, I b) { return _mm_packs_epi32(a, b); }
    MTL_ALWAYS_INLINE static I packBytes(I a, I b) { return _mm_packus_epi16(a, b); }
    MTL_ALWAYS_INLINE static I lowBytes(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    MTL_ALWAYS_INLINE static I highBytes(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    MTL_ALWAYS_INLINE static I low16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    MTL_ALWAYS_INLINE static I high16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    template <int M>
    MTL_ALWAYS_INLINE static I shuffle32(I a)
    {
        return _mm_shuffle_epi32(a, M);
    }
    // The same shuffle of each pixel's four 16-bit lanes.
    template <int M>
    MTL_ALWAYS_INLINE static I shuffle16(I a)
    {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, M), M);
    }
    // Each pixel's low 16 bits in the lanes of its four channels, pixels 0
    // and 1 of each 128-bit half in out[0], 2 and 3 in out[1].
    MTL_ALWAYS_INLINE static void spread(I q, I out[2])
    {
        out[0] = shuffle16<0>(_mm_shuffle_epi32(q, _MM_SHUFFLE(1, 1, 0, 0)));
        out[1] = shuffle16<0>(_mm_shuffle_epi32(q, _MM_SHUFFLE(3, 3, 2, 2)));
    }
    // Lane 0 in every lane, and as a number.
    MTL_ALWAYS_INLINE static I firstLane(I a) { return _mm_shuffle_epi32(a, 0); }
    MTL_ALWAYS_INLINE static int lane0(I a) { return _mm_cvtsi128_si32(a); }
    // Byte k of each 32-bit lane, alone in its lane.
    template <int K>
    MTL_ALWAYS_INLINE static I byteOf(I words)
    {
        return K == 3 ? _mm_srli_epi32(words, 24) : _mm_and_si128(_mm_srli_epi32(words, 8 * K), _mm_set1_epi32(0xff));
    }
    MTL_ALWAYS_INLINE static bool allSet(I a) { return _mm_movemask_epi8(a) == 0xffff; }
    MTL_ALWAYS_INLINE static bool allClear(I a)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xffff;
    }

    // The 32-bit word at each lane's byte offset from base.
    MTL_ALWAYS_INLINE static I words(const uint8_t* base, I offsets)
    {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
        int32_t w[4];
        for (int j = 0; j < 4; ++j)
            std::memcpy(&w[j], base + at[j], 4);
        return _mm_setr_epi32(w[0], w[1], w[2], w[3]);
    }
    // Two texels side by side at each lane's byte offset: the first of each
    // pair in `first`, the second in `second`.
    MTL_ALWAYS_INLINE static void pairs(const uint8_t* base, I offsets, I& first, I& second)
    {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
        auto two = [&](int j, int k) {
            const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[j]));
            return _mm_castpd_ps(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(base + at[k])));
        };
        const __m128 x = two(0, 1), y = two(2, 3);
        first = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
        second = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // The pairs of two texel rows at the same columns (first: each lane's
    // left texel, below width - 1): the top row's into t[0] and t[1], the
    // bottom row's into t[2] and t[3].
    MTL_ALWAYS_INLINE static void rowPairs(const uint8_t* top, const uint8_t* bottom, I first, int, I t[4])
    {
        const I columns = _mm_slli_epi32(first, 2);
        pairs(top, columns, t[0], t[1]);
        pairs(bottom, columns, t[2], t[3]);
    }
};

// The same lanes eight pixels at a time on machines with AVX2, chosen at run
// time. No fused multiply-add is enabled, so each lane runs the very
// operations of the four-pixel lanes and the bytes are the same on any
// machine.
#define MTL_AVX2 __attribute__((target("avx2")))
#define MTL_AVX2_INLINE MTL_AVX2 MTL_ALWAYS_INLINE

struct Lanes8
{
    static constexpr int n = 8;
    using F = __m256;
    using I = __m256i;
    using D = __m256d;

    MTL_AVX2_INLINE static F zero() { return _mm256_setzero_ps(); }
    MTL_AVX2_INLINE static F set(float x) { return _mm256_set1_ps(x); }
    MTL_AVX2_INLINE static F load(const float* p) { return _mm256_load_ps(p); }
    MTL_AVX2_INLINE static void store(float* p, F a) { _mm256_storeu_ps(p, a); }
    MTL_AVX2_INLINE static F add(F a, F b) { return _mm256_add_ps(a, b); }
    MTL_AVX2_INLINE static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    MTL_AVX2_INLINE static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    MTL_AVX2_INLINE static F min(F a, F b) { return _mm256_min_ps(a, b); }
    MTL_AVX2_INLINE static F max(F a, F b) { return _mm256_max_ps(a, b); }
    MTL_AVX2_INLINE static F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
    MTL_AVX2_INLINE static F bitAndNot(F a, F b) { return _mm256_andnot_ps(a, b); }
    MTL_AVX2_INLINE static F bitOr(F a, F b) { return _mm256_or_ps(a, b); }
    MTL_AVX2_INLINE static F equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    MTL_AVX2_INLINE static F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    MTL_AVX2_INLINE static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    MTL_AVX2_INLINE static int signs(F a) { return _mm256_movemask_ps(a); }
    MTL_AVX2_INLINE static I truncate(F a) { return _mm256_cvttps_epi32(a); }
    MTL_AVX2_INLINE static F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
    MTL_AVX2_INLINE static I bits(F a) { return _mm256_castps_si256(a); }
    MTL_AVX2_INLINE static F floats(I a) { return _mm256_castsi256_ps(a); }
    MTL_AVX2_INLINE static F select(F mask, F a, F b) { return _mm256_blendv_ps(a, b, mask); }
    MTL_AVX2_INLINE static F floor(F a) { return _mm256_floor_ps(a); }

    MTL_AVX2_INLINE static D ramp(double base, double step, int first)
    {
        return _mm256_setr_pd(base + double(first) * step, base + double(first + 1) * step,
                              base + double(first + 2) * step, base + double(first + 3) * step);
    }
    MTL_AVX2_INLINE static D setD(double x) { return _mm256_set1_pd(x); }
    MTL_AVX2_INLINE static D addD(D a, D b) { return _mm256_add_pd(a, b); }
    MTL_AVX2_INLINE static F product(D lo, D hi, D inv)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_mul_pd(lo, inv))),
                                    _mm256_cvtpd_ps(_mm256_mul_pd(hi, inv)), 1);
    }

    MTL_AVX2_INLINE static I zeroI() { return _mm256_setzero_si256(); }
    MTL_AVX2_INLINE static I set32(int x) { return _mm256_set1_epi32(x); }
    MTL_AVX2_INLINE static I set16(short x) { return _mm256_set1_epi16(x); }
    MTL_AVX2_INLINE static I halves(__m128i a) { return _mm256_broadcastsi128_si256(a); }
    MTL_AVX2_INLINE static I loadI(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    MTL_AVX2_INLINE static void storeI(void* p, I a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a); }
    MTL_AVX2_INLINE static I bitAnd(I a, I b) { return _mm256_and_si256(a, b); }
    MTL_AVX2_INLINE static I bitAndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
    MTL_AVX2_INLINE static I bitOr(I a, I b) { return _mm256_or_si256(a, b); }
    MTL_AVX2_INLINE static I bitXor(I a, I b) { return _mm256_xor_si256(a, b); }
    MTL_AVX2_INLINE static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    MTL_AVX2_INLINE static I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    MTL_AVX2_INLINE static I equal32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    MTL_AVX2_INLINE static I greater32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    MTL_AVX2_INLINE static I min32(I a, I b) { return _mm256_min_epi32(a, b); }
    MTL_AVX2_INLINE static I max32(I a, I b) { return _mm256_max_epi32(a, b); }
    MTL_AVX2_INLINE static I mul32(I a, I b) { return _mm256_mullo_epi32(a, b); }
    template <int K>
    MTL_AVX2_INLINE static I left32(I a)
    {
        return _mm256_slli_epi32(a, K);
    }
    template <int K>
    MTL_AVX2_INLINE static I right32(I a)
    {
        return _mm256_srli_epi32(a, K);
    }
    template <int K>
    MTL_AVX2_INLINE static I right16(I a)
    {
        return _mm256_srli_epi16(a, K);
    }
    MTL_AVX2_INLINE static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    MTL_AVX2_INLINE static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    MTL_AVX2_INLINE static I addSaturated16(I a, I b) { return _mm256_adds_epu16(a, b); }
    MTL_AVX2_INLINE static I mulHigh16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    MTL_AVX2_INLINE static I mulLow16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    MTL_AVX2_INLINE static I equal16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
    MTL_AVX2_INLINE static I pack32(I a, I b) { return _mm256_packs_epi32(a, b); }
    MTL_AVX2_INLINE static I packBytes(I a, I b) { return _mm256_packus_epi16(a, b); }
    MTL_AVX2_INLINE static I lowBytes(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    MTL_AVX2_INLINE static I highBytes(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    MTL_AVX2_INLINE static I low16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    MTL_AVX2_INLINE static I high16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    template <int M>
    MTL_AVX2_INLINE static I shuffle32(I a)
    {
        return _mm256_shuffle_epi32(a, M);
    }
    template <int M>
    MTL_AVX2_INLINE static I shuffle16(I a)
    {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, M), M);
    }
    // One byte shuffle a register.
    MTL_AVX2_INLINE static void spread(I q, I out[2])
    {
        out[0] = _mm256_shuffle_epi8(q, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0,
                                                         1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
        out[1] = _mm256_shuffle_epi8(q, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9,
                                                         8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    }
    MTL_AVX2_INLINE static I firstLane(I a) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)); }
    MTL_AVX2_INLINE static int lane0(I a) { return _mm256_cvtsi256_si32(a); }
    // One byte shuffle a channel.
    template <int K>
    MTL_AVX2_INLINE static I byteOf(I words)
    {
        if constexpr (K == 3)
            return _mm256_srli_epi32(words, 24);
        const char z = char(0x80), b = char(K);
        return _mm256_shuffle_epi8(words, _mm256_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z,
                                                           char(b + 12), z, z, z, b, z, z, z, char(b + 4), z, z, z,
                                                           char(b + 8), z, z, z, char(b + 12), z, z, z));
    }
    MTL_AVX2_INLINE static bool allSet(I a) { return _mm256_movemask_epi8(a) == -1; }
    MTL_AVX2_INLINE static bool allClear(I a) { return _mm256_testz_si256(a, a) != 0; }

    // Eight loads take less time than a gather instruction on the game's frame.
    MTL_AVX2_INLINE static I words(const uint8_t* base, I offsets)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
        int32_t w[8];
        for (int j = 0; j < 8; ++j)
            std::memcpy(&w[j], base + at[j], 4);
        return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
    MTL_AVX2_INLINE static void pairs(const uint8_t* base, I offsets, I& first, I& second)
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
    MTL_AVX2_INLINE static void rowPairs(const uint8_t* top, const uint8_t* bottom, I first, int, I t[4])
    {
        const I columns = _mm256_slli_epi32(first, 2);
        pairs(top, columns, t[0], t[1]);
        pairs(bottom, columns, t[2], t[3]);
    }
};

// The eight-pixel lanes on machines with AVX-512 (F, VL, BW and DQ), chosen
// at run time: the same operations, but a block whose texels lie within 32
// of a row's columns from its lane 0's on takes them from two 64-byte reads
// of the row, each lane's pair picked out by a permute, instead of eight
// reads a row. The texels are the same, so are the bytes.
#define MTL_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#define MTL_AVX512_INLINE MTL_AVX512 MTL_ALWAYS_INLINE

using Quads4 = long long __attribute__((vector_size(32)));
using Quads8 = long long __attribute__((vector_size(64)));

// A register's lanes as the low half of a wide one, the rest zero; and the
// low half of a wide one. (The intrinsics' casts leave GCC 12 warning of
// their undefined upper halves.)
MTL_AVX512_INLINE __m512i widened(__m256i a)
{
    return __m512i(__builtin_shufflevector(Quads4(a), Quads4(_mm256_setzero_si256()), 0, 1, 2, 3, 4, 5, 6, 7));
}
MTL_AVX512_INLINE __m256i lowHalf(__m512i a)
{
    return __m256i(__builtin_shufflevector(Quads8(a), Quads8(a), 0, 1, 2, 3));
}

struct Lanes8Avx512 : Lanes8
{
    // The first n lanes (fewer than eight) from p, the rest zero; and to p.
    MTL_AVX512_INLINE static I loadFirst(const void* p, int n)
    {
        return _mm256_maskz_loadu_epi32(__mmask8((1u << n) - 1), p);
    }
    MTL_AVX512_INLINE static void storeFirst(void* p, int n, I a)
    {
        _mm256_mask_storeu_epi32(p, __mmask8((1u << n) - 1), a);
    }
    MTL_AVX512_INLINE static void rowPairs(const uint8_t* top, const uint8_t* bottom, I first, int width, I t[4])
    {
        const int from = _mm256_cvtsi256_si32(first);
        const I at = _mm256_sub_epi32(first, _mm256_set1_epi32(from));
        // Each lane's pair within the 32 texels from column `from` on (a
        // lane left of it wraps to a large unsigned place), all inside the row.
        if (from + 32 > width || _mm256_cmpgt_epu32_mask(at, _mm256_set1_epi32(30)) != 0)
        {
            Lanes8::rowPairs(top, bottom, first, width, t);
            return;
        }
        const __m512i left = widened(at), right = widened(_mm256_add_epi32(at, _mm256_set1_epi32(1)));
        const uint8_t* rows[2] = {top + size_t(from) * 4, bottom + size_t(from) * 4};
        for (int r = 0; r < 2; ++r)
        {
            const __m512i a = _mm512_loadu_si512(rows[r]), b = _mm512_loadu_si512(rows[r] + 64);
            t[2 * r] = lowHalf(_mm512_permutex2var_epi32(a, left, b));
            t[2 * r + 1] = lowHalf(_mm512_permutex2var_epi32(a, right, b));
        }
    }
};

// Sixteen pixels at a time in the AVX-512 registers, on the same machines
// and under the same operations: each 128-bit quarter of a register acts as
// a four-pixel register, so the bytes are those of the narrower widths. The
// loop's counts per pixel (branches, texel-row checks, prefetches, loop
// control) halve; the CPU may still split each operation in two. The
// comparisons give masks, widened here to lanes of all ones, as the loop
// reads them; the texel reads take each eight-pixel half as the eight-pixel
// build does.
// Two eight-pixel registers as one, the first in the low half; and the halves.
MTL_AVX512_INLINE __m512i joined(__m256i low, __m256i high)
{
    return __m512i(__builtin_shufflevector(Quads4(low), Quads4(high), 0, 1, 2, 3, 4, 5, 6, 7));
}
MTL_AVX512_INLINE __m128i lowQuarter(__m512i a)
{
    return __m128i(__builtin_shufflevector(Quads8(a), Quads8(a), 0, 1));
}
MTL_AVX512_INLINE __m256i highHalf(__m512i a)
{
    return __m256i(__builtin_shufflevector(Quads8(a), Quads8(a), 4, 5, 6, 7));
}

// Every lane of a sixteen-lane operation. (GCC 12 warns of the undefined
// sources of the unmasked forms of some intrinsics; the zero-masked ones
// under a full mask are the same instructions.)
constexpr __mmask16 kAll16 = 0xffff;

struct Lanes16
{
    static constexpr int n = 16;
    using F = __m512;
    using I = __m512i;
    using D = __m512d;

    MTL_AVX512_INLINE static F zero() { return _mm512_setzero_ps(); }
    MTL_AVX512_INLINE static F set(float x) { return _mm512_set1_ps(x); }
    MTL_AVX512_INLINE static F load(const float* p) { return _mm512_loadu_ps(p); }
    MTL_AVX512_INLINE static void store(float* p, F a) { _mm512_storeu_ps(p, a); }
    MTL_AVX512_INLINE static F add(F a, F b) { return _mm512_add_ps(a, b); }
    MTL_AVX512_INLINE static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    MTL_AVX512_INLINE static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    MTL_AVX512_INLINE static F min(F a, F b) { return _mm512_maskz_min_ps(kAll16, a, b); }
    MTL_AVX512_INLINE static F max(F a, F b) { return _mm512_maskz_max_ps(kAll16, a, b); }
    MTL_AVX512_INLINE static F bitAnd(F a, F b) { return _mm512_and_ps(a, b); }
    MTL_AVX512_INLINE static F bitAndNot(F a, F b) { return _mm512_andnot_ps(a, b); }
    MTL_AVX512_INLINE static F bitOr(F a, F b) { return _mm512_or_ps(a, b); }
    MTL_AVX512_INLINE static F lanesOf(__mmask16 m) { return _mm512_castsi512_ps(_mm512_movm_epi32(m)); }
    MTL_AVX512_INLINE static F equal(F a, F b) { return lanesOf(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ)); }
    MTL_AVX512_INLINE static F less(F a, F b) { return lanesOf(_mm512_cmp_ps_mask(a, b, _CMP_LT_OS)); }
    MTL_AVX512_INLINE static F greater(F a, F b) { return lanesOf(_mm512_cmp_ps_mask(a, b, _CMP_GT_OS)); }
    MTL_AVX512_INLINE static int signs(F a) { return int(_mm512_movepi32_mask(_mm512_castps_si512(a))); }
    MTL_AVX512_INLINE static I truncate(F a) { return _mm512_maskz_cvttps_epi32(kAll16, a); }
    MTL_AVX512_INLINE static F toFloat(I a) { return _mm512_maskz_cvtepi32_ps(kAll16, a); }
    MTL_AVX512_INLINE static I bits(F a) { return _mm512_castps_si512(a); }
    MTL_AVX512_INLINE static F floats(I a) { return _mm512_castsi512_ps(a); }
    MTL_AVX512_INLINE static F floor(F a)
    {
        return _mm512_maskz_roundscale_ps(kAll16, a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    MTL_AVX512_INLINE static F select(F mask, F a, F b)
    {
        return _mm512_mask_blend_ps(_mm512_movepi32_mask(_mm512_castps_si512(mask)), a, b);
    }

    // base + double(first + j) * step in lane j, as each lane of the narrower widths works it out.
    MTL_AVX512_INLINE static D ramp(double base, double step, int first)
    {
        const D at = _mm512_add_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(double(first)));
        return _mm512_add_pd(_mm512_set1_pd(base), _mm512_mul_pd(at, _mm512_set1_pd(step)));
    }
    MTL_AVX512_INLINE static D setD(double x) { return _mm512_set1_pd(x); }
    MTL_AVX512_INLINE static D addD(D a, D b) { return _mm512_add_pd(a, b); }
    MTL_AVX512_INLINE static F product(D lo, D hi, D inv)
    {
        const __m256 low = _mm512_maskz_cvtpd_ps(__mmask8(0xff), _mm512_mul_pd(lo, inv));
        const __m256 high = _mm512_maskz_cvtpd_ps(__mmask8(0xff), _mm512_mul_pd(hi, inv));
        return _mm512_castsi512_ps(joined(_mm256_castps_si256(low), _mm256_castps_si256(high)));
    }

    MTL_AVX512_INLINE static I zeroI() { return _mm512_setzero_si512(); }
    MTL_AVX512_INLINE static I set32(int x) { return _mm512_set1_epi32(x); }
    MTL_AVX512_INLINE static I set16(short x) { return _mm512_set1_epi16(x); }
    MTL_AVX512_INLINE static I halves(__m128i a) { return _mm512_maskz_broadcast_i32x4(kAll16, a); }
    MTL_AVX512_INLINE static I loadI(const void* p) { return _mm512_loadu_si512(p); }
    MTL_AVX512_INLINE static void storeI(void* p, I a) { _mm512_storeu_si512(p, a); }
    MTL_AVX512_INLINE static I loadFirst(const void* p, int n)
    {
        return _mm512_maskz_loadu_epi32(__mmask16((1u << n) - 1), p);
    }
    MTL_AVX512_INLINE static void storeFirst(void* p, int n, I a)
    {
        _mm512_mask_storeu_epi32(p, __mmask16((1u << n) - 1), a);
    }
    MTL_AVX512_INLINE static I bitAnd(I a, I b) { return _mm512_and_si512(a, b); }
    MTL_AVX512_INLINE static I bitAndNot(I a, I b) { return _mm512_maskz_andnot_epi32(kAll16, a, b); }
    MTL_AVX512_INLINE static I bitOr(I a, I b) { return _mm512_or_si512(a, b); }
    MTL_AVX512_INLINE static I bitXor(I a, I b) { return _mm512_xor_si512(a, b); }
    MTL_AVX512_INLINE static I add32(I a, I b) { return _mm512_add_epi32(a, b); }
    MTL_AVX512_INLINE static I sub32(I a, I b) { return _mm512_sub_epi32(a, b); }
    MTL_AVX512_INLINE static I equal32(I a, I b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
    MTL_AVX512_INLINE static I greater32(I a, I b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
    MTL_AVX512_INLINE static I min32(I a, I b) { return _mm512_maskz_min_epi32(kAll16, a, b); }
    MTL_AVX512_INLINE static I max32(I a, I b) { return _mm512_maskz_max_epi32(kAll16, a, b); }
    MTL_AVX512_INLINE static I mul32(I a, I b) { return _mm512_mullo_epi32(a, b); }
    template <int K>
    MTL_AVX512_INLINE static I left32(I a)
    {
        return _mm512_maskz_slli_epi32(kAll16, a, K);
    }
    template <int K>
    MTL_AVX512_INLINE static I right32(I a)
    {
        return _mm512_maskz_srli_epi32(kAll16, a, K);
    }
    template <int K>
    MTL_AVX512_INLINE static I right16(I a)
    {
        return _mm512_srli_epi16(a, K);
    }
    MTL_AVX512_INLINE static I add16(I a, I b) { return _mm512_add_epi16(a, b); }
    MTL_AVX512_INLINE static I sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
    MTL_AVX512_INLINE static I addSaturated16(I a, I b) { return _mm512_adds_epu16(a, b); }
    MTL_AVX512_INLINE static I mulHigh16(I a, I b) { return _mm512_mulhi_epu16(a, b); }
    MTL_AVX512_INLINE static I mulLow16(I a, I b) { return _mm512_mullo_epi16(a, b); }
    MTL_AVX512_INLINE static I equal16(I a, I b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    MTL_AVX512_INLINE static I pack32(I a, I b) { return _mm512_packs_epi32(a, b); }
    MTL_AVX512_INLINE static I packBytes(I a, I b) { return _mm512_packus_epi16(a, b); }
    MTL_AVX512_INLINE static I lowBytes(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
    MTL_AVX512_INLINE static I highBytes(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
    MTL_AVX512_INLINE static I low16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
    MTL_AVX512_INLINE static I high16(I a, I b) { return _mm512_unpackhi_epi16(a, b); }
    template <int M>
    MTL_AVX512_INLINE static I shuffle32(I a)
    {
        return _mm512_shuffle_epi32(a, _MM_PERM_ENUM(M));
    }
    template <int M>
    MTL_AVX512_INLINE static I shuffle16(I a)
    {
        return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, M), M);
    }
    MTL_AVX512_INLINE static void spread(I q, I out[2])
    {
        out[0] = _mm512_shuffle_epi8(q, halves(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5)));
        out[1] = _mm512_shuffle_epi8(q, halves(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13)));
    }
    MTL_AVX512_INLINE static I firstLane(I a) { return _mm512_maskz_broadcastd_epi32(kAll16, lowQuarter(a)); }
    MTL_AVX512_INLINE static int lane0(I a) { return _mm_cvtsi128_si32(lowQuarter(a)); }
    template <int K>
    MTL_AVX512_INLINE static I byteOf(I words)
    {
        if constexpr (K == 3)
            return _mm512_maskz_srli_epi32(kAll16, words, 24);
        const char z = char(0x80), b = char(K);
        return _mm512_shuffle_epi8(words, halves(_mm_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z,
                                                               char(b + 12), z, z, z)));
    }
    MTL_AVX512_INLINE static bool allSet(I a) { return _mm512_movepi8_mask(a) == ~__mmask64(0); }
    MTL_AVX512_INLINE static bool allClear(I a) { return _mm512_test_epi64_mask(a, a) == 0; }

    MTL_AVX512_INLINE static I words(const uint8_t* base, I offsets)
    {
        return joined(Lanes8::words(base, lowHalf(offsets)), Lanes8::words(base, highHalf(offsets)));
    }
    MTL_AVX512_INLINE static void pairs(const uint8_t* base, I offsets, I& first, I& second)
    {
        __m256i f[2], s[2];
        Lanes8::pairs(base, lowHalf(offsets), f[0], s[0]);
        Lanes8::pairs(base, highHalf(offsets), f[1], s[1]);
        first = joined(f[0], f[1]), second = joined(s[0], s[1]);
    }
    // A block whose pairs lie within 48 texels of a row from its lane 0's
    // column on (all inside the row) reads each row with three 64-byte
    // reads, the pairs of the first 32 picked from the first two and the
    // rest from the last two; other blocks read each half's pairs as the
    // eight-pixel AVX-512 build does. The sixteen pairs of a block minified
    // 2.44 times reach 38 texels on.
    MTL_AVX512_INLINE static void rowPairs(const uint8_t* top, const uint8_t* bottom, I first, int width, I t[4])
    {
        const int from = lane0(first);
        // A lane left of `from` wraps to a large unsigned place.
        const I at = _mm512_sub_epi32(first, _mm512_set1_epi32(from));
        if (from + 48 > width || _mm512_cmpgt_epu32_mask(at, _mm512_set1_epi32(46)) != 0)
        {
            halvesRowPairs(top, bottom, first, width, t);
            return;
        }
        const I next = _mm512_add_epi32(at, _mm512_set1_epi32(1));
        const __mmask16 farLeft = _mm512_cmpgt_epu32_mask(at, _mm512_set1_epi32(31));
        const __mmask16 farRight = _mm512_cmpgt_epu32_mask(next, _mm512_set1_epi32(31));
        const I sixteen = _mm512_set1_epi32(16);
        const I atFar = _mm512_sub_epi32(at, sixteen), nextFar = _mm512_sub_epi32(next, sixteen);
        const uint8_t* rows[2] = {top + size_t(from) * 4, bottom + size_t(from) * 4};
        for (int r = 0; r < 2; ++r)
        {
            const I a = _mm512_loadu_si512(rows[r]), b = _mm512_loadu_si512(rows[r] + 64);
            const I c = _mm512_loadu_si512(rows[r] + 128);
            t[2 * r] = _mm512_mask_blend_epi32(farLeft, _mm512_permutex2var_epi32(a, at, b),
                                               _mm512_permutex2var_epi32(b, atFar, c));
            t[2 * r + 1] = _mm512_mask_blend_epi32(farRight, _mm512_permutex2var_epi32(a, next, b),
                                                   _mm512_permutex2var_epi32(b, nextFar, c));
        }
    }
    MTL_AVX512_INLINE static void halvesRowPairs(const uint8_t* top, const uint8_t* bottom, I first, int width, I t[4])
    {
        __m256i low[4], high[4];
        Lanes8Avx512::rowPairs(top, bottom, lowHalf(first), width, low);
        Lanes8Avx512::rowPairs(top, bottom, highHalf(first), width, high);
        for (int k = 0; k < 4; ++k)
            t[k] = joined(low[k], high[k]);
    }
};

// The loop, written once over the lanes L, compiled for each width: the
// four-pixel one for any x86-64 CPU, the eight-pixel one with AVX2 enabled.
namespace four
{
using L = Lanes4;
#define MTL_LANES_TARGET
#include "SpriteRow.inl"
#undef MTL_LANES_TARGET
}  // namespace four

namespace eight
{
using L = Lanes8;
#define MTL_LANES_TARGET MTL_AVX2
#include "SpriteRow.inl"
#undef MTL_LANES_TARGET
}  // namespace eight

namespace eight512
{
using L = Lanes8Avx512;
#define MTL_LANES_TARGET MTL_AVX512
#include "SpriteRow.inl"
#undef MTL_LANES_TARGET
}  // namespace eight512

// The sixteen-pixel build runs the sprite rows and the copies; the span
// path's decode keeps the eight-pixel one.
namespace sixteen
{
using L = Lanes16;
#define MTL_LANES_TARGET MTL_AVX512
#define MTL_LANES_ROWS_ONLY
#include "SpriteRow.inl"
#undef MTL_LANES_ROWS_ONLY
#undef MTL_LANES_TARGET
}  // namespace sixteen

// Sixteen-pixel rows of a sprite with a column table, on machines that also
// have AVX-512 VBMI: Translucent false when every pixel is opaque (a
// replacing draw, or a blended one of an opaque texture under white
// colours), true for a blended sprite whose texture has clear and
// translucent parts (a panel), blended as the loop blends (see blend).
// Each eight pixels
// of a block take their texels from two 64-byte reads of each texel row at
// the table's window; one byte permute a row picks every channel of each
// pixel's texel and of its neighbour into the two bytes of a 16-bit lane,
// and another one takes the rounded bytes out in the target's byte order. The
// columns, weights across and the row's texel row and weight down are those
// the loop works out, and every channel runs the loop's filter in the same
// order, so the bytes are the loop's.
#define MTL_VBMI __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq,avx512vbmi")))

namespace tableRows
{
using L = Lanes16;

// The 16-bit lanes' high bytes.
constexpr __mmask64 kHighBytes = 0xAAAAAAAAAAAAAAAAull;

// The byte of each target channel among the rounded channels of two
// registers of eight pixels (the first eight, then the next).
template <bool Swap>
MTL_VBMI MTL_ALWAYS_INLINE __m512i outputOrder()
{
    alignas(64) uint8_t at[64];
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 4; ++c)
        {
            const int from = Swap && c != 1 && c != 3 ? 2 - c : c;
            at[4 * p + c] = uint8_t((p / 8) * 64 + (p % 8) * 8 + 2 * from + 1);
        }
    return _mm512_load_si512(at);
}

// The target's bytes of the eight pixels of half h of a register of sixteen
// as the high bytes of four 16-bit lanes a pixel, in the texels' byte order.
template <bool Swap>
MTL_VBMI MTL_ALWAYS_INLINE __m512i targetOrder(int h)
{
    alignas(64) uint8_t at[64];
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 4; ++c)
        {
            const int from = Swap && c != 1 && c != 3 ? 2 - c : c;
            at[8 * p + 2 * c] = 0;
            at[8 * p + 2 * c + 1] = uint8_t(4 * (8 * h + p) + from);
        }
    return _mm512_load_si512(at);
}

// Blends a block's filtered channels in the table row's layout (s16, in the
// texels' byte order) over the target's n pixels at p, as the loop does:
// false when every pixel filters clear and the target stays as it is.
template <bool Swap>
MTL_VBMI MTL_ALWAYS_INLINE bool blend(const uint8_t* p, int n, __m512i s16[2])
{
    constexpr __mmask32 kAlpha = 0x88888888u;
    const __m512i full = L::set16(short(0xff00));
    const __mmask32 seen =
        _mm512_mask_test_epi16_mask(kAlpha, s16[0], s16[0]) | _mm512_mask_test_epi16_mask(kAlpha, s16[1], s16[1]);
    if (seen == 0)
        return false;
    const __mmask32 solid =
        _mm512_mask_cmpeq_epi16_mask(kAlpha, s16[0], full) & _mm512_mask_cmpeq_epi16_mask(kAlpha, s16[1], full);
    if (solid != kAlpha)
    {
        const __m512i dst = sixteen::loadPixels(p, n);
        for (int h = 0; h < 2; ++h)
            s16[h] = sixteen::over(s16[h], _mm512_maskz_permutexvar_epi8(kHighBytes, targetOrder<Swap>(h), dst));
    }
    return true;
}

// The byte indices of the channels of a pixel's texel (high bytes) and of
// its right neighbour (low bytes) in four 16-bit lanes, added to four times
// the texels' columns: one permute takes both texels' channels.
constexpr uint64_t kPairChannels = 0x0303020201010000;

// A pixel's texel's channels and its neighbour's as b * 256 each, from the
// permute of indices laid out as kPairChannels.
MTL_VBMI MTL_ALWAYS_INLINE void pairChannels(__m512i both, __m512i& left, __m512i& right)
{
    left = _mm512_and_si512(both, _mm512_set1_epi16(short(0xff00)));
    right = _mm512_slli_epi16(both, 8);
}

// The filtered channels of eight pixels from two texel rows' windows (the
// 32 texels from t and from u on), the pairs' byte indices (kPairChannels)
// within them and the weights across and down.
MTL_VBMI MTL_ALWAYS_INLINE __m512i filterPairs(const uint8_t* t, const uint8_t* u, __m512i pairs, __m512i wx,
                                               __m512i wy)
{
    __m512i tl, tr, bl, br;
    pairChannels(_mm512_permutex2var_epi8(L::loadI(t), pairs, L::loadI(t + 64)), tl, tr);
    pairChannels(_mm512_permutex2var_epi8(L::loadI(u), pairs, L::loadI(u + 64)), bl, br);
    return sixteen::mix(sixteen::mix(tl, tr, wx), sixteen::mix(bl, br, wx), wy);
}

// The lane operations of one lane: a < b ? a : b is the lane's minimum
// (the second value where either is not a number), a > b ? a : b its maximum.
MTL_ALWAYS_INLINE float laneMin(float a, float b)
{
    return a < b ? a : b;
}
MTL_ALWAYS_INLINE float laneMax(float a, float b)
{
    return a > b ? a : b;
}

// The texel row (row), place down (sy) and weight down (the result, a 16-bit
// fraction) of the pixel whose edge values are w, each operation that of a
// lane of the loop's coordinates (interpolation, floorParts, fraction).
MTL_VBMI MTL_ALWAYS_INLINE int rowWeight(const FusedSprite& f, const int64_t w[3], int& row, float& sy)
{
    float b[3];
    for (int k = 0; k < 3; ++k)
        b[k] = float(double(w[k]) * f.inv);
    const float v = (f.v[0] * b[0] + f.v[1] * b[1]) + f.v[2] * b[2];
    sy = v * f.fheight - 0.5f;
    const float down = std::floor(laneMax(laneMin(sy, 1073741824.0f), -1073741824.0f));
    row = int(down);
    return int(laneMin(laneMax((sy - down) * 65536.0f, 0.0f), 65535.0f));
}

// Asks for a line of the next pixel row's texel rows, into the core's
// second-level cache rather than its first: a row ahead of a large
// minified texture's two texel rows (some 18 KB for a row of 1024 pixels
// at a minification of 2.2) would crowd out of the first-level cache the
// lines of the row being drawn, its texels and its pixels.
MTL_ALWAYS_INLINE void fetchAhead(const uint8_t* line)
{
    _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T1);
}

// The lines a row has asked for ahead (fetchAhead) in the texel row below
// and the one under it: a row's runs of blocks ask for the columns they
// will read a run at a time, and each line once.
class LinesAhead
{
public:
    // Asks for the lines of texel columns first..last of texel row `row`
    // (clamped to the texture) and of the row under it that this row has
    // not asked for since it last moved to another texel row.
    void fetch(const FusedSprite& f, int row, int first, int last)
    {
        if (row != mRow)
        {
            const size_t rowBytes = size_t(f.width) * 4;
            const int top = std::clamp(row, 0, f.height - 1), under = std::clamp(row + 1, 0, f.height - 1);
            mRow = row;
            mBase = f.texels + size_t(top) * rowBytes;
            mApart = ptrdiff_t(under - top) * ptrdiff_t(rowBytes);
            mFrom = mTo = 0;
        }
        const uintptr_t lo = lineOf(mBase + size_t(first) * 4), hi = lineOf(mBase + size_t(last) * 4) + 64;
        if (hi < mFrom || lo > mTo)
            mFrom = mTo = lo;  // apart from the lines asked for: start again
        ask(lo, std::min(hi, mFrom));
        ask(std::max(lo, mTo), hi);
        mFrom = std::min(mFrom, lo), mTo = std::max(mTo, hi);
    }

private:
    static uintptr_t lineOf(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63); }
    void ask(uintptr_t from, uintptr_t to) const
    {
        for (uintptr_t line = from; line < to; line += 64)
        {
            fetchAhead(reinterpret_cast<const uint8_t*>(line));
            fetchAhead(reinterpret_cast<const uint8_t*>(line) + mApart);
        }
    }

    int mRow = INT_MIN;
    const uint8_t* mBase = nullptr;
    ptrdiff_t mApart = 0;          // from a line of the row to the row under it
    uintptr_t mFrom = 0, mTo = 0;  // the lines asked for: [mFrom, mTo)
};

template <BlendKind B, bool Swap, bool Translucent>
MTL_VBMI void tableRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    using I = L::I;
    if (!sixteen::exactEdges(n, w, d))
    {
        sixteen::fusedRow<true, B, Swap, true>(f, x0, n, y, w, d);
        return;
    }
    // The row's texel row and weight down: every lane of the loop's blocks
    // has those of the first pixel, worked out here as its lane does.
    int row = 0;
    float sy = 0;
    const I wy = L::set16(short(rowWeight(f, w, row, sy)));
    // The texel rows of the next pixel row, most likely: its reads are asked
    // for a row ahead.
    const int next = sixteen::rowBelowOf(f, sy);
    const size_t rowBytes = size_t(f.width) * 4;
    const uint8_t* aheadRows[2] = {f.texels + size_t(std::clamp(next, 0, f.height - 1)) * rowBytes,
                                   f.texels + size_t(std::clamp(next + 1, 0, f.height - 1)) * rowBytes};
    const uint8_t* top = f.texels + size_t(std::clamp(row, 0, f.height - 1)) * rowBytes;
    const uint8_t* bottom = f.texels + size_t(std::clamp(row + 1, 0, f.height - 1)) * rowBytes;
    const I roundUp = L::set16(128), order = outputOrder<Swap>();
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    const int from = x0 - f.columnFrom;
    for (int start = 0; start < n; start += L::n, p += 4 * L::n)
    {
        const int at = from + start;
        if (f.prefetch)
        {
            const int ahead = f.window[at];
            for (const uint8_t* line : aheadRows)
                for (int k = 0; k < f.aheadLines; ++k)
                    fetchAhead(line + size_t(ahead) * 4 + 64 * k);
        }
        I s16[2];
        for (int h = 0; h < 2; ++h)
        {
            const int c = at + 8 * h;
            const int s = f.window[c];
            const I pairs = _mm512_sub_epi8(L::loadI(f.pairs + c), _mm512_set1_epi8(char(4 * s)));
            s16[h] = filterPairs(top + size_t(s) * 4, bottom + size_t(s) * 4, pairs, L::loadI(f.weightLanes + c), wy);
        }
        const int pixels = std::min(L::n, n - start);
        if constexpr (Translucent)
            if (!blend<Swap>(p, pixels, s16))
                continue;
        const I word =
            _mm512_permutex2var_epi8(L::addSaturated16(s16[0], roundUp), order, L::addSaturated16(s16[1], roundUp));
        if (pixels == L::n)
            L::storeI(p, word);
        else
            L::storeFirst(p, pixels, word);
    }
}

// The 16-bit lanes of the eight pixels of half h, four a pixel, from the
// low 16 bits of each pixel's 32-bit lane.
MTL_VBMI MTL_ALWAYS_INLINE __m512i spreadHalf(__m512i q, int h)
{
    alignas(64) int16_t at[32];
    for (int k = 0; k < 32; ++k)
        at[k] = int16_t(2 * (8 * h + k / 4));
    return _mm512_maskz_permutexvar_epi16(~__mmask32(0), _mm512_load_si512(at), q);
}

// The pairs' byte indices (kPairChannels) of the pixels of half h, from
// four times each pixel's texel column within the window in byte 0 of its
// 32-bit lane and four times its neighbour's in byte 1.
MTL_VBMI MTL_ALWAYS_INLINE __m512i pairsHalf(__m512i both, int h)
{
    alignas(64) uint8_t at[64];
    for (int k = 0; k < 64; ++k)
        at[k] = uint8_t(4 * (8 * h + k / 8) + 1 - k % 2);
    return _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_load_si512(at), both),
                           _mm512_set1_epi64(int64_t(kPairChannels)));
}

// floorParts() and fraction() of lanes whose places are within +-2^30 and
// finite: the loop's clamps of the place change none of them. A lane past
// that (a pixel past the row's end, whose bytes are not written) may take
// other values.
MTL_VBMI MTL_ALWAYS_INLINE void placeParts(L::F x, L::I& whole, L::I& weight)
{
    const L::F down = L::floor(x);
    whole = L::truncate(down);
    // x - floor(x) is never below 0, but a place a hair below 0 (-2^-25:
    // 1 - 2^-25 rounds to 1) gives 1, so the fraction keeps its clamp at 65535.
    weight = L::truncate(L::min(L::mul(L::sub(x, down), L::set(65536.0f)), L::set(65535.0f)));
}

// Each lane's texel column (ix) and its right neighbour's, clamped to the
// texture's columns: left of the texture both are its first column, right
// of it its last.
MTL_VBMI MTL_ALWAYS_INLINE void clampedPair(L::I ix, int width, L::I& first, L::I& second)
{
    const L::I zero = L::zeroI(), last = L::set32(width - 1);
    first = L::min32(L::max32(ix, zero), last);
    second = L::min32(L::max32(L::add32(ix, L::set32(1)), zero), last);
}

// The weights of a row's blocks of sixteen pixels, one block after another
// from the row's first pixel, each as the loop's lanes work it out: a
// weight whose edge does not change along the row (a level edge) is the
// row's first one in every block, one whose slot is the sprite's
// columnSlot comes from its columnWeights, and the others are worked out
// per block from the edge values w stepping by d. Summed: the slots'
// weights (see FusedSprite::sums; a slot of no vertex has none: a weight
// of 0).
template <bool Summed>
struct BlockWeights
{
    L::D inv, lo[3], hi[3], step[3];
    L::F still[3] = {};
    bool level[3] = {};

    MTL_VBMI MTL_ALWAYS_INLINE BlockWeights(const FusedSprite& f, const int64_t w[3], const int64_t d[3])
        : inv(L::setD(f.inv))
    {
        for (int k = 0; k < 3; ++k)
        {
            const int at = Summed ? f.sums[k] : k;
            const double wk = at >= 0 ? double(w[at]) : 0, dk = at >= 0 ? double(d[at]) : 0;
            lo[k] = L::ramp(wk, dk, 0);
            hi[k] = L::ramp(wk, dk, L::n / 2);
            step[k] = L::setD(L::n * dk);
            level[k] = dk == 0;
            if (level[k])
                still[k] = L::product(lo[k], hi[k], inv);
        }
    }

    // The next block's weights; column is its first pixel's column.
    MTL_VBMI MTL_ALWAYS_INLINE void next(const FusedSprite& f, int column, L::F b[3])
    {
        for (int j = 0; j < 3; ++j)
        {
            if (level[j])
            {
                b[j] = still[j];
                continue;
            }
            if (j == f.columnSlot)
            {
                b[j] = L::load(f.columnWeights + (column - f.weightFrom));
                continue;
            }
            b[j] = L::product(lo[j], hi[j], inv);
            lo[j] = L::addD(lo[j], step[j]);
            hi[j] = L::addD(hi[j], step[j]);
        }
    }
};

// A block's texel places (ix, iy: the pair's first column and row), its
// weights across and down (qx, qy) and its places down (sy) from its
// weights b, as the loop's lanes work them out; Summed as windowRow says.
template <bool Summed>
MTL_VBMI MTL_ALWAYS_INLINE void blockPlaces(const FusedSprite& f, const L::F b[3], L::I& ix, L::I& iy, L::I& qx,
                                            L::I& qy, L::F& sy)
{
    using F = L::F;
    const F half = L::set(0.5f);
    if constexpr (Summed)
    {
        const F sx = L::sub(L::mul(L::add(b[0], b[1]), L::set(f.fwidth)), half);
        sy = L::sub(L::mul(L::add(b[1], b[2]), L::set(f.fheight)), half);
        placeParts(sx, ix, qx);
        placeParts(sy, iy, qy);
    }
    else
    {
        const F u =
            L::add(L::add(L::mul(L::set(f.u[0]), b[0]), L::mul(L::set(f.u[1]), b[1])), L::mul(L::set(f.u[2]), b[2]));
        const F v =
            L::add(L::add(L::mul(L::set(f.v[0]), b[0]), L::mul(L::set(f.v[1]), b[1])), L::mul(L::set(f.v[2]), b[2]));
        const F sx = L::sub(L::mul(u, L::set(f.fwidth)), half);
        sy = L::sub(L::mul(v, L::set(f.fheight)), half);
        F fx, fy;
        sixteen::floorParts(sx, ix, fx);
        sixteen::floorParts(sy, iy, fy);
        qx = sixteen::fraction(fx), qy = sixteen::fraction(fy);
    }
}

// A block's filtered channels read as the loop reads them: each lane's
// pair (its clamped columns first and second) of each of its texel rows
// (iy and the row below, clamped here), filtered by the weights across
// and down, in the loop's layout (see widen) and the texels' byte order.
MTL_VBMI MTL_ALWAYS_INLINE void loopFilter(const FusedSprite& f, L::I first, L::I second, L::I iy, L::I qx, L::I qy,
                                           L::I c16[2])
{
    using I = L::I;
    const I zero = L::zeroI(), one = L::set32(1);
    const I rowTexels = L::set32(f.width), lastRow = L::set32(f.height - 1);
    const I r0 = L::mul32(L::min32(L::max32(iy, zero), lastRow), rowTexels);
    const I r1 = L::mul32(L::min32(L::max32(L::add32(iy, one), zero), lastRow), rowTexels);
    const I t[4] = {
        L::words(f.texels, L::left32<2>(L::add32(r0, first))), L::words(f.texels, L::left32<2>(L::add32(r0, second))),
        L::words(f.texels, L::left32<2>(L::add32(r1, first))), L::words(f.texels, L::left32<2>(L::add32(r1, second)))};
    I ta[2], tb[2], tc[2], td[2], wx[2], wy[2];
    sixteen::widen(t[0], ta), sixteen::widen(t[1], tb), sixteen::widen(t[2], tc), sixteen::widen(t[3], td);
    L::spread(qx, wx), L::spread(qy, wy);
    for (int h = 0; h < 2; ++h)
        c16[h] = sixteen::mix(sixteen::mix(ta[h], tb[h], wx[h]), sixteen::mix(tc[h], td[h], wx[h]), wy[h]);
}

// Blends a block's channels in the loop's layout (c16, in the target's
// byte order) over the target's n pixels at p as the loop does: false
// when every pixel is clear and the target stays as it is.
MTL_VBMI MTL_ALWAYS_INLINE bool loopBlend(const uint8_t* p, int n, L::I c16[2])
{
    bool opaque = false, clear = false;
    sixteen::alphaKinds(c16[0], c16[1], opaque, clear);
    if (clear)
        return false;
    if (!opaque)
    {
        L::I d16[2];
        sixteen::widen(sixteen::loadPixels(p, n), d16);
        c16[0] = sixteen::over(c16[0], d16[0]), c16[1] = sixteen::over(c16[1], d16[1]);
    }
    return true;
}

// Sixteen-pixel rows of the integer form's filtered sprites under white
// colours that have no column table (a quad's other triangle, a turned
// sprite), opaque or Translucent as the table row's: each block's
// coordinates are worked out as the loop does, the blocks of a run before
// any of their reads, and a block whose pixels read one texel row, each
// eight of them within 32 texels, takes its texels as the table row does;
// other blocks read as the loop reads. The bytes are the loop's.
//
// A weight whose edge does not change along the row (a level edge opposite
// its vertex) is the row's first one in every block, where the loop works
// it out again, and one that does not change down a column (an upright
// edge opposite) comes from the sprite's columnWeights: the loop's, the
// same product of the same whole edge value.
//
// Summed: a sprite whose coordinates are sums of its weights (sumSlots,
// FusedSprite::sums) adds the slots' weights, u = b0 + b1 and v = b1 + b2.
// The loop's u is (u0 * w0 + u1 * w1) + u2 * w2: a factor of 1 gives the
// weight itself and one of 0 a zero, and adding a zero to x gives x (a
// zero of either sign when x is one), so the loop's u is the same number
// but for a zero's sign, which u * width - 0.5 loses. Inside the triangle
// each weight is within 0..1, so the places are within -0.5..2 * width,
// inside the loop's clamps (placeParts): the loop takes textures of under
// 2^31 bytes, under 2^29 texels wide or high.
template <BlendKind B, bool Swap, bool Translucent, bool Summed>
MTL_VBMI void windowRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    using F = L::F;
    using I = L::I;
    if (!sixteen::exactEdges(n, w, d))
    {
        sixteen::fusedRow<true, B, Swap, true>(f, x0, n, y, w, d);
        return;
    }
    BlockWeights<Summed> weights(f, w, d);
    const I roundUp = L::set16(128), order = outputOrder<Swap>();
    const size_t rowBytes = size_t(f.width) * 4;
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    int belowRow = 0;
    LinesAhead ahead;
    // A block's coordinates, from the first stage of its run.
    struct Coordinates
    {
        I qx, qy;             // the weights across and down
        I both;               // a windowed block's pairs (see pairsHalf)
        I first, second, iy;  // another block's texels
        int row, s0, s1;      // a windowed block's texel row and its halves' windows
        bool windowed;
    };
    Coordinates run[sixteen::kBlocks];
    // The row in runs of blocks, in two stages as the loop's (fusedRow):
    // every block's coordinates first, then the texel reads, filter and
    // write of each, which so wait on no arithmetic of the blocks before.
    for (int runStart = 0; runStart < n; runStart += sixteen::kRunPixels)
    {
        const int blocks = std::min(sixteen::kBlocks, (n - runStart + L::n - 1) / L::n);
        for (int k = 0; k < blocks; ++k)
        {
            Coordinates& c = run[k];
            F b[3];
            weights.next(f, x0 + runStart + k * L::n, b);
            I ix, iy;
            F sy;
            blockPlaces<Summed>(f, b, ix, iy, c.qx, c.qy, sy);
            const int pixels = std::min(L::n, n - runStart - k * L::n);
            const int row = L::lane0(iy);
            I first, second;
            clampedPair(ix, f.width, first, second);
            // Each half's window from its first pixel's column on.
            const int s0 = std::min(_mm_cvtsi128_si32(lowQuarter(first)), f.width - 32);
            const int s1 = std::min(_mm_cvtsi128_si32(lowQuarter(
                                        L::bits(_mm512_maskz_permutexvar_ps(kAll16, L::set32(8), L::floats(first))))),
                                    f.width - 32);
            const I s = _mm512_mask_blend_epi32(__mmask16(0xff00), L::set32(s0), L::set32(s1));
            const I at = L::sub32(first, s), next = L::sub32(second, s);
            // The next pixel row's texel rows are as far below each
            // block's as below the first block's.
            if (f.prefetch && runStart == 0 && k == 0)
                belowRow = sixteen::rowBelow(f, sy) - row;
            const __mmask16 used = __mmask16((1u << pixels) - 1);
            const I wide = L::set32(31);
            c.windowed =
                _mm512_mask_cmpneq_epi32_mask(used, iy, L::set32(row)) == 0 &&
                (_mm512_mask_cmpgt_epu32_mask(used, at, wide) | _mm512_mask_cmpgt_epu32_mask(used, next, wide)) == 0;
            c.row = row, c.s0 = s0, c.s1 = s1;
            // Four times each column in byte 0, its neighbour's in byte 1.
            c.both = L::bitOr(L::left32<2>(at), L::left32<10>(next));
            if (!c.windowed)
                c.first = first, c.second = second, c.iy = iy;
        }
        // The columns the next pixel row's blocks will read below these,
        // asked for a run at a time: in one go where the run keeps to one
        // texel row (an upright sprite's), else block by block.
        if (f.prefetch)
        {
            int first = run[0].s0, last = run[0].s1;
            bool level = true;
            for (int k = 1; k < blocks; ++k)
            {
                first = std::min(first, run[k].s0), last = std::max(last, run[k].s1);
                level = level && run[k].row == run[0].row;
            }
            if (level)
                ahead.fetch(f, run[0].row + belowRow, first, last + 31);
            else
                for (int k = 0; k < blocks; ++k)
                    ahead.fetch(f, run[k].row + belowRow, run[k].s0, run[k].s1 + 31);
        }
        for (int k = 0; k < blocks; ++k, p += 4 * L::n)
        {
            const Coordinates& c = run[k];
            const int pixels = std::min(L::n, n - runStart - k * L::n);
            I word;
            if (c.windowed)
            {
                const uint8_t* top = f.texels + size_t(std::clamp(c.row, 0, f.height - 1)) * rowBytes;
                const uint8_t* bottom = f.texels + size_t(std::clamp(c.row + 1, 0, f.height - 1)) * rowBytes;
                I rounded[2];
                for (int h = 0; h < 2; ++h)
                {
                    const size_t sh = size_t(h ? c.s1 : c.s0) * 4;
                    rounded[h] = filterPairs(top + sh, bottom + sh, pairsHalf(c.both, h), spreadHalf(c.qx, h),
                                             spreadHalf(c.qy, h));
                }
                if constexpr (Translucent)
                    if (!blend<Swap>(p, pixels, rounded))
                        continue;
                word = _mm512_permutex2var_epi8(L::addSaturated16(rounded[0], roundUp), order,
                                                L::addSaturated16(rounded[1], roundUp));
            }
            else
            {
                // The loop's reads: each lane's pair of each of its texel rows.
                I c16[2];
                loopFilter(f, c.first, c.second, c.iy, c.qx, c.qy, c16);
                if constexpr (Swap)
                    c16[0] = sixteen::swapRedBlue(c16[0]), c16[1] = sixteen::swapRedBlue(c16[1]);
                if constexpr (Translucent)
                    if (!loopBlend(p, pixels, c16))
                        continue;
                word = sixteen::bytes(c16[0], c16[1]);
            }
            if (pixels == L::n)
                L::storeI(p, word);
            else
                L::storeFirst(p, pixels, word);
        }
    }
}

// The table row's columns from a sprite's column table of n columns (see
// FusedSprite), or false when some eight columns' pairs spread past 32
// texels or the texture is narrower than that.
struct TableColumns
{
    std::vector<uint64_t> pairs, weight;
    std::vector<int32_t> window;
    std::vector<int32_t> first, second;  // each column's pair, clamped
};

// Sixteen columns at a time (n is a whole number of them).
MTL_VBMI bool tableColumns(const FusedSprite& f, int n, const int32_t* ix, const int32_t* weight, TableColumns& out)
{
    if (f.width < 32)
        return false;
    const size_t count = size_t(n);
    // The clamped pairs, with the last one's repeated past the end so that
    // every eight columns from one within the table read a whole register.
    out.first.resize(count + 16), out.second.resize(count + 16);
    out.pairs.resize(count), out.weight.resize(count), out.window.resize(count);
    const __m512i low = _mm512_set1_epi32(0xff), lanes = _mm512_set1_epi64(0x0001000100010001);
    const __m512i channels = _mm512_set1_epi64(int64_t(kPairChannels));
    for (int c = 0; c < n; c += 16)
    {
        const __m512i i = _mm512_loadu_si512(ix + c);
        __m512i a, b;
        clampedPair(i, f.width, a, b);
        _mm512_storeu_si512(out.first.data() + c, a);
        _mm512_storeu_si512(out.second.data() + c, b);
        const __m512i q = L::bitAnd(_mm512_loadu_si512(weight + c), _mm512_set1_epi32(0xffff));
        for (int h = 0; h < 2; ++h)
        {
            const __m256i qh = h ? highHalf(q) : lowHalf(q);
            _mm512_storeu_si512(out.weight.data() + c + 8 * h,
                                _mm512_maskz_mullo_epi64(0xff, _mm512_maskz_cvtepu32_epi64(0xff, qh), lanes));
            // Four times the column's byte high and its neighbour's low in each 16-bit lane.
            const __m512i both =
                L::bitOr(L::left32<8>(L::bitAnd(L::left32<2>(a), low)), L::bitAnd(L::left32<2>(b), low));
            const __m256i bh = h ? highHalf(both) : lowHalf(both);
            _mm512_storeu_si512(
                out.pairs.data() + c + 8 * h,
                _mm512_add_epi64(_mm512_maskz_mullo_epi64(0xff, _mm512_maskz_cvtepu32_epi64(0xff, bh), lanes),
                                 channels));
        }
    }
    for (size_t k = count; k < count + 16; ++k)
        out.first[k] = out.first[count - 1], out.second[k] = out.second[count - 1];
    const __m512i widest = _mm512_set1_epi32(31), lastWindow = _mm512_set1_epi32(f.width - 32);
    for (int c = 0; c < n; c += 16)
    {
        const __m512i a0 = _mm512_loadu_si512(out.first.data() + c), a1 = _mm512_loadu_si512(out.first.data() + c + 16);
        const __m512i b0 = _mm512_loadu_si512(out.second.data() + c),
                      b1 = _mm512_loadu_si512(out.second.data() + c + 16);
        __m512i lo = a0, hi = b0;
        // The least and greatest of the eight from each column on.
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 1)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 1));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 2)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 2));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 3)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 3));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 4)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 4));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 5)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 5));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 6)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 6));
        lo = L::min32(lo, _mm512_maskz_alignr_epi32(kAll16, a1, a0, 7)),
        hi = L::max32(hi, _mm512_maskz_alignr_epi32(kAll16, b1, b0, 7));
        const __m512i s = L::min32(lo, lastWindow);
        if (_mm512_cmpgt_epi32_mask(L::sub32(hi, s), widest) != 0)
            return false;
        _mm512_storeu_si512(out.window.data() + c, s);
    }
    return true;
}

template <BlendKind B, bool Translucent = false>
FusedRowFn tableRowFor(bool swap)
{
    return swap ? tableRow<B, true, Translucent> : tableRow<B, false, Translucent>;
}

// The weights float(w * inv) of n columns (a whole number of registers)
// whose edge values start at w and step by d, each as a lane of the window
// row works it out.
MTL_VBMI void columnWeights(double inv, int64_t w, int64_t d, int n, float* out)
{
    const L::D scale = L::setD(inv), step = L::setD(L::n * double(d));
    L::D lo = L::ramp(double(w), double(d), 0), hi = L::ramp(double(w), double(d), L::n / 2);
    for (int i = 0; i < n; i += L::n)
    {
        L::store(out + i, L::product(lo, hi, scale));
        lo = L::addD(lo, step), hi = L::addD(hi, step);
    }
}

template <BlendKind B, bool Translucent, bool Summed>
FusedRowFn windowRowFor(bool swap)
{
    return swap ? windowRow<B, true, Translucent, Summed> : windowRow<B, false, Translucent, Summed>;
}

template <BlendKind B, bool Translucent = false>
FusedRowFn windowRowFor(bool swap, bool summed)
{
    return summed ? windowRowFor<B, Translucent, true>(swap) : windowRowFor<B, Translucent, false>(swap);
}
}  // namespace tableRows

// Sixteen-pixel rows of the sprites that take the table row and the window
// row, on the same machines, when their texture is narrower than those
// rows' 32-texel windows (icons of 1 to 31 texels across, mostly
// magnified): a texel row of such a texture is at most 124 bytes, so two
// masked reads take the whole of it and one byte permute a texel row picks
// each pixel's texel and its right neighbour, as the window rows' permute
// does. A masked read touches none of the bytes it leaves out, so the
// texture's last row reads nothing past the texture. The columns, weights,
// filter, blend and rounding are those of the window rows, so the bytes are
// the loop's.
namespace narrowRows
{
using L = Lanes16;

// The narrowest texture the window rows take.
constexpr int kWindow = 32;

// A texel row of the sprite's texture in two registers, the bytes past its
// end zero.
struct TexelRow
{
    __m512i low, high;
};

// The bytes of a texel row of `width` texels in each register of TexelRow.
struct RowMasks
{
    __mmask64 low, high;
};

MTL_VBMI MTL_ALWAYS_INLINE RowMasks rowMasks(int width)
{
    const int bytes = 4 * width;  // 4..124
    return {bytes >= 64 ? ~__mmask64(0) : (__mmask64(1) << bytes) - 1,
            bytes > 64 ? (__mmask64(1) << (bytes - 64)) - 1 : __mmask64(0)};
}

// Texel row `row` of the sprite, clamped to the texture's rows.
MTL_VBMI MTL_ALWAYS_INLINE TexelRow texelRow(const FusedSprite& f, int row, RowMasks m)
{
    const uint8_t* p = f.texels + size_t(std::clamp(row, 0, f.height - 1)) * size_t(f.width) * 4;
    return {_mm512_maskz_loadu_epi8(m.low, p), _mm512_maskz_loadu_epi8(m.high, p + 64)};
}

// tableRows::filterPairs of whole texel rows: the pairs' byte indices
// (kPairChannels) are four times the texels' columns from the row's start.
MTL_VBMI MTL_ALWAYS_INLINE __m512i filterRows(const TexelRow& top, const TexelRow& bottom, __m512i pairs, __m512i wx,
                                              __m512i wy)
{
    __m512i tl, tr, bl, br;
    tableRows::pairChannels(_mm512_permutex2var_epi8(top.low, pairs, top.high), tl, tr);
    tableRows::pairChannels(_mm512_permutex2var_epi8(bottom.low, pairs, bottom.high), bl, br);
    return sixteen::mix(sixteen::mix(tl, tr, wx), sixteen::mix(bl, br, wx), wy);
}

// Four times each lane's texel column in byte 0, its right neighbour's in
// byte 1 (tableRows::pairsHalf), both clamped to the texture's columns:
// left of the texture both are its first column, right of it its last.
MTL_VBMI MTL_ALWAYS_INLINE __m512i pairColumns(__m512i ix, int width)
{
    __m512i first, second;
    tableRows::clampedPair(ix, width, first, second);
    return L::bitOr(L::left32<2>(first), L::left32<10>(second));
}

// A blended row reads the target's pixels under it, mostly from memory
// (a target is larger than the caches and earlier draws have moved on):
// the pixels of the same columns a row down, which the triangle's next
// row most likely blends over, are asked for a row ahead. A hint only: it
// changes no byte and faults on no address.
MTL_VBMI MTL_ALWAYS_INLINE void fetchRowBelow(const DrawContext& ctx, const uint8_t* p, int n)
{
    const uint8_t* below = p + size_t(ctx.colorWidth) * 4;
    for (size_t at = 0; at < size_t(n) * 4 + 63; at += 64)
        _mm_prefetch(reinterpret_cast<const char*>(below + at), _MM_HINT_T0);
}

// The filtered channels of a block (s16, the table row's layout in the
// texels' byte order) rounded to the n pixels at p in the target's order,
// Translucent blended over them as the table row does.
template <bool Swap, bool Translucent>
MTL_VBMI MTL_ALWAYS_INLINE void writeBlock(uint8_t* p, int n, __m512i s16[2])
{
    if constexpr (Translucent)
        if (!tableRows::blend<Swap>(p, n, s16))
            return;
    const __m512i roundUp = L::set16(128);
    const __m512i word = _mm512_permutex2var_epi8(L::addSaturated16(s16[0], roundUp), tableRows::outputOrder<Swap>(),
                                                  L::addSaturated16(s16[1], roundUp));
    if (n == L::n)
        L::storeI(p, word);
    else
        L::storeFirst(p, n, word);
}

// The table row's sprites (a column table, one texel row and weight down a
// row): each block's columns and weights across from the column table, as
// the table row takes them from its own columns.
template <BlendKind B, bool Swap, bool Translucent>
MTL_VBMI void tableRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    if (!sixteen::exactEdges(n, w, d))
    {
        sixteen::fusedRow<true, B, Swap, true>(f, x0, n, y, w, d);
        return;
    }
    int row = 0;
    float sy = 0;
    const __m512i wy = L::set16(short(tableRows::rowWeight(f, w, row, sy)));
    const RowMasks masks = rowMasks(f.width);
    const TexelRow top = texelRow(f, row, masks), bottom = texelRow(f, row + 1, masks);
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    if constexpr (Translucent)
        fetchRowBelow(ctx, p, n);
    const int from = x0 - f.columnFrom;
    for (int start = 0; start < n; start += L::n, p += 4 * L::n)
    {
        const __m512i both = pairColumns(L::loadI(f.columnIx + from + start), f.width);
        const __m512i qx = L::loadI(f.columnWeight + from + start);
        __m512i s16[2];
        for (int h = 0; h < 2; ++h)
            s16[h] = filterRows(top, bottom, tableRows::pairsHalf(both, h), tableRows::spreadHalf(qx, h), wy);
        writeBlock<Swap, Translucent>(p, std::min(L::n, n - start), s16);
    }
}

// The tint of a block in the table row's layout from that of the loop's
// integer form (see widen): the loop's first register holds pixels 0, 1,
// 4, 5, 8, 9, 12 and 13, a pair a 128-bit quarter, its second the pairs
// between them.
MTL_VBMI MTL_ALWAYS_INLINE void tableLayout(const __m512i loop[2], __m512i out[2])
{
    out[0] = _mm512_permutex2var_epi64(loop[0], _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), loop[1]);
    out[1] = _mm512_permutex2var_epi64(loop[0], _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), loop[1]);
}

// The window row's sprites (no column table): each block's coordinates
// worked out as the window row does, Summed likewise. A block whose pixels
// read one texel row takes its texels from that row's registers, read once
// for the blocks after it on the same row; another one (a turned sprite)
// reads as the loop reads. Tinted: vertex colours other than white (within
// 0..1, the integer form's), each channel of the filtered texel times the
// pixel's colour as the loop works them out; a tinted sprite is never
// Summed, since its colours need every vertex's weight.
template <BlendKind B, bool Swap, bool Translucent, bool Summed, bool Tinted>
MTL_VBMI void windowRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    static_assert(!(Summed && Tinted));
    using F = L::F;
    using I = L::I;
    if (!sixteen::exactEdges(n, w, d))
    {
        sixteen::fusedRow<true, B, Swap, true>(f, x0, n, y, w, d);
        return;
    }
    tableRows::BlockWeights<Summed> weights(f, w, d);
    const I whiteMask = sixteen::whiteLanes(f.white);
    const RowMasks masks = rowMasks(f.width);
    TexelRow top = {}, bottom = {};
    bool held = false;
    int heldRow = 0;
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    if constexpr (Translucent)
        fetchRowBelow(ctx, p, n);
    for (int start = 0; start < n; start += L::n, p += 4 * L::n)
    {
        F b[3];
        weights.next(f, x0 + start, b);
        I ix, iy, qx, qy;
        F sy;
        tableRows::blockPlaces<Summed>(f, b, ix, iy, qx, qy, sy);
        // The pixels' colours in the loop's layout; a white channel's is
        // never used.
        I tint[2] = {};
        if constexpr (Tinted)
        {
            F colour[4];
            for (int c = 0; c < 4; ++c)
                colour[c] =
                    f.white[c]
                        ? L::zero()
                        : L::add(L::add(L::mul(L::set(f.colour[0][c]), b[0]), L::mul(L::set(f.colour[1][c]), b[1])),
                                 L::mul(L::set(f.colour[2][c]), b[2]));
            sixteen::colours(colour, tint);
        }
        const int pixels = std::min(L::n, n - start);
        const int row = L::lane0(iy);
        const __mmask16 used = __mmask16((1u << pixels) - 1);
        if (_mm512_mask_cmpneq_epi32_mask(used, iy, L::set32(row)) == 0)
        {
            if (!held || row != heldRow)
                top = texelRow(f, row, masks), bottom = texelRow(f, row + 1, masks), held = true, heldRow = row;
            const I both = pairColumns(ix, f.width);
            I s16[2];
            for (int h = 0; h < 2; ++h)
                s16[h] = filterRows(top, bottom, tableRows::pairsHalf(both, h), tableRows::spreadHalf(qx, h),
                                    tableRows::spreadHalf(qy, h));
            if constexpr (Tinted)
            {
                I tinted[2];
                tableLayout(tint, tinted);
                for (int h = 0; h < 2; ++h)
                    s16[h] = L::bitOr(L::bitAnd(whiteMask, s16[h]),
                                      L::bitAndNot(whiteMask, L::mulHigh16(s16[h], tinted[h])));
            }
            writeBlock<Swap, Translucent>(p, pixels, s16);
            continue;
        }
        // The loop's reads: each lane's pair of each of its texel rows.
        I first, second;
        tableRows::clampedPair(ix, f.width, first, second);
        I c16[2];
        tableRows::loopFilter(f, first, second, iy, qx, qy, c16);
        for (int h = 0; h < 2; ++h)
        {
            if constexpr (Tinted)
                c16[h] = L::bitOr(L::bitAnd(whiteMask, c16[h]), L::bitAndNot(whiteMask, L::mulHigh16(c16[h], tint[h])));
            if constexpr (Swap)
                c16[h] = sixteen::swapRedBlue(c16[h]);
        }
        if constexpr (Translucent)
            if (!tableRows::loopBlend(p, pixels, c16))
                continue;
        sixteen::storePixels(p, pixels, sixteen::bytes(c16[0], c16[1]));
    }
}

template <BlendKind B, bool Translucent = false>
FusedRowFn tableRowFor(bool swap)
{
    return swap ? tableRow<B, true, Translucent> : tableRow<B, false, Translucent>;
}

template <BlendKind B, bool Translucent, bool Summed, bool Tinted>
FusedRowFn windowRowFor(bool swap)
{
    return swap ? windowRow<B, true, Translucent, Summed, Tinted> : windowRow<B, false, Translucent, Summed, Tinted>;
}

// A tinted sprite's row is never Summed.
template <BlendKind B, bool Translucent = false>
FusedRowFn windowRowFor(bool swap, bool summed, bool tinted)
{
    if (tinted)
        return windowRowFor<B, Translucent, false, true>(swap);
    return summed ? windowRowFor<B, Translucent, true, false>(swap) : windowRowFor<B, Translucent, false, false>(swap);
}

// Whether a vertex colour of the sprite is other than white.
bool tinted(const FusedSprite& f)
{
    return !(f.white[0] && f.white[1] && f.white[2] && f.white[3]);
}
}  // namespace narrowRows

std::atomic<bool> gWideAllowed{true};
std::atomic<bool> gAvx512Allowed{true};
std::atomic<bool> gSixteenAllowed{true};
std::atomic<bool> gColumnTablesAllowed{true};

// The sprite loop's build: eight pixels at a time where the CPU has AVX2 and
// the tests have not asked for four, with AVX-512 where the CPU has that too
// and the tests have not asked for AVX2 alone. Sixteen: the sprite rows'
// build of sixteen pixels, which only spriteRowWidth() gives.
enum class LoopWidth
{
    Four,
    Eight,
    Eight512,
    Sixteen
};

LoopWidth spriteLoopWidth()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    if (!avx2 || !gWideAllowed.load(std::memory_order_relaxed))
        return LoopWidth::Four;
    return avx512 && gAvx512Allowed.load(std::memory_order_relaxed) ? LoopWidth::Eight512 : LoopWidth::Eight;
}

// The sprite rows' build (fused rows, constant rows, column tables and copies):
// sixteen pixels at a time where the AVX-512 build is chosen and the tests
// have not asked for eight.
LoopWidth spriteRowWidth()
{
    const LoopWidth width = spriteLoopWidth();
    return width == LoopWidth::Eight512 && gSixteenAllowed.load(std::memory_order_relaxed) ? LoopWidth::Sixteen : width;
}

template <bool Linear, BlendKind B, bool Fixed>
FusedRowFn fusedRowFor(bool swap, LoopWidth width)
{
    if (width == LoopWidth::Sixteen)
        return swap ? sixteen::fusedRow<Linear, B, true, Fixed> : sixteen::fusedRow<Linear, B, false, Fixed>;
    if (width == LoopWidth::Eight512)
        return swap ? eight512::fusedRow<Linear, B, true, Fixed> : eight512::fusedRow<Linear, B, false, Fixed>;
    if (width == LoopWidth::Eight)
        return swap ? eight::fusedRow<Linear, B, true, Fixed> : eight::fusedRow<Linear, B, false, Fixed>;
    return swap ? four::fusedRow<Linear, B, true, Fixed> : four::fusedRow<Linear, B, false, Fixed>;
}

template <bool Linear, BlendKind B>
FusedRowFn fusedRowFor(bool swap, LoopWidth width, bool fixed)
{
    return fixed ? fusedRowFor<Linear, B, true>(swap, width) : fusedRowFor<Linear, B, false>(swap, width);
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

// Whether sprites with these vertex colours run the integer form of the loop.
bool integerForm(const Varyings& a, const Varyings& b, const Varyings& c)
{
    return gIntegerAllowed.load(std::memory_order_relaxed) && unitColours(a, b, c);
}

// The texel word that every texel the plan samples holds, in the target's
// byte order, when the texture is small enough to look at and holds one:
// the word the draw was encoded with, else (a decoded copy, a texture the
// draw writes) a look at the texels.
std::optional<uint32_t> uniformTexel(const DrawContext& ctx, const SamplingPlan& plan, bool swap)
{
    std::optional<uint32_t> word;
    if (ctx.uniformKnown && !plan.decoded)
    {
        word = ctx.uniformWord;
    }
    else
    {
        const int64_t count = int64_t(plan.source.width) * plan.source.height;
        if (count <= 0 || uint64_t(count) > Texture::kUniformTexels)
            return std::nullopt;
        word = singleWord(plan.source.data, uint64_t(count));
    }
    if (word && swap)
        word = (*word & 0xff00ff00u) | ((*word >> 16) & 0xffu) | ((*word & 0xffu) << 16);
    return word;
}

using ConstantRowFn = void (*)(uint8_t* p, int n, uint32_t word);

ConstantRowFn constantRowFor(BlendKind blend)
{
    const LoopWidth width = spriteRowWidth();
    if (width == LoopWidth::Sixteen)
        return blend == BlendKind::Alpha ? sixteen::constantRow<BlendKind::Alpha>
                                         : sixteen::constantRow<BlendKind::Replace>;
    if (width == LoopWidth::Eight512)
        return blend == BlendKind::Alpha ? eight512::constantRow<BlendKind::Alpha>
                                         : eight512::constantRow<BlendKind::Replace>;
    const bool wide = width == LoopWidth::Eight;
    if (blend == BlendKind::Alpha)
        return wide ? eight::constantRow<BlendKind::Alpha> : four::constantRow<BlendKind::Alpha>;
    return wide ? eight::constantRow<BlendKind::Replace> : four::constantRow<BlendKind::Replace>;
}

// The fused row for the primitive, or null when the span path must run.
// Integer: the filter, colour and blend in integers.
FusedRowFn fusedRowOf(const DrawContext& ctx, const SamplingPlan* plan, bool integer)
{
    const PipelinePlan& p = *ctx.plan;
    if (p.shade != Shade::Sprite || p.target == TargetKind::Any || p.blend == BlendKind::Factors || ctx.stencil ||
        !plan || plan->constant || plan->kind == TexelKind::Any || !plan->source.clampBoth)
        return nullptr;
    // The loop reads texels at 32-bit byte offsets.
    if (uint64_t(plan->source.width) * uint64_t(plan->source.height) * 4 >= (uint64_t(1) << 31))
        return nullptr;
    const bool swap = (plan->kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    const LoopWidth width = spriteRowWidth();
    integer = integer && gIntegerAllowed.load(std::memory_order_relaxed);
    if (p.blend == BlendKind::Alpha)
        return plan->linear ? fusedRowFor<true, BlendKind::Alpha>(swap, width, integer)
                            : fusedRowFor<false, BlendKind::Alpha>(swap, width, integer);
    return plan->linear ? fusedRowFor<true, BlendKind::Replace>(swap, width, integer)
                        : fusedRowFor<false, BlendKind::Replace>(swap, width, integer);
}

// Textures up to this size mostly stay in a core's caches from one draw to the next.
constexpr size_t kCachedTextureBytes = size_t(1) << 20;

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
    f.tame = false;
    for (int i = 0; i < 3; ++i)
        for (float x : {f.u[i], f.v[i]})
            f.tame = f.tame || !(x >= -1.0e5f && x <= 1.0e5f);
    f.prefetch = size_t(f.width) * size_t(f.height) * 4 > kCachedTextureBytes;
    f.opaque = !plan.decoded && ctx.texture && ctx.texture->opaque() && f.white[3];
    f.inv = inv;
    return f;
}

// The slots of a sprite's weights whose sums are its texture coordinates
// (see FusedSprite::sums and windowRow) when every coordinate of its
// vertices is 0 or 1: the choice with fewest weights whose terms are, for
// each coordinate, its vertices of coordinate 1, each once. False for other
// coordinates, and for a triangle with no such choice (two of its vertices
// at the same corner of the texture).
bool sumSlots(const float u[3], const float v[3], int8_t out[3])
{
    for (int k = 0; k < 3; ++k)
        if ((u[k] != 0 && u[k] != 1) || (v[k] != 0 && v[k] != 1))
            return false;
    // Whether the terms of vertices a and b (-1: none) are x's vertices of coordinate 1.
    auto terms = [](const float x[3], int a, int b) {
        if (a >= 0 && a == b)
            return false;
        for (int k = 0; k < 3; ++k)
            if ((x[k] == 1) != (k == a || k == b))
                return false;
        return true;
    };
    int fewest = 4;
    for (int choice = 0; choice < 64; ++choice)
    {
        const int s[3] = {choice % 4 - 1, choice / 4 % 4 - 1, choice / 16 - 1};
        const int used = (s[0] >= 0) + (s[1] >= 0) + (s[2] >= 0);
        if (used < fewest && terms(u, s[0], s[1]) && terms(v, s[1], s[2]))
        {
            fewest = used;
            for (int k = 0; k < 3; ++k)
                out[k] = int8_t(s[k]);
        }
    }
    return fewest < 4;
}

using ColumnTableFn = void (*)(const FusedSprite& f, int n, const int64_t w[3], const int64_t d[3], int32_t* ix,
                               int32_t* weight);

// The table of the sprite rows' build, whichever width is asked.
ColumnTableFn columnTableFor(LoopWidth width)
{
    if (width == LoopWidth::Eight512 && spriteRowWidth() == LoopWidth::Sixteen)
        return sixteen::columnTable;
    if (width == LoopWidth::Eight512)
        return eight512::columnTable;
    return width == LoopWidth::Eight ? eight::columnTable : four::columnTable;
}

// The table row (a sprite with a column table) or the window row (one
// without) for an opaque sprite of the integer form's, or null:
// sixteen-pixel rows on a CPU with VBMI, every pixel opaque. A texture
// narrower than their windows takes the narrow rows, which also take
// tinted sprites without a column table; the others' rows are white ones.
FusedRowFn opaqueRowOf(const DrawContext& ctx, const SamplingPlan& plan, const FusedSprite& f, bool table)
{
    static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
    const PipelinePlan& p = *ctx.plan;
    if (!vbmi || spriteRowWidth() != LoopWidth::Sixteen ||
        !(p.blend == BlendKind::Replace || (p.blend == BlendKind::Alpha && f.opaque)))
        return nullptr;
    const bool swap = (plan.kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    const bool tinted = narrowRows::tinted(f);
    if (f.width < narrowRows::kWindow)
    {
        if (table)
            return tinted                        ? nullptr
                   : p.blend == BlendKind::Alpha ? narrowRows::tableRowFor<BlendKind::Alpha>(swap)
                                                 : narrowRows::tableRowFor<BlendKind::Replace>(swap);
        return p.blend == BlendKind::Alpha ? narrowRows::windowRowFor<BlendKind::Alpha>(swap, f.summed, tinted)
                                           : narrowRows::windowRowFor<BlendKind::Replace>(swap, f.summed, tinted);
    }
    if (tinted)
        return nullptr;
    if (table)
        return p.blend == BlendKind::Alpha ? tableRows::tableRowFor<BlendKind::Alpha>(swap)
                                           : tableRows::tableRowFor<BlendKind::Replace>(swap);
    return p.blend == BlendKind::Alpha ? tableRows::windowRowFor<BlendKind::Alpha>(swap, f.summed)
                                       : tableRows::windowRowFor<BlendKind::Replace>(swap, f.summed);
}

// The blended table row or window row for a blended sprite whose pixels
// need not be opaque, or null: sixteen-pixel rows on a CPU with VBMI, the
// narrow rows' for a texture narrower than their windows (tinted too, as
// opaqueRowOf's).
FusedRowFn blendedRowOf(const DrawContext& ctx, const SamplingPlan& plan, const FusedSprite& f, bool table)
{
    static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
    const PipelinePlan& p = *ctx.plan;
    if (!vbmi || spriteRowWidth() != LoopWidth::Sixteen || p.blend != BlendKind::Alpha || f.opaque)
        return nullptr;
    const bool swap = (plan.kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    const bool tinted = narrowRows::tinted(f);
    if (f.width < narrowRows::kWindow)
    {
        if (table)
            return tinted ? nullptr : narrowRows::tableRowFor<BlendKind::Alpha, true>(swap);
        return narrowRows::windowRowFor<BlendKind::Alpha, true>(swap, f.summed, tinted);
    }
    if (tinted)
        return nullptr;
    return table ? tableRows::tableRowFor<BlendKind::Alpha, true>(swap)
                 : tableRows::windowRowFor<BlendKind::Alpha, true>(swap, f.summed);
}

// A table's columns past the triangle's box: the last block of a row reads
// a register's worth, at most sixteen. The table's length is a whole number
// of them.
constexpr int kColumnSlack = 16;

// The length of a table of the columns minX..maxX of a triangle's box.
constexpr int tableLength(int minX, int maxX)
{
    return (maxX - minX + 1 + kColumnSlack - 1) / kColumnSlack * kColumnSlack + kColumnSlack;
}

// ---- the copy path: texel centres one to one onto pixel centres

using CopyFn = void (*)(const uint8_t* src, uint8_t* dst, size_t n);
using BlendCopyFn = void (*)(const uint8_t* src, uint8_t* dst, size_t n, bool swap);

// A primitive whose texture coordinates move one texel per pixel, so that
// each pixel takes exactly the texel (texel x = pixel x + dx, likewise y).
struct TexelCopy
{
    const uint8_t* texels = nullptr;
    int width = 0, height = 0;
    bool swapRB = false;  // the texture's red and blue bytes sit where the target has the other
    int dx = 0, dy = 0;
    const AlphaRuns* runs = nullptr;  // of a blended copy, when known
    BlendCopyFn blend = nullptr;      // a blended copy's loop, of the sprite rows' build
    bool stream = false;              // long rows go out with streaming stores (see kStreamedCopyBytes)
    // Set once a row went out so. Streaming stores are ordered with no other
    // store, so the triangle fences them as it ends: its band reports its job
    // done after that, and whoever reads the target next sees every byte.
    mutable bool streamed = false;

    ~TexelCopy()
    {
        if (streamed)
            _mm_sfence();
    }
};

// A replacing copy whose triangle covers this many bytes or more (the
// screen pass's copy of the main target) writes far more than a core's
// caches hold, onto lines that are cold by then: a plain store reads each
// line before it overwrites it. Such a copy's long rows go to memory with
// streaming stores, which read nothing. A later draw over the same pixels
// reads them back from memory rather than from the caches; the screen's
// copy has none.
constexpr double kStreamedCopyBytes = double(1 << 20);
// Shorter rows are copied plainly. A streamed row's partial first and last
// lines, which its neighbours share, are written plainly.
constexpr size_t kStreamedRowBytes = 1024;
// How far ahead of the row it copies a streamed copy asks for its texels:
// the source too is mostly out of the caches, and two rows' time covers
// memory's latency.
constexpr int kStreamAheadRows = 2;

MTL_AVX512 void streamLines512(uint8_t* dst, const uint8_t* src, size_t lines)
{
    for (size_t i = 0; i < lines; ++i, dst += 64, src += 64)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), _mm512_loadu_si512(src));
}

void streamLines128(uint8_t* dst, const uint8_t* src, size_t lines)
{
    for (size_t i = 0; i < lines; ++i, dst += 64, src += 64)
        for (int k = 0; k < 64; k += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
}

// n bytes from src to dst: the whole 64-byte lines of dst with streaming
// stores (of 64 bytes with AVX-512, of 16 otherwise), the bytes before and
// after them plainly.
void streamBytes(uint8_t* dst, const uint8_t* src, size_t n, bool avx512)
{
    const size_t head = std::min(n, size_t(-reinterpret_cast<uintptr_t>(dst) & 63));
    std::memcpy(dst, src, head);
    const size_t lines = (n - head) / 64;
    if (avx512)
        streamLines512(dst + head, src + head, lines);
    else
        streamLines128(dst + head, src + head, lines);
    const size_t done = head + lines * 64;
    std::memcpy(dst + done, src + done, n - done);
}

// How far ahead of the row it blends a blended copy asks for its texels.
// The interface's images are read once a frame, from memory, a short row
// at a time (the texture's rows lie a row's bytes apart, and the quad's two
// triangles cut each at another column), which the CPU's own read-ahead
// does not follow.
constexpr int kBlendAheadRows = 2;

BlendCopyFn blendCopiesFor(LoopWidth width);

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
    // Written so that a coordinate that is not a number fails each test:
    // such a triangle takes the filter's path, and its offsets never reach
    // the conversion to int.
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(double(v[i]->v.uv[0]) * w - double(x[i]) / kSubOne - dx) <= kCopyTolerance) ||
            !(std::fabs(double(v[i]->v.uv[1]) * h - double(y[i]) / kSubOne - dy) <= kCopyTolerance))
            return std::nullopt;
    }
    if (!(std::fabs(dx) <= 1e8) || !(std::fabs(dy) <= 1e8))
        return std::nullopt;
    TexelCopy c;
    c.texels = plan->source.data;
    c.width = plan->source.width;
    c.height = plan->source.height;
    c.swapRB = (plan->kind == TexelKind::Bgra8) != (p.target == TargetKind::Bgra8);
    c.dx = int(dx);
    c.dy = int(dy);
    if (p.blend == BlendKind::Alpha)
        c.runs = ctx.alphaRuns, c.blend = blendCopiesFor(spriteRowWidth());
    const double pixels =
        std::fabs(double(x[1] - x[0]) * double(y[2] - y[0]) - double(x[2] - x[0]) * double(y[1] - y[0])) /
        (2.0 * double(kSubOne) * double(kSubOne));
    c.stream = p.blend == BlendKind::Replace && !c.swapRB && pixels * 4 >= kStreamedCopyBytes;
    return c;
}

// Pixels that the blended copy's widest loop takes at a time (a multiple of
// the others').
constexpr int64_t kBlendRegister = 16;
static_assert(kBlendRegister % Lanes16::n == 0 && kBlendRegister % Lanes8::n == 0 && kBlendRegister % Lanes4::n == 0);

// The copy path's loops of the sprite rows' build.
CopyFn swapCopiesFor(LoopWidth width)
{
    return width == LoopWidth::Sixteen    ? sixteen::swapCopies
           : width == LoopWidth::Eight512 ? eight512::swapCopies
           : width == LoopWidth::Eight    ? eight::swapCopies
                                          : four::swapCopies;
}

BlendCopyFn blendCopiesFor(LoopWidth width)
{
    return width == LoopWidth::Sixteen    ? sixteen::blendCopies
           : width == LoopWidth::Eight512 ? eight512::blendCopies
           : width == LoopWidth::Eight    ? eight::blendCopies
                                          : four::blendCopies;
}

// Whether every pixel of the box x0..x1, y0..y1 (inclusive) takes a texel
// inside the texture: copyRow then draws each of its rows.
bool copiesInside(const TexelCopy& c, int x0, int x1, int y0, int y1)
{
    return int64_t(x0) + c.dx >= 0 && int64_t(x1) + c.dx < c.width && int64_t(y0) + c.dy >= 0 &&
           int64_t(y1) + c.dy < c.height;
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
    const size_t n = size_t(x1 - x0 + 1);
    if (ctx.plan->blend == BlendKind::Replace)
    {
        if (c.swapRB)
            swapCopiesFor(spriteRowWidth())(src, dst, n);
        else if (c.stream && n * 4 >= kStreamedRowBytes)
        {
            if (ty + kStreamAheadRows < c.height)
            {
                const char* ahead = reinterpret_cast<const char*>(src + size_t(kStreamAheadRows) * size_t(c.width) * 4);
                for (size_t at = 0; at < n * 4; at += 64)
                    _mm_prefetch(ahead + at, _MM_HINT_T0);
            }
            const LoopWidth width = spriteRowWidth();
            streamBytes(dst, src, n * 4, width == LoopWidth::Sixteen || width == LoopWidth::Eight512);
            c.streamed = true;
        }
        else
            std::memcpy(dst, src, n * 4);
        return true;
    }
    if (ty + kBlendAheadRows < c.height)
    {
        const uintptr_t ahead = reinterpret_cast<uintptr_t>(src + size_t(kBlendAheadRows) * size_t(c.width) * 4);
        for (uintptr_t line = ahead & ~uintptr_t(63); line < ahead + n * 4; line += 64)
            _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
    }
    // Source-alpha over in integers: (s a + d (255 - a)) / 255 is never
    // halfway between two integers, so rounding it matches the float blend.
    auto blend = [&](size_t from, size_t to) {  // the copy's pixels from..to - 1
        c.blend(src + from * 4, dst + from * 4, to - from, c.swapRB);
    };
    if (!c.runs || c.runs->rowStart.size() <= size_t(ty) + 1)
    {
        blend(0, n);
        return true;
    }
    // A texel of alpha 0 leaves its pixel as it is ((255 d + 127) / 255 is
    // d): only the texel row's runs are read. The interface's images are
    // mostly clear.
    const AlphaRuns::Run* run = c.runs->runs.data() + c.runs->rowStart[size_t(ty)];
    const AlphaRuns::Run* last = c.runs->runs.data() + c.runs->rowStart[size_t(ty) + 1];
    run = std::lower_bound(run, last, tx0, [](const AlphaRuns::Run& r, int64_t x) { return int64_t(r.x1) <= x; });
    for (; run != last && int64_t(run->x0) <= tx1; ++run)
    {
        // A run's end is taken on over the clear texels after it to a whole
        // number of the widest loop's registers, sparing a short last one.
        const int64_t from = std::max<int64_t>(run->x0, tx0);
        const int64_t limit = std::min<int64_t>(run + 1 != last ? run[1].x0 : c.width, tx1 + 1);
        const int64_t to =
            std::min(limit, from + (int64_t(run->x1) - from + kBlendRegister - 1) / kBlendRegister * kBlendRegister);
        blend(size_t(from - tx0), size_t(to - tx0));
    }
    return true;
}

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

// The texture column of a pixel follows its column alone when every vertex
// whose texture coordinate across is not 0 has an upright edge opposite it
// (the vertex's weight then changes along a row but not down a column: the
// other terms are zeros, which add nothing), and its texture row follows
// its row alone when every vertex whose coordinate down is not 0 has a level
// edge opposite it. Both hold for the triangle of an upright quad that has
// the texture's corner (0, 0) at its right angle.
bool separable(const FusedSprite& f, const Edge* const opposite[3])
{
    for (int k = 0; k < 3; ++k)
        if ((f.u[k] != 0 && opposite[k]->b != 0) || (f.v[k] != 0 && opposite[k]->a != 0))
            return false;
    return true;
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
            // The quotient by one: the carry below never comes.
            mQ = num, mQStep = step;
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
        else if (mQ < 0)
            x1 = x0 - 1;
        next();
    }

private:
    // The carry of a slanted edge follows its slope's fraction, which no
    // branch predicts: it is added, not branched on.
    void next()
    {
        mQ += mQStep, mR += mRStep;
        const int64_t carry = int64_t(mR >= mDen);
        mQ += carry, mR -= mDen & -carry;
    }

    int mKind = 0;
    // floor((E - need) / |slope|) and its remainder; for a flat edge, E -
    // need itself (divided by 1).
    int64_t mDen = 1, mQ = 0, mR = 0, mQStep = 0, mRStep = 0;
};

// A triangle on the target: its vertices in fixed point, wound clockwise,
// its edges and its box of pixel centres within the clip.
struct TrianglePlace
{
    int64_t x[3], y[3], area;
    const WinVertex* v[3];
    bool front;
    Edge e12, e20, e01;
    int minX, maxX, minY, maxY;
};

// What of a draw places its triangles: its clip (pixels, end exclusive) and culling.
struct PlaceClip
{
    int x0, y0, x1, y1;
    CullMode cull;
};

PlaceClip placeClip(const DrawContext& ctx)
{
    return {ctx.clipX0, ctx.clipY0, ctx.clipX1, ctx.clipY1, ctx.cull};
}

// False when the triangle has no pixel to draw: a vertex without a place,
// no area, culled, or a box outside the clip.
bool placeTriangle(const PlaceClip& clip, const WinVertex& v0, const WinVertex& v1, const WinVertex& v2,
                   TrianglePlace& t)
{
    if (!v0.valid || !v1.valid || !v2.valid)
        return false;
    int64_t* x = t.x;
    int64_t* y = t.y;
    const WinVertex** v = t.v;
    v[0] = &v0, v[1] = &v1, v[2] = &v2;
    for (int i = 0; i < 3; ++i)
    {
        x[i] = std::llround(double(v[i]->x) * kSubOne);
        y[i] = std::llround(double(v[i]->y) * kSubOne);
    }
    t.area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (t.area == 0)
        return false;
    // Positive area in y-down window space is clockwise on screen: the front face.
    t.front = t.area > 0;
    if (!t.front && clip.cull == CullMode::Back)
        return false;
    if (!t.front)
    {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(v[1], v[2]);
        t.area = -t.area;
    }
    t.e12 = makeEdge(x[1], y[1], x[2], y[2]);
    t.e20 = makeEdge(x[2], y[2], x[0], y[0]);
    t.e01 = makeEdge(x[0], y[0], x[1], y[1]);
    t.minX = int(std::floor(double(std::min({x[0], x[1], x[2]})) / kSubOne - 0.5));
    t.maxX = int(std::ceil(double(std::max({x[0], x[1], x[2]})) / kSubOne - 0.5));
    t.minY = int(std::floor(double(std::min({y[0], y[1], y[2]})) / kSubOne - 0.5));
    t.maxY = int(std::ceil(double(std::max({y[0], y[1], y[2]})) / kSubOne - 0.5));
    t.minX = std::max(t.minX, clip.x0), t.maxX = std::min(t.maxX, clip.x1 - 1);
    t.minY = std::max(t.minY, clip.y0), t.maxY = std::min(t.maxY, clip.y1 - 1);
    return t.minX <= t.maxX && t.minY <= t.maxY;
}

// The pixels of each row inside the triangle, top to bottom: f(y, x0, x1)
// for every row that has some, x1 inclusive.
template <class F>
void forEachRow(const TrianglePlace& t, F f)
{
    const int64_t firstCy = int64_t(t.minY) * kSubOne + kSubOne / 2;
    EdgeWalk walk12(t.e12, firstCy), walk20(t.e20, firstCy), walk01(t.e01, firstCy);
    for (int py = t.minY; py <= t.maxY; ++py)
    {
        int64_t x0 = t.minX, x1 = t.maxX;
        walk12.clip(x0, x1);
        walk20.clip(x0, x1);
        walk01.clip(x0, x1);
        if (x0 <= x1)
            f(py, x0, x1);
    }
}

// The column tables of the large triangles that a thread draws: such a
// triangle reaches several bands of its run, and often the same place in
// the next frame, and its table is the same in each. A table follows from
// the sprite's texture coordinates across, texture width and barycentric
// scale, the box's width, the edges' steps along a row and the edge values
// at the box's first column of the vertices whose coordinate across is not
// 0 (the others' terms are zeros: see separable), and the build that works
// it out; a triangle is known by those, so a table kept is one its build
// would give again.
class ColumnTables
{
public:
    struct Key
    {
        ColumnTableFn build = nullptr;
        int n = 0, width = 0;
        float u[3] = {}, fwidth = 0;
        double inv = 0;
        int64_t w[3] = {}, d[3] = {};
        bool operator==(const Key&) const = default;
    };
    struct Entry
    {
        Key key;
        uint64_t used = 0;                    // when last asked for
        bool built = false;                   // table holds the columns
        bool tried = false, sixteen = false;  // tableColumns was asked, and gave them
        std::vector<int32_t> table;           // n pair indices, then n weights
        tableRows::TableColumns columns;
    };

    static Key keyOf(ColumnTableFn build, const FusedSprite& f, int n, const int64_t w[3], const int64_t d[3])
    {
        Key k;
        k.build = build, k.n = n, k.width = f.width, k.fwidth = f.fwidth, k.inv = f.inv;
        for (int i = 0; i < 3; ++i)
            k.u[i] = f.u[i], k.w[i] = f.u[i] != 0 ? w[i] : 0, k.d[i] = d[i];
        return k;
    }

    // The triangle's entry, empty (not built) when none was kept.
    Entry& of(const Key& key)
    {
        ++mUses;
        if (key.n < kLeastColumns)
            return fresh(mOther, key);
        Entry* oldest = &mKept[0];
        for (Entry& e : mKept)
        {
            if (e.key == key)
            {
                e.used = mUses;
                return e;
            }
            if (e.used < oldest->used)
                oldest = &e;
        }
        oldest->used = mUses;
        return fresh(*oldest, key);
    }

private:
    // Narrower triangles are drawn in few bands and cost little to build again.
    static constexpr int kLeastColumns = 128;
    static constexpr size_t kKept = 16;

    static Entry& fresh(Entry& e, const Key& key)
    {
        e.key = key;
        e.built = e.tried = e.sixteen = false;
        if (e.table.size() < size_t(key.n) * 2)
            e.table.resize(size_t(key.n) * 2);
        return e;
    }

    Entry mKept[kKept];
    Entry mOther;  // a narrow triangle's
    uint64_t mUses = 0;
};

void triangle(const DrawContext& ctx, const WinVertex& v0, const WinVertex& v1, const WinVertex& v2)
{
    TrianglePlace place;
    if (!placeTriangle(placeClip(ctx), v0, v1, v2, place))
        return;
    const int64_t* x = place.x;
    const int64_t* y = place.y;
    const WinVertex* const* v = place.v;
    const int64_t area = place.area;
    const bool front = place.front;
    const Edge &e12 = place.e12, &e20 = place.e20, &e01 = place.e01;
    const int minX = place.minX, maxX = place.maxX, minY = place.minY, maxY = place.maxY;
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
    const bool integer = integerForm(a, b, c);
    // A copy that reads inside the texture draws every row itself: the
    // loops' set-up is left out.
    FusedRowFn fused = copy && copiesInside(*copy, minX, maxX, minY, maxY)
                           ? nullptr
                           : fusedRowOf(ctx, sampling.plan ? &*sampling.plan : nullptr, integer);
    const Varyings* const vertexVaryings[3] = {&a, &b, &c};
    FusedSprite sprite = fused ? fusedSprite(ctx, *sampling.plan, vertexVaryings, inv) : FusedSprite{};
    const Edge* const opposite[3] = {&e12, &e20, &e01};
    if (fused)
    {
        double down = 0;
        for (int k = 0; k < 3; ++k)
            down += double(sprite.v[k]) * double(opposite[k]->b);
        sprite.rowStep = float(std::clamp(down * double(kSubOne) * inv * double(sprite.fheight), -1.0e6, 1.0e6));
        // A block of sixteen pixels reads the texels its pixels move across
        // and a pair's right neighbour beyond, from anywhere in a line: one
        // line more than those bytes fill, and one for the line they start
        // in (4 at a minification of 2.2, 3 at 1.1).
        double across = 0;
        for (int k = 0; k < 3; ++k)
            across += double(sprite.u[k]) * double(opposite[k]->a);
        const double step = std::fabs(across * double(kSubOne) * inv * double(sprite.fwidth));
        const double columns = step <= 64.0 ? step : 64.0;  // and 64 for a step that is not a number
        sprite.aheadLines = int(std::clamp((16.0 * columns + 2.0) * 4.0 / 64.0 + 2.0, 2.0, 8.0));
    }
    // The integer form of a texture of one value under white vertex colours
    // gives every pixel that value: such a sprite's rows need neither
    // column tables nor the sixteen-pixel rows below.
    const bool white = isWhite(a.color) && isWhite(b.color) && isWhite(c.color);
    std::optional<uint32_t> constant;
    if (fused && integer && white)
        constant = uniformTexel(ctx, *sampling.plan,
                                (sampling.plan->kind == TexelKind::Bgra8) != (ctx.plan->target == TargetKind::Bgra8));
    const ConstantRowFn constantRow = constant ? constantRowFor(ctx.plan->blend) : nullptr;
    // The integer form's filtered sprite under white colours whose texture
    // coordinates follow the pixel's column and row apart works out its
    // columns once: a table of the box's columns, from its first row.
    if (fused && !constantRow && integer && gIntegerAllowed.load(std::memory_order_relaxed) &&
        gColumnTablesAllowed.load(std::memory_order_relaxed) && sampling.plan->linear && sprite.width > 1 &&
        !sprite.tame && white && separable(sprite, opposite))
    {
        const int n = tableLength(minX, maxX);
        const int64_t cx = int64_t(minX) * kSubOne + kSubOne / 2, cy = int64_t(minY) * kSubOne + kSubOne / 2;
        const int64_t w[3] = {e12.at(cx, cy), e20.at(cx, cy), e01.at(cx, cy)};
        const int64_t d[3] = {e12.a * kSubOne, e20.a * kSubOne, e01.a * kSubOne};
        bool exact = true;
        for (int k = 0; k < 3; ++k)
            exact = exact && std::fabs(double(w[k])) < kExactEdge &&
                    std::fabs(double(w[k]) + double(d[k]) * double(n - 1)) < kExactEdge &&
                    std::fabs(double(d[k]) * kColumnSlack) < kExactEdge;
        if (exact)
        {
            static thread_local ColumnTables tables;
            const ColumnTableFn build = columnTableFor(spriteLoopWidth());
            ColumnTables::Entry& kept = tables.of(ColumnTables::keyOf(build, sprite, n, w, d));
            std::vector<int32_t>& table = kept.table;
            if (!kept.built)
                build(sprite, n, w, d, table.data(), table.data() + n);
            kept.built = true;
            sprite.columnIx = table.data(), sprite.columnWeight = table.data() + n;
            sprite.columnFrom = minX;
            tableRows::TableColumns& columns = kept.columns;
            FusedRowFn row = opaqueRowOf(ctx, *sampling.plan, sprite, true);
            if (!row)
                row = blendedRowOf(ctx, *sampling.plan, sprite, true);
            // The narrow rows take their columns from the column table.
            const bool narrow = sprite.width < narrowRows::kWindow;
            if (row && narrow)
                fused = row;
            if (row && !narrow && !kept.tried)
                kept.sixteen = tableRows::tableColumns(sprite, n, sprite.columnIx, sprite.columnWeight, columns);
            kept.tried = kept.tried || row != nullptr;
            if (row && !narrow && kept.sixteen)
            {
                sprite.pairs = columns.pairs.data();
                sprite.weightLanes = columns.weight.data(), sprite.window = columns.window.data();
                sprite.columnCount = n;
                fused = row;
            }
        }
    }
    // Other filtered sprites of the integer form under white colours take
    // the window row where it runs; the narrow rows take tinted ones too.
    if (fused && !constantRow && !sprite.columnIx && integer && gIntegerAllowed.load(std::memory_order_relaxed) &&
        sampling.plan->linear && !sprite.tame && (white || sprite.width < narrowRows::kWindow))
    {
        sprite.summed = white && sumSlots(sprite.u, sprite.v, sprite.sums);
        FusedRowFn row = opaqueRowOf(ctx, *sampling.plan, sprite, false);
        if (!row)
            row = blendedRowOf(ctx, *sampling.plan, sprite, false);
        if (row)
            fused = row;
        // The weights of the vertex opposite an upright edge, one a
        // column of the box and a register's worth past it, when every edge
        // value of theirs is exact as a double.
        for (int s = 0; row && s < 3; ++s)
        {
            const int k = sprite.summed ? sprite.sums[s] : s;
            if (k < 0 || opposite[k]->b != 0 || opposite[k]->a == 0)
                continue;
            const int n = tableLength(minX, maxX);
            const int64_t first = opposite[k]->at(int64_t(minX) * kSubOne + kSubOne / 2, 0);
            const int64_t d = opposite[k]->a * kSubOne;
            if (!(std::fabs(double(first)) < kExactEdge &&
                  std::fabs(double(first) + double(d) * double(n)) < kExactEdge))
                break;
            static thread_local std::vector<float> weights;
            if (weights.size() < size_t(n))
                weights.resize(size_t(n));
            tableRows::columnWeights(sprite.inv, first, d, n, weights.data());
            sprite.columnSlot = s, sprite.columnWeights = weights.data(), sprite.weightFrom = minX;
            break;
        }
    }
    // The span path's buffers, the thread's own: most triangles take the
    // faster paths, and making a Span writes zeros over all its colours.
    Span* span = nullptr;
    // Pixels x0..x1 of row py, which no later draw of the run hides.
    auto drawRow = [&](int py, int64_t x0, int64_t x1) {
        const int64_t cy = int64_t(py) * kSubOne + kSubOne / 2;
        if (copy && copyRow(ctx, *copy, int(x0), int(x1), py))
            return;
        if (constantRow)
        {
            constantRow(ctx.color + (size_t(py) * ctx.colorWidth + size_t(x0)) * 4, int(x1 - x0 + 1), *constant);
            return;
        }
        if (fused)
        {
            int64_t cx = x0 * kSubOne + kSubOne / 2;
            int64_t w[3] = {e12.at(cx, cy), e20.at(cx, cy), e01.at(cx, cy)};
            const int64_t d[3] = {e12.a * kSubOne, e20.a * kSubOne, e01.a * kSubOne};
            fused(sprite, int(x0), int(x1 - x0 + 1), py, w, d);
            return;
        }
        if (!span)
        {
            static thread_local Span buffers;
            span = &buffers;
            span->front = front, span->whole = nullptr;
        }
        Span& s = *span;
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
    };
    // Every pixel's bytes depend on its place alone, so a row may be drawn
    // in parts. A draw that writes the stencil runs its hidden pixels too.
    const VisibleRows visible(ctx.stencil ? nullptr : ctx.hidden, ctx.order + 1, minX, maxX, minY, maxY);
    forEachRow(place, [&](int py, int64_t x0, int64_t x1) {
        visible.forEachRun(py, int(x0), int(x1), [&](int from, int to) { drawRow(py, int64_t(from), int64_t(to)); });
    });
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

// Places a vertex, its varyings shaded, in window coordinates.
void toWindow(WinVertex& w, const Viewport& vp)
{
    const Varyings& v = w.v;
    w.x = 0, w.y = 0, w.valid = false;
    if (!(v.position.w > 0))
        return;
    float nx = v.position.x / v.position.w, ny = v.position.y / v.position.w;
    w.x = float((nx + 1) * 0.5 * vp.width + vp.originX);
    w.y = float((1 - ny) * 0.5 * vp.height + vp.originY);
    w.valid = std::isfinite(w.x) && std::isfinite(w.y) && std::fabs(w.x) < kGuardBand && std::fabs(w.y) < kGuardBand;
}

// The bytes a buffer bound at that offset holds from there on, and how
// many; null when no buffer is bound or the offset lies past its end.
std::pair<const uint8_t*, size_t> boundBytes(const BufferRef& buffer, size_t offset)
{
    if (!buffer || offset > buffer->length())
        return {nullptr, 0};
    return {static_cast<const uint8_t*>(buffer->contents()) + offset, buffer->length() - offset};
}

// The buffers of the slots whose bits are set in bound.
StageBuffers stageBuffers(const BufferRef* buffers, const size_t* offsets, uint32_t bound)
{
    StageBuffers s;
    for (uint32_t left = bound & ((1u << kMaxBufferSlots) - 1); left; left &= left - 1)
    {
        const uint32_t i = uint32_t(__builtin_ctz(left));
        std::tie(s.bytes[i], s.length[i]) = boundBytes(buffers[i], offsets[i]);
    }
    return s;
}

// What StageBuffers::read gives at offset 0 of a stage's buffer, read from
// the bound buffer itself.
template <class T>
void readBound(const BufferRef& buffer, size_t offset, T& out)
{
    const auto [bytes, length] = boundBytes(buffer, offset);
    if (bytes && sizeof(T) <= length)
        std::memcpy(&out, bytes, sizeof(T));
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
                mLocks[mCount++] = std::unique_lock<TextureLock>(t[i]->lock());
    }

private:
    std::unique_lock<TextureLock> mLocks[3];
    int mCount = 0;
};

// The triangles of the draw, in order (a strip's odd ones with their first two swapped).
template <class F>
void forEachTriangle(PrimitiveType type, Vertices verts, F f)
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

// Whether a draw of that type and count of vertices is two triangles: a
// list of six or a strip of four.
bool twoTriangles(PrimitiveType type, size_t count)
{
    return (type == PrimitiveType::Triangle && count == 6) || (type == PrimitiveType::TriangleStrip && count == 4);
}

// A draw of two triangles (a quad) that are both copies of the same texels
// inside the texture draws each row of the two at once: one row set-up, one
// read of the row's alpha runs and one loop over its pixels instead of two
// over its parts. Every pixel's bytes depend on its place and its own
// earlier bytes alone, and a row takes the pixels of each triangle in the
// order the triangles would (the second's after the first's where they
// meet or overlap), so the bytes are those of the triangles one after the
// other. False (nothing drawn) for other draws.
bool copyQuad(const DrawContext& ctx, const WinVertex* const v[6])
{
    if (onlyStencil(ctx) || !ctx.texture || ctx.plan->shade != Shade::Sprite)
        return false;
    TrianglePlace place[2];
    for (int t = 0; t < 2; ++t)
        if (!placeTriangle(placeClip(ctx), *v[3 * t], *v[3 * t + 1], *v[3 * t + 2], place[t]))
            return false;
    // The copy reads no filter: the plan of either filter serves both.
    const PrimitiveSampling sampling(ctx, false);
    const SamplingPlan* plan = sampling.plan ? &*sampling.plan : nullptr;
    std::optional<TexelCopy> first = texelCopy(ctx, plan, place[0].x, place[0].y, place[0].v);
    if (!first)
        return false;
    {
        const std::optional<TexelCopy> second = texelCopy(ctx, plan, place[1].x, place[1].y, place[1].v);
        if (!second || second->dx != first->dx || second->dy != first->dy)
            return false;
    }
    for (const TrianglePlace& t : place)
        if (!copiesInside(*first, t.minX, t.maxX, t.minY, t.maxY))
            return false;
    const TexelCopy& copy = *first;
    const int top = std::min(place[0].minY, place[1].minY), bottom = std::max(place[0].maxY, place[1].maxY);
    const VisibleRows visible(ctx.hidden, ctx.order + 1, std::min(place[0].minX, place[1].minX),
                              std::max(place[0].maxX, place[1].maxX), top, bottom);
    auto draw = [&](int py, int64_t x0, int64_t x1) {
        visible.forEachRun(py, int(x0), int(x1), [&](int from, int to) { copyRow(ctx, copy, from, to, py); });
    };
    // Each triangle's edges walked down its own rows, as forEachRow walks them.
    std::optional<EdgeWalk> walks[2][3];
    for (int t = 0; t < 2; ++t)
    {
        const int64_t cy = int64_t(place[t].minY) * kSubOne + kSubOne / 2;
        walks[t][0].emplace(place[t].e12, cy), walks[t][1].emplace(place[t].e20, cy),
            walks[t][2].emplace(place[t].e01, cy);
    }
    for (int py = top; py <= bottom; ++py)
    {
        int64_t x0[2], x1[2];
        for (int t = 0; t < 2; ++t)
        {
            x0[t] = place[t].minX, x1[t] = place[t].maxX;
            if (py < place[t].minY || py > place[t].maxY)
            {
                x1[t] = x0[t] - 1;
                continue;
            }
            for (std::optional<EdgeWalk>& w : walks[t])
                w->clip(x0[t], x1[t]);
        }
        const bool both = x0[0] <= x1[0] && x0[1] <= x1[1];
        if (both && (x1[0] + 1 == x0[1] || x1[1] + 1 == x0[0]))
        {
            draw(py, std::min(x0[0], x0[1]), std::max(x1[0], x1[1]));
            continue;
        }
        for (int t = 0; t < 2; ++t)
            if (x0[t] <= x1[t])
                draw(py, x0[t], x1[t]);
    }
    return true;
}

void rasterise(const DrawContext& ctx, PrimitiveType type, Vertices verts)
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
        if (twoTriangles(type, count))
        {
            const WinVertex* quad[6];
            int at = 0;
            forEachTriangle(type, verts, [&](const WinVertex& a, const WinVertex& b, const WinVertex& c) {
                quad[at++] = &a, quad[at++] = &b, quad[at++] = &c;
            });
            if (copyQuad(ctx, quad))
                break;
        }
        forEachTriangle(type, verts,
                        [&](const WinVertex& a, const WinVertex& b, const WinVertex& c) { triangle(ctx, a, b, c); });
        break;
    }
}

// True when the draw is two triangles of one axis-aligned rectangle, split
// along a diagonal, whose inside holds the centre of every pixel of the
// clip, which is the whole target: the draw then writes every pixel once.
bool coversWholeTarget(const DrawContext& ctx, PrimitiveType type, Vertices verts, const Texture& target)
{
    if (ctx.clipX0 != 0 || ctx.clipY0 != 0 || ctx.clipX1 != int(target.width()) || ctx.clipY1 != int(target.height()))
        return false;
    if (!twoTriangles(type, verts.size()))
        return false;
    struct Tri
    {
        int64_t x[3], y[3];
    };
    // Six vertices or a strip of four: two triangles.
    Tri tris[2];
    size_t count = 0;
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
        tris[count++] = t;
    });
    if (!ok || count != 2)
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

DrawnBox drawnBox(const DrawContext& ctx, Vertices verts)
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
void settleSampled(const DrawContext& ctx, Texture& texture, Vertices verts)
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

// Whether every pixel the draw reaches takes a colour that reads nothing of
// the target: a replacing draw, or a sprite blended by source alpha whose
// every texel is opaque under vertex colours of alpha 1 in the sprite
// loop's integer form, where such a blend is the sprite's colour exactly
// (the texel copy's blend of alpha 255 too). A draw that tests the stencil
// may leave pixels of its own alone.
bool hidesWhatIsUnder(const DrawContext& ctx, PrimitiveType type, Vertices verts, const Texture* stencil,
                      const Texture* texture)
{
    const PipelinePlan& p = *ctx.plan;
    if (stencil || (type != PrimitiveType::Triangle && type != PrimitiveType::TriangleStrip) ||
        p.target == TargetKind::Any || p.shade == Shade::Other)
        return false;
    if (p.blend == BlendKind::Replace)
        return true;
    const SamplerDescriptor& d = ctx.samplerDescriptor;
    if (p.blend != BlendKind::Alpha || p.shade != Shade::Sprite || !texture || !texture->opaque() ||
        !gIntegerAllowed.load(std::memory_order_relaxed) || d.sAddressMode != SamplerAddressMode::ClampToEdge ||
        d.tAddressMode != SamplerAddressMode::ClampToEdge ||
        uint64_t(texture->width()) * texture->height() * 4 >= (uint64_t(1) << 31))
        return false;
    for (const WinVertex& w : verts)
    {
        const Float4& c = w.v.color;
        if (!(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1 && c.w == 1))
            return false;
    }
    return true;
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
        return gFourChannelFactors.load(std::memory_order_relaxed) ? writeFactors8<T> : writeFactors;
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
    gWideAllowed.store(allowed, std::memory_order_relaxed);
}

void allowAvx512SpriteLoop(bool allowed)
{
    gAvx512Allowed.store(allowed, std::memory_order_relaxed);
}

void allowSixteenPixelSpriteRows(bool allowed)
{
    gSixteenAllowed.store(allowed, std::memory_order_relaxed);
}

void allowSpriteColumnTables(bool allowed)
{
    gColumnTablesAllowed.store(allowed, std::memory_order_relaxed);
}

void allowIntegerSpriteLoop(bool allowed)
{
    gIntegerAllowed.store(allowed, std::memory_order_relaxed);
}

void allowFourChannelFactorWriter(bool allowed)
{
    gFourChannelFactors.store(allowed, std::memory_order_relaxed);
}

void spriteLoopChannels(const uint32_t words[8], bool wide, float channels[4][8])
{
    const LoopWidth width = spriteLoopWidth();
    if (wide && width == LoopWidth::Eight512)
        eight512::channelsOf(words, channels);
    else if (wide && __builtin_cpu_supports("avx2"))
        eight::channelsOf(words, channels);
    else
        four::channelsOf(words, channels);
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
    std::lock_guard<TextureLock> lock(texture.lock());
    texture.deferFill(repeatTexel(packed, texel));
}

void clearStencilTarget(Texture& texture, uint32_t value)
{
    uint8_t v = uint8_t(value & 0xFF);
    std::lock_guard<TextureLock> lock(texture.lock());
    texture.settle();
    texture.forgetTexels();
    fillBytes(texture.data(), texture.storageSize(), repeatTexel(&v, 1));
}

namespace
{

// The rows of a sampled texture that pixel row y of a draw reads, when only
// y + first..y + last (inclusive).
struct RowsRead
{
    int first = 0, last = 0;
};

// A draw whose vertices are shaded and whose targets are settled but for
// the part of its target's deferred fill that it claimed, waiting to be
// rasterised; it keeps what its context points at. Its vertices lie in the
// queue's (see DrawQueue::vertices), and its context reads the pipeline's
// plan from the copy beside it, which each band reads with the context
// rather than from the pipeline's own, long out of the caches; whatever
// moves a queued draw points its context at its copy again (see
// DrawQueue::add).
//
// The rows read come as plain fields, each written as wide as it is read
// back: a std::optional passed in, written a field at a time on the
// caller's stack and copied in at once, was read back wider than it was
// stored, and such a load waits until every store before it has left the
// core, the draw's copy into the queue's lines among them.
struct QueuedDraw
{
    QueuedDraw(const DrawContext& c, PrimitiveType t, size_t first, Vertices v, const DrawnBox& b, const ClaimedFill& f,
               bool h, Texture* colour, Texture* stencilTexture, Texture* sampled, const RowsRead* rows)
        : ctx(c), plan(*c.plan), type(t), firstVertex(first), verts(v), box(b), fill(f), hides(h), color(colour),
          stencil(stencilTexture), texture(sampled)
    {
        ctx.fragmentBuffers = nullptr;
        ctx.plan = &plan;
        if (rows)
        {
            readsRows = true;
            rowsRead.first = rows->first;
            rowsRead.last = rows->last;
        }
    }

    DrawContext ctx;
    PipelinePlan plan;
    PrimitiveType type = PrimitiveType::Triangle;
    size_t firstVertex = 0;  // of the queue's vertices
    Vertices verts;
    DrawnBox box;
    ClaimedFill fill;    // of the colour target, written before the draw runs
    bool hides = false;  // see hidesWhatIsUnder
    // Kept alive by the queue's references (see DrawQueue::held).
    Texture *color = nullptr, *stencil = nullptr, *texture = nullptr;
    // A draw of the queue's second target that samples the first: the rows
    // of the first that its pixels of row y read (see rowsReadOf).
    bool readsRows = false;
    RowsRead rowsRead;
};

struct DrawQueue
{
    std::vector<QueuedDraw> draws;  // all onto the first one's target, in order
    // Then draws onto a second target, in order, which run in the same run
    // after the first's: none samples its own target or a texture that the
    // first target's draws write but the first target itself, and that one
    // only in the rows its rowsRead tells.
    std::vector<QueuedDraw> after;
    // The vertices of every queued draw, one draw's after another's, in
    // storage that the queue keeps from frame to frame.
    std::vector<WinVertex> vertices;
    // What the queued draws use, held until they have run: each pipeline
    // and texture once a change from the draw before, rather than a
    // reference of every draw's own. A reference's count is shared by
    // every thread that takes one, and its cache line lies beside what the
    // raster threads read of the object; taking one is a locked write that
    // waits for the line and for every store of the draw before it.
    struct Held
    {
        std::vector<RenderPipelineStateRef> pipelines;
        std::vector<TextureRef> textures[3];  // colour targets, stencil targets, sampled

        template <class Ref>
        static void hold(std::vector<Ref>& refs, const Ref& ref)
        {
            if (ref && (refs.empty() || refs.back() != ref))
                refs.push_back(ref);
        }
        void clear()
        {
            pipelines.clear();
            for (std::vector<TextureRef>& t : textures)
                t.clear();
        }
    } held;

    // Queues a draw onto the list (draws or after) with a copy of its
    // vertices, holding what it uses. The draws queued before follow their
    // vertices, and the list's their plans, when the storage moves.
    void add(std::vector<QueuedDraw>& list, const DrawContext& ctx, PrimitiveType type, Vertices v, const DrawnBox& box,
             const ClaimedFill& fill, bool hides, const RenderPipelineStateRef& pipeline, const TextureRef& color,
             const TextureRef& stencil, const TextureRef& texture, const RowsRead* rowsRead)
    {
        Held::hold(held.pipelines, pipeline);
        Held::hold(held.textures[0], color);
        Held::hold(held.textures[1], stencil);
        Held::hold(held.textures[2], texture);
        const size_t first = vertices.size();
        const bool verticesMove = first + v.size() > vertices.capacity();
        vertices.insert(vertices.end(), v.begin(), v.end());
        if (verticesMove)
            for (std::vector<QueuedDraw>* l : {&draws, &after})
                for (QueuedDraw& d : *l)
                    d.verts = Vertices(vertices.data() + d.firstVertex, d.verts.size());
        const bool drawsMove = list.size() == list.capacity();
        list.emplace_back(ctx, type, first, Vertices(vertices.data() + first, v.size()), box, fill, hides, color.get(),
                          stencil.get(), texture.get(), rowsRead);
        if (drawsMove)
            for (QueuedDraw& d : list)
                d.ctx.plan = &d.plan;
    }
};

// Asks for the cache line at p to be written soon. The raster threads read
// the queue's storage in every run, so that its lines sit in their caches
// as shared copies; a read prefetch (all that GCC and clang make of a
// prefetch for writing without being told the CPU has PREFETCHW) brings a
// line in shared too, and each store to it then waits while the other
// copies are taken back. PREFETCHW takes them back ahead.
void prefetchForWrite(const void* p)
{
    static const bool prefetchw = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_PRFCHW) != 0;
    }();
    if (prefetchw)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    else
        _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
}

// The same for each cache line of the bytes from p on.
void prefetchForWrite(const void* p, size_t bytes)
{
    const char* at = static_cast<const char*>(p);
    for (size_t k = 0; k < bytes; k += 64)
        prefetchForWrite(at + k);
}

std::mutex gQueueLock;  // guards gQueue
DrawQueue gQueue;
std::mutex gFlushLock;  // one flush at a time, so that queues run in order

// Texels of the claimed fill, and a weight of that work in drawn pixels: a
// fill writes many texels in the time a draw shades one.
int64_t claimedTexels(const ClaimedFill& fill)
{
    int64_t n = 0;
    for (uint32_t i = 0; i < fill.count; ++i)
        n += int64_t(fill.rects[i].x1 - fill.rects[i].x0) * (fill.rects[i].y1 - fill.rects[i].y0);
    return n;
}
constexpr int64_t kFillTexelsAPixel = 8;

// Whether a draw of the list samples the texture.
bool samples(const std::vector<QueuedDraw>& draws, const Texture* texture)
{
    for (const QueuedDraw& d : draws)
        if (d.texture == texture)
            return true;
    return false;
}

// For triangles whose texture rows follow the pixel rows one to one (a
// texel row y + shift at every vertex of pixel row y, for one shift, the
// columns as they may be) under clamped rows, the rows that pixel row y
// reads: those nearest to y + shift at its pixels' centres. Else none.
std::optional<RowsRead> rowsReadOf(const DrawContext& ctx, PrimitiveType type, Vertices verts, const Texture& sampled)
{
    if ((type != PrimitiveType::Triangle && type != PrimitiveType::TriangleStrip) || verts.empty() ||
        ctx.samplerDescriptor.tAddressMode != SamplerAddressMode::ClampToEdge)
        return std::nullopt;
    const double h = sampled.height();
    const double shift = double(verts[0].v.uv[1]) * h - double(verts[0].y);
    // Written so that a coordinate that is not a number fails the test.
    for (const WinVertex& w : verts)
        if (!w.valid || !(std::fabs(double(w.v.uv[1]) * h - double(w.y) - shift) <= kRowShiftTolerance))
            return std::nullopt;
    if (!(std::fabs(shift) <= 1e8))
        return std::nullopt;
    // A pixel's centre y + 1/2 samples at y + 1/2 + shift, within the
    // vertices' spread and the interpolation's error: the nearest texel row,
    // or the two whose centres lie either side, y + floor(shift) and the
    // next one.
    return RowsRead{int(std::floor(shift - 2 * kRowShiftTolerance)),
                    int(std::floor(shift + 2 * kRowShiftTolerance)) + 1};
}

// The pixels of rows top..bottom that each draw of the run hides from the
// draws before it and from the run's fill. Only those that something before
// it may write are kept: a draw's pixels lie in its box, the fill's in its
// rectangles, so a draw whose box meets none of those before it (the first
// draw on a target whose clear it drops, say) hides nothing worth a note.
template <class Draws>
void coverHidden(const Draws& draws, size_t n, int top, int bottom, HiddenSpans& hidden)
{
    hidden.reset(top, bottom);
    // The box of what the fill and the draws so far may write in the band
    // (ends exclusive; none while x0 >= x1).
    DrawnBox reached{0, top, 0, top};
    auto reach = [&](int x0, int y0, int x1, int y1) {
        y0 = std::max(y0, top), y1 = std::min(y1, bottom);
        if (x0 >= x1 || y0 >= y1)
            return;
        if (reached.x0 >= reached.x1)
            reached = {x0, y0, x1, y1};
        else
            reached = {std::min(reached.x0, x0), std::min(reached.y0, y0), std::max(reached.x1, x1),
                       std::max(reached.y1, y1)};
    };
    for (size_t i = 0; i < n; ++i)
    {
        const ClaimedFill& f = draws.fill(i);
        for (uint32_t k = 0; k < f.count; ++k)
            reach(int(f.rects[k].x0), int(f.rects[k].y0), int(f.rects[k].x1), int(f.rects[k].y1));
    }
    for (size_t i = 0; i < n; ++i)
    {
        const DrawnBox& b = draws.box(i);
        if (b.pixels() <= 0 || b.y1 <= top || b.y0 >= bottom)
            continue;
        const bool under = reached.x0 < reached.x1 && b.x0 < reached.x1 && reached.x0 < b.x1 &&
                           std::max(b.y0, top) < reached.y1 && reached.y0 < std::min(b.y1, bottom);
        reach(b.x0, b.y0, b.x1, b.y1);
        if (!draws.hides(i) || !under)
            continue;
        // The draw's clip within the band; the draw's context is not copied.
        PlaceClip clip = placeClip(draws.ctx(i));
        clip.y0 = std::max(clip.y0, top);
        clip.y1 = std::min(clip.y1, bottom);
        forEachTriangle(draws.type(i), draws.verts(i), [&](const WinVertex& a, const WinVertex& b, const WinVertex& c) {
            TrianglePlace t;
            if (!placeTriangle(clip, a, b, c, t))
                return;
            forEachRow(t, [&](int y, int64_t x0, int64_t x1) { hidden.add(y, int(x0), int(x1), uint32_t(i)); });
            hidden.addBox(uint32_t(i), t.minX, t.maxX, t.minY, t.maxY);
        });
    }
}

// Rows top..bottom of the fill a draw claimed, but for what the run's draws hide.
void writeFill(Texture& target, const ClaimedFill& fill, int top, int bottom, const HiddenSpans& hidden)
{
    if (!hidden.any())
    {
        target.writeClaimed(fill, uint32_t(top), uint32_t(bottom));
        return;
    }
    const size_t texel = bitsPerPixel(target.pixelFormat()) / 8, rowBytes = size_t(target.width()) * texel;
    for (uint32_t k = 0; k < fill.count; ++k)
    {
        const FillRect& r = fill.rects[k];
        const int y0 = std::max(int(r.y0), top), y1 = std::min(int(r.y1), bottom);
        const VisibleRows visible(&hidden, 0, int(r.x0), int(r.x1) - 1, y0, y1 - 1);
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* row = target.data() + size_t(y) * rowBytes;
            visible.forEachRun(y, int(r.x0), int(r.x1) - 1, [&](int from, int to) {
                fillBytes(row + size_t(from) * texel, size_t(to - from + 1) * texel, fill.pattern);
            });
        }
    }
}

// The spans of the runs that the calling thread shares out, of the run's
// draws and of the draws after them (see runJoined): kept by the thread so
// that their rows' storage serves its next runs. On one thread the run's
// first band writes them (see RunRows::cover), the others only read them.
HiddenSpans& callerHiddenSpans(int which)
{
    static thread_local HiddenSpans spans[2];
    return spans[which];
}

std::atomic<uint64_t> gHiddenRows{0};  // see hiddenRowsWorkedOut

// The rows a run's draws reach on their target, and the work of a band of
// them: every band writes the fill the draws claimed in its rows, then runs
// each draw that reaches it over its own rows only, so that the pixels are
// those of one draw after another on one thread (a claimed fill lies outside
// every earlier draw, so it may come before them all). Neither the fill nor
// a draw writes the pixels that a later draw hides (see HiddenSpans). On
// one thread the first band works those out once for all the run's rows
// (see cover), as each band's own would place every hiding triangle again;
// on several, each band works out its own rows' as it starts, so that no
// band waits for another's or works out rows that another band also does.
// Draws is a view of the queue's draws or of a single one.
template <class Draws>
struct RunRows
{
    const Draws& draws;
    size_t n;
    int y0 = 0, y1 = 0;  // the rows reached, end exclusive; none when !any
    bool any = false;
    bool hides = false;  // some draw hides what is under it
    Texture* target = nullptr;
    HiddenSpans& hidden;
    bool shared;                          // the bands run on several threads
    mutable std::atomic<int> covered{0};  // hidden: 0 not started, 1 being worked out, 2 done

    RunRows(const Draws& d, size_t count, HiddenSpans& spans, uint32_t threads)
        : draws(d), n(count), hidden(spans), shared(threads > 1)
    {
        auto take = [&](int top, int bottom) {
            y0 = any ? std::min(y0, top) : top, y1 = any ? std::max(y1, bottom) : bottom, any = true;
        };
        for (size_t i = 0; i < n; ++i)
        {
            const DrawnBox& b = draws.box(i);
            if (b.pixels() > 0)
                take(b.y0, b.y1);
            const ClaimedFill& f = draws.fill(i);
            for (uint32_t k = 0; k < f.count; ++k)
                take(int(f.rects[k].y0), int(f.rects[k].y1));
            hides = hides || draws.hides(i);
        }
        // Every draw of a run is onto one target.
        if (any)
            target = draws.target(0);
    }

    // The pixels of rows top..bottom that later draws hide. On several
    // threads, those of the band's own rows, in spans of its thread, which
    // serve its band until the next. On one, those of all the run's rows,
    // which the first band to ask works out; a band that asks while another
    // works them out, rather than wait, works out its own rows' too.
    const HiddenSpans& cover(int top, int bottom) const
    {
        static thread_local HiddenSpans own;
        if (shared)
        {
            coverRows(top, bottom, own);
            return own;
        }
        int state = 0;
        if (covered.compare_exchange_strong(state, 1, std::memory_order_acquire))
        {
            coverRows(y0, y1, hidden);
            covered.store(2, std::memory_order_release);
            return hidden;
        }
        if (state == 2)
            return hidden;
        coverRows(top, bottom, own);
        return own;
    }

    void coverRows(int top, int bottom, HiddenSpans& spans) const
    {
        if (!hides)
        {
            spans.reset(top, top);
            return;
        }
        coverHidden(draws, n, top, bottom, spans);
        gHiddenRows.fetch_add(uint64_t(bottom - top), std::memory_order_relaxed);
    }

    // Rows top..bottom: the fill, then each draw that reaches them.
    void operator()(int top, int bottom) const
    {
        const HiddenSpans& hidden = cover(top, bottom);
        for (size_t i = 0; i < n; ++i)
            writeFill(*target, draws.fill(i), top, bottom, hidden);
        for (size_t i = 0; i < n; ++i)
        {
            const DrawnBox& b = draws.box(i);
            if (b.pixels() <= 0 || b.y1 <= top || b.y0 >= bottom)
                continue;
            DrawContext part = draws.ctx(i);
            part.clipY0 = std::max(part.clipY0, top);
            part.clipY1 = std::min(part.clipY1, bottom);
            part.hidden = hidden.any() ? &hidden : nullptr;
            part.order = uint32_t(i);
            rasterise(part, draws.type(i), draws.verts(i));
        }
    }

    // The first row of each band the raster threads share, then y1: a
    // single band when the work is too small to share. Several bands a
    // thread, so that uneven ones even out, none much under kBandPixels,
    // which would cost more in wake-ups than it saves; pixels is the
    // draws' pixels and weighted fill.
    // With another target, the jobs also draw its rows (see runJoined).
    std::vector<int> bands(int64_t pixels, uint32_t threads, const Texture* with = nullptr) const
    {
        if (threads <= 1 || pixels < kParallelPixels || y1 - y0 < 2)
            return {y0, y1};
        constexpr int64_t kBandPixels = 8192;
        const int wanted = int(std::clamp<int64_t>(pixels / kBandPixels, 2, int64_t(threads) * 4));
        return bandCosts().cut(target, target->height(), y0, y1, wanted, 4, with, with ? with->height() : 0);
    }
};

uint64_t nanosecondsSince(std::chrono::steady_clock::time_point begin)
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
}

// Runs the draws, in order, over bands of rows of their target (see
// RunRows), shared among the raster threads when large enough; pixels is
// the run's drawn pixels and weighted fill.
template <class Draws>
void runDraws(const Draws& draws, size_t n, int64_t pixels)
{
    const uint32_t threads = rasterThreadCount();
    const RunRows<Draws> rows(draws, n, callerHiddenSpans(0), threads);
    if (!rows.any)
        return;
    const std::vector<int> edges = rows.bands(pixels, threads);
    if (edges.size() == 2)
    {
        rows(rows.y0, rows.y1);
        return;
    }
    Texture& target = *rows.target;
    std::vector<uint64_t> took(edges.size() - 1);
    auto band = [&](uint32_t j) {
        const auto begin = std::chrono::steady_clock::now();
        rows(edges[j], edges[j + 1]);
        took[j] = nanosecondsSince(begin);
    };
    forEachJob(uint32_t(took.size()), band, bandCosts().lastTime(&target, target.height(), rows.y0, rows.y1));
    bandCosts().note(&target, target.height(), edges, took);
}

// The bands first..last (exclusive) of those whose first rows are edges
// (then the end) that hold any of rows lo..hi (exclusive).
std::pair<uint32_t, uint32_t> bandsOver(const std::vector<int>& edges, int64_t lo, int64_t hi)
{
    const uint32_t bands = uint32_t(edges.size() - 1);
    uint32_t first = 0;
    while (first < bands && edges[first + 1] <= lo)
        ++first;
    uint32_t last = first;
    while (last < bands && edges[last] < hi)
        ++last;
    return {first, last};
}

// A band of a target's rows that is drawn and then read at once by the
// same core is still in its own cache (L2, 1 MB a core on the machines this
// runs on, with room left for the draws' textures) when it is about this
// size.
constexpr int64_t kCachedBandBytes = 256 << 10;

std::atomic<uint64_t> gJoinedBandsAway{0};  // see joinedBandsAway

}  // namespace

FollowingBands followingBands(const std::vector<int>& edgesA, int height, int y0, int y1,
                              const std::vector<RowReader>& readers, bool seams)
{
    FollowingBands out;
    out.edges.push_back(y0);
    if (!readers.empty())
    {
        int lo = readers.front().first, hi = readers.front().last;
        for (const RowReader& r : readers)
            lo = std::min(lo, r.first), hi = std::max(hi, r.last);
        auto cutAt = [&](int64_t edge) {
            if (edge > out.edges.back() && edge < y1)
                out.edges.push_back(int(edge));
        };
        // Row edge - hi is the first to read a row at or below the edge,
        // edge - lo the first to read none above it.
        for (size_t j = 1; j + 1 < edgesA.size(); ++j)
        {
            cutAt(int64_t(edgesA[j]) - hi);
            if (seams)
                cutAt(int64_t(edgesA[j]) - lo);
        }
    }
    out.edges.push_back(y1);
    const size_t bands = out.edges.size() - 1;
    out.from.assign(bands, 0);
    out.to.assign(bands, 0);
    for (size_t k = 0; k < bands; ++k)
    {
        bool reads = false;
        int64_t lo = 0, hi = 0;
        for (const RowReader& r : readers)
        {
            const int top = std::max(out.edges[k], r.y0), bottom = std::min(out.edges[k + 1], r.y1);
            if (bottom <= top)
                continue;
            // Rows past the edges read the edge's.
            const int64_t first = std::clamp<int64_t>(int64_t(top) + r.first, 0, height - 1);
            const int64_t last = std::clamp<int64_t>(int64_t(bottom) - 1 + r.last, 0, height - 1);
            lo = reads ? std::min(lo, first) : first, hi = reads ? std::max(hi, last + 1) : last + 1;
            reads = true;
        }
        if (reads)
            std::tie(out.from[k], out.to[k]) = bandsOver(edgesA, lo, hi);
    }
    return out;
}

uint64_t joinedBandsAway()
{
    return gJoinedBandsAway.load(std::memory_order_relaxed);
}

uint64_t hiddenRowsWorkedOut()
{
    return gHiddenRows.load(std::memory_order_relaxed);
}

namespace
{

// Runs the draws of the first target, then those of the second, which read
// rows of the first only near their own (see QueuedDraw::rowsRead), in one
// run of the raster threads. The jobs are the first target's bands (then
// those of the second that read none of its rows): the thread that ends the
// last of the bands that a band of the second reads runs that band at once,
// reading the rows from its own cache rather than from another core's or
// from memory, and never waits. On several threads the second's bands are
// cut at the first's with seams (see followingBands), so that the most of
// each is read by the thread that drew it, and the first's bands share out
// the times of both targets' rows, which their jobs draw. On one thread
// the first's bands are small enough to stay in the core's cache, and each
// draw of the first finds its band of the target there too. The bytes are
// those of the first run and then the second.
template <class Draws>
void runJoined(const Draws& first, size_t n1, int64_t pixels1, const Draws& second, size_t n2, int64_t pixels2)
{
    const uint32_t threads = rasterThreadCount();
    const RunRows<Draws> a(first, n1, callerHiddenSpans(0), threads), b(second, n2, callerHiddenSpans(1), threads);
    std::vector<RowReader> readers;
    for (size_t i = 0; i < n2; ++i)
    {
        const QueuedDraw& d = second.draw(i);
        if (d.readsRows && d.box.pixels() > 0)
            readers.push_back({d.box.y0, d.box.y1, d.rowsRead.first, d.rowsRead.last});
    }
    const int64_t rowBytes = a.any ? int64_t(a.target->width()) * (bitsPerPixel(a.target->pixelFormat()) / 8) : 0;
    const bool interleaved =
        threads <= 1 && !readers.empty() && int64_t(a.y1 - a.y0) * rowBytes >= 2 * kCachedBandBytes;
    if (!a.any || !b.any || (!interleaved && (threads <= 1 || pixels1 + pixels2 < kParallelPixels)))
    {
        runDraws(first, n1, pixels1);
        runDraws(second, n2, pixels2);
        return;
    }
    std::vector<int> edgesA;
    if (interleaved)
    {
        // Even bands no larger than the cache holds.
        const int64_t cached = std::max<int64_t>(1, (int64_t(a.y1 - a.y0) * rowBytes) / kCachedBandBytes);
        const int rows = int(std::max<int64_t>(4, (a.y1 - a.y0 + cached - 1) / cached));
        edgesA.push_back(a.y0);
        for (int top = a.y0 + rows; top < a.y1; top += rows)
            edgesA.push_back(top);
        edgesA.push_back(a.y1);
    }
    else if (readers.empty())
        edgesA = a.bands(pixels1, threads);
    else
        // A job draws a band of the first and most of the second's over its
        // rows: the bands share out both targets' times.
        edgesA = a.bands(pixels1 + pixels2, threads, b.target);
    FollowingBands plan;
    if (readers.empty())
    {
        plan.edges = b.bands(pixels2, threads);
        plan.from.assign(plan.edges.size() - 1, 0);
        plan.to.assign(plan.edges.size() - 1, 0);
    }
    else
        plan = followingBands(edgesA, int(a.target->height()), b.y0, b.y1, readers, !interleaved);
    const std::vector<int>& edgesB = plan.edges;
    const size_t bandsA = edgesA.size() - 1, bandsB = edgesB.size() - 1;
    // The bands of the second that each band of the first is read by, and
    // those that read none, which are jobs of their own after the first's.
    std::vector<std::vector<uint32_t>> readBy(bandsA);
    std::vector<uint32_t> alone;
    std::unique_ptr<std::atomic<uint32_t>[]> waiting(new std::atomic<uint32_t>[bandsB]);
    for (size_t k = 0; k < bandsB; ++k)
    {
        waiting[k].store(plan.to[k] - plan.from[k], std::memory_order_relaxed);
        for (uint32_t j = plan.from[k]; j < plan.to[k]; ++j)
            readBy[j].push_back(uint32_t(k));
        if (plan.from[k] == plan.to[k])
            alone.push_back(uint32_t(k));
    }
    std::vector<const void*> drewA(bandsA, nullptr);  // the thread that drew each band
    // The bands' times, which one thread alone does not need.
    const bool timed = threads > 1;
    std::vector<uint64_t> tookA(bandsA), tookB(bandsB);
    auto runB = [&](uint32_t k, const void* me) {
        const auto begin = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        b(edgesB[k], edgesB[k + 1]);
        if (timed)
            tookB[k] = nanosecondsSince(begin);
        if (plan.from[k] < plan.to[k] &&
            std::find(drewA.begin() + plan.from[k], drewA.begin() + plan.to[k], me) == drewA.begin() + plan.to[k])
            gJoinedBandsAway.fetch_add(1, std::memory_order_relaxed);
    };
    auto job = [&](uint32_t slot) {
        static thread_local const char me = 0;
        if (slot >= bandsA)
        {
            runB(alone[slot - bandsA], &me);
            return;
        }
        const auto begin = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        a(edgesA[slot], edgesA[slot + 1]);
        if (timed)
            tookA[slot] = nanosecondsSince(begin);
        drewA[slot] = &me;
        // The last of a band's rows to be drawn releases it; this thread's
        // rows and drewA reach its reader through the chain of decrements.
        for (uint32_t k : readBy[slot])
            if (waiting[k].fetch_sub(1, std::memory_order_acq_rel) == 1)
                runB(k, &me);
    };
    forEachJob(uint32_t(bandsA + alone.size()), job,
               bandCosts().lastTime(a.target, a.target->height(), a.y0, a.y1) +
                   bandCosts().lastTime(b.target, b.target->height(), b.y0, b.y1));
    if (timed && bandsA > 1)
        bandCosts().note(a.target, a.target->height(), edgesA, tookA);
    if (timed && bandsB > 1)
        bandCosts().note(b.target, b.target->height(), edgesB, tookB);
}

struct QueueView
{
    const QueuedDraw* q;
    const DrawnBox& box(size_t i) const { return q[i].box; }
    const DrawContext& ctx(size_t i) const { return q[i].ctx; }
    PrimitiveType type(size_t i) const { return q[i].type; }
    Vertices verts(size_t i) const { return q[i].verts; }
    const ClaimedFill& fill(size_t i) const { return q[i].fill; }
    Texture* target(size_t i) const { return q[i].color; }
    bool hides(size_t i) const { return q[i].hides; }
    const QueuedDraw& draw(size_t i) const { return q[i]; }
};

struct OneView
{
    const DrawContext& c;
    PrimitiveType t;
    Vertices v;
    const DrawnBox& b;
    const ClaimedFill& f;
    Texture* color;
    const DrawnBox& box(size_t) const { return b; }
    const DrawContext& ctx(size_t) const { return c; }
    PrimitiveType type(size_t) const { return t; }
    Vertices verts(size_t) const { return v; }
    const ClaimedFill& fill(size_t) const { return f; }
    Texture* target(size_t) const { return color; }
    bool hides(size_t) const { return false; }
};

}  // namespace

bool drawsQueuedWith(const Texture* texture)
{
    std::lock_guard<std::mutex> lock(gQueueLock);
    for (const std::vector<TextureRef>& held : gQueue.held.textures)
        for (const TextureRef& t : held)
            if (t.get() == texture)
                return true;
    return false;
}

namespace
{

// One run of all the draws, every texture they touch pinned in address
// order (see TextureLock) so that nobody else reads or writes it meanwhile.
void runQueue(const DrawQueue& queue)
{
    int64_t pixels[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (const QueuedDraw& d : k == 0 ? queue.draws : queue.after)
            pixels[k] += d.box.pixels() + claimedTexels(d.fill) / kFillTexelsAPixel;
    // Storage that the flushing thread keeps from run to run.
    static thread_local std::vector<const Texture*> textures;
    textures.clear();
    for (const std::vector<TextureRef>& held : queue.held.textures)
        for (const TextureRef& t : held)
            textures.push_back(t.get());
    std::sort(textures.begin(), textures.end());
    textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
    struct Pins
    {
        const std::vector<const Texture*>& textures;
        explicit Pins(const std::vector<const Texture*>& t) : textures(t)
        {
            for (const Texture* texture : textures)
                texture->lock().pin();
        }
        ~Pins()
        {
            for (const Texture* texture : textures)
                texture->lock().unpin();
        }
    } pins(textures);
    if (queue.after.empty())
        runDraws(QueueView{queue.draws.data()}, queue.draws.size(), pixels[0]);
    else
        runJoined(QueueView{queue.draws.data()}, queue.draws.size(), pixels[0], QueueView{queue.after.data()},
                  queue.after.size(), pixels[1]);
}

}  // namespace

namespace
{
// Gives an emptied list's storage to the queue's list of the same things
// when that one is empty and holds less.
template <class T>
void giveStorageBack(std::vector<T>& mine, std::vector<T>& queued)
{
    if (queued.empty() && queued.capacity() < mine.capacity())
        std::swap(queued, mine);
}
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
    runQueue(queue);
    // The lists' storage goes back to the queue, which next frame fills as
    // far again; what their draws used is let go of first.
    queue.draws.clear();
    queue.after.clear();
    queue.held.clear();
    queue.vertices.clear();
    std::lock_guard<std::mutex> lock(gQueueLock);
    giveStorageBack(queue.draws, gQueue.draws);
    giveStorageBack(queue.after, gQueue.after);
    giveStorageBack(queue.vertices, gQueue.vertices);
    giveStorageBack(queue.held.pipelines, gQueue.held.pipelines);
    for (size_t k = 0; k < 3; ++k)
        giveStorageBack(queue.held.textures[k], gQueue.held.textures[k]);
    // The raster threads have just read the draws' storage, which the next
    // draws are written into: its lines are asked for back now, all at
    // once, rather than one store at a time as those draws are written.
    if (gQueue.draws.empty() && gQueue.after.empty() && gQueue.vertices.empty())
    {
        prefetchForWrite(gQueue.draws.data(), gQueue.draws.capacity() * sizeof(QueuedDraw));
        prefetchForWrite(gQueue.after.data(), gQueue.after.capacity() * sizeof(QueuedDraw));
        prefetchForWrite(gQueue.vertices.data(), gQueue.vertices.capacity() * sizeof(WinVertex));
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
    // Only a function called per pixel reads the fragment buffers as such;
    // the inline shades take a colour or a matrix from one of them.
    std::optional<StageBuffers> fragmentBuffers;
    if (ctx.plan->shade == Shade::Other)
        ctx.fragmentBuffers =
            &fragmentBuffers.emplace(stageBuffers(s.fragmentBuffers, s.fragmentOffsets, s.fragmentBound));
    if (ctx.plan->shade == Shade::SpriteMesh || ctx.plan->shade == Shade::SpriteColor)
        readBound(s.fragmentBuffers[1], s.fragmentOffsets[1], ctx.uniformColour);
    if (ctx.plan->shade == Shade::SpriteHUE)
        readBound(s.fragmentBuffers[0], s.fragmentOffsets[0], ctx.hueMatrix);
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

    // Shaded in place into storage that the thread keeps from draw to draw,
    // so that the varyings are not copied while the shader's stores are in
    // flight; a queued draw's are copied into the queue's.
    const StageBuffers vertexBuffers = stageBuffers(s.vertexBuffers, s.vertexOffsets, s.vertexBound);
    static thread_local std::vector<WinVertex> shaded;
    shaded.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        WinVertex& w = shaded[i];
        w.v = Varyings{};
        vf.vertex(VertexInput{vertexBuffers, indices ? indices[first + i] : first + i}, w.v);
        toWindow(w, s.viewport);
    }
    const Vertices verts(shaded);

    // Draws of the inline shades wait in the queue when several raster
    // threads can share them; one that samples its own target, one that
    // calls a fragment function per pixel (which may read buffers as they
    // are then) and any draw while a capture records run the queue first
    // and then themselves. A draw of another target than the queue's joins
    // it as a draw after those (see DrawQueue) where it can; else it runs
    // the queue first and starts a new one.
    const bool deferred = ctx.plan->shade != Shade::Other && texture != &color && (!stencil || texture != stencil) &&
                          !capture::recording();
    std::unique_lock<std::mutex> queue(gQueueLock, std::defer_lock);
    bool after = false;
    std::optional<RowsRead> rowsRead;
    if (deferred)
    {
        queue.lock();
        if (!gQueue.draws.empty() && gQueue.draws.front().color != &color)
        {
            const Texture* first = gQueue.draws.front().color;
            if (texture == first)
                rowsRead = rowsReadOf(ctx, type, verts, *texture);
            after = !stencil && (texture != first || rowsRead) &&
                    (gQueue.after.empty() ? !samples(gQueue.draws, &color) : gQueue.after.front().color == &color);
            if (!after)
            {
                queue.unlock();
                flushDraws();
                queue.lock();
                rowsRead.reset();
            }
        }
        else if (!gQueue.after.empty())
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
    const bool hides = hidesWhatIsUnder(ctx, type, verts, stencil, texture);
    // Only the sprite loop asks whether a texture holds a single value; a
    // texture that the draw itself writes is looked at as it is drawn. A
    // draw that waits for the queued draws of the texture it samples (see
    // rowsRead) knows nothing of texels not drawn yet: it takes none of the
    // answers that would skip them.
    if (rowsRead)
    {
        ctx.uniformKnown = true;
    }
    else if (texture && texture != &color && texture != stencil && ctx.plan->shade == Shade::Sprite)
    {
        ctx.uniformKnown = true;
        ctx.uniformWord = texture->uniformWord();
        // A blended copy, which takes white vertex colours, passes over the
        // texture's clear texels.
        bool white = ctx.plan->blend == BlendKind::Alpha;
        for (size_t i = 0; white && i < verts.size(); ++i)
            white = isWhite(verts[i].v.color);
        if (white)
            ctx.alphaRuns = texture->alphaRuns();
    }
    color.forgetTexels();
    if (stencil)
    {
        stencil->settle();
        stencil->forgetTexels();
    }
    // The part of the target's clear that the draw reaches is written by
    // whoever runs it, in the bands of rows it runs in.
    DrawnBox box = drawnBox(ctx, verts);
    ClaimedFill fill;
    if (color.hasDeferredFill())
    {
        if (ctx.plan->replaces && !stencil && coversWholeTarget(ctx, type, verts, color))
            color.dropDeferredFill();
        else if (box.pixels() > 0)
            fill = color.claimRegion(uint32_t(box.x0), uint32_t(box.y0), uint32_t(box.x1), uint32_t(box.y1));
    }
    ctx.color = color.data();
    if (stencil)
    {
        ctx.stencil = stencil->data();
        ctx.stencilWidth = stencil->width();
    }

    if (deferred)
    {
        std::vector<QueuedDraw>& list = after ? gQueue.after : gQueue.draws;
        static const TextureRef kNone;
        gQueue.add(list, ctx, type, verts, box, fill, hides, s.pipeline, s.pass.colorAttachment0.texture,
                   stencil ? s.pass.stencilAttachment.texture : kNone, texture ? s.fragmentTexture : kNone,
                   rowsRead ? &*rowsRead : nullptr);
        // Asks for the next draw's place ahead, and for that of a quad's
        // vertices: the storage serves frame after frame, and its lines are
        // out of this thread's cache or shared with the raster threads'.
        if (list.size() < list.capacity())
            prefetchForWrite(list.data() + list.size(), sizeof(QueuedDraw));
        const std::vector<WinVertex>& stored = gQueue.vertices;
        prefetchForWrite(stored.data() + stored.size(),
                         std::min<size_t>(stored.capacity() - stored.size(), 6) * sizeof(WinVertex));
        return;
    }
    runDraws(OneView{ctx, type, verts, box, fill, &color}, 1, box.pixels() + claimedTexels(fill) / kFillTexelsAPixel);
}

}  // namespace detail

RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& d)
    : mDescriptor(d), mPlan(std::make_unique<detail::PipelinePlan>(detail::planPipeline(d)))
{
}

RenderPipelineState::~RenderPipelineState() = default;

}  // namespace mtl
