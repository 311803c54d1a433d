#pragma once
// Frame capture: a texture's pixels as RGBA8 rows, saved to or read from PNG.
#include <cstdint>
#include <string>
#include <vector>

#include "metal/Resources.h"

namespace mtl
{

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// The texture converted to RGBA8 (empty for compressed or stencil formats).
Image captureTexture(const Texture& texture);
bool writePng(const Image& image, const std::string& path);
bool readPng(const std::string& path, Image& out);

}  // namespace mtl
