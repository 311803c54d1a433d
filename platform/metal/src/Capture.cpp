#include "metal/Capture.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "PixelCodec.h"
#include "Rasterizer.h"
#include "metal/Validation.h"

namespace mtl
{

// ---- The recording, as the file holds it

namespace
{

constexpr char kMagic[8] = {'Z', 'Y', 'R', 'G', 'P', 'U', 'C', '1'};
constexpr uint32_t kVersion = 1;
// Bounds of what a file may ask for, well above any frame of the game.
constexpr uint32_t kMaxTextures = 4096;
constexpr uint32_t kMaxPasses = 256;
constexpr uint32_t kMaxDraws = 65536;
constexpr uint32_t kMaxVertices = 1u << 20;        // per draw
constexpr size_t kMaxBufferBytes = 64u << 20;      // per buffer copy
constexpr uint64_t kMaxTexelBytes = 128ull << 20;  // all textures together
constexpr size_t kMaxName = 64;

struct CapturedTexture
{
    TextureDescriptor descriptor;
    bool hasTexels = false;
    std::vector<uint8_t> texels;  // the whole storage, rows top to bottom
    TextureRef made;              // replay only
};

struct CapturedBuffer
{
    uint32_t slot = 0;
    std::vector<uint8_t> bytes;
    BufferRef made;  // replay only
};

struct CapturedDraw
{
    std::string vertexFunction, fragmentFunction;
    RenderPipelineColorAttachmentDescriptor colour;
    PixelFormat stencilFormat = PixelFormat::Invalid;
    Viewport viewport;
    CullMode cull = CullMode::None;
    uint32_t stencilReference = 0;
    bool hasDepthStencil = false;
    DepthStencilDescriptor depthStencil;
    bool hasSampler = false;
    SamplerDescriptor sampler;
    int32_t texture = -1;
    std::vector<CapturedBuffer> vertexBuffers, fragmentBuffers;
    PrimitiveType type = PrimitiveType::Triangle;
    uint32_t first = 0, count = 0;
    std::vector<uint16_t> indices;  // empty: not indexed
    // Replay only.
    RenderPipelineStateRef pipeline;
    DepthStencilStateRef depthStencilState;
    SamplerStateRef samplerState;
    BufferRef indexBuffer;
};

struct CapturedPass
{
    int32_t colour = -1;
    LoadAction load = LoadAction::Load;
    ClearColor clear;
    int32_t stencil = -1;
    LoadAction stencilLoad = LoadAction::Load;
    uint32_t clearStencil = 0;
    std::vector<CapturedDraw> draws;
};

}  // namespace

struct CaptureReplay::Recording
{
    std::vector<CapturedTexture> textures;
    std::vector<CapturedPass> passes;
};

namespace
{

// ---- Recording

struct Recorder
{
    std::mutex lock;
    bool active = false;
    std::atomic<bool> maybeActive{false};  // read without the lock by every draw
    CaptureReplay::Recording recording;
    std::vector<TextureRef> seen;  // held, so that no address is reused while recording
};

Recorder& recorder()
{
    static Recorder r;
    return r;
}

// The texture's whole storage, its deferred fill written first.
std::vector<uint8_t> storageOf(Texture& texture)
{
    std::lock_guard<TextureLock> lock(texture.lock());
    texture.settle();
    return std::vector<uint8_t>(texture.data(), texture.data() + texture.storageSize());
}

// The texture's index in the recording; its texels are taken when it is new
// and they come from before the capture.
int32_t textureIndex(Recorder& r, const TextureRef& texture, bool readsOldTexels)
{
    if (!texture)
        return -1;
    for (size_t i = 0; i < r.seen.size(); ++i)
        if (r.seen[i] == texture)
            return int32_t(i);
    CapturedTexture t;
    t.descriptor = TextureDescriptor::texture2D(texture->pixelFormat(), texture->width(), texture->height(), false);
    t.descriptor.usage = texture->usage();
    if (readsOldTexels)
    {
        t.hasTexels = true;
        t.texels = storageOf(*texture);
    }
    r.seen.push_back(texture);
    r.recording.textures.push_back(std::move(t));
    return int32_t(r.seen.size() - 1);
}

void copyBuffers(const BufferRef* buffers, const size_t* offsets, size_t firstSlotBytes, bool vertexStage,
                 std::vector<CapturedBuffer>& out)
{
    for (uint32_t slot = 0; slot < kMaxBufferSlots; ++slot)
    {
        if (!buffers[slot] || offsets[slot] > buffers[slot]->length())
            continue;
        size_t available = buffers[slot]->length() - offsets[slot];
        size_t n =
            vertexStage && slot == 0 ? std::min(firstSlotBytes, available) : std::min(kCapturedBufferBytes, available);
        if (n == 0)
            continue;
        const uint8_t* from = static_cast<const uint8_t*>(buffers[slot]->contents()) + offsets[slot];
        out.push_back({slot, std::vector<uint8_t>(from, from + n), nullptr});
    }
}

// ---- The file: little-endian fields, names with a length byte

class Writer
{
public:
    void u8(uint8_t v) { mBytes.push_back(v); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void f64(double v) { raw(&v, 8); }
    void raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        mBytes.insert(mBytes.end(), b, b + n);
    }
    void name(const std::string& s)
    {
        u8(uint8_t(std::min(s.size(), kMaxName)));
        raw(s.data(), std::min(s.size(), kMaxName));
    }
    void blob(const std::vector<uint8_t>& b)
    {
        u32(uint32_t(b.size()));
        raw(b.data(), b.size());
    }
    std::vector<uint8_t>& bytes() { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

void writeStencil(Writer& w, const StencilDescriptor& s)
{
    w.u32(uint32_t(s.stencilCompareFunction));
    w.u32(uint32_t(s.stencilFailureOperation));
    w.u32(uint32_t(s.depthFailureOperation));
    w.u32(uint32_t(s.depthStencilPassOperation));
    w.u32(s.readMask);
    w.u32(s.writeMask);
}

void writeBuffers(Writer& w, const std::vector<CapturedBuffer>& buffers)
{
    w.u8(uint8_t(buffers.size()));
    for (const CapturedBuffer& b : buffers)
    {
        w.u8(uint8_t(b.slot));
        w.blob(b.bytes);
    }
}

bool serialise(const CaptureReplay::Recording& rec, std::vector<uint8_t>& out)
{
    Writer w;
    w.raw(kMagic, sizeof kMagic);
    w.u32(kVersion);
    w.u32(uint32_t(rec.textures.size()));
    for (const CapturedTexture& t : rec.textures)
    {
        w.u32(uint32_t(t.descriptor.pixelFormat));
        w.u32(t.descriptor.width);
        w.u32(t.descriptor.height);
        w.u32(t.descriptor.usage);
        w.u8(t.hasTexels ? 1 : 0);
        if (!t.hasTexels)
            continue;
        uLongf packed = compressBound(uLong(t.texels.size()));
        std::vector<uint8_t> z(packed);
        if (compress2(z.data(), &packed, t.texels.data(), uLong(t.texels.size()), 6) != Z_OK)
            return false;
        z.resize(packed);
        w.blob(z);
    }
    w.u32(uint32_t(rec.passes.size()));
    for (const CapturedPass& p : rec.passes)
    {
        w.i32(p.colour);
        w.u32(uint32_t(p.load));
        w.f64(p.clear.red), w.f64(p.clear.green), w.f64(p.clear.blue), w.f64(p.clear.alpha);
        w.i32(p.stencil);
        w.u32(uint32_t(p.stencilLoad));
        w.u32(p.clearStencil);
        w.u32(uint32_t(p.draws.size()));
        for (const CapturedDraw& d : p.draws)
        {
            w.name(d.vertexFunction);
            w.name(d.fragmentFunction);
            w.u32(uint32_t(d.colour.pixelFormat));
            w.u8(d.colour.blendingEnabled ? 1 : 0);
            w.u32(d.colour.writeMask);
            w.u32(uint32_t(d.colour.sourceRGBBlendFactor));
            w.u32(uint32_t(d.colour.sourceAlphaBlendFactor));
            w.u32(uint32_t(d.colour.destinationRGBBlendFactor));
            w.u32(uint32_t(d.colour.destinationAlphaBlendFactor));
            w.u32(uint32_t(d.stencilFormat));
            const Viewport& v = d.viewport;
            w.f64(v.originX), w.f64(v.originY), w.f64(v.width), w.f64(v.height), w.f64(v.znear), w.f64(v.zfar);
            w.u32(uint32_t(d.cull));
            w.u32(d.stencilReference);
            w.u8(d.hasDepthStencil ? 1 : 0);
            if (d.hasDepthStencil)
            {
                writeStencil(w, d.depthStencil.frontFaceStencil);
                writeStencil(w, d.depthStencil.backFaceStencil);
            }
            w.u8(d.hasSampler ? 1 : 0);
            if (d.hasSampler)
            {
                w.u32(uint32_t(d.sampler.minFilter));
                w.u32(uint32_t(d.sampler.magFilter));
                w.u32(uint32_t(d.sampler.sAddressMode));
                w.u32(uint32_t(d.sampler.tAddressMode));
            }
            w.i32(d.texture);
            writeBuffers(w, d.vertexBuffers);
            writeBuffers(w, d.fragmentBuffers);
            w.u32(uint32_t(d.type));
            w.u32(d.first);
            w.u32(d.count);
            w.u8(d.indices.empty() ? 0 : 1);
            for (uint16_t i : d.indices)
                w.u16(i);
        }
    }
    out = std::move(w.bytes());
    return true;
}

// Reads what serialise wrote; every field is checked before it is used.
class Reader
{
public:
    Reader(const uint8_t* p, size_t n) : mAt(p), mEnd(p + n) {}

    bool raw(void* out, size_t n)
    {
        if (!mOk || size_t(mEnd - mAt) < n)
            return mOk = false;
        std::memcpy(out, mAt, n);
        mAt += n;
        return true;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        raw(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = 0;
        raw(&v, 2);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }
    int32_t i32()
    {
        int32_t v = 0;
        raw(&v, 4);
        return v;
    }
    double f64()
    {
        double v = 0;
        raw(&v, 8);
        if (!(v == v) || v - v != 0)  // NaN or infinite
            mOk = false;
        return v;
    }
    bool flag()
    {
        uint8_t v = u8();
        if (v > 1)
            mOk = false;
        return v == 1;
    }
    std::string name()
    {
        uint8_t n = u8();
        std::string s(n, '\0');
        raw(s.data(), n);
        return s;
    }
    bool blob(std::vector<uint8_t>& out, size_t max)
    {
        uint32_t n = u32();
        if (!mOk || n > max || size_t(mEnd - mAt) < n)
            return mOk = false;
        out.assign(mAt, mAt + n);
        mAt += n;
        return true;
    }
    // A value that must be one of the listed ones.
    template <class E, size_t N>
    E oneOf(const E (&allowed)[N])
    {
        uint32_t v = u32();
        for (E e : allowed)
            if (uint32_t(e) == v)
                return e;
        mOk = false;
        return allowed[0];
    }
    void fail() { mOk = false; }
    bool ok() const { return mOk; }
    bool atEnd() const { return mAt == mEnd; }

private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
    bool mOk = true;
};

constexpr PixelFormat kFormats[] = {
    PixelFormat::B5G6R5Unorm,     PixelFormat::ABGR4Unorm,      PixelFormat::RGBA8Unorm, PixelFormat::BGRA8Unorm,
    PixelFormat::PVRTC_RGBA_2BPP, PixelFormat::PVRTC_RGBA_4BPP, PixelFormat::Stencil8};
constexpr PixelFormat kOptionalFormats[] = {PixelFormat::Invalid,    PixelFormat::B5G6R5Unorm, PixelFormat::ABGR4Unorm,
                                            PixelFormat::RGBA8Unorm, PixelFormat::BGRA8Unorm,  PixelFormat::Stencil8};
constexpr BlendFactor kFactors[] = {BlendFactor::Zero,
                                    BlendFactor::One,
                                    BlendFactor::SourceColor,
                                    BlendFactor::OneMinusSourceColor,
                                    BlendFactor::SourceAlpha,
                                    BlendFactor::OneMinusSourceAlpha,
                                    BlendFactor::DestinationColor,
                                    BlendFactor::OneMinusDestinationColor,
                                    BlendFactor::DestinationAlpha,
                                    BlendFactor::OneMinusDestinationAlpha};
constexpr LoadAction kLoads[] = {LoadAction::Load, LoadAction::Clear};
constexpr CompareFunction kCompares[] = {CompareFunction::Never, CompareFunction::Equal, CompareFunction::Always};
constexpr StencilOperation kStencilOps[] = {StencilOperation::Keep, StencilOperation::Zero,
                                            StencilOperation::IncrementClamp, StencilOperation::DecrementClamp};
constexpr SamplerMinMagFilter kFilters[] = {SamplerMinMagFilter::Nearest, SamplerMinMagFilter::Linear};
constexpr SamplerAddressMode kAddressModes[] = {SamplerAddressMode::ClampToEdge, SamplerAddressMode::Repeat,
                                                SamplerAddressMode::MirrorRepeat};
constexpr CullMode kCulls[] = {CullMode::None, CullMode::Back};
constexpr PrimitiveType kPrimitives[] = {PrimitiveType::Point, PrimitiveType::Line, PrimitiveType::LineStrip,
                                         PrimitiveType::Triangle, PrimitiveType::TriangleStrip};

// The bytes of a texture's level 0, as the texture stores them: PVRTC in
// blocks of 8 bytes for 4 x 4 (4 bpp) or 8 x 4 (2 bpp) texels, at least 2 x 2 blocks.
uint64_t storageBytes(const TextureDescriptor& d)
{
    if (detail::isCompressed(d.pixelFormat))
    {
        bool twoBpp = d.pixelFormat == PixelFormat::PVRTC_RGBA_2BPP;
        uint64_t blocksX = std::max<uint64_t>((d.width + (twoBpp ? 7 : 3)) / (twoBpp ? 8 : 4), 2);
        uint64_t blocksY = std::max<uint64_t>((d.height + 3) / 4, 2);
        return blocksX * blocksY * 8;
    }
    return uint64_t(d.width) * d.height * bitsPerPixel(d.pixelFormat) / 8;
}

StencilDescriptor readStencil(Reader& r)
{
    StencilDescriptor s;
    s.stencilCompareFunction = r.oneOf(kCompares);
    s.stencilFailureOperation = r.oneOf(kStencilOps);
    s.depthFailureOperation = r.oneOf(kStencilOps);
    s.depthStencilPassOperation = r.oneOf(kStencilOps);
    s.readMask = r.u32();
    s.writeMask = r.u32();
    return s;
}

bool readBuffers(Reader& r, std::vector<CapturedBuffer>& out)
{
    uint8_t n = r.u8();
    for (uint8_t i = 0; i < n && r.ok(); ++i)
    {
        CapturedBuffer b;
        b.slot = r.u8();
        if (b.slot >= kMaxBufferSlots || !r.blob(b.bytes, kMaxBufferBytes) || b.bytes.empty())
            return false;
        for (const CapturedBuffer& other : out)
            if (other.slot == b.slot)
                return false;
        out.push_back(std::move(b));
    }
    return r.ok();
}

bool readDraw(Reader& r, uint32_t textures, CapturedDraw& d)
{
    d.vertexFunction = r.name();
    d.fragmentFunction = r.name();
    d.colour.pixelFormat = r.oneOf(kOptionalFormats);
    d.colour.blendingEnabled = r.flag();
    d.colour.writeMask = r.u32();
    if (d.colour.writeMask > ColorWriteMaskAll)
        r.fail();
    d.colour.sourceRGBBlendFactor = r.oneOf(kFactors);
    d.colour.sourceAlphaBlendFactor = r.oneOf(kFactors);
    d.colour.destinationRGBBlendFactor = r.oneOf(kFactors);
    d.colour.destinationAlphaBlendFactor = r.oneOf(kFactors);
    d.stencilFormat = r.oneOf(kOptionalFormats);
    Viewport& v = d.viewport;
    v.originX = r.f64(), v.originY = r.f64(), v.width = r.f64(), v.height = r.f64(), v.znear = r.f64(),
    v.zfar = r.f64();
    d.cull = r.oneOf(kCulls);
    d.stencilReference = r.u32();
    d.hasDepthStencil = r.flag();
    if (d.hasDepthStencil)
    {
        d.depthStencil.frontFaceStencil = readStencil(r);
        d.depthStencil.backFaceStencil = readStencil(r);
    }
    d.hasSampler = r.flag();
    if (d.hasSampler)
    {
        d.sampler.minFilter = r.oneOf(kFilters);
        d.sampler.magFilter = r.oneOf(kFilters);
        d.sampler.sAddressMode = r.oneOf(kAddressModes);
        d.sampler.tAddressMode = r.oneOf(kAddressModes);
    }
    d.texture = r.i32();
    if (d.texture < -1 || d.texture >= int32_t(textures))
        r.fail();
    if (!readBuffers(r, d.vertexBuffers) || !readBuffers(r, d.fragmentBuffers))
        return false;
    d.type = r.oneOf(kPrimitives);
    d.first = r.u32();
    d.count = r.u32();
    if (d.count > kMaxVertices || d.first > kMaxVertices)
        r.fail();
    if (r.flag() && r.ok())
    {
        d.indices.resize(d.count);
        for (uint16_t& i : d.indices)
            i = r.u16();
    }
    return r.ok();
}

bool readRecording(Reader& r, CaptureReplay::Recording& rec)
{
    char magic[sizeof kMagic];
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || r.u32() != kVersion)
        return false;
    uint32_t textures = r.u32();
    if (!r.ok() || textures > kMaxTextures)
        return false;
    uint64_t texelBytes = 0;
    for (uint32_t i = 0; i < textures && r.ok(); ++i)
    {
        CapturedTexture t;
        t.descriptor.pixelFormat = r.oneOf(kFormats);
        t.descriptor.width = r.u32();
        t.descriptor.height = r.u32();
        t.descriptor.usage = r.u32();
        if (!r.ok() || t.descriptor.width == 0 || t.descriptor.height == 0 || t.descriptor.width > 16384 ||
            t.descriptor.height > 16384 || t.descriptor.usage > (TextureUsageShaderRead | TextureUsageRenderTarget))
            return false;
        // Every texture is made on the device, texels or not.
        texelBytes += storageBytes(t.descriptor);
        if (texelBytes > kMaxTexelBytes)
            return false;
        t.hasTexels = r.flag();
        if (t.hasTexels)
        {
            std::vector<uint8_t> packed;
            if (!r.blob(packed, kMaxTexelBytes))
                return false;
            t.texels.resize(storageBytes(t.descriptor));
            uLongf n = uLongf(t.texels.size());
            if (uncompress(t.texels.data(), &n, packed.data(), uLong(packed.size())) != Z_OK || n != t.texels.size())
                return false;
        }
        rec.textures.push_back(std::move(t));
    }
    uint32_t passes = r.u32();
    if (!r.ok() || passes > kMaxPasses)
        return false;
    uint32_t draws = 0;
    for (uint32_t i = 0; i < passes && r.ok(); ++i)
    {
        CapturedPass p;
        p.colour = r.i32();
        p.load = r.oneOf(kLoads);
        p.clear = {r.f64(), r.f64(), r.f64(), r.f64()};
        p.stencil = r.i32();
        p.stencilLoad = r.oneOf(kLoads);
        p.clearStencil = r.u32();
        uint32_t n = r.u32();
        if (!r.ok() || p.colour < 0 || p.colour >= int32_t(textures) || p.stencil < -1 ||
            p.stencil >= int32_t(textures) || n > kMaxDraws - draws)
            return false;
        draws += n;
        p.draws.resize(n);
        for (CapturedDraw& d : p.draws)
            if (!readDraw(r, textures, d))
                return false;
        rec.passes.push_back(std::move(p));
    }
    return r.ok() && r.atEnd();
}

// The replay's objects of one draw; false when the device refuses one.
bool makeDraw(const DeviceRef& device, const Library& library, CapturedDraw& d)
{
    RenderPipelineDescriptor pd;
    pd.vertexFunction = library.newFunctionWithName(d.vertexFunction.c_str());
    pd.fragmentFunction = library.newFunctionWithName(d.fragmentFunction.c_str());
    if (!pd.vertexFunction || !pd.fragmentFunction || pd.vertexFunction->functionType() != FunctionType::Vertex ||
        pd.fragmentFunction->functionType() != FunctionType::Fragment)
        return false;
    pd.colorAttachment0 = d.colour;
    pd.stencilAttachmentPixelFormat = d.stencilFormat;
    d.pipeline = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
    if (!d.pipeline)
        return false;
    if (d.hasDepthStencil)
        d.depthStencilState = device->newDepthStencilStateWithDescriptor(d.depthStencil);
    if (d.hasSampler)
        d.samplerState = device->newSamplerStateWithDescriptor(d.sampler);
    for (std::vector<CapturedBuffer>* list : {&d.vertexBuffers, &d.fragmentBuffers})
        for (CapturedBuffer& b : *list)
            if (!(b.made = device->newBufferWithBytes(b.bytes.data(), b.bytes.size(), 0)))
                return false;
    if (!d.indices.empty() && !(d.indexBuffer = device->newBufferWithBytes(d.indices.data(), d.indices.size() * 2, 0)))
        return false;
    return true;
}

// ---- The environment's capture

struct EnvironmentCapture
{
    uint64_t frame = 0;  // 0: none asked for
    std::string path;
    uint64_t started = 0;
    bool capturing = false;
};

EnvironmentCapture& environmentCapture()
{
    static EnvironmentCapture c = [] {
        EnvironmentCapture e;
        const char* text = std::getenv("ZYR_GPU_CAPTURE");
        if (!text || !*text)
            return e;
        const char* colon = std::strchr(text, ':');
        char* end = nullptr;
        unsigned long long n = std::strtoull(text, &end, 10);
        if (!colon || end != colon || n == 0 || text[0] == '-' || colon[1] == '\0')
        {
            std::fprintf(stderr, "ZYR_GPU_CAPTURE: '%s' is not FRAME:FILE (a frame from 1); no frame is captured\n",
                         text);
            return e;
        }
        e.frame = n;
        e.path = colon + 1;
        return e;
    }();
    return c;
}

}  // namespace

namespace capture
{

void begin()
{
    // A recording reads the textures as draws leave them: none waits while it records.
    detail::flushDraws();
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.lock);
    r.recording = {};
    r.seen.clear();
    r.active = true;
    r.maybeActive.store(true);
}

bool recording()
{
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.lock);
    return r.active;
}

bool end(const std::string& path)
{
    Recorder& r = recorder();
    CaptureReplay::Recording rec;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.active)
            return false;
        r.active = false;
        r.maybeActive.store(false);
        rec = std::move(r.recording);
        r.recording = {};
        r.seen.clear();
    }
    std::vector<uint8_t> bytes;
    if (rec.passes.empty() || !serialise(rec, bytes))
    {
        reportValidation("capture: nothing recorded for " + path);
        return false;
    }
    // Whole or not at all: a file beside it, renamed over the path when written.
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
        {
            std::remove(part.c_str());
            reportValidation("capture: cannot write " + path);
            return false;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0)
    {
        std::remove(part.c_str());
        reportValidation("capture: cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace capture

namespace detail
{

void capturePass(const RenderPassDescriptor& pass)
{
    Recorder& r = recorder();
    if (!r.maybeActive.load())
        return;
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.active || !pass.colorAttachment0.texture)
        return;
    CapturedPass p;
    p.load = pass.colorAttachment0.loadAction;
    p.clear = pass.colorAttachment0.clearColor;
    p.colour = textureIndex(r, pass.colorAttachment0.texture, p.load == LoadAction::Load);
    p.stencilLoad = pass.stencilAttachment.loadAction;
    p.clearStencil = pass.stencilAttachment.clearStencil;
    p.stencil = textureIndex(r, pass.stencilAttachment.texture, p.stencilLoad == LoadAction::Load);
    r.recording.passes.push_back(std::move(p));
}

void captureDraw(const RenderCommandEncoder::State& s, PrimitiveType type, const uint32_t* indices, uint32_t first,
                 uint32_t count)
{
    Recorder& r = recorder();
    if (!r.maybeActive.load())
        return;
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.active || r.recording.passes.empty())
        return;
    const RenderPipelineDescriptor& pipe = s.pipeline->descriptor();
    const FunctionInfo& vf = pipe.vertexFunction->info();
    const FunctionInfo& ff = pipe.fragmentFunction->info();
    CapturedDraw d;
    d.vertexFunction = vf.name ? vf.name : "";
    d.fragmentFunction = ff.name ? ff.name : "";
    d.colour = pipe.colorAttachment0;
    d.stencilFormat = pipe.stencilAttachmentPixelFormat;
    d.viewport = s.viewport;
    d.cull = s.cullMode;
    d.stencilReference = s.stencilReference;
    if (s.depthStencil)
    {
        d.hasDepthStencil = true;
        d.depthStencil = s.depthStencil->descriptor();
    }
    if (s.fragmentSampler)
    {
        d.hasSampler = true;
        d.sampler = s.fragmentSampler->descriptor();
    }
    if (ff.samplesTexture)
        d.texture = textureIndex(r, s.fragmentTexture, true);
    uint32_t maxVertex = first + count - 1;
    if (indices)
    {
        maxVertex = *std::max_element(indices + first, indices + first + count);
        for (uint32_t i = 0; i < count; ++i)
            d.indices.push_back(uint16_t(indices[first + i]));
    }
    copyBuffers(s.vertexBuffers, s.vertexOffsets, (size_t(maxVertex) + 1) * vf.vertexStride, true, d.vertexBuffers);
    copyBuffers(s.fragmentBuffers, s.fragmentOffsets, 0, false, d.fragmentBuffers);
    d.type = type;
    d.first = indices ? 0 : first;
    d.count = count;
    r.recording.passes.back().draws.push_back(std::move(d));
}

void captureFrameStarted()
{
    EnvironmentCapture& e = environmentCapture();
    if (e.frame && ++e.started == e.frame)
    {
        capture::begin();
        e.capturing = true;
    }
}

void captureFrameCommitted()
{
    EnvironmentCapture& e = environmentCapture();
    if (!e.capturing)
        return;
    e.capturing = false;
    if (capture::end(e.path))
        std::fprintf(stderr, "ZYR_GPU_CAPTURE: frame %llu written to %s\n", static_cast<unsigned long long>(e.frame),
                     e.path.c_str());
}

}  // namespace detail

// ---- Replay

CaptureReplay::CaptureReplay(std::unique_ptr<Recording> recording) : mRecording(std::move(recording)) {}

CaptureReplay::~CaptureReplay() = default;

std::unique_ptr<CaptureReplay> CaptureReplay::parse(const DeviceRef& device, const uint8_t* bytes, size_t size,
                                                    const std::string& source)
{
    auto rec = std::make_unique<Recording>();
    Reader reader(bytes, size);
    if (!device || !bytes || !readRecording(reader, *rec))
    {
        reportValidation("capture: " + source + " is not a capture this build can play");
        return nullptr;
    }
    for (CapturedTexture& t : rec->textures)
    {
        t.made = device->newTextureWithDescriptor(t.descriptor);
        if (!t.made)
        {
            reportValidation("capture: " + source + " holds a texture the device refuses");
            return nullptr;
        }
        if (t.hasTexels)
        {
            size_t bytesPerRow = detail::isCompressed(t.descriptor.pixelFormat)
                                     ? 0
                                     : size_t(t.descriptor.width) * (bitsPerPixel(t.descriptor.pixelFormat) / 8);
            t.made->replaceRegion(Region::make2D(0, 0, t.descriptor.width, t.descriptor.height), 0, t.texels.data(),
                                  bytesPerRow);
            t.texels = {};
        }
    }
    LibraryRef library = device->newDefaultLibrary();
    for (CapturedPass& p : rec->passes)
        for (CapturedDraw& d : p.draws)
            if (!makeDraw(device, *library, d))
            {
                reportValidation("capture: " + source + " holds a draw the device refuses");
                return nullptr;
            }
    if (rec->passes.empty())
    {
        reportValidation("capture: " + source + " holds no pass");
        return nullptr;
    }
    return std::unique_ptr<CaptureReplay>(new CaptureReplay(std::move(rec)));
}

std::unique_ptr<CaptureReplay> CaptureReplay::load(const DeviceRef& device, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        reportValidation("capture: cannot read " + path);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(device, bytes.data(), bytes.size(), path);
}

namespace
{

using SetBuffer = void (RenderCommandEncoder::*)(const BufferRef&, size_t, uint32_t);

// Binds a draw's buffers of one stage, and empties the slots of `bound`
// (those the draw before bound) that it leaves out; the slots it binds.
uint32_t rebind(RenderCommandEncoder& e, const std::vector<CapturedBuffer>& buffers, uint32_t bound, SetBuffer set)
{
    uint32_t slots = 0;
    for (const CapturedBuffer& b : buffers)
        if (b.slot < kMaxBufferSlots)
            slots |= 1u << b.slot;
    for (uint32_t left = bound & ~slots; left; left &= left - 1)
        (e.*set)(nullptr, 0, uint32_t(__builtin_ctz(left)));
    for (const CapturedBuffer& b : buffers)
        (e.*set)(b.made, 0, b.slot);
    return slots;
}

// The most of an indexed draw's vertex buffer 0 asked for ahead.
constexpr size_t kPrefetchedVertexBytes = 2048;

// Asks the caches for the line that holds p. An asm statement, not the
// builtin: the compiler counts the builtin as doing nothing, finds the
// functions below free of effects and drops their calls.
void prefetchLine(const char* p)
{
    asm volatile("prefetcht0 %0" : : "m"(*p));
}

// Asks the caches for the lines of n bytes from p.
void prefetchBytes(const void* p, size_t n)
{
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < n; at += 64)
        prefetchLine(c + at);
    if (n > 0)
        prefetchLine(c + n - 1);
}

// An object made by make_shared, and its counts, which lie in the 16 bytes
// before it: copying the pointer writes them.
template <class T>
void prefetchShared(const std::shared_ptr<T>& p)
{
    if (p)
        prefetchBytes(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p.get()) - 16), sizeof(T) + 16);
}

