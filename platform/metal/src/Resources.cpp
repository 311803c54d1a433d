#include "metal/Resources.h"

#include <algorithm>
#include <cstring>

#include "Fill.h"
#include "PixelCodec.h"
#include "metal/Validation.h"

namespace mtl {
namespace {

// Bytes of one PVRTC level: blocks are 4x4 (4 bpp) or 8x4 (2 bpp) texels of
// 8 bytes, and a level holds at least 2 x 2 blocks.
size_t pvrtcSize(PixelFormat format, uint32_t w, uint32_t h)
{
    bool twoBpp = format == PixelFormat::PVRTC_RGBA_2BPP;
    size_t blocksX = std::max<size_t>((w + (twoBpp ? 7 : 3)) / (twoBpp ? 8 : 4), 2);
    size_t blocksY = std::max<size_t>((h + 3) / 4, 2);
    return blocksX * blocksY * 8;
}

size_t levelSize(PixelFormat format, uint32_t w, uint32_t h)
{
    if (detail::isCompressed(format))
        return pvrtcSize(format, w, h);
    return size_t(w) * h * bitsPerPixel(format) / 8;
}

bool regionInside(const Region& r, uint32_t w, uint32_t h)
{
    return r.size.depth == 1 && r.origin.z == 0 && r.origin.x <= w && r.size.width <= w - r.origin.x &&
           r.origin.y <= h && r.size.height <= h - r.origin.y;
}

}  // namespace

uint32_t bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm: return 32;
    case PixelFormat::ABGR4Unorm:
    case PixelFormat::B5G6R5Unorm: return 16;
    case PixelFormat::Stencil8: return 8;
    case PixelFormat::PVRTC_RGBA_4BPP: return 4;
    case PixelFormat::PVRTC_RGBA_2BPP: return 2;
    default: return 0;
    }
}

Buffer::Buffer(const void* bytes, size_t length, uint32_t options) : mBytes(length, 0), mOptions(options)
{
    if (bytes && length)
        std::memcpy(mBytes.data(), bytes, length);
}

Texture::Texture(const TextureDescriptor& descriptor)
    : mDescriptor(descriptor), mStorage(levelSize(descriptor.pixelFormat, descriptor.width, descriptor.height), 0)
{
}

void Texture::deferFill(uint64_t pattern)
{
    mFillPattern = pattern;
    mFillPending = true;
}

void Texture::settle()
{
    if (!mFillPending)
        return;
    mFillPending = false;
    detail::fillBytes(mStorage.data(), mStorage.size(), mFillPattern);
}

bool Texture::replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, size_t bytesPerRow)
{
    if (mipmapLevel != 0 || !bytes) {
        reportValidation("replaceRegion: only level 0 with bytes is supported");
        return false;
    }
    if (!regionInside(region, width(), height())) {
        reportValidation("replaceRegion: region outside the texture");
        return false;
    }
    if (detail::isCompressed(pixelFormat())) {
        if (bytesPerRow != 0) {
            reportValidation("replaceRegion: bytesPerRow must be 0 for PVRTC");
            return false;
        }
        if (region.origin.x || region.origin.y || region.size.width != width() || region.size.height != height()) {
            reportValidation("replaceRegion: PVRTC takes the whole level");
            return false;
        }
        std::lock_guard<std::mutex> lock(mLock);
        mFillPending = false;
        std::memcpy(mStorage.data(), bytes, mStorage.size());
        return true;
    }
    size_t texel = bitsPerPixel(pixelFormat()) / 8;
    size_t rowBytes = texel * region.size.width;
    if (bytesPerRow < rowBytes) {
        reportValidation("replaceRegion: bytesPerRow smaller than a row");
        return false;
    }
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> lock(mLock);
    settle();
    for (uint32_t row = 0; row < region.size.height; ++row) {
        uint8_t* dst = mStorage.data() + ((size_t(region.origin.y) + row) * width() + region.origin.x) * texel;
        std::memcpy(dst, src + row * bytesPerRow, rowBytes);
    }
    return true;
}

bool Texture::getBytes(void* out, size_t bytesPerRow, const Region& region) const
{
    if (detail::isCompressed(pixelFormat()) || !regionInside(region, width(), height())) {
        reportValidation("getBytes: region outside the texture or compressed format");
        return false;
    }
    size_t texel = bitsPerPixel(pixelFormat()) / 8;
    size_t rowBytes = texel * region.size.width;
    if (bytesPerRow < rowBytes)
        return false;
    uint8_t* dst = static_cast<uint8_t*>(out);
    std::lock_guard<std::mutex> lock(mLock);
    if (mFillPending) {
        // The deferred fill is read as it would be written, without writing it.
        for (uint32_t row = 0; row < region.size.height; ++row)
            detail::fillBytes(dst + row * bytesPerRow, rowBytes, mFillPattern);
        return true;
    }
    for (uint32_t row = 0; row < region.size.height; ++row) {
        const uint8_t* src = mStorage.data() + ((size_t(region.origin.y) + row) * width() + region.origin.x) * texel;
        std::memcpy(dst + row * bytesPerRow, src, rowBytes);
    }
    return true;
}

}  // namespace mtl
