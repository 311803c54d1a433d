#pragma once

// Image files as the loaders read them, written in memory for tests.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zyr_test
{
// A PNG of one value in every channel: RGBA, or RGB without alpha.
inline std::string pngFile(uint32_t width, uint32_t height, bool alpha = true, uint8_t value = 0x80)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<uint8_t> row(width * (alpha ? 4 : 3), value);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<uint8_t*>(row.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pixel types of the older PVR head.
constexpr uint32_t kPvrTypePVRTC2 = 0x18;
constexpr uint32_t kPvrTypePVRTC4 = 0x19;

// Bytes of the first PVRTC level: 8-byte blocks of 8 x 4 (2 bits a texel)
// or 4 x 4 texels, at least 2 x 2 blocks.
inline uint32_t pvrtcLevelBytes(uint32_t width, uint32_t height, bool twoBits)
{
    const uint32_t blocksX = std::max<uint32_t>(width / (twoBits ? 8 : 4), 2);
    const uint32_t blocksY = std::max<uint32_t>(height / 4, 2);
    return blocksX * blocksY * 8;
}

// A PVR file with the older 52-byte head and one level of patterned bytes.
inline std::string legacyPvrFile(uint32_t width, uint32_t height, uint32_t type)
{
    std::string out(52 + pvrtcLevelBytes(width, height, type == kPvrTypePVRTC2), '\0');
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char(v >> (8 * i));
    };
    put32(0, 52);
    put32(4, height);
    put32(8, width);
    put32(16, 0x8000 | type);
    put32(44, 0x21525650);  // "PVR!"
    for (size_t i = 52; i < out.size(); ++i)
        out[i] = char(i);
    return out;
}
}  // namespace zyr_test
