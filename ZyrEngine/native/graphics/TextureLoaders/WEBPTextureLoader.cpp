/*
 * Decodes a WebP file into tightly packed texels of four bytes, or three when the header reports
 * no alpha. The header is read and both sides are checked before the buffer is allocated. The
 * loader's fields are filled only after a complete decode, so a failure leaves just a status.
 */
#include "graphics/TextureLoaders/WEBPTextureLoader.h"

#include "core/Memory.h"
#include "graphics/render/Texture.h"

#include <webp/decode.h>

void WEBPTextureLoader::parse(uint8_t* data, uint32_t size)
{
    WebPBitstreamFeatures features;
    if (!data || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
    {
        mStatus = stInvalidFormat;
        releaseInput(data);
        return;
    }
    if (!isValidSide(uint64_t(int64_t(features.width))) || !isValidSide(uint64_t(int64_t(features.height))))
    {
        mStatus = stInvalidData;
        releaseInput(data);
        return;
    }
    const bool alpha = features.has_alpha != 0;
    const uint32_t bytesPerTexel = alpha ? 4 : 3;
    const uint32_t width = uint32_t(features.width);
    const uint32_t height = uint32_t(features.height);
    // Rows have no padding: a 3x2 image takes 12 bytes a row and 24 in all with alpha, 9 and 18
    // without.
    const uint64_t stride = uint64_t(width) * bytesPerTexel;
    const uint64_t bytes = stride * height;
    uint8_t* texels = static_cast<uint8_t*>(zyr_malloc(size_t(bytes)));
    if (!texels)
    {
        mStatus = stNotEnoughMemory;
        releaseInput(data);
        return;
    }
    const uint8_t* decoded = alpha ? WebPDecodeRGBAInto(data, size, texels, size_t(bytes), int(stride))
                                   : WebPDecodeRGBInto(data, size, texels, size_t(bytes), int(stride));
    // The decoder reads the input, so it can be released only now, once for both outcomes.
    releaseInput(data);
    if (!decoded)
    {
        zyr_free(texels);
        mStatus = stInvalidData;
        return;
    }
    mOwnership = owOwnsData;
    mFormat = alpha ? Texture::fmt8888 : Texture::fmt888;
    mWidth = width;
    mHeight = height;
    mData = mBuffer = texels;
    mDataSize = uint32_t(bytes);
}