// Encoding a draw reads a dozen objects of its own (its record, its
// buffers and their bytes, its pipeline, states and texture) that the last
// frame's raster work has pushed out of the caches, most of them found
// through another: a draw that waits on each in turn spends most of its
// time waiting. The replay asks for those of the draws a few ahead, in
// steps a draw apart, each step asking for what the lines the step before
// asked for point at, so that a draw's objects are in when it is encoded.
class DrawPrefetch
{
public:
    static constexpr size_t kSteps = 4;

    // Asks for the first draws' as far as the steps reach before draw 0.
    DrawPrefetch(const std::vector<CapturedDraw>& draws, const std::vector<CapturedTexture>& textures)
        : mDraws(draws), mTextures(textures)
    {
        for (size_t j = 0; j + 1 < kSteps; ++j)
            for (size_t step = 0; step <= j; ++step)
                run(step, j - step);
    }

    // Before draw i is encoded: step k for draw i + kSteps - 1 - k.
    void ahead(size_t i) const
    {
        for (size_t step = 0; step < kSteps; ++step)
            run(step, i + kSteps - 1 - step);
    }

private:
    void run(size_t step, size_t j) const
    {
        if (j >= mDraws.size())
            return;
        const CapturedDraw& d = mDraws[j];
        switch (step)
        {
        case 0:
            prefetchBytes(&d, sizeof d);
            break;
        case 1:
            prefetchShared(d.pipeline);
            prefetchShared(d.depthStencilState);
            prefetchShared(d.samplerState);
            prefetchShared(d.indexBuffer);
            prefetchBytes(d.vertexBuffers.data(), d.vertexBuffers.size() * sizeof(CapturedBuffer));
            prefetchBytes(d.fragmentBuffers.data(), d.fragmentBuffers.size() * sizeof(CapturedBuffer));
            if (d.texture >= 0)
                prefetchBytes(&mTextures[size_t(d.texture)], sizeof(CapturedTexture));
            break;
        case 2:
        {
            for (const std::vector<CapturedBuffer>* list : {&d.vertexBuffers, &d.fragmentBuffers})
                for (const CapturedBuffer& b : *list)
                    prefetchShared(b.made);
            if (d.texture >= 0)
                prefetchShared(mTextures[size_t(d.texture)].made);
            const RenderPipelineDescriptor& pipe = d.pipeline->descriptor();
            prefetchShared(pipe.vertexFunction);
            prefetchShared(pipe.fragmentFunction);
            prefetchBytes(&d.pipeline->plan(), sizeof(void*) * 4);
            break;
        }
        default:
        {
            // Vertex buffer 0 holds every vertex up to the draw's last; the
            // draw reads only its own, or those its indices name.
            const size_t stride = d.pipeline->descriptor().vertexFunction->info().vertexStride;
            for (const CapturedBuffer& b : d.vertexBuffers)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(b.made->contents());
                const size_t length = b.made->length(), from = size_t(d.first) * stride;
                if (b.slot != 0)
                    prefetchBytes(bytes, length);
                else if (d.indexBuffer)
                    prefetchBytes(bytes, std::min(length, kPrefetchedVertexBytes));
                else if (from < length)
                    prefetchBytes(bytes + from, std::min(size_t(d.count) * stride, length - from));
            }
            for (const CapturedBuffer& b : d.fragmentBuffers)
                prefetchBytes(b.made->contents(), b.made->length());
            if (d.indexBuffer)
                prefetchBytes(d.indexBuffer->contents(), d.indexBuffer->length());
        }
        }
    }

    const std::vector<CapturedDraw>& mDraws;
    const std::vector<CapturedTexture>& mTextures;
};

}  // namespace

