/*
 * Checks what the texture loaders make of PNG, WebP and PVR bytes: status, format, texels and who
 * owns the memory. The inputs are built in the test, by libpng and libwebp or by writing PVR heads
 * by hand, so the expected texels are known. parse() hands a heap copy to a new loader under a
 * chosen ownership; the test then inspects the loader and releases it. Broken variants are made by
 * cutting or altering good files.
 */
#include "graphics/TextureLoaders/TextureLoader.h"

#include "core/Memory.h"
#include "graphics/render/Texture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A PNG written by libpng; `trns` adds a transparency chunk (palette alphas).
Bytes makePng(uint32_t width, uint32_t height, int colorType, int bitDepth, const Bytes& pixels,
              const std::vector<png_color>& palette = {}, const Bytes& trns = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The callback appends what libpng writes to `out`, reached through the io pointer, so no file
    // is involved.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    // Palette and transparency have to be set before this call, which writes the chunks that come
    // ahead of the image data.
    png_write_info(png, info);
    // `pixels` must hold whole rows, already packed: a 1-bit row of three texels is one byte. The
    // height must not be 0.
    const size_t rowBytes = pixels.size() / height;
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Lossless encoding lets a test compare decoded texels byte for byte. The encoder allocates its
// output, which is copied and then given back with WebPFree().
Bytes makeWebp(uint32_t width, uint32_t height, const Bytes& pixels, bool alpha)
{
    uint8_t* encoded = nullptr;
    const size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), int(width), int(height), int(width * 4), &encoded)
                              : WebPEncodeLosslessRGB(pixels.data(), int(width), int(height), int(width * 3), &encoded);
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// Writes the low byte first on any machine; the four bytes from `at` must already exist in `b`.
void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The older head: sizes, pixel type, tag, then `levelBytes` texel bytes.
Bytes makeLegacyPvr(uint32_t width, uint32_t height, uint32_t type, size_t levelBytes, uint32_t tag = 0x21525650)
{
    // The head takes 52 bytes, with the height stored before the width. Texel bytes equal their
    // own offset modulo 256, so data taken from a wrong start shows up: the first one must be 52.
    Bytes b(52 + levelBytes, 0);
    put32(b, 0, 52);
    put32(b, 4, height);
    put32(b, 8, width);
    put32(b, 16, 0x8000 | type);
    put32(b, 44, tag);
    for (size_t i = 52; i < b.size(); ++i)
        b[i] = uint8_t(i);
    return b;
}

Bytes makePvr3(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t metadata, size_t levelBytes)
{
    // Metadata bytes are really added only below 1024. A larger size is just declared in the head,
    // which lets a case claim metadata far past the end without allocating it.
    Bytes b(52 + size_t(metadata < 1024 ? metadata : 0) + levelBytes, 0);
    put32(b, 0, 0x03525650);
    // The 64-bit pixel format is stored as two words, the low one first.
    put32(b, 8, uint32_t(pixelFormat));
    put32(b, 12, uint32_t(pixelFormat >> 32));
    put32(b, 24, height);
    put32(b, 28, width);
    put32(b, 48, metadata);
    // The pattern also covers the metadata, so texels read from its start would not match. As 7 is
    // odd, 256 bytes in a row all differ.
    for (size_t i = 52; i < b.size(); ++i)
        b[i] = uint8_t(i * 7);
    return b;
}

// Parses a copy of the bytes under the ownership given; the loader is released by the caller.
struct Parsed
{
    // Under owOwnsData `input` belongs to the loader and serves here for comparing addresses;
    // under owCallerData the test has to free it.
    TextureLoader* loader;
    uint8_t* input;
};

// The ownership is set before parse(), which depends on it for whether texels may stay in the
// input. The copy comes from zyr_malloc() to pair with zyr_free(). Empty input still gets a block
// of one byte, but its size is passed as 0.
Parsed parse(uint32_t type, const Bytes& bytes, int32_t ownership = TextureLoader::owOwnsData)
{
    TextureLoader* loader = TextureLoader::createLoader(type);
    loader->setOwnership(ownership);
    uint8_t* input = static_cast<uint8_t*>(zyr_malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty())
        memcpy(input, bytes.data(), bytes.size());
    loader->parse(input, uint32_t(bytes.size()));
    return {loader, input};
}

// Needs a loader that holds data; after a refusal getData() is null.
Bytes texelsOf(const TextureLoader* loader)
{
    return Bytes(loader->getData(), loader->getData() + loader->getDataSize());
}

