/*
 * Moves 8-bit RGBA images between textures, memory and PNG files. Captured and loaded images share
 * one layout: rows packed without padding, four bytes a pixel, which writePng checks before it
 * starts. Failures come back as false or, from a capture, as a default Image.
 */
#include "metal/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "PixelCodec.h"

namespace mtl
{
namespace
{

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

Image captureTexture(const Texture& texture)
{
    Image image;
    PixelFormat format = texture.pixelFormat();
    if (!detail::isColorRenderable(format))
        return image;
    image.width = texture.width();
    image.height = texture.height();
    // Widened to size_t before multiplying, so the product isn't computed in 32 bits.
    image.rgba.resize(size_t(image.width) * image.height * 4);
    size_t texel = bitsPerPixel(format) / 8;
    std::vector<uint8_t> raw(size_t(image.width) * image.height * texel);
    texture.getBytes(raw.data(), image.width * texel, Region::make2D(0, 0, image.width, image.height));
    detail::ChannelMax m = detail::channelMax(format);
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i)
    {
        uint32_t c[4];
        detail::unpack(format, raw.data() + i * texel, c);
        // Adding half the maximum rounds to nearest: a 5-bit 16 becomes (4080 + 15) / 31 = 132,
        // and full scale gives exactly 255.
        for (int k = 0; k < 4; ++k)
            image.rgba[i * 4 + k] = uint8_t((c[k] * 255 + m.c[k] / 2) / m.c[k]);
    }
    return image;
}

bool writePng(const Image& image, const std::string& path)
{
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
        return false;
    // Closes on every return below; libpng only borrows the handle.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Null info covers both failures, as it is also null when png is.
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports failures by longjmp; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.rgba.data() + size_t(y) * image.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readPng(const std::string& path, Image& out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng then converts whatever the
    // file holds to this format.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means tightly packed rows, top to bottom.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    {
        png_image_free(&image);
        // Clears the partly filled result; a failure to begin reading, by contrast, leaves out as
        // the caller had it.
        out = Image();
        return false;
    }
    return true;
}

}  // namespace mtl
