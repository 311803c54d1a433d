/*
 * Drives a frame from waiting for a slot, through choosing its drawable and upload buffer, to
 * commit and clean-up. A frame runs startFrame, then commitRenderCommands once a command buffer is
 * stored, then finishFrame. The semaphore slot taken at the start is given back once, by the GPU
 * completion handler if the frame committed, otherwise by finishFrame.
 */
#include "metal/FrameState.h"

#include <cstring>

#include "metal/Capture.h"

namespace mtl
{

namespace
{

// Non-owning: the shared_ptr returned by create() holds the object, and a later create() redirects
// this pointer.
FrameState* gView = nullptr;

}  // namespace

std::shared_ptr<FrameState> FrameState::create(uint32_t width, uint32_t height)
{
    mtl::DeviceRef device = mtl::Device::createSystemDefaultDevice();
    if (!device)
        return nullptr;
    std::shared_ptr<FrameState> view(new FrameState(device, width, height));
    gView = view.get();
    return view;
}

FrameState* FrameState::get()
{
    return gView;
}

FrameState::FrameState(mtl::DeviceRef device, uint32_t width, uint32_t height)
    : mDevice(device), mView(device, width, height)
{
}

FrameState::~FrameState()
{
    // A newer instance may have replaced this one, and its pointer must survive.
    if (gView == this)
        gView = nullptr;
}

void FrameState::startFrame()
{
    mFrameBoundarySemaphore.acquire();
    beginFrame();
}

bool FrameState::startFrameWithin(std::chrono::milliseconds timeout)
{
    // A timeout takes no slot and leaves the frame state untouched.
    if (!mFrameBoundarySemaphore.try_acquire_for(timeout))
        return false;
    beginFrame();
    return true;
}

void FrameState::beginFrame()
{
    detail::captureFrameStarted();
    ++mFramesInFlight;
    mFrameSlotTaken = true;
    mFrameCommitted = false;
    mtl::DrawableRef drawable = mView.currentDrawable();
    // Runs on each frame that has a drawable, even when the size is unchanged.
    if (drawable && mResize)
        mResize(drawable->texture()->width(), drawable->texture()->height());
    mCurrentDrawable = drawable;
    getNextCommonBuffer();
}

void FrameState::getNextCommonBuffer()
{
    mCurrentFrameBufferIndex = (mCurrentFrameBufferIndex + 1) % kFramesInFlight;
    mCurrentBufferOffset = 0;
    mtl::BufferRef& slot = mCommonBuffers[mCurrentFrameBufferIndex];
    bool& enlarge = mCommonBuffersEnlargeFlags[mCurrentFrameBufferIndex];
    // Growth waits until the slot comes round again, so offsets already handed out this frame keep
    // their buffer.
    if (!slot || enlarge)
    {
        size_t length = slot ? slot->length() * 2 : kInitialCommonBufferLength;
        slot = mDevice->newBufferWithLength(length, mtl::ResourceOptionCPUCacheModeWriteCombined);
        enlarge = false;
    }
    mStoredCommonBuffer = slot;
}

int64_t FrameState::writeDataToCommonBuffer(const void* bytes, size_t n)
{
    if (!mStoredCommonBuffer || mCurrentFrameBufferIndex < 0)
        return -1;
    // A refused write leaves the offset alone, so a smaller one can still fit this frame.
    if (uint64_t(mCurrentBufferOffset) + n >= mStoredCommonBuffer->length())
    {
        mCommonBuffersEnlargeFlags[mCurrentFrameBufferIndex] = true;
        return -1;
    }
    int64_t offset = mCurrentBufferOffset;
    if (n)
        std::memcpy(static_cast<uint8_t*>(mStoredCommonBuffer->contents()) + offset, bytes, n);
    // Rounds up to 16: 5 bytes at offset 0 put the next write at 16.
    mCurrentBufferOffset = (offset + int64_t(n) + 15) & ~int64_t(15);
    return offset;
}

void FrameState::commitRenderCommands()
{
    if (!mCommandBuffer)
        return;
    mCommandBuffer->presentDrawable(mCurrentDrawable);
    // Only the frame's first commit adds the handler, since a second would release the slot twice.
    if (mFrameSlotTaken && !mFrameCommitted)
    {
        mFrameCommitted = true;
        mCommandBuffer->addCompletedHandler([this](mtl::CommandBuffer&) {
            --mFramesInFlight;
            mFrameBoundarySemaphore.release();
        });
    }
    mCommandBuffer->commit();
    detail::captureFrameCommitted();
}

void FrameState::finishFrame()
{
    if (mFrameSlotTaken && !mFrameCommitted)
    {
        --mFramesInFlight;
        mFrameBoundarySemaphore.release();
    }
    // With the flag cleared, calling finishFrame again releases nothing.
    mFrameSlotTaken = false;
    mFrameCommitted = false;
    mCurrentTexture.reset();
    mEncoder.reset();
    mCommandBuffer.reset();
    mCurrentDrawable.reset();
}

mtl::TextureRef FrameState::getDrawableTexture()
{
    if (mCurrentDrawable)
        return mCurrentDrawable->texture();
    mtl::DrawableRef next = mView.currentDrawable();
    return next ? next->texture() : nullptr;
}

}  // namespace mtl
