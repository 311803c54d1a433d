/*
 * Decodes PNG bytes into tightly packed 8-bit RGB or RGBA texels with libpng. parse() checks
 * length and signature, decode() owns the libpng objects, and readImage() allocates and fills the
 * texels, then hands them to the loader. libpng reports errors by a long jump to the setjmp in
 * decode(), so whatever has to be freed there is reachable through the PngDecode block. mStatus
 * ties the steps together: it must be stOk when parsing starts, and the read callback writes to it
 * through a pointer.
 */
#include "graphics/TextureLoaders/PNGTextureLoader.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/render/Texture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kSignatureSize = 8;

// The byte range libpng reads from, and the loader whose status a bad read sets.
struct PngData
{
    const uint8_t* data;
    size_t size;
    size_t pos;
    int32_t* status;
};

// Everything a decode allocates, so that a libpng error (a long jump) can
// free it. It lives on the heap: locals changed after setjmp are
// indeterminate once the jump lands.
struct PngDecode
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* texels = nullptr;
    png_bytep* rows = nullptr;
};

void readCallback(png_structp png, png_bytep out, png_size_t length)
{
    PngData* pngData = static_cast<PngData*>(png_get_io_ptr(png));
    // The status is set before png_error() because that call does not return; the cause would
    // otherwise be lost.
    if (!ZYR_CHECK(pngData->data != NULL))
    {
        *pngData->status = TextureLoader::stInvalidData;
        png_error(png, "no data");
    }
    if (!ZYR_CHECK(pngData->pos + length <= pngData->size))
    {
        // libpng cannot go on without the bytes: leave through its error path.
        *pngData->status = TextureLoader::stInvalidData;
        png_error(png, "read beyond the end");
    }
    memcpy(out, pngData->data + pngData->pos, length);
    pngData->pos += length;
}

void errorCallback(png_structp png, png_const_charp message)
{
    ZYR_LOG(elError, "libpng: %s\n", message);
    // libpng requires that an error callback never returns. The jump lands in decode().
    png_longjmp(png, 1);
}

void warningCallback(png_structp, png_const_charp message)
{
    ZYR_LOG(elWarning, "libpng: %s\n", message);
}

// Brings the varied PNG layouts down to 8 bits a channel. A 4-bit palette image becomes RGB, or
// RGBA if it has a tRNS chunk. Grey images stay grey, so readImage() refuses them later.
void applyTransformations(png_structp png, png_infop info)
{
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    else if (bitDepth < 8)
        png_set_packing(png);
    // Makes info describe the converted pixels; without it readImage() would still see the file's
    // own colour type.
    png_read_update_info(png, info);
}
}  // namespace

void PNGTextureLoader::parse(uint8_t* data, uint32_t size)
{
    if (!data || size < kSignatureSize)
    {
        ZYR_LOG(elError, "Invalid PNG file header!\n");
        mStatus = stInvalidData;
    }
    else if (png_sig_cmp(data, 0, kSignatureSize) != 0)
    {
        ZYR_LOG(elError, "Invalid PNG file signature!\n");
        mStatus = stInvalidData;
    }
    else
        decode(data, size);
    releaseInput(data);
}

void PNGTextureLoader::decode(const uint8_t* data, uint32_t size)
{
    const std::unique_ptr<PngDecode> state(new PngDecode());
    PngDecode& d = *state;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorCallback, warningCallback);
    if (!d.png)
    {
        mStatus = stInvalidData;
        return;
    }
    d.info = png_create_info_struct(d.png);
    if (!d.info)
    {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        mStatus = stNotEnoughMemory;
        return;
    }
    // Reading starts at byte 8, after the signature that parse() has checked. The
    // png_set_sig_bytes() call below has to agree with this.
    PngData source{data, size, kSignatureSize, &mStatus};
    if (setjmp(png_jmpbuf(d.png)))
    {
        // A failed read has already stored stInvalidData. Other libpng errors, such as a bad
        // checksum in the pixel data, arrive with stOk and become stUnknown.
        if (mStatus == stOk)
            mStatus = stUnknown;
        zyr_free(d.texels);
        zyr_free(d.rows);
        png_destroy_read_struct(&d.png, &d.info, nullptr);
        return;
    }
    png_set_read_fn(d.png, &source, readCallback);
    png_set_sig_bytes(d.png, int(kSignatureSize));
    png_read_info(d.png, d.info);
    applyTransformations(d.png, d.info);
    readImage(d.png, d.info, &d.texels, &d.rows);
    // The row table is freed here after success and after an ordinary failure in readImage(),
    // which leaves it alone.
    zyr_free(d.rows);
    d.rows = nullptr;
    png_destroy_read_struct(&d.png, &d.info, nullptr);
}

void PNGTextureLoader::readImage(png_struct_def* png, png_info_def* info, uint8_t** texels, uint8_t*** rows)
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    uint32_t bytesPerTexel = 0;
    if (colorType == PNG_COLOR_TYPE_RGB)
    {
        mFormat = Texture::fmt888;
        bytesPerTexel = 3;
    }
    else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA)
    {
        mFormat = Texture::fmt8888;
        bytesPerTexel = 4;
    }
    else
    {
        mStatus = stInvalidFormat;
        return;
    }
    if (!isValidSide(width) || !isValidSide(height))
    {
        mStatus = stInvalidData;
        return;
    }
    // A 2048 x 2048 RGBA image has rows of 8192 bytes and 16777216 bytes in all.
    const uint64_t rowBytes = uint64_t(width) * bytesPerTexel;
    const uint64_t bytes = rowBytes * height;
    *texels = static_cast<uint8_t*>(zyr_malloc(size_t(bytes)));
    *rows = static_cast<png_bytep*>(zyr_malloc(sizeof(png_bytep) * height));
    if (!*texels || !*rows)
    {
        // Only the texels are freed; decode() frees the row table.
        zyr_free(*texels);
        *texels = nullptr;
        mStatus = stNotEnoughMemory;
        return;
    }
    for (uint32_t y = 0; y < height; ++y)
        (*rows)[y] = *texels + y * rowBytes;
    png_read_image(png, *rows);
    if (mStatus != stOk)
    {
        zyr_free(*texels);
        *texels = nullptr;
        return;
    }
    // Reading the trailing chunks can still jump out. The members are therefore set afterwards,
    // while the error path can still free the texels.
    png_read_end(png, nullptr);
    mWidth = width;
    mHeight = height;
    mData = mBuffer = *texels;
    mDataSize = uint32_t(bytes);
    *texels = nullptr;  // the loader holds it now
}
