#pragma once

#include "graphics/TextureLoaders/TextureLoader.h"

// PVR containers: the version 3 head and the older "PVR!" head; the first level's texels are used in place.
class PVRTextureLoader : public TextureLoader
{
public:
    uint32_t getType() const override { return tPVR; }
    void parse(uint8_t* data, uint32_t size) override;
};
