/*
 * Converts single texels between their stored bytes and integer channels in r, g, b, a order,
 * whatever order the format stores them in. The values stay at the format's own precision, so
 * callers scale them with channelMax or look them up in channelTables. A colour format added here
 * needs a case in each of these switches, or the defaults treat it as 8-bit or ignore it.
 */
#include "PixelCodec.h"

namespace mtl::detail
{
namespace
{

// Reads the low byte first by hand, so the result depends on neither the host's byte order nor the
// pointer's alignment.
uint16_t load16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
void store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

constexpr UnormTable<63> kTable63;
constexpr UnormTable<31> kTable31;
constexpr UnormTable<15> kTable15;
constexpr UnormTable<1> kTable1;

}  // namespace

ChannelTables channelTables(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::ABGR4Unorm:
        return {{kTable15.v, kTable15.v, kTable15.v, kTable15.v}};
    case PixelFormat::B5G6R5Unorm:
        return {{kTable31.v, kTable63.v, kTable31.v, kTable1.v}};
    default:
        return {{kUnorm8, kUnorm8, kUnorm8, kUnorm8}};
    }
}

ChannelMax channelMax(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::ABGR4Unorm:
        return {{15, 15, 15, 15}};
    case PixelFormat::B5G6R5Unorm:
        return {{31, 63, 31, 1}};
    default:
        return {{255, 255, 255, 255}};
    }
}

void unpack(PixelFormat format, const uint8_t* t, uint32_t out[4])
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
        out[0] = t[0], out[1] = t[1], out[2] = t[2], out[3] = t[3];
        return;
    case PixelFormat::BGRA8Unorm:
        out[0] = t[2], out[1] = t[1], out[2] = t[0], out[3] = t[3];
        return;
    case PixelFormat::ABGR4Unorm:
    {
        uint16_t v = load16(t);
        // Red sits in the top four bits: 0xF80A gives 15, 8, 0, 10.
        out[0] = (v >> 12) & 15, out[1] = (v >> 8) & 15, out[2] = (v >> 4) & 15, out[3] = v & 15;
        return;
    }
    case PixelFormat::B5G6R5Unorm:
    {
        uint16_t v = load16(t);
        // 0x8410 gives 16, 32, 16; alpha isn't stored, so it is the constant 1, which is also its
        // maximum.
        out[0] = (v >> 11) & 31, out[1] = (v >> 5) & 63, out[2] = v & 31, out[3] = 1;
        return;
    }
    default:
        out[0] = out[1] = out[2] = 0, out[3] = 255;
        return;
    }
}

void pack(PixelFormat format, const uint32_t c[4], uint8_t* t)
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
        t[0] = uint8_t(c[0]), t[1] = uint8_t(c[1]), t[2] = uint8_t(c[2]), t[3] = uint8_t(c[3]);
        return;
    case PixelFormat::BGRA8Unorm:
        t[0] = uint8_t(c[2]), t[1] = uint8_t(c[1]), t[2] = uint8_t(c[0]), t[3] = uint8_t(c[3]);
        return;
    case PixelFormat::ABGR4Unorm:
        // Nothing is masked here, so a channel above its channelMax would spill into the bits of
        // its neighbour.
        store16(t, (c[0] << 12) | (c[1] << 8) | (c[2] << 4) | c[3]);
        return;
    case PixelFormat::B5G6R5Unorm:
        // c[3] is dropped, since the 16 bits are full.
        store16(t, (c[0] << 11) | (c[1] << 5) | c[2]);
        return;
    default:
        return;
    }
}

bool isColorRenderable(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm:
    case PixelFormat::ABGR4Unorm:
    case PixelFormat::B5G6R5Unorm:
        return true;
    default:
        return false;
    }
}

bool isCompressed(PixelFormat format)
{
    return format == PixelFormat::PVRTC_RGBA_2BPP || format == PixelFormat::PVRTC_RGBA_4BPP ||
           format == PixelFormat::PVRTC_RGB_2BPP || format == PixelFormat::PVRTC_RGB_4BPP;
}

}  // namespace mtl::detail
