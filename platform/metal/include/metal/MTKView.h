#pragma once
// The child view that owns the drawables: a BGRA8 render-target texture of
// the drawable size, available at any time, and the last presented one kept
// as the screen.
#include <mutex>

#include "metal/CommandBuffer.h"
#include "metal/Device.h"

namespace mtl::detail
{
class DrawablePool;
}

namespace mtl
{

class MTKView
{
public:
    MTKView(DeviceRef device, uint32_t width, uint32_t height);
    ~MTKView();

    const DeviceRef& device() const { return mDevice; }
    // The drawable of the coming frame, made on first use after each present.
    DrawableRef currentDrawable();
    void setDrawableSize(uint32_t width, uint32_t height);
    uint32_t drawableWidth() const { return mWidth; }
    uint32_t drawableHeight() const { return mHeight; }
    // The texture last presented, or null before the first present.
    TextureRef screen() const;

private:
    DeviceRef mDevice;
    uint32_t mWidth, mHeight;
    DrawableRef mCurrent;
    std::unique_ptr<detail::DrawablePool> mPool;  // textures of finished drawables, for reuse
    mutable std::mutex mScreenLock;               // presents may come from a completion thread
    TextureRef mScreen;
};

}  // namespace mtl
