#include "metal/MTKView.h"

namespace mtl {

MTKView::MTKView(DeviceRef device, uint32_t width, uint32_t height)
    : mDevice(std::move(device)), mWidth(width), mHeight(height)
{
}

DrawableRef MTKView::currentDrawable()
{
    if (mCurrent)
        return mCurrent;
    TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, mWidth, mHeight, false);
    d.usage = TextureUsageShaderRead | TextureUsageRenderTarget;
    TextureRef texture = mDevice->newTextureWithDescriptor(d);
    if (!texture)
        return nullptr;
    mCurrent = std::make_shared<Drawable>(texture, [this](const TextureRef& presented) {
        std::lock_guard<std::mutex> lock(mScreenLock);
        mScreen = presented;
        if (mCurrent && mCurrent->texture() == presented)
            mCurrent.reset();
    });
    return mCurrent;
}

void MTKView::setDrawableSize(uint32_t width, uint32_t height)
{
    mWidth = width;
    mHeight = height;
    mCurrent.reset();
}

TextureRef MTKView::screen() const
{
    std::lock_guard<std::mutex> lock(mScreenLock);
    return mScreen;
}

}  // namespace mtl
