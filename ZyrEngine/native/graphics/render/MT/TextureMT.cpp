#include "graphics/render/MT/TextureMT.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "metal/Device.h"
#include "metal/FrameState.h"

#include <algorithm>
#include <cstring>

namespace
{
// Frees a temporary texel buffer when the creation ends.
struct TexelBuffer
{
    uint8_t* bytes = nullptr;
    ~TexelBuffer() { zyr_free(bytes); }
};

Texture* createTextureMT(const char* name)
{
    return new TextureMT(name);
}

void destroyTextureMT(Texture* texture)
{
    delete static_cast<TextureMT*>(texture);
}

uint32_t maxSideMT()
{
    return TextureMT::kMaxSide;
}

// Bytes of the first level of an image. PVRTC levels are 8-byte blocks of
// 8 x 4 texels (2 bits a texel) or 4 x 4 (4 bits), at least 2 x 2 blocks:
// the device reads that much whatever the size.
uint64_t levelBytes(int32_t format, uint32_t width, uint32_t height)
{
    if (format == Texture::fmtPVRTC2 || format == Texture::fmtPVRTC4)
    {
        const uint64_t blockWidth = format == Texture::fmtPVRTC2 ? 8 : 4;
        const uint64_t blocksX = std::max<uint64_t>((width + blockWidth - 1) / blockWidth, 2);
        const uint64_t blocksY = std::max<uint64_t>((height + 3) / 4, 2);
        return blocksX * blocksY * 8;
    }
    return uint64_t(width) * height * Texture::formatGetBitsPerPixel(format) / 8;
}
}  // namespace

Texture::Backend texture_mt::backend()
{
    return {createTextureMT, destroyTextureMT, maxSideMT};
}

mtl::PixelFormat TextureMT::pixelFormatOf(int32_t format)
{
    switch (format)
    {
    case fmt8888:
        return mtl::PixelFormat::RGBA8Unorm;
    case fmt4444:
        return mtl::PixelFormat::ABGR4Unorm;
    case fmt565:
        return mtl::PixelFormat::B5G6R5Unorm;
    case fmtPVRTC2:
        return mtl::PixelFormat::PVRTC_RGBA_2BPP;
    case fmtPVRTC4:
        return mtl::PixelFormat::PVRTC_RGBA_4BPP;
    default:
        ZYR_REPORT("Invalid format!");
        return mtl::PixelFormat::Invalid;
    }
}

void TextureMT::bind(uint32_t unit)
{
    mtl::FrameState* view = mtl::FrameState::get();
    if (!view)
        return;
    view->setStoredCurrentTexture(mTexture);
    if (const mtl::RenderCommandEncoderRef& encoder = view->storedFrameRenderEncoder())
        encoder->setFragmentTexture(mTexture, unit);
}

void TextureMT::unbind(uint32_t unit)
{
    mtl::FrameState* view = mtl::FrameState::get();
    if (!view)
        return;
    if (view->storedCurrentTexture() == mTexture)
        view->setStoredCurrentTexture(nullptr);
    if (const mtl::RenderCommandEncoderRef& encoder = view->storedFrameRenderEncoder())
        encoder->setFragmentTexture(nullptr, unit);
}

bool TextureMT::update(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const void* texels)
{
    if (mStatus != stOk || !mTexture || formatIsCompressed(mFormat) || uint64_t(x) + w > mWidth || !texels ||
        uint64_t(y) + h > mHeight)
        return false;
    const size_t bytesPerRow = size_t(w) * formatGetBitsPerPixel(mFormat) / 8;
    return mTexture->replaceRegion(mtl::Region::make2D(x, y, w, h), 0, texels, bytesPerRow);
}

