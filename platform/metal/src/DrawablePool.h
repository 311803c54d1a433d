#pragma once
// The textures behind a view's drawables, kept for reuse: a texture comes
// back once nobody but the pool holds it (not the screen, not a command
// buffer still to present it). Its old pixels stay; a drawable's content is
// undefined until the frame clears or covers it.
#include <vector>

#include "metal/Device.h"

namespace mtl::detail
{

class DrawablePool
{
public:
    static constexpr size_t kMaxTextures = 4;

    // A free BGRA8 render target of that size, made when none is free.
    TextureRef take(Device& device, uint32_t width, uint32_t height);
    // Forgets the textures of other sizes.
    void resize(uint32_t width, uint32_t height);

private:
    std::vector<TextureRef> mTextures;
};

}  // namespace mtl::detail
