#pragma once
// The software GPU device: it makes every resource and state.
#include <memory>

#include "metal/CommandBuffer.h"
#include "metal/Library.h"
#include "metal/Resources.h"

namespace mtl
{

class Device;
using DeviceRef = std::shared_ptr<Device>;

class Device
{
public:
    // The system default device; null while made unavailable.
    static DeviceRef createSystemDefaultDevice();
    // Makes the system have no Metal device, as an old device would; for tests.
    static void setSystemDefaultDeviceAvailable(bool available);

    CommandQueueRef newCommandQueue();
    // Null (with a validation report) for an unknown format, a zero size,
    // mipmaps, or a PVRTC texture that is not square with power-of-two sides.
    TextureRef newTextureWithDescriptor(const TextureDescriptor& descriptor);
    // Copies length bytes at creation.
    BufferRef newBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    // Zero-filled buffer of length bytes.
    BufferRef newBufferWithLength(size_t length, uint32_t options);
    LibraryRef newDefaultLibrary();
    // Null, with *error set when given, for missing or mismatched functions.
    RenderPipelineStateRef newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                                                ErrorRef* error);
    SamplerStateRef newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    DepthStencilStateRef newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
};

}  // namespace mtl
