/*
 * Finds or makes drawable textures, using shared_ptr reference counts to tell which are free.
 */
#include "DrawablePool.h"

#include <algorithm>

namespace mtl::detail
{

TextureRef DrawablePool::take(Device& device, uint32_t width, uint32_t height)
{
    // Returning t copies the reference, raising its count to 2, so the next take skips it.
    for (const TextureRef& t : mTextures)
        if (t.use_count() == 1 && t->width() == width && t->height() == height)
            return t;
    TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
    d.usage = TextureUsageShaderRead | TextureUsageRenderTarget;
    TextureRef texture = device.newTextureWithDescriptor(d);
    // With four kept, a fifth is still returned but not remembered.
    if (texture && mTextures.size() < kMaxTextures)
        mTextures.push_back(texture);
    return texture;
}

void DrawablePool::resize(uint32_t width, uint32_t height)
{
    std::erase_if(mTextures, [&](const TextureRef& t) { return t->width() != width || t->height() != height; });
}

}  // namespace mtl::detail
