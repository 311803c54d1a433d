#include "Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "PixelCodec.h"
#include "Sampler.h"

namespace mtl::detail {
namespace {

constexpr int kSubBits = 8;  // window coordinates snap to 1/256 pixel
constexpr int64_t kSubOne = int64_t(1) << kSubBits;
constexpr float kGuardBand = float(1 << 22);  // farther vertices drop the primitive

uint32_t quantise(float v, uint32_t max)
{
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return uint32_t(std::floor(v * float(max) + 0.5f));
}

struct WinVertex {
    float x = 0, y = 0;
    bool valid = false;
    Varyings v;
};

// Everything the per-pixel work reads, gathered once per draw.
struct DrawContext {
    uint8_t* color = nullptr;
    PixelFormat colorFormat = PixelFormat::Invalid;
    uint32_t colorWidth = 0;
    size_t texelBytes = 0;
    ChannelMax channelMax = {};
    uint8_t* stencil = nullptr;
    uint32_t stencilWidth = 0;
    StencilDescriptor front, back;
    uint32_t stencilReference = 0;
    const RenderPipelineColorAttachmentDescriptor* blend = nullptr;
    FragmentFn fragment = nullptr;
    StageBuffers fragmentBuffers;
    const Texture* texture = nullptr;
    SamplerDescriptor samplerDescriptor;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // pixels, end exclusive
    CullMode cull = CullMode::None;
};

float factor(BlendFactor f, const float src[4], const float dst[4], int c)
{
    // In the alpha equation (c = 3) the colour factors take the alpha component.
    switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::SourceColor: return src[c];
    case BlendFactor::OneMinusSourceColor: return 1 - src[c];
    case BlendFactor::SourceAlpha: return src[3];
    case BlendFactor::OneMinusSourceAlpha: return 1 - src[3];
    case BlendFactor::DestinationColor: return dst[c];
    case BlendFactor::OneMinusDestinationColor: return 1 - dst[c];
    case BlendFactor::DestinationAlpha: return dst[3];
    case BlendFactor::OneMinusDestinationAlpha: return 1 - dst[3];
    }
    return 0;
}

bool stencilCompare(CompareFunction f, uint32_t ref, uint32_t stored)
{
    switch (f) {
    case CompareFunction::Never: return false;
    case CompareFunction::Equal: return ref == stored;
    default: return true;
    }
}

uint32_t stencilApply(StencilOperation op, uint32_t v)
{
    switch (op) {
    case StencilOperation::Zero: return 0;
    case StencilOperation::IncrementClamp: return v < 255 ? v + 1 : 255;
    case StencilOperation::DecrementClamp: return v > 0 ? v - 1 : 0;
    default: return v;
    }
}

// Stencil test and update; false when the fragment is discarded.
bool stencilPass(const DrawContext& ctx, int x, int y, bool frontFacing)
{
    if (!ctx.stencil)
        return true;
    const StencilDescriptor& d = frontFacing ? ctx.front : ctx.back;
    uint8_t& s = ctx.stencil[size_t(y) * ctx.stencilWidth + x];
    bool pass = stencilCompare(d.stencilCompareFunction, ctx.stencilReference & d.readMask, s & d.readMask);
    uint32_t next = stencilApply(pass ? d.depthStencilPassOperation : d.stencilFailureOperation, s);
    s = uint8_t((s & ~d.writeMask) | (next & d.writeMask));
    return pass;
}

void writeColor(const DrawContext& ctx, int x, int y, Float4 out)
{
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + x) * ctx.texelBytes;
    uint32_t dstInt[4];
    unpack(ctx.colorFormat, p, dstInt);
    float src[4] = {out.x, out.y, out.z, out.w};
    for (float& v : src)
        v = std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f);
    float dst[4];
    for (int c = 0; c < 4; ++c)
        dst[c] = float(dstInt[c]) / float(ctx.channelMax.c[c]);
    const RenderPipelineColorAttachmentDescriptor& b = *ctx.blend;
    static constexpr uint32_t kMaskBit[4] = {ColorWriteMaskRed, ColorWriteMaskGreen, ColorWriteMaskBlue,
                                             ColorWriteMaskAlpha};
    uint32_t result[4];
    for (int c = 0; c < 4; ++c) {
        float v = src[c];
        if (b.blendingEnabled) {
            bool alpha = c == 3;
            float sf = factor(alpha ? b.sourceAlphaBlendFactor : b.sourceRGBBlendFactor, src, dst, c);
            float df = factor(alpha ? b.destinationAlphaBlendFactor : b.destinationRGBBlendFactor, src, dst, c);
            v = src[c] * sf + dst[c] * df;
        }
        result[c] = (b.writeMask & kMaskBit[c]) ? quantise(v, ctx.channelMax.c[c]) : dstInt[c];
    }
    pack(ctx.colorFormat, result, p);
}

