#pragma once

#include "graphics/TextureLoaders/TextureLoader.h"

struct png_struct_def;
struct png_info_def;

// PNG files through libpng.
class PNGTextureLoader : public TextureLoader
{
public:
    uint32_t getType() const override { return tPNG; }
    void parse(uint8_t* data, uint32_t size) override;

private:
    void decode(const uint8_t* data, uint32_t size);
    // Allocations go through the out pointers, which a libpng error frees.
    void readImage(png_struct_def* png, png_info_def* info, uint8_t** texels, uint8_t*** rows);
};
