/*
 * Makes the Metal objects as shared pointers, checking texture and pipeline descriptors and buffer
 * lengths first. The two refusal helpers return null for an acceptable descriptor and a reason
 * otherwise. A refused texture or buffer is reported through reportValidation, while a pipeline's
 * reason goes back through the caller's error reference; in both cases the result is null. One
 * process-wide flag decides whether a device is handed out at all.
 */
#include "metal/Device.h"

#include <atomic>

#include "PixelCodec.h"
#include "metal/Validation.h"

namespace mtl
{
namespace
{

bool isPowerOfTwo(uint32_t v)
{
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, but 12 & 11 is 8.
    // Zero needs its own test, as 0 & anything is 0.
    return v && (v & (v - 1)) == 0;
}

// The reasons are string literals, so the returned pointer never dangles. The first failed check
// wins.
const char* textureRefusal(const TextureDescriptor& d)
{
    if (bitsPerPixel(d.pixelFormat) == 0)
        return "newTexture: unsupported pixel format";
    if (d.width == 0 || d.height == 0 || d.width > 16384 || d.height > 16384)
        return "newTexture: size must be 1 to 16384 texels a side";
    if (d.mipmapLevelCount != 1)
        return "newTexture: mipmaps are not supported";
    // With the sides equal, testing the width covers both: 256 x 256 passes, 256 x 128 and 100 x
    // 100 do not.
    if (detail::isCompressed(d.pixelFormat) && (d.width != d.height || !isPowerOfTwo(d.width)))
        return "newTexture: PVRTC textures must be square with power-of-two sides";
    return nullptr;
}

ErrorRef pipelineRefusal(const RenderPipelineDescriptor& d)
{
    const char* label = d.label ? d.label : "pipeline";
    auto refuse = [&](const char* why) { return std::make_shared<Error>(std::string(label) + ": " + why); };
    // Both null checks must precede the type checks, which dereference the functions.
    if (!d.vertexFunction)
        return refuse("vertex function is null");
    if (!d.fragmentFunction)
        return refuse("fragment function is null");
    if (d.vertexFunction->functionType() != FunctionType::Vertex)
        return refuse("vertex function is not a vertex function");
    if (d.fragmentFunction->functionType() != FunctionType::Fragment)
        return refuse("fragment function is not a fragment function");
    if (d.sampleCount != 1)
        return refuse("sample count must be 1");
    // Invalid passes, so a pipeline may name no colour format; the same holds for stencil below.
    if (d.colorAttachment0.pixelFormat != PixelFormat::Invalid &&
        !detail::isColorRenderable(d.colorAttachment0.pixelFormat))
        return refuse("colour attachment pixel format is not renderable");
    if (d.stencilAttachmentPixelFormat != PixelFormat::Invalid &&
        d.stencilAttachmentPixelFormat != PixelFormat::Stencil8)
        return refuse("stencil attachment pixel format must be Stencil8 or invalid");
    return nullptr;
}

}  // namespace

namespace
{
// Atomic, so one thread may change it while another asks for a device. Devices already handed out
// are unaffected.
std::atomic<bool> gDeviceAvailable{true};
}  // namespace

DeviceRef Device::createSystemDefaultDevice()
{
    return gDeviceAvailable ? std::make_shared<Device>() : nullptr;
}

void Device::setSystemDefaultDeviceAvailable(bool available)
{
    gDeviceAvailable = available;
}

CommandQueueRef Device::newCommandQueue()
{
    return std::make_shared<CommandQueue>();
}

TextureRef Device::newTextureWithDescriptor(const TextureDescriptor& descriptor)
{
    if (const char* why = textureRefusal(descriptor))
    {
        reportValidation(why);
        return nullptr;
    }
    return std::make_shared<Texture>(descriptor);
}

BufferRef Device::newBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    if (!bytes || length == 0)
    {
        reportValidation("newBufferWithBytes: no bytes");
        return nullptr;
    }
    return std::make_shared<Buffer>(bytes, length, options);
}

BufferRef Device::newBufferWithLength(size_t length, uint32_t options)
{
    if (length == 0)
    {
        reportValidation("newBufferWithLength: zero length");
        return nullptr;
    }
    return std::make_shared<Buffer>(nullptr, length, options);
}

LibraryRef Device::newDefaultLibrary()
{
    return std::make_shared<Library>();
}

RenderPipelineStateRef Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                                                    ErrorRef* error)
{
    ErrorRef refusal = pipelineRefusal(descriptor);
    // Written on success too: the null clears an error left there by an earlier call.
    if (error)
        *error = refusal;
    if (refusal)
        return nullptr;
    return std::make_shared<RenderPipelineState>(descriptor);
}

SamplerStateRef Device::newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor)
{
    return std::make_shared<SamplerState>(descriptor);
}

DepthStencilStateRef Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor)
{
    return std::make_shared<DepthStencilState>(descriptor);
}

}  // namespace mtl