void shade(const DrawContext& ctx, int x, int y, const Varyings& in, bool frontFacing, const Sampler* sampler)
{
    if (!stencilPass(ctx, x, y, frontFacing))
        return;
    FragmentInput input{ctx.fragmentBuffers, sampler, in};
    writeColor(ctx, x, y, ctx.fragment(input));
}

void lerp(const Varyings& a, const Varyings& b, float t, Varyings& out)
{
    out.uv[0] = a.uv[0] + (b.uv[0] - a.uv[0]) * t;
    out.uv[1] = a.uv[1] + (b.uv[1] - a.uv[1]) * t;
    out.color.x = a.color.x + (b.color.x - a.color.x) * t;
    out.color.y = a.color.y + (b.color.y - a.color.y) * t;
    out.color.z = a.color.z + (b.color.z - a.color.z) * t;
    out.color.w = a.color.w + (b.color.w - a.color.w) * t;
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

struct Edge {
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

void triangle(const DrawContext& ctx, const WinVertex& v0, const WinVertex& v1, const WinVertex& v2)
{
    if (!v0.valid || !v1.valid || !v2.valid)
        return;
    int64_t x[3], y[3];
    const WinVertex* v[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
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
    if (!front) {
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

    std::optional<Sampler> sampler;
    if (ctx.texture)
        sampler.emplace(*ctx.texture, ctx.samplerDescriptor, minifies(ctx, *v[0], *v[1], *v[2]));
    const Sampler* samplerPtr = sampler ? &*sampler : nullptr;
    double inv = 1.0 / double(area);
    Varyings in;
    for (int py = minY; py <= maxY; ++py) {
        int64_t cy = int64_t(py) * kSubOne + kSubOne / 2;
        for (int px = minX; px <= maxX; ++px) {
            int64_t cx = int64_t(px) * kSubOne + kSubOne / 2;
            int64_t w0 = e12.at(cx, cy), w1 = e20.at(cx, cy), w2 = e01.at(cx, cy);
            if (w0 < 0 || w1 < 0 || w2 < 0 || (w0 == 0 && !e12.topLeft) || (w1 == 0 && !e20.topLeft) ||
                (w2 == 0 && !e01.topLeft))
                continue;
            float b0 = float(w0 * inv), b1 = float(w1 * inv), b2 = float(w2 * inv);
            const Varyings &a = v[0]->v, &b = v[1]->v, &c = v[2]->v;
            in.uv[0] = a.uv[0] * b0 + b.uv[0] * b1 + c.uv[0] * b2;
            in.uv[1] = a.uv[1] * b0 + b.uv[1] * b1 + c.uv[1] * b2;
            in.color.x = a.color.x * b0 + b.color.x * b1 + c.color.x * b2;
            in.color.y = a.color.y * b0 + b.color.y * b1 + c.color.y * b2;
            in.color.z = a.color.z * b0 + b.color.z * b1 + c.color.z * b2;
            in.color.w = a.color.w * b0 + b.color.w * b1 + c.color.w * b2;
            shade(ctx, px, py, in, front, samplerPtr);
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
    std::optional<Sampler> sampler;
    if (ctx.texture)
        sampler.emplace(*ctx.texture, ctx.samplerDescriptor, false);
    float dx = b.x - a.x, dy = b.y - a.y;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
    float span = end - start;
    if (span == 0)
        return;
    int first = int(std::ceil(std::min(start, end) - 0.5f)), last = int(std::ceil(std::max(start, end) - 0.5f));
    Varyings in;
    for (int i = first; i < last + 1; ++i) {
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
        lerp(a.v, b.v, t, in);
        shade(ctx, px, py, in, true, sampler ? &*sampler : nullptr);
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
    std::optional<Sampler> sampler;
    if (ctx.texture)
        sampler.emplace(*ctx.texture, ctx.samplerDescriptor, false);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            shade(ctx, x, y, p.v, true, sampler ? &*sampler : nullptr);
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
    for (uint32_t i = 0; i < kMaxBufferSlots; ++i) {
        if (!buffers[i] || offsets[i] > buffers[i]->length())
            continue;
        s.bytes[i] = static_cast<const uint8_t*>(buffers[i]->contents()) + offsets[i];
        s.length[i] = buffers[i]->length() - offsets[i];
    }
    return s;
}

void clip(DrawContext& ctx, const RenderCommandEncoder::State& s, const Texture& color, const Texture* stencil)
{
    const Viewport& vp = s.viewport;
    ctx.clipX0 = std::max(0, int(std::ceil(vp.originX - 0.5)));
    ctx.clipY0 = std::max(0, int(std::ceil(vp.originY - 0.5)));
    ctx.clipX1 = std::min(int(color.width()), int(std::ceil(vp.originX + vp.width - 0.5)));
    ctx.clipY1 = std::min(int(color.height()), int(std::ceil(vp.originY + vp.height - 0.5)));
    if (stencil) {
        ctx.clipX1 = std::min(ctx.clipX1, int(stencil->width()));
        ctx.clipY1 = std::min(ctx.clipY1, int(stencil->height()));
    }
}

// Locks each distinct texture the draw touches, in address order.
class DrawLocks {
public:
    explicit DrawLocks(std::vector<const Texture*> textures)
    {
        std::sort(textures.begin(), textures.end());
        textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
        for (const Texture* t : textures)
            if (t)
                mLocks.emplace_back(t->lock());
    }

private:
    std::vector<std::unique_lock<std::mutex>> mLocks;
};

}  // namespace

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
    size_t count = size_t(texture.width()) * texture.height();
    for (size_t i = 0; i < count; ++i)
        std::memcpy(texture.data() + i * texel, packed, texel);
}

void clearStencilTarget(Texture& texture, uint32_t value)
{
    std::lock_guard<std::mutex> lock(texture.lock());
    std::memset(texture.data(), int(value & 0xFF), texture.storageSize());
}

void executeDraw(const RenderCommandEncoder::State& s, PrimitiveType type, const uint32_t* indices, uint32_t first,
                 uint32_t count)
{
    const RenderPipelineDescriptor& pipe = s.pipeline->descriptor();
    Texture& color = *s.pass.colorAttachment0.texture;
    Texture* stencil = pipe.stencilAttachmentPixelFormat == PixelFormat::Stencil8 ? s.pass.stencilAttachment.texture.get()
                                                                                  : nullptr;
    const FunctionInfo& vf = pipe.vertexFunction->info();
    const FunctionInfo& ff = pipe.fragmentFunction->info();

    DrawContext ctx;
    ctx.colorFormat = color.pixelFormat();
    ctx.colorWidth = color.width();
    ctx.texelBytes = bitsPerPixel(ctx.colorFormat) / 8;
    ctx.channelMax = channelMax(ctx.colorFormat);
    ctx.blend = &pipe.colorAttachment0;
    ctx.fragment = ff.fragment;
    ctx.fragmentBuffers = stageBuffers(s.fragmentBuffers, s.fragmentOffsets);
    ctx.texture = ff.samplesTexture ? s.fragmentTexture.get() : nullptr;
    if (s.fragmentSampler)
        ctx.samplerDescriptor = s.fragmentSampler->descriptor();
    ctx.cull = s.cullMode;
    if (s.depthStencil) {
        ctx.front = s.depthStencil->descriptor().frontFaceStencil;
        ctx.back = s.depthStencil->descriptor().backFaceStencil;
    }
    ctx.stencilReference = s.stencilReference;
    clip(ctx, s, color, stencil);

    StageBuffers vertexBuffers = stageBuffers(s.vertexBuffers, s.vertexOffsets);
    std::vector<WinVertex> verts(count);
    for (uint32_t i = 0; i < count; ++i) {
        Varyings v;
        vf.vertex(VertexInput{vertexBuffers, indices ? indices[first + i] : first + i}, v);
        verts[i] = toWindow(v, s.viewport);
    }

    DrawLocks locks({&color, stencil, ctx.texture});
    ctx.color = color.data();
    if (stencil) {
        ctx.stencil = stencil->data();
        ctx.stencilWidth = stencil->width();
    }
    switch (type) {
    case PrimitiveType::Point:
        for (uint32_t i = 0; i < count; ++i)
            point(ctx, verts[i]);
        break;
    case PrimitiveType::Line:
        for (uint32_t i = 0; i + 1 < count; i += 2)
            line(ctx, verts[i], verts[i + 1]);
        break;
    case PrimitiveType::LineStrip:
        for (uint32_t i = 0; i + 1 < count; ++i)
            line(ctx, verts[i], verts[i + 1]);
        break;
    case PrimitiveType::Triangle:
        for (uint32_t i = 0; i + 2 < count; i += 3)
            triangle(ctx, verts[i], verts[i + 1], verts[i + 2]);
        break;
    case PrimitiveType::TriangleStrip:
        // Odd triangles swap their first two vertices to keep the strip's winding.
        for (uint32_t i = 0; i + 2 < count; ++i) {
            if (i % 2 == 0)
                triangle(ctx, verts[i], verts[i + 1], verts[i + 2]);
            else
                triangle(ctx, verts[i + 1], verts[i], verts[i + 2]);
        }
        break;
    }
}

}  // namespace mtl::detail
