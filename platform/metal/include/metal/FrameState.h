#pragma once
// The frame state behind the engine's Metal view: the device, the child view
// with its drawables, the frame semaphore of three frames in flight, the ring
// of shared per-frame buffers, and the per-frame objects the renderer stores.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>

#include "metal/MTKView.h"

namespace mtl
{

class FrameState
{
public:
    static constexpr int kFramesInFlight = 3;
    static constexpr size_t kInitialCommonBufferLength = 1048576;

    // Makes the one frame state with a drawable of that size; it becomes get().
    static std::shared_ptr<FrameState> create(uint32_t width, uint32_t height);
    static FrameState* get();
    ~FrameState();

    const mtl::DeviceRef& device() const { return mDevice; }
    mtl::MTKView& mtkView() { return mView; }

    // Called with the drawable size at every frame start (the renderer's resize).
    void setResizeHandler(std::function<void(uint32_t, uint32_t)> handler) { mResize = std::move(handler); }

    // Waits for a free frame slot, takes the drawable and the next shared buffer.
    void startFrame();
    // The same, giving up after the time-out; false when no slot came free.
    bool startFrameWithin(std::chrono::milliseconds timeout);
    // Clears the frame's objects. A frame whose command buffer was never
    // committed (no renderer yet, or a failed begin) frees its slot here, so
    // that lost slots cannot block the next startFrame for good.
    void finishFrame();
    // Presents the current drawable, frees the frame slot on completion, commits.
    void commitRenderCommands();
    // Frames started and not yet completed (0..3).
    int framesInFlight() const { return mFramesInFlight; }

    // The current drawable's texture; before the first frame, the child view's.
    mtl::TextureRef getDrawableTexture();
    const mtl::DrawableRef& currentDrawable() const { return mCurrentDrawable; }

    // Copies n bytes at the running 16-byte aligned offset and answers it, or
    // -1 when they do not fit (an exact fit included) and the buffer is to grow.
    int64_t writeDataToCommonBuffer(const void* bytes, size_t n);
    const mtl::BufferRef& storedCommonBuffer() const { return mStoredCommonBuffer; }

    const mtl::CommandBufferRef& storedCommandBuffer() const { return mCommandBuffer; }
    void setStoredCommandBuffer(mtl::CommandBufferRef b) { mCommandBuffer = std::move(b); }
    const mtl::RenderCommandEncoderRef& storedFrameRenderEncoder() const { return mEncoder; }
    void setStoredFrameRenderEncoder(mtl::RenderCommandEncoderRef e) { mEncoder = std::move(e); }
    mtl::RenderPipelineDescriptor* currentPipelineDescriptor() const { return mPipelineDescriptor; }
    // The descriptor stays owned by its caller (the renderer).
    void setCurrentPipelineDescriptor(mtl::RenderPipelineDescriptor* d) { mPipelineDescriptor = d; }
    const mtl::SamplerStateRef& storedSamplerState() const { return mSamplerState; }
    void setStoredSamplerState(mtl::SamplerStateRef s) { mSamplerState = std::move(s); }
    const mtl::LibraryRef& storedDefaultLibrary() const { return mLibrary; }
    void setStoredDefaultLibrary(mtl::LibraryRef l) { mLibrary = std::move(l); }
    const mtl::TextureRef& storedCurrentTexture() const { return mCurrentTexture; }
    void setStoredCurrentTexture(mtl::TextureRef t) { mCurrentTexture = std::move(t); }

private:
    FrameState(mtl::DeviceRef device, uint32_t width, uint32_t height);
    void beginFrame();
    void getNextCommonBuffer();

    mtl::DeviceRef mDevice;
    mtl::MTKView mView;
    std::function<void(uint32_t, uint32_t)> mResize;
    std::counting_semaphore<kFramesInFlight> mFrameBoundarySemaphore{kFramesInFlight};
    mtl::BufferRef mCommonBuffers[kFramesInFlight];
    bool mCommonBuffersEnlargeFlags[kFramesInFlight] = {};
    int64_t mCurrentFrameBufferIndex = -1;
    int64_t mCurrentBufferOffset = 0;
    std::atomic<int> mFramesInFlight{0};
    bool mFrameSlotTaken = false;  // this frame took a slot
    bool mFrameCommitted = false;  // and committed a command buffer that returns it

    mtl::DrawableRef mCurrentDrawable;
    mtl::BufferRef mStoredCommonBuffer;
    mtl::CommandBufferRef mCommandBuffer;
    mtl::RenderCommandEncoderRef mEncoder;
    mtl::RenderPipelineDescriptor* mPipelineDescriptor = nullptr;
    mtl::SamplerStateRef mSamplerState;
    mtl::LibraryRef mLibrary;
    mtl::TextureRef mCurrentTexture;
};

}  // namespace mtl
