// The software GPU's PVRTC decoder, on levels of any content and shape: the
// first byte gives the sides (log2, 0 to 7 each), the second the rate and
// whether the format has alpha, the rest is the level as a texture holds it.
#include "Pvrtc.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t width = 1u << (data[0] & 7), height = 1u << ((data[0] >> 3) & 7);
    const auto rate = (data[1] & 1) ? mtl::detail::PvrtcRate::TwoBits : mtl::detail::PvrtcRate::FourBits;
    const bool opaque = data[1] & 2;
    // The level as a texture's storage holds it: a copy of exactly the bytes
    // given, so that a read past them is caught.
    std::vector<uint8_t> level(data + 2, data + size);
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    const bool decoded = mtl::detail::decodePvrtc(level.empty() ? nullptr : level.data(), level.size(), width, height,
                                                  rate, opaque, texels.data());
    if (decoded != (level.size() >= mtl::detail::pvrtcLevelBytes(rate, width, height)))
        __builtin_trap();
    if (decoded && opaque)
        for (size_t i = 3; i < texels.size(); i += 4)
            if (texels[i] != 255)
                __builtin_trap();
    return 0;
}