void TextureMT::createImpl(int32_t format, uint32_t width, uint32_t height, const void* texels, uint32_t byteSize)
{
    if (width > kMaxSide || height > kMaxSide)
    {
        ZYR_LOG_ERROR("Texture '%s': size %ux%u exceeds the largest side %u\n", getName(), width, height, kMaxSide);
        mStatus = stInvalidParam;
        return;
    }
    const uint32_t paddedWidth = powerOfTwoAbove(width);
    const uint32_t paddedHeight = powerOfTwoAbove(height);
    const bool compressed = formatIsCompressed(format);
    const uint32_t bytesPerTexel = formatGetBitsPerPixel(format) / 8;
    // The rows below are read from the caller's buffer: it must hold them all.
    if (texels && uint64_t(byteSize) < levelBytes(format, width, height))
    {
        ZYR_LOG_ERROR("Texture '%s': %u texel bytes for %ux%u\n", getName(), byteSize, width, height);
        mStatus = stInvalidParam;
        return;
    }

    TexelBuffer padded;
    if (texels && (paddedWidth != width || paddedHeight != height))
    {
        if (compressed)
        {
            mStatus = stSizeNotPowerOfTwo;
            return;
        }
        const uint64_t bytes = uint64_t(paddedWidth) * paddedHeight * bytesPerTexel;
        padded.bytes = static_cast<uint8_t*>(zyr_calloc(uint32_t(bytes)));
        if (!padded.bytes)
        {
            mStatus = stNotEnoughMemory;
            return;
        }
        const size_t sourceRow = size_t(width) * bytesPerTexel;
        const size_t paddedRow = size_t(paddedWidth) * bytesPerTexel;
        for (uint32_t row = 0; row < height; ++row)
            memcpy(padded.bytes + row * paddedRow, static_cast<const uint8_t*>(texels) + row * sourceRow, sourceRow);
        texels = padded.bytes;
    }

    mFormat = format;
    mWidth = paddedWidth;
    mHeight = paddedHeight;

    TexelBuffer widened;
    if (format == fmt888)
    {
        ZYR_LOG_WARNING("Fail to create texture with format rgb888, autoconverting to rgba8888...\n");
        if (texels)
        {
            const uint64_t bytes = uint64_t(paddedWidth) * paddedHeight * 4;
            widened.bytes = static_cast<uint8_t*>(zyr_malloc(uint32_t(bytes)));
            if (!widened.bytes)
            {
                mStatus = stNotEnoughMemory;
                return;
            }
            memset(widened.bytes, 255, bytes);
            const auto* source = static_cast<const uint8_t*>(texels);
            for (uint32_t row = 0; row < height; ++row)
                for (uint32_t column = 0; column < width; ++column)
                {
                    const size_t texel = size_t(row) * paddedWidth + column;
                    memcpy(widened.bytes + texel * 4, source + texel * 3, 3);
                }
            texels = widened.bytes;
        }
        mFormat = fmt8888;
    }

    mtl::TextureDescriptor descriptor =
        mtl::TextureDescriptor::texture2D(pixelFormatOf(mFormat), paddedWidth, paddedHeight, false);
    if (mIsRT)
    {
        descriptor.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
        descriptor.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
    }
    mtl::FrameState* view = mtl::FrameState::get();
    mTexture = view && view->device() ? view->device()->newTextureWithDescriptor(descriptor) : nullptr;
    if (!mTexture)
    {
        // Without storage the texture is unusable: say so rather than "OK".
        ZYR_LOG_ERROR("Texture '%s': the device made no %ux%u texture\n", getName(), paddedWidth, paddedHeight);
        mStatus = stApiError;
        return;
    }

    if (texels)
    {
        const size_t bytesPerRow = compressed ? 0 : size_t(paddedWidth) * formatGetBitsPerPixel(mFormat) / 8;
        if (!mTexture->replaceRegion(mtl::Region::make2D(0, 0, width, height), 0, texels, bytesPerRow))
            mStatus = stApiError;
    }
}

void TextureMT::resizeImpl(uint32_t width, uint32_t height)
{
    mTexture = nullptr;
    // The new storage decides the status, whatever an earlier size gave.
    mStatus = stOk;
    createImpl(mFormat, width, height, nullptr, 0);
}
