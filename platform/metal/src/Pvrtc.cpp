#include "Pvrtc.h"

#include <vector>

namespace mtl::detail
{
namespace
{

constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kWordRows = 4;  // texel rows a word covers at either rate

bool isPowerOfTwo(uint32_t v)
{
    return v && (v & (v - 1)) == 0;
}

uint32_t wordColumns(PvrtcRate rate)
{
    return rate == PvrtcRate::TwoBits ? 8 : 4;
}

// A colour sample of a word, its channels widened to 5 bits (red, green,
// blue) and 4 bits (alpha) before the upscale.
struct Sample
{
    uint32_t c[4];  // r, g, b, a
};

uint32_t widen3(uint32_t c)
{
    return (c << 2) | (c >> 1);
}  // abc -> abcab
uint32_t widen4(uint32_t c)
{
    return (c << 1) | (c >> 3);
}  // abcd -> abcda

// The upper colour (B): opaque 1:R5:G5:B5, or translucent 0:A3:R4:G4:B4.
Sample colourB(uint32_t half)
{
    if (half & 0x8000)
        return {{(half >> 10) & 31, (half >> 5) & 31, half & 31, 15}};
    return {{widen4((half >> 8) & 15), widen4((half >> 4) & 15), widen4(half & 15), ((half >> 12) & 7) << 1}};
}

// The lower colour (A), whose lowest bit is the word's modulation flag:
// opaque 1:R5:G5:B4, or translucent 0:A3:R4:G4:B3. A 3-bit alpha gains a
// zero below.
Sample colourA(uint32_t half)
{
    if (half & 0x8000)
        return {{(half >> 10) & 31, (half >> 5) & 31, widen4((half >> 1) & 15), 15}};
    return {{widen4((half >> 8) & 15), widen4((half >> 4) & 15), widen3((half >> 1) & 7), ((half >> 12) & 7) << 1}};
}

struct Word
{
    uint32_t modulation = 0;
    bool flag = false;  // 4 bpp: punch-through; 2 bpp: interpolated modulation
    Sample a{}, b{};
};

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Blend weights in eighths of colour B: the standard table, and the
// punch-through table (whose value 2 also clears alpha).
constexpr uint8_t kStandardWeights[4] = {0, 3, 5, 8};
constexpr uint8_t kPunchWeights[4] = {0, 4, 4, 8};

// The modulation of every texel of the grid: its weight and whether it is
// punched through. Texels that a 2 bpp word interpolates are filled from
// their neighbours once every stored value is known.
struct Modulation
{
    uint32_t width, height;
    std::vector<uint8_t> weight, punched, interpolated;  // interpolated: 0 none, 1 all four, 2 across, 3 down

    Modulation(uint32_t w, uint32_t h)
        : width(w), height(h), weight(size_t(w) * h), punched(size_t(w) * h), interpolated(size_t(w) * h)
    {
    }
    size_t at(uint32_t x, uint32_t y) const { return size_t(y) * width + x; }
    // The weight of a neighbour, the grid wrapping round at its edges.
    uint32_t near(uint32_t x, uint32_t y, int dx, int dy) const
    {
        return weight[at((x + width + uint32_t(dx)) % width, (y + height + uint32_t(dy)) % height)];
    }
};

void modulateFourBits(const Word& word, uint32_t x0, uint32_t y0, Modulation& m)
{
    for (uint32_t ty = 0; ty < 4; ++ty)
        for (uint32_t tx = 0; tx < 4; ++tx)
        {
            uint32_t value = (word.modulation >> (2 * (ty * 4 + tx))) & 3;
            size_t i = m.at(x0 + tx, y0 + ty);
            m.weight[i] = word.flag ? kPunchWeights[value] : kStandardWeights[value];
            m.punched[i] = word.flag && value == 2;
        }
}

void modulateTwoBits(const Word& word, uint32_t x0, uint32_t y0, Modulation& m)
{
    const bool oneSided = word.modulation & 1;  // interpolate across or down only
    const bool down = (word.modulation >> 20) & 1;
    for (uint32_t ty = 0; ty < 4; ++ty)
        for (uint32_t tx = 0; tx < 8; ++tx)
        {
            size_t i = m.at(x0 + tx, y0 + ty);
            if (!word.flag)
            {
                m.weight[i] = ((word.modulation >> (ty * 8 + tx)) & 1) ? 8 : 0;
                continue;
            }
            if ((tx + ty) & 1)
            {
                m.interpolated[i] = !oneSided ? 1 : (down ? 3 : 2);
                continue;
            }
            // Stored texels, two bits each in reading order; where bit 0 (and,
            // when it is set, bit 20) is a flag, the texel's other bit stands
            // for both.
            uint32_t slot = ty * 4 + tx / 2;
            uint32_t value = (word.modulation >> (2 * slot)) & 3;
            if (slot == 0 || (slot == 10 && oneSided))
                value = (value & 2) ? 3 : 0;
            m.weight[i] = kPunchWeights[value];
            m.punched[i] = value == 2;
        }
}

void interpolateTwoBits(Modulation& m)
{
    for (uint32_t y = 0; y < m.height; ++y)
        for (uint32_t x = 0; x < m.width; ++x)
        {
            size_t i = m.at(x, y);
            switch (m.interpolated[i])
            {
            case 1:
                m.weight[i] = uint8_t(
                    (m.near(x, y, -1, 0) + m.near(x, y, 0, -1) + m.near(x, y, 1, 0) + m.near(x, y, 0, 1) + 2) / 4);
                break;
            case 2:
                m.weight[i] = uint8_t((m.near(x, y, -1, 0) + m.near(x, y, 1, 0) + 1) / 2);
                break;
            case 3:
                m.weight[i] = uint8_t((m.near(x, y, 0, -1) + m.near(x, y, 0, 1) + 1) / 2);
                break;
            default:
                break;
            }
        }
}

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

uint32_t pvrtcWordsAcross(PvrtcRate rate, uint32_t width)
{
    if (!isPowerOfTwo(width))
        return 0;
    uint32_t words = width / wordColumns(rate);
    return words < 2 ? 2 : words;
}

uint32_t pvrtcWordsDown(uint32_t height)
{
    if (!isPowerOfTwo(height))
        return 0;
    uint32_t words = height / kWordRows;
    return words < 2 ? 2 : words;
}

size_t pvrtcLevelBytes(PvrtcRate rate, uint32_t width, uint32_t height)
{
    return size_t(pvrtcWordsAcross(rate, width)) * pvrtcWordsDown(height) * 8;
}

uint32_t pvrtcWordIndex(uint32_t x, uint32_t y, uint32_t wordsAcross, uint32_t wordsDown)
{
    // The bits of x and y alternate, y's lowest, for as many bits as the
    // shorter side needs; the longer side's remaining bits go on top.
    const uint32_t shorter = wordsAcross < wordsDown ? wordsAcross : wordsDown;
    uint32_t index = 0, bit = 0;
    for (; (1u << bit) < shorter; ++bit)
        index |= ((y >> bit) & 1u) << (2 * bit) | ((x >> bit) & 1u) << (2 * bit + 1);
    const uint32_t rest = wordsAcross > wordsDown ? x : y;
    return index | (rest >> bit) << (2 * bit);
}

bool decodePvrtc(const uint8_t* data, size_t size, uint32_t width, uint32_t height, PvrtcRate rate, bool opaque,
                 uint8_t* out)
{
    if (!data || !out || width > kMaxSide || height > kMaxSide)
        return false;
    const uint32_t across = pvrtcWordsAcross(rate, width), down = pvrtcWordsDown(height);
    if (!across || !down || size < size_t(across) * down * 8)
        return false;

    std::vector<Word> words(size_t(across) * down);  // by grid place, row by row
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x)
        {
            const uint8_t* p = data + size_t(pvrtcWordIndex(x, y, across, down)) * 8;
            Word& w = words[size_t(y) * across + x];
            w.modulation = readLe32(p);
            uint32_t colours = readLe32(p + 4);
            w.flag = colours & 1;
            w.a = colourA(colours & 0xFFFF);
            w.b = colourB(colours >> 16);
        }

