/*
 * Hands out one drawable at a time: repeated calls return the same one until its texture is
 * presented or a new size is set. Presenting makes that texture the screen's, and the next call
 * takes another from the pool.
 */
#include "metal/MTKView.h"

#include "DrawablePool.h"

namespace mtl
{

MTKView::MTKView(DeviceRef device, uint32_t width, uint32_t height)
    : mDevice(std::move(device)), mWidth(width), mHeight(height), mPool(std::make_unique<detail::DrawablePool>())
{
}

MTKView::~MTKView() = default;

DrawableRef MTKView::currentDrawable()
{
    if (mCurrent)
        return mCurrent;
    TextureRef texture;
    {
        std::lock_guard<std::mutex> lock(mScreenLock);  // the screen's reference is dropped under it
        texture = mPool->take(*mDevice, mWidth, mHeight);
    }
    if (!texture)
        return nullptr;
    mCurrent = std::make_shared<Drawable>(texture, [this](const TextureRef& presented) {
        std::lock_guard<std::mutex> lock(mScreenLock);
        mScreen = presented;
        // A drawable presented after a resize no longer matches, so it reaches the screen without
        // dropping its successor.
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
    mPool->resize(width, height);
}

TextureRef MTKView::screen() const
{
    std::lock_guard<std::mutex> lock(mScreenLock);
    return mScreen;
}

}  // namespace mtl
