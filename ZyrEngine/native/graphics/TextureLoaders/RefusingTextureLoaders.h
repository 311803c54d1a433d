#pragma once

#include "graphics/TextureLoaders/TextureLoader.h"

// Kinds that exist but accept nothing on this platform: each parse ends with
// stUnsupported.
class RefusingTextureLoader : public TextureLoader
{
public:
    void parse(uint8_t* data, uint32_t size) override;
};

class ATCTextureLoader : public RefusingTextureLoader
{
public:
    uint32_t getType() const override { return tATC; }
};

class ASTCTextureLoader : public RefusingTextureLoader
{
public:
    uint32_t getType() const override { return tASTC; }
};

class JPGTextureLoader : public RefusingTextureLoader
{
public:
    uint32_t getType() const override { return tJPG; }
};

class DDSTextureLoader : public RefusingTextureLoader
{
public:
    uint32_t getType() const override { return tDDS; }
};
