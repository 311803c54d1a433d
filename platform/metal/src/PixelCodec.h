#pragma once
// Texel layouts of the uncompressed formats: unpacking to integer channels
// and packing them back, with each channel's maximum.
#include <cstdint>

#include "metal/Types.h"

namespace mtl::detail
{

struct ChannelMax
{
    uint32_t c[4];
};

// Each channel value divided by the channel's maximum, as the float division
// gives it, indexed by the value.
template <uint32_t Max>
struct UnormTable
{
    float v[Max + 1];
    constexpr UnormTable() : v()
    {
        for (uint32_t i = 0; i <= Max; ++i)
            v[i] = float(i) / float(Max);
    }
};

inline constexpr UnormTable<255> kUnorm8Table;
inline constexpr const float* kUnorm8 = kUnorm8Table.v;

struct ChannelTables
{
    const float* t[4];
};
ChannelTables channelTables(PixelFormat format);

// Maximum value of each channel (r, g, b, a) of a colour format; alpha of
// B5G6R5 is fixed at 1 of 1.
ChannelMax channelMax(PixelFormat format);
void unpack(PixelFormat format, const uint8_t* texel, uint32_t out[4]);
void pack(PixelFormat format, const uint32_t in[4], uint8_t* texel);
bool isColorRenderable(PixelFormat format);
bool isCompressed(PixelFormat format);

}  // namespace mtl::detail
