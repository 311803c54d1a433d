/*
 * Reads a PVR head in one of two layouts and exposes the texels of the first level without
 * decoding them. Both head readers fill a PvrHead with format, size, texel offset and status, and
 * parse() then applies the same checks to either. The first failed check decides the status, and
 * the later ones are skipped. On success the loader either keeps the file's bytes and points into
 * them, or copies the level when the caller owns the input.
 */
#include "graphics/TextureLoaders/PVRTextureLoader.h"

#include "core/Memory.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kVersion3 = 0x03525650;   // "PVR\3"
constexpr uint32_t kLegacyTag = 0x21525650;  // "PVR!"
constexpr uint32_t kHeadSize = 52;
// Shorter files cannot hold a head and one block.
constexpr uint32_t kMinFileSize = 56;

struct PvrHead
{
    int32_t format = Texture::fmtNone;
    int32_t status = TextureLoader::stOk;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t texelsOffset = kHeadSize;
};

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t readLE64(const uint8_t* p)
{
    return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32;
}

// Formats that are recognised but not usable get both a format and stUnsupported, so a caller can
// tell them from unknown ones, which give stInvalidFormat.
PvrHead readVersion3(const uint8_t* data)
{
    PvrHead head;
    const uint64_t pixelFormat = readLE64(data + 8);
    switch (pixelFormat)
    {
    case 1:
        head.format = Texture::fmtPVRTC2;
        break;
    case 3:
        head.format = Texture::fmtPVRTC4;
        break;
    case 6:
        head.format = Texture::fmtETC1;
        head.status = TextureLoader::stUnsupported;
        break;
    case 23:
        head.format = Texture::fmtETC2;
        head.status = TextureLoader::stUnsupported;
        break;
    case 0x0404040461626772ull:  // channels r, g, b, a of 4 bits
        head.format = Texture::fmt4444;
        head.status = TextureLoader::stUnsupported;
        break;
    default:
        head.status = TextureLoader::stInvalidFormat;
        break;
    }
    head.height = readLE32(data + 24);
    head.width = readLE32(data + 28);
    // The word at 48 is the length of the metadata between head and texels: with 15 bytes of it
    // the texels start at 67. The sum is made in 64 bits so that a huge length cannot wrap.
    head.texelsOffset = uint64_t(kHeadSize) + readLE32(data + 48);
    return head;
}

PvrHead readLegacy(const uint8_t* data)
{
    PvrHead head;
    head.height = readLE32(data + 4);
    head.width = readLE32(data + 8);
    // Only the low byte names the pixel type; the rest holds flags, so 0x8019 selects 0x19.
    switch (readLE32(data + 16) & 0xFF)
    {
    case 0x18:
        head.format = Texture::fmtPVRTC2;
        break;
    case 0x19:
        head.format = Texture::fmtPVRTC4;
        break;
    case 0x10:
        head.format = Texture::fmt4444;
        head.status = TextureLoader::stUnsupported;
        break;
    case 0x36:
        head.format = Texture::fmtETC1;
        head.status = TextureLoader::stUnsupported;
        break;
    default:
        head.status = TextureLoader::stInvalidFormat;
        break;
    }
    // The tag is checked last, so a file with an unknown type reports stInvalidFormat whether or
    // not it has the tag.
    if (head.status == TextureLoader::stOk && readLE32(data + 44) != kLegacyTag)
        head.status = TextureLoader::stInvalidData;
    return head;
}

// Bytes of the first level: 8-byte blocks of 8 x 4 texels (2 bits per
// texel) or 4 x 4 texels (4 bits), at least 2 x 2 blocks.
uint64_t levelZeroSize(int32_t format, uint32_t width, uint32_t height)
{
    const uint64_t blockWidth = format == Texture::fmtPVRTC2 ? 8 : 4;
    // A 64 x 64 PVRTC2 level has 8 x 16 blocks, 1024 bytes. At 8 x 8 the width gives 1 block,
    // which is raised to 2, so the level takes 32 bytes.
    const uint64_t blocksX = std::max<uint64_t>(width / blockWidth, 2);
    const uint64_t blocksY = std::max<uint64_t>(height / 4, 2);
    return blocksX * blocksY * 8;
}
}  // namespace

void PVRTextureLoader::parse(uint8_t* data, uint32_t size)
{
    if (!data || size < kMinFileSize)
    {
        mStatus = stInvalidData;
        releaseInput(data);
        return;
    }
    const PvrHead head = readLE32(data) == kVersion3 ? readVersion3(data) : readLegacy(data);
    mFormat = head.format;
    mStatus = head.status;
    // A 64 x 32 head ends as stNotSquare, while 0 x 0 passes here and fails the side check below.
    if (mStatus == stOk && head.width != head.height)
        mStatus = stNotSquare;
    if (mStatus == stOk && (!isValidSide(head.width) || !isValidSide(head.height)))
        mStatus = stInvalidData;
    const uint64_t levelSize = mStatus == stOk ? levelZeroSize(head.format, head.width, head.height) : 0;
    // Keeps the copy and the pointer below within the input. Bytes after the first level are
    // allowed and ignored.
    if (mStatus == stOk && head.texelsOffset + levelSize > size)
        mStatus = stInvalidData;
    if (mStatus != stOk)
    {
        releaseInput(data);
        return;
    }

    mWidth = head.width;
    mHeight = head.height;
    mDataSize = uint32_t(levelSize);
    const uint8_t* level = data + head.texelsOffset;
    // The caller will free its input, so the texels need a buffer of their own.
    if (mOwnership == owCallerData)
    {
        mBuffer = static_cast<uint8_t*>(zyr_malloc(size_t(levelSize)));
        if (!mBuffer)
        {
            mStatus = stNotEnoughMemory;
            mDataSize = 0;
            return;
        }
        memcpy(mBuffer, level, size_t(levelSize));
        mData = mBuffer;
        return;
    }
    // The texels stay in the file's bytes, which the loader keeps.
    mBuffer = data;
    // mData points inside the block while mBuffer keeps its start, the address that reset() has to
    // free.
    mData = data + head.texelsOffset;
}