    // The grid may be larger than the image (a 2 x 2 word minimum); the
    // image is its top left corner, and the grid is what wraps.
    const uint32_t columns = wordColumns(rate);
    Modulation m(across * columns, down * kWordRows);
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x)
        {
            const Word& w = words[size_t(y) * across + x];
            if (rate == PvrtcRate::FourBits)
                modulateFourBits(w, x * columns, y * kWordRows, m);
            else
                modulateTwoBits(w, x * columns, y * kWordRows, m);
        }
    if (rate == PvrtcRate::TwoBits)
        interpolateTwoBits(m);

    // The upscale's sums are fixed-point numbers with f = 4 (4 bpp) or 5
    // (2 bpp) fraction bits over the 5-bit colour channels and 4-bit alpha.
    // To 8 bits: a colour channel C gives floor(C / 2^(f-3)) + floor(C / 2^(f+2)),
    // alpha floor(C / 2^(f-4)) + floor(C / 2^f); full scale gives 255.
    const int fraction = rate == PvrtcRate::FourBits ? 4 : 5;
    const int halfX = int(columns / 2), halfY = int(kWordRows / 2);
    for (uint32_t y = 0; y < height; ++y)
    {
        const int ry = int(y) - halfY;
        const int lowY = floorDiv(ry, int(kWordRows));
        const uint32_t fy = uint32_t(ry - lowY * int(kWordRows));
        const uint32_t y0 = uint32_t(lowY + int(down)) % down, y1 = (y0 + 1) % down;
        for (uint32_t x = 0; x < width; ++x)
        {
            const int rx = int(x) - halfX;
            const int lowX = floorDiv(rx, int(columns));
            const uint32_t fx = uint32_t(rx - lowX * int(columns));
            const uint32_t x0 = uint32_t(lowX + int(across)) % across, x1 = (x0 + 1) % across;
            const Word* q[4] = {&words[size_t(y0) * across + x0], &words[size_t(y0) * across + x1],
                                &words[size_t(y1) * across + x0], &words[size_t(y1) * across + x1]};
            const uint32_t f[4] = {(columns - fx) * (kWordRows - fy), fx * (kWordRows - fy), (columns - fx) * fy,
                                   fx * fy};
            const size_t mi = m.at(x, y);
            const uint32_t weight = m.weight[mi];
            uint8_t* texel = out + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
            {
                uint32_t sumA = 0, sumB = 0;
                for (int k = 0; k < 4; ++k)
                {
                    sumA += q[k]->a.c[c] * f[k];
                    sumB += q[k]->b.c[c] * f[k];
                }
                uint32_t a8, b8;
                if (c < 3)
                {
                    a8 = (sumA >> (fraction - 3)) + (sumA >> (fraction + 2));
                    b8 = (sumB >> (fraction - 3)) + (sumB >> (fraction + 2));
                }
                else
                {
                    a8 = (sumA >> (fraction - 4)) + (sumA >> fraction);
                    b8 = (sumB >> (fraction - 4)) + (sumB >> fraction);
                }
                texel[c] = uint8_t((a8 * (8 - weight) + b8 * weight) / 8);
            }
            if (opaque)
                texel[3] = 255;
            else if (m.punched[mi])
                texel[3] = 0;
        }
    }
    return true;
}

}  // namespace mtl::detail
