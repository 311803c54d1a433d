#pragma once
// Enumerations and plain descriptors of the software GPU. Values mirror the
// platform GPU API's own, so keys built from them keep their meaning.
#include <array>
#include <cstdint>
#include <memory>

namespace mtl
{

class Texture;
class Function;

enum class PixelFormat : uint32_t
{
    Invalid = 0,
    B5G6R5Unorm = 40,
    ABGR4Unorm = 42,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    PVRTC_RGB_2BPP = 160,
    PVRTC_RGB_4BPP = 162,
    PVRTC_RGBA_2BPP = 164,
    PVRTC_RGBA_4BPP = 166,
    Stencil8 = 253,
};

// Colour write mask bits.
enum ColorWriteMask : uint32_t
{
    ColorWriteMaskNone = 0,
    ColorWriteMaskAlpha = 1,
    ColorWriteMaskBlue = 2,
    ColorWriteMaskGreen = 4,
    ColorWriteMaskRed = 8,
    ColorWriteMaskAll = 15,
};

// Texture usage bits.
enum TextureUsage : uint32_t
{
    TextureUsageShaderRead = 1,
    TextureUsageRenderTarget = 4,
};

// Resource option bits.
enum ResourceOptions : uint32_t
{
    ResourceOptionDefault = 0,
    ResourceOptionCPUCacheModeWriteCombined = 1,
};

enum class BlendFactor : uint32_t
{
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    SourceAlpha = 4,
    OneMinusSourceAlpha = 5,
    DestinationColor = 6,
    OneMinusDestinationColor = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
};

enum class BlendOperation : uint32_t
{
    Add = 0
};

enum class PrimitiveType : uint32_t
{
    Point = 0,
    Line = 1,
    LineStrip = 2,
    Triangle = 3,
    TriangleStrip = 4
};
enum class IndexType : uint32_t
{
    UInt16 = 0
};

enum class CompareFunction : uint32_t
{
    Never = 0,
    Equal = 2,
    Always = 7
};
enum class StencilOperation : uint32_t
{
    Keep = 0,
    Zero = 1,
    IncrementClamp = 3,
    DecrementClamp = 4
};

enum class SamplerMinMagFilter : uint32_t
{
    Nearest = 0,
    Linear = 1
};
enum class SamplerAddressMode : uint32_t
{
    ClampToEdge = 0,
    Repeat = 2,
    MirrorRepeat = 3
};

enum class LoadAction : uint32_t
{
    Load = 1,
    Clear = 2
};
enum class StoreAction : uint32_t
{
    Store = 1
};

enum class CullMode : uint32_t
{
    None = 0,
    Back = 2
};
enum class Winding : uint32_t
{
    Clockwise = 0
};

struct Origin
{
    uint32_t x = 0, y = 0, z = 0;
};
struct Size
{
    uint32_t width = 0, height = 0, depth = 1;
};
struct Region
{
    Origin origin;
    Size size;
    static Region make2D(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return {{x, y, 0}, {w, h, 1}}; }
};

struct ClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

struct Viewport
{
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct TextureDescriptor
{
    PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t usage = TextureUsageShaderRead;

    static TextureDescriptor texture2D(PixelFormat format, uint32_t w, uint32_t h, bool mipmapped)
    {
        TextureDescriptor d;
        d.pixelFormat = format;
        d.width = w;
        d.height = h;
        d.mipmapLevelCount = mipmapped ? 0 : 1;  // mipmaps are not supported; see Device
        return d;
    }
};

struct RenderPipelineColorAttachmentDescriptor
{
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    uint32_t writeMask = ColorWriteMaskAll;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
};

// Functions are shared; a pipeline state holds its own copy of the descriptor.
struct RenderPipelineDescriptor
{
    const char* label = nullptr;  // a static string, kept for reports
    uint32_t sampleCount = 1;
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;
    RenderPipelineColorAttachmentDescriptor colorAttachment0;
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::Invalid;
};

struct RenderPassColorAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::Load;
    StoreAction storeAction = StoreAction::Store;
    ClearColor clearColor;
};

struct RenderPassStencilAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::Load;
    StoreAction storeAction = StoreAction::Store;
    uint32_t clearStencil = 0;
};

struct RenderPassDescriptor
{
    RenderPassColorAttachmentDescriptor colorAttachment0;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

struct SamplerDescriptor
{
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::Nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::Nearest;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
};

struct StencilDescriptor
{
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    StencilOperation stencilFailureOperation = StencilOperation::Keep;
    StencilOperation depthFailureOperation = StencilOperation::Keep;
    StencilOperation depthStencilPassOperation = StencilOperation::Keep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

// An unset back face is the default stencil: compare always, every operation keep.
struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = CompareFunction::Always;
    bool depthWriteEnabled = false;
    StencilDescriptor frontFaceStencil;
    StencilDescriptor backFaceStencil;
};

}  // namespace mtl
