#pragma once
// Texture sampling for fragment functions: addressing, nearest and bilinear
// filtering. The caller holds the texture's lock while sampling.
#include "metal/Library.h"

namespace mtl {

class Sampler {
public:
    Sampler(const Texture& texture, const SamplerDescriptor& descriptor, bool minify);
    Float4 sample(float u, float v) const;

private:
    Float4 texel(int x, int y) const;
    Float4 nearest(float u, float v) const;
    Float4 linear(float u, float v) const;

    const Texture& mTexture;
    SamplerDescriptor mDescriptor;
    SamplerMinMagFilter mFilter;
};

}  // namespace mtl