class ImageParseTest : public testing::Test
{
protected:
    zyr_test::LogCapture mLog;
    // Lets a test count failed engine assertions by the text of their expression.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(ImageParseTest, PngColourTypesBecomeRgbOrRgba)
{
    struct Case
    {
        const char* what;
        Bytes file;
        int32_t format;
        Bytes texels;
    };
    // The transparency list may be shorter than the palette: entry 0 gets alpha 40 and entry 1,
    // without a value, gets 255. In the 1-bit case 0xA0 is 1010 0000, whose top three bits pick
    // entries 1, 0 and 1.
    const Case cases[] = {
        {"rgb", makePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), Texture::fmt888, {1, 2, 3, 4, 5, 6}},
        {"rgba",
         makePng(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
         Texture::fmt8888,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"16-bit rgb keeps the high bytes",
         makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
         Texture::fmt888,
         {0x12, 0x56, 0x9A}},
        {"palette with transparency",
         makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {50, 60, 70}}, {40}),
         Texture::fmt8888,
         {10, 20, 30, 40, 50, 60, 70, 255}},
        {"1-bit palette",
         makePng(3, 1, PNG_COLOR_TYPE_PALETTE, 1, {0xA0}, {{1, 2, 3}, {4, 5, 6}}),
         Texture::fmt888,
         {4, 5, 6, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        Parsed p = parse(TextureLoader::tPNG, c.file);
        EXPECT_EQ(p.loader->getStatus(), TextureLoader::stOk) << c.what;
        EXPECT_EQ(p.loader->getFormat(), c.format) << c.what;
        EXPECT_EQ(texelsOf(p.loader), c.texels) << c.what;
        p.loader->release();
    }
}

TEST_F(ImageParseTest, PngRefusals)
{
    const Bytes rgb = makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 9));
    Bytes badCrc = rgb;
    // The file ends with a 12-byte end chunk, preceded by the 4-byte checksum of the image data
    // chunk. The 20th byte from the end is thus among the last four data bytes, and the flip
    // breaks the checksum while the chunk structure stays whole.
    badCrc[badCrc.size() - 20] ^= 0xFF;  // inside the image data chunk
    struct Case
    {
        const char* what;
        Bytes file;
        int32_t status;
        const char* log;
    };
    // Grey images are refused for their format and not widened to RGB. Five bytes are less than
    // the 8-byte signature, while 16 are enough to reach the signature check. A null log means
    // that the message is not checked.
    const Case cases[] = {
        {"grey", makePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}), TextureLoader::stInvalidFormat, nullptr},
        {"grey with alpha", makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 8}), TextureLoader::stInvalidFormat,
         nullptr},
        {"short head", Bytes(rgb.begin(), rgb.begin() + 5), TextureLoader::stInvalidData, "Invalid PNG file header!"},
        {"bad signature", Bytes(16, 'x'), TextureLoader::stInvalidData, "Invalid PNG file signature!"},
        {"wider than the largest texture", makePng(5000, 1, PNG_COLOR_TYPE_RGB, 8, Bytes(15000, 1)),
         TextureLoader::stInvalidData, nullptr},
        {"corrupt data", badCrc, TextureLoader::stUnknown, nullptr},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        Parsed p = parse(TextureLoader::tPNG, c.file);
        EXPECT_EQ(p.loader->getStatus(), c.status) << c.what;
        EXPECT_EQ(p.loader->getData(), nullptr) << c.what;
        if (c.log)
        {
            EXPECT_TRUE(mLog.contains(c.log)) << c.what;
        }
        p.loader->release();
    }
}

TEST_F(ImageParseTest, TruncatedPngIsInvalidDataWithoutReadingPastTheEnd)
{
    const Bytes rgb = makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 9));
    // The signature and the header chunk take 8 + 25 = 33 bytes, so 40 bytes end inside the 8-byte
    // head of the next chunk.
    Parsed p = parse(TextureLoader::tPNG, Bytes(rgb.begin(), rgb.begin() + 40));
    EXPECT_EQ(p.loader->getStatus(), TextureLoader::stInvalidData);
    // The bounds check fails exactly once, so reading stops there. The string must equal the
    // asserted expression in the loader character for character.
    EXPECT_EQ(mAsserts.countExpression("pngData->pos + length <= pngData->size"), 1);
    p.loader->release();
}

