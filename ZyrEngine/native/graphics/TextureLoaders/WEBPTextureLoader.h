#pragma once

#include "graphics/TextureLoaders/TextureLoader.h"

// WebP files through libwebp; the only kind the texture cache keeps decoded.
class WEBPTextureLoader : public TextureLoader
{
public:
    uint32_t getType() const override { return tWEBP; }
    void parse(uint8_t* data, uint32_t size) override;
    bool isCacheable() const override { return true; }
};