void CaptureReplay::play(CommandQueue& queue)
{
    const std::vector<CapturedTexture>& textures = mRecording->textures;
    CommandBufferRef commands = queue.commandBuffer();
    for (const CapturedPass& p : mRecording->passes)
    {
        RenderPassDescriptor pass;
        pass.colorAttachment0.texture = textures[size_t(p.colour)].made;
        pass.colorAttachment0.loadAction = p.load;
        pass.colorAttachment0.clearColor = p.clear;
        if (p.stencil >= 0)
            pass.stencilAttachment.texture = textures[size_t(p.stencil)].made;
        pass.stencilAttachment.loadAction = p.stencilLoad;
        pass.stencilAttachment.clearStencil = p.clearStencil;
        RenderCommandEncoderRef e = commands->renderCommandEncoderWithDescriptor(pass);
        if (!e)
            continue;
        // The slots the draw before bound, of each stage: a draw sees only
        // its own buffers, and the others were left empty.
        uint32_t vertexSlots = 0, fragmentSlots = 0;
        const DrawPrefetch prefetch(p.draws, textures);
        for (size_t i = 0; i < p.draws.size(); ++i)
        {
            prefetch.ahead(i);
            const CapturedDraw& d = p.draws[i];
            e->setRenderPipelineState(d.pipeline);
            e->setViewport(d.viewport);
            e->setCullMode(d.cull);
            e->setDepthStencilState(d.depthStencilState);
            e->setStencilReferenceValue(d.stencilReference);
            vertexSlots = rebind(*e, d.vertexBuffers, vertexSlots, &RenderCommandEncoder::setVertexBuffer);
            fragmentSlots = rebind(*e, d.fragmentBuffers, fragmentSlots, &RenderCommandEncoder::setFragmentBuffer);
            e->setFragmentTexture(d.texture >= 0 ? textures[size_t(d.texture)].made : nullptr, 0);
            e->setFragmentSamplerState(d.samplerState, 0);
            if (d.indexBuffer)
                e->drawIndexedPrimitives(d.type, d.count, IndexType::UInt16, d.indexBuffer, 0);
            else
                e->drawPrimitives(d.type, d.first, d.count);
        }
        e->endEncoding();
    }
    commands->commit();
}

const TextureRef& CaptureReplay::firstTarget() const
{
    return mRecording->textures[size_t(mRecording->passes.front().colour)].made;
}

const TextureRef& CaptureReplay::lastTarget() const
{
    return mRecording->textures[size_t(mRecording->passes.back().colour)].made;
}

uint32_t CaptureReplay::passCount() const
{
    return uint32_t(mRecording->passes.size());
}

uint32_t CaptureReplay::drawCount() const
{
    uint32_t n = 0;
    for (const CapturedPass& p : mRecording->passes)
        n += uint32_t(p.draws.size());
    return n;
}

uint32_t CaptureReplay::triangleCount() const
{
    uint32_t n = 0;
    for (const CapturedPass& p : mRecording->passes)
        for (const CapturedDraw& d : p.draws)
        {
            if (d.type == PrimitiveType::Triangle)
                n += d.count / 3;
            else if (d.type == PrimitiveType::TriangleStrip && d.count >= 3)
                n += d.count - 2;
        }
    return n;
}

}  // namespace mtl