TEST_F(ImageParseTest, WebpDecodesWithOrWithoutAlpha)
{
    // The alphas 4, 8, 12 and 16 are all non-zero: libwebp's simple lossless encoder may change
    // the colour of fully transparent texels, which would spoil the comparison.
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Parsed a = parse(TextureLoader::tWEBP, makeWebp(2, 2, rgba, true));
    EXPECT_EQ(a.loader->getStatus(), TextureLoader::stOk);
    EXPECT_EQ(a.loader->getFormat(), Texture::fmt8888);
    EXPECT_EQ(texelsOf(a.loader), rgba);
    EXPECT_TRUE(a.loader->isCacheable());
    a.loader->release();

    const Bytes rgb = {10, 20, 30, 40, 50, 60};
    Parsed b = parse(TextureLoader::tWEBP, makeWebp(1, 2, rgb, false), TextureLoader::owCallerData);
    EXPECT_EQ(b.loader->getFormat(), Texture::fmt888);
    EXPECT_EQ(b.loader->getWidth(), 1u);
    EXPECT_EQ(b.loader->getHeight(), 2u);
    EXPECT_EQ(texelsOf(b.loader), rgb);
    b.loader->release();
    zyr_free(b.input);  // the caller's under owCallerData
}

TEST_F(ImageParseTest, WebpRefusals)
{
    Bytes noise(64);
    // The noise begins with 11, 48, 85 and so lacks the "RIFF" a WebP file starts with; it is
    // refused for its format.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + 11);
    // Varied texels keep the encoded file long, so that its first half still holds the head and
    // the cut falls in the image data. That gives invalid data, not an invalid format.
    Bytes big(64 * 64 * 4);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 131 + i / 7);
    const Bytes whole = makeWebp(64, 64, big, true);
    Parsed garbage = parse(TextureLoader::tWEBP, noise);
    EXPECT_EQ(garbage.loader->getStatus(), TextureLoader::stInvalidFormat);
    garbage.loader->release();
    Parsed cut = parse(TextureLoader::tWEBP, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    EXPECT_EQ(cut.loader->getStatus(), TextureLoader::stInvalidData);
    EXPECT_EQ(cut.loader->getData(), nullptr);
    cut.loader->release();
}

