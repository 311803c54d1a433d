#pragma once

#include "graphics/render/Texture.h"
#include "metal/Resources.h"

// The Metal texture: storage padded to powers of two on the view's device,
// 24-bit images widened to 32 bits, render targets in the view's colour format.
class TextureMT : public Texture
{
public:
    static constexpr uint32_t kMaxSide = 8192;

    explicit TextureMT(const char* name) : Texture(name) {}
    ~TextureMT() override = default;

    void bind(uint32_t unit) override;
    void unbind(uint32_t unit) override;
    bool update(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const void* texels) override;

    const mtl::TextureRef& getMTLTexture() const { return mTexture; }

    // Metal pixel format of an engine format; Invalid (with a report) for the others.
    static mtl::PixelFormat pixelFormatOf(int32_t format);

protected:
    void createImpl(int32_t format, uint32_t width, uint32_t height, const void* texels, uint32_t byteSize) override;
    void resizeImpl(uint32_t width, uint32_t height) override;

private:
    mtl::TextureRef mTexture;
};

namespace texture_mt
{
// The hooks the texture registry installs for the Metal back end.
Texture::Backend backend();
}  // namespace texture_mt