TEST_F(ImageParseTest, PvrHeadsFormatsAndLevelZeroSizes)
{
    struct Case
    {
        const char* what;
        Bytes file;
        int32_t status;
        int32_t format;
        // Size and offset are 0 for the refused files; the offset is looked at only when the
        // status is stOk.
        uint32_t dataSize;
        uint32_t texelsAt;
    };
    // Level 0 takes width x height x bits / 8 bytes: 256 x 256 at 4 bits is 32768, and one byte
    // less is refused. An 8 x 8 image at 2 bits would need 16, but the minimum of 2 x 2 blocks of
    // 8 bytes makes it 32. Metadata of 8 moves the texels to 52 + 8 = 60. With 0xFFFFFFF0 a 32-bit
    // sum would wrap to 36 and seem to fit. Several refused files still report the format that was
    // recognised.
    const Case cases[] = {
        {"legacy 4 bpp square", makeLegacyPvr(256, 256, 0x19, 32768), TextureLoader::stOk, Texture::fmtPVRTC4, 32768,
         52},
        {"legacy 4 bpp not square", makeLegacyPvr(256, 128, 0x19, 32768), TextureLoader::stNotSquare,
         Texture::fmtPVRTC4, 0, 0},
        {"legacy 2 bpp", makeLegacyPvr(64, 64, 0x18, 1024), TextureLoader::stOk, Texture::fmtPVRTC2, 1024, 52},
        {"legacy 2 bpp at least 2 x 2 blocks", makeLegacyPvr(8, 8, 0x18, 32), TextureLoader::stOk, Texture::fmtPVRTC2,
         32, 52},
        {"legacy 4444", makeLegacyPvr(8, 8, 0x10, 128), TextureLoader::stUnsupported, Texture::fmt4444, 0, 0},
        {"legacy ETC1", makeLegacyPvr(8, 8, 0x36, 32), TextureLoader::stUnsupported, Texture::fmtETC1, 0, 0},
        {"legacy unknown type", makeLegacyPvr(8, 8, 0x42, 32), TextureLoader::stInvalidFormat, Texture::fmtNone, 0, 0},
        {"legacy bad tag", makeLegacyPvr(8, 8, 0x19, 32, 0x12345678), TextureLoader::stInvalidData, Texture::fmtPVRTC4,
         0, 0},
        {"legacy level cut short", makeLegacyPvr(256, 256, 0x19, 32767), TextureLoader::stInvalidData,
         Texture::fmtPVRTC4, 0, 0},
        {"55 bytes", Bytes(55, 0), TextureLoader::stInvalidData, Texture::fmtNone, 0, 0},
        {"side 0", makeLegacyPvr(0, 0, 0x19, 32), TextureLoader::stInvalidData, Texture::fmtPVRTC4, 0, 0},
        // Beyond the largest texture: its level size would not fit 32 bits.
        {"huge side", makeLegacyPvr(0x40000000, 0x40000000, 0x19, 32), TextureLoader::stInvalidData, Texture::fmtPVRTC4,
         0, 0},
        {"v3 4 bpp after metadata", makePvr3(3, 16, 16, 8, 128), TextureLoader::stOk, Texture::fmtPVRTC4, 128, 60},
        {"v3 2 bpp", makePvr3(1, 32, 32, 0, 256), TextureLoader::stOk, Texture::fmtPVRTC2, 256, 52},
        {"v3 ETC1", makePvr3(6, 16, 16, 0, 128), TextureLoader::stUnsupported, Texture::fmtETC1, 0, 0},
        {"v3 ETC2", makePvr3(23, 16, 16, 0, 128), TextureLoader::stUnsupported, Texture::fmtETC2, 0, 0},
        {"v3 rgba 4444", makePvr3(0x0404040461626772ull, 16, 16, 0, 512), TextureLoader::stUnsupported,
         Texture::fmt4444, 0, 0},
        {"v3 unknown", makePvr3(99, 16, 16, 0, 128), TextureLoader::stInvalidFormat, Texture::fmtNone, 0, 0},
        {"v3 metadata past the end", makePvr3(3, 16, 16, 0xFFFFFFF0u, 128), TextureLoader::stInvalidData,
         Texture::fmtPVRTC4, 0, 0},
    };
    for (const Case& c : cases)
    {
        Parsed p = parse(TextureLoader::tPVR, c.file);
        EXPECT_EQ(p.loader->getStatus(), c.status) << c.what;
        EXPECT_EQ(p.loader->getFormat(), c.format) << c.what;
        EXPECT_EQ(p.loader->getDataSize(), c.dataSize) << c.what;
        if (c.status == TextureLoader::stOk)
        {
            // Used in place, within the file's bytes.
            EXPECT_EQ(p.loader->getData(), p.input + c.texelsAt) << c.what;
            EXPECT_EQ(texelsOf(p.loader), Bytes(c.file.begin() + c.texelsAt, c.file.begin() + c.texelsAt + c.dataSize))
                << c.what;
        }
        p.loader->release();
    }
}

TEST_F(ImageParseTest, PvrCopiesTheLevelWhenTheInputStaysTheCallers)
{
    const Bytes file = makePvr3(3, 16, 16, 4, 128);
    Parsed p = parse(TextureLoader::tPVR, file, TextureLoader::owCallerData);
    ASSERT_EQ(p.loader->getStatus(), TextureLoader::stOk);
    // Texels would start at 52 + 4 = 56 in the input. A different address shows that the loader
    // made a copy, since it may not keep pointing into the caller's block.
    EXPECT_NE(p.loader->getData(), p.input + 56);
    EXPECT_EQ(texelsOf(p.loader), Bytes(file.begin() + 56, file.end()));
    // The input is freed before the second comparison, which can then succeed only from the
    // loader's own copy.
    zyr_free(p.input);
    EXPECT_EQ(texelsOf(p.loader), Bytes(file.begin() + 56, file.end()));
    p.loader->release();
}

// createLoader() still returns a loader of the requested type for these kinds; the refusal shows
// in its status after parse(), and its result is not to be cached.
TEST_F(ImageParseTest, KindsOfOtherPlatformsRefuseEverything)
{
    for (uint32_t type : {TextureLoader::tATC, TextureLoader::tASTC, TextureLoader::tJPG, TextureLoader::tDDS})
    {
        Parsed p = parse(type, Bytes(64, 1));
        EXPECT_EQ(p.loader->getType(), type);
        EXPECT_EQ(p.loader->getStatus(), TextureLoader::stUnsupported);
        EXPECT_FALSE(p.loader->isCacheable());
        p.loader->release();
    }
}
}  // namespace
