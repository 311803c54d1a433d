// PVRTC levels written word by word from the format's layout, and the texels
// they must decode to, worked out here from the format's rules: the colour
// fields' widening, the 4 x 4 and 8 x 4 upscales that wrap at the edges, the
// modulation tables, punch-through, and 2 bpp's interpolated modulation.
#include "GpuFixture.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Pvrtc.h"
#include "metal/Png.h"
#include "testing/TestPaths.h"

namespace mtl_test
{
namespace
{

using mtl::PixelFormat;
using mtl::detail::decodePvrtc;
using mtl::detail::PvrtcRate;

using Texel = std::array<int, 4>;  // r, g, b, a

// The colour halves of a word (bits 63..32), field by field.
uint32_t opaqueA(uint32_t r5, uint32_t g5, uint32_t b4)
{
    return 0x8000 | r5 << 10 | g5 << 5 | b4 << 1;
}
uint32_t translucentA(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b3)
{
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
uint32_t opaqueB(uint32_t r5, uint32_t g5, uint32_t b5)
{
    return 0x8000 | r5 << 10 | g5 << 5 | b5;
}
uint32_t translucentB(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b4)
{
    return a3 << 12 | r4 << 8 | g4 << 4 | b4;
}

struct Word
{
    uint32_t modulation = 0;
    uint32_t colourA = 0;  // the lower half, without the flag
    uint32_t colourB = 0;
    bool flag = false;
};

void put(std::vector<uint8_t>& level, size_t index, const Word& w)
{
    const uint32_t colours = w.colourB << 16 | w.colourA | (w.flag ? 1u : 0u);
    for (int i = 0; i < 4; ++i)
    {
        level[index * 8 + size_t(i)] = uint8_t(w.modulation >> (8 * i));
        level[index * 8 + 4 + size_t(i)] = uint8_t(colours >> (8 * i));
    }
}

std::vector<uint8_t> uniformLevel(size_t words, const Word& w)
{
    std::vector<uint8_t> level(words * 8);
    for (size_t i = 0; i < words; ++i)
        put(level, i, w);
    return level;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& level, uint32_t w, uint32_t h, PvrtcRate rate,
                            bool opaque = false)
{
    std::vector<uint8_t> out(size_t(w) * h * 4, 0xCD);
    EXPECT_TRUE(decodePvrtc(level.data(), level.size(), w, h, rate, opaque, out.data()));
    return out;
}

Texel at(const std::vector<uint8_t>& texels, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = &texels[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The modulated blend of two 8-bit colours: weight in eighths of b.
Texel blend(const Texel& a, const Texel& b, int weight)
{
    Texel t;
    for (int c = 0; c < 4; ++c)
        t[size_t(c)] = (a[size_t(c)] * (8 - weight) + b[size_t(c)] * weight) / 8;
    return t;
}

TEST(PvrtcWordOrder, BitsOfXAndYInterleaveWithYLowestAndTheLongerSideOnTop)
{
    struct Case
    {
        uint32_t x, y, across, down, index;
    };
    const Case cases[] = {
        {0, 0, 2, 2, 0},
        {0, 1, 2, 2, 1},
        {1, 0, 2, 2, 2},
        {1, 1, 2, 2, 3},
        // A grid of 16 x 4 words: its word (13, 2) is the 55th.
        {13, 2, 16, 4, 54},
        {15, 3, 16, 4, 63},
        {4, 0, 16, 4, 16},
        // Taller than wide, and wider than tall.
        {1, 2, 2, 4, 6},
        {0, 3, 2, 4, 5},
        {3, 1, 4, 2, 7},
        {2, 0, 4, 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, mtl::detail::pvrtcWordIndex(c.x, c.y, c.across, c.down))
            << c.x << "," << c.y << " of " << c.across << "x" << c.down;
}

TEST(PvrtcLevel, SizesHoldAtLeastTwoByTwoWordsAndNeedPowersOfTwo)
{
    using mtl::detail::pvrtcLevelBytes;
    EXPECT_EQ(32u, pvrtcLevelBytes(PvrtcRate::FourBits, 8, 8));
    EXPECT_EQ(32u, pvrtcLevelBytes(PvrtcRate::FourBits, 4, 4));
    EXPECT_EQ(512u, pvrtcLevelBytes(PvrtcRate::FourBits, 32, 32));
    EXPECT_EQ(64u, pvrtcLevelBytes(PvrtcRate::TwoBits, 16, 16));
    EXPECT_EQ(32u, pvrtcLevelBytes(PvrtcRate::TwoBits, 8, 8));
    EXPECT_EQ(256u, pvrtcLevelBytes(PvrtcRate::TwoBits, 32, 32));
    EXPECT_EQ(0u, pvrtcLevelBytes(PvrtcRate::FourBits, 24, 32));
    EXPECT_EQ(0u, pvrtcLevelBytes(PvrtcRate::TwoBits, 16, 0));
}

TEST(PvrtcDecode, ColourFieldsWidenByRepeatingTheirTopBitsAndTranslucentAlphaGainsAZero)
{
    // Rows of each word take modulation 0, 3, 1 and 2: weights 0, 8, 3, 5.
    const uint32_t rows = 0x00u | 0xFFu << 8 | 0x55u << 16 | 0xAAu << 24;
    const int rowWeights[4] = {0, 8, 3, 5};
    struct Case
    {
        const char* name;
        uint32_t a, b;
        Texel colourA, colourB;
    };
    const Case cases[] = {
        // r 1001 -> 10011, g 0110 -> 01100, b 101 -> 10110, a 101 -> 1010;
        // r 1111 -> 11111, b 1000 -> 10001, a 111 -> 1110.
        {"translucent", translucentA(5, 9, 6, 5), translucentB(7, 15, 0, 8), {156, 99, 181, 170}, {255, 0, 140, 238}},
        // b 1111 -> 11111; g 10001, b 00001.
        {"opaque", opaqueA(31, 0, 15), opaqueB(0, 17, 1), {255, 0, 255, 255}, {0, 140, 8, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto texels = decode(uniformLevel(4, {rows, c.a, c.b, false}), 8, 8, PvrtcRate::FourBits);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(blend(c.colourA, c.colourB, rowWeights[y % 4]), at(texels, 8, x, y)) << x << "," << y;
    }
}

TEST(PvrtcDecode, PunchThroughHalvesTheBlendAndItsThirdValueClearsAlphaUnlessTheFormatHasNone)
{
    const uint32_t rows = 0x00u | 0x55u << 8 | 0xAAu << 16 | 0xFFu << 24;  // 0, 1, 2, 3
    const std::vector<uint8_t> level = uniformLevel(4, {rows, opaqueA(31, 0, 0), opaqueB(0, 0, 31), true});
    const Texel expected[4] = {{255, 0, 0, 255}, {127, 0, 127, 255}, {127, 0, 127, 0}, {0, 0, 255, 255}};
    for (bool opaque : {false, true})
    {
        SCOPED_TRACE(opaque ? "RGB" : "RGBA");
        const auto texels = decode(level, 8, 8, PvrtcRate::FourBits, opaque);
        for (uint32_t y = 0; y < 8; ++y)
        {
            Texel want = expected[y % 4];
            if (opaque)
                want[3] = 255;
            EXPECT_EQ(want, at(texels, 8, 5, y)) << "row " << y;
        }
    }
}

TEST(PvrtcDecode, ColourSamplesSitAtWordCentresAndTheUpscaleWrapsAtTheEdges)
{
    // Only word (1, 0), the third in memory, is red; every texel shows image A.
    std::vector<uint8_t> level = uniformLevel(4, {0, opaqueA(0, 0, 0), opaqueB(0, 0, 0), false});
    put(level, 2, {0, opaqueA(31, 0, 0), opaqueB(31, 0, 0), false});
    const auto texels = decode(level, 8, 8, PvrtcRate::FourBits);
    // Red = floor(C / 2) + floor(C / 64) with C = 31 x the red word's share
    // of 16: its centre, half way, a quarter past the wrap, ...
    struct Case
    {
        uint32_t x, y;
        int red;
    };
    const Case cases[] = {
        {6, 2, 255}, {4, 2, 127}, {2, 2, 0}, {0, 0, 63}, {7, 3, 143}, {6, 6, 0}, {6, 5, 63}, {1, 2, 63},
    };
    for (const Case& c : cases)
        EXPECT_EQ((Texel{c.red, 0, 0, 255}), at(texels, 8, c.x, c.y)) << c.x << "," << c.y;
}

TEST(PvrtcDecode, TwoBitsDirectModulationPicksOneColourPerTexel)
{
    const uint32_t bits = 0x5AC3F00Fu;
    const auto texels =
        decode(uniformLevel(8, {bits, opaqueA(31, 31, 15), opaqueB(0, 0, 0), false}), 16, 16, PvrtcRate::TwoBits);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            const bool b = (bits >> ((y % 4) * 8 + x % 8)) & 1;
            ASSERT_EQ(b ? (Texel{0, 0, 0, 255}) : (Texel{255, 255, 255, 255}), at(texels, 16, x, y)) << x << "," << y;
        }
}

// 2 bpp with the flag set: texels whose x + y is even store two bits each in
// reading order (a stored 2 is punched through); the others average their
// neighbours, which may lie in the next word. Bit 0, and bit 20 when bit 0
// is set, are flags, so their texels' other bit stands for both.
class PvrtcInterpolated : public ::testing::TestWithParam<uint32_t>
{
protected:
    static int storedValue(uint32_t bits, uint32_t x, uint32_t y)
    {
        const uint32_t slot = y * 4 + x / 2;
        int value = int((bits >> (2 * slot)) & 3);
        if (slot == 0 || (slot == 10 && (bits & 1)))
            value = (value & 2) ? 3 : 0;
        return value;
    }
    static int storedWeight(uint32_t bits, uint32_t x, uint32_t y)
    {
        static const int kWeights[4] = {0, 4, 4, 8};
        return kWeights[storedValue(bits, x % 8, y % 4)];
    }
};

TEST_P(PvrtcInterpolated, UnstoredTexelsAverageTheNeighboursTheFlagsName)
{
    const uint32_t bits = GetParam();
    // Black A and white B: red shows the weight as floor(255 x weight / 8).
    const auto texels =
        decode(uniformLevel(8, {bits, opaqueA(0, 0, 0), opaqueB(31, 31, 31), true}), 16, 16, PvrtcRate::TwoBits);
    auto w = [bits](uint32_t x, uint32_t y) { return storedWeight(bits, (x + 16) % 16, (y + 16) % 16); };
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            int weight = 0, alpha = 255;
            if ((x + y) % 2 == 0)
            {
                weight = w(x, y);
                alpha = storedValue(bits, x % 8, y % 4) == 2 ? 0 : 255;
            }
            else if (!(bits & 1))
            {
                weight = (w(x - 1, y) + w(x, y - 1) + w(x + 1, y) + w(x, y + 1) + 2) / 4;
            }
            else if (bits & (1u << 20))
            {
                weight = (w(x, y - 1) + w(x, y + 1) + 1) / 2;
            }
            else
            {
                weight = (w(x - 1, y) + w(x + 1, y) + 1) / 2;
            }
            const int level = 255 * weight / 8;
            ASSERT_EQ((Texel{level, level, level, alpha}), at(texels, 16, x, y)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Flags, PvrtcInterpolated,
                         ::testing::Values(0x9C3A65D8u,    // bit 0 clear: all four neighbours
                                           0x9C2A65D9u,    // bit 0 set, bit 20 clear: across
                                           0x9C3A65D9u,    // bits 0 and 20 set: down
                                           0xFFFFFFFEu));  // every stored texel 3 (slot 0: 1x -> 3)

TEST(PvrtcDecode, ShortOrMisshapenLevelsAreRefusedAndNothingIsWritten)
{
    const std::vector<uint8_t> level = uniformLevel(4, {0, opaqueA(1, 2, 3), opaqueB(4, 5, 6), false});
    std::vector<uint8_t> out(16 * 16 * 4, 0xCD);
    const std::vector<uint8_t> untouched = out;
    EXPECT_FALSE(decodePvrtc(level.data(), level.size() - 1, 8, 8, PvrtcRate::FourBits, false, out.data()));
    EXPECT_FALSE(decodePvrtc(level.data(), level.size(), 16, 16, PvrtcRate::FourBits, false, out.data()));
    EXPECT_FALSE(decodePvrtc(level.data(), level.size(), 12, 8, PvrtcRate::FourBits, false, out.data()));
    EXPECT_FALSE(decodePvrtc(level.data(), level.size(), 0, 8, PvrtcRate::TwoBits, false, out.data()));
    EXPECT_FALSE(decodePvrtc(nullptr, 0, 8, 8, PvrtcRate::FourBits, false, out.data()));
    EXPECT_EQ(untouched, out);
    // A level smaller than a word's texels takes the top left of the 2 x 2 words.
    std::vector<uint8_t> tiny(4 * 4 * 4);
    ASSERT_TRUE(decodePvrtc(level.data(), level.size(), 4, 4, PvrtcRate::FourBits, false, tiny.data()));
    EXPECT_EQ((Texel{8, 16, 49, 255}), at(tiny, 4, 3, 3));  // 1, 2 and 00110 -> 6 over 5 bits
}

// The software GPU samples a PVRTC texture from its decoded texels, and a
// new upload of the level is what later draws show.
class PvrtcTextureTest : public GpuTest
{
protected:
    // The texture drawn 1:1 over a side x side target, as BGRA8.
    std::vector<uint8_t> draw(const mtl::TextureRef& texture, uint32_t side = 8)
    {
        auto out = target(side, side);
        auto cb = queue->commandBuffer();
        auto enc = cb->renderCommandEncoderWithDescriptor(pass(out, mtl::LoadAction::Clear));
        enc->setRenderPipelineState(state(pipeline("vertexSprite", "fragmentSprite")));
        const float f = float(side);
        enc->setVertexBuffer(bytes(spriteQuad(0, 0, f, f)), 0, 0);
        enc->setVertexBuffer(bytes(ortho(f, f)), 0, 1);
        enc->setFragmentTexture(texture, 0);
        enc->setFragmentSamplerState(device->newSamplerStateWithDescriptor({}), 0);
        enc->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        enc->endEncoding();
        cb->commit();
        std::vector<uint8_t> bgra(size_t(side) * side * 4);
        out->getBytes(bgra.data(), side * 4, mtl::Region::make2D(0, 0, side, side));
        return bgra;
    }
    mtl::TextureRef upload(PixelFormat format, const std::vector<uint8_t>& level, uint32_t side = 8)
    {
        auto t = device->newTextureWithDescriptor(mtl::TextureDescriptor::texture2D(format, side, side, false));
        EXPECT_TRUE(t && t->replaceRegion(mtl::Region::make2D(0, 0, side, side), 0, level.data(), 0));
        return t;
    }
};

TEST_F(PvrtcTextureTest, DrawsShowTheDecodedTexelsOfTheLatestUpload)
{
    const Word blue{0xFFFFFFFFu, opaqueA(31, 0, 0), opaqueB(0, 0, 31), false};
    Word red = blue;
    red.modulation = 0;
    auto texture = upload(PixelFormat::PVRTC_RGBA_4BPP, uniformLevel(4, blue));
    for (uint8_t b : {255, 0})
    {
        const std::vector<uint8_t> bgra = draw(texture);
        for (size_t i = 0; i < bgra.size(); i += 4)
            ASSERT_EQ((std::vector<uint8_t>{b, 0, uint8_t(255 - b), 255}),
                      std::vector<uint8_t>(bgra.begin() + long(i), bgra.begin() + long(i) + 4))
                << i / 4;
        const std::vector<uint8_t> level = uniformLevel(4, red);
        ASSERT_TRUE(texture->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, level.data(), 0));
    }
}

TEST_F(PvrtcTextureTest, TheFormatsWithoutAlphaDrawPunchedTexelsOpaque)
{
    // Every texel punched through: the blend's midpoint, alpha 0 or 255.
    const Word punched{0xAAAAAAAAu, opaqueA(31, 0, 0), opaqueB(0, 0, 31), true};
    for (auto [format, alpha] :
         {std::pair{PixelFormat::PVRTC_RGBA_4BPP, 0}, std::pair{PixelFormat::PVRTC_RGB_4BPP, 255},
          std::pair{PixelFormat::PVRTC_RGB_2BPP, 255}})
    {
        SCOPED_TRACE(int(format));
        // 8 x 8 texels take 2 x 2 words at either rate.
        const std::vector<uint8_t> bgra = draw(upload(format, uniformLevel(4, punched)));
        EXPECT_EQ((std::vector<uint8_t>{127, 0, 127, uint8_t(alpha)}),
                  std::vector<uint8_t>(bgra.begin() + 4 * 9, bgra.begin() + 4 * 10));
    }
}

// The sample data's texture (a PVR file of version 3) draws as the picture
// beside it.
TEST_F(PvrtcTextureTest, TheSampleTextureDrawsAsThePictureBesideIt)
{
    const std::string folder = zyr_test::sourcePath("data/textures");
    std::ifstream in(folder + "/sample_planet.pvrtc", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr uint32_t kSide = 64, kHead = 52;
    ASSERT_EQ(file.size(), kHead + kSide * kSide / 2);
    auto field = [&file](size_t offset) {
        return uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8 | uint32_t(file[offset + 2]) << 16 |
               uint32_t(file[offset + 3]) << 24;
    };
    // Version 3; pixel format 3 (4 bpp with alpha); height and width; one
    // surface, face and level; no metadata.
    EXPECT_EQ(field(0), 0x03525650u);
    EXPECT_EQ(field(8), 3u);
    EXPECT_EQ(field(12), 0u);
    EXPECT_EQ(field(24), kSide);
    EXPECT_EQ(field(28), kSide);
    EXPECT_EQ(field(36), 1u);
    EXPECT_EQ(field(44), 1u);
    EXPECT_EQ(field(48), 0u);

    mtl::Image picture;
    ASSERT_TRUE(mtl::readPng(folder + "/sample_planet.png", picture));
    ASSERT_EQ(picture.width, kSide);
    ASSERT_EQ(picture.height, kSide);
    const std::vector<uint8_t> level(file.begin() + kHead, file.end());
    const std::vector<uint8_t> bgra = draw(upload(PixelFormat::PVRTC_RGBA_4BPP, level, kSide), kSide);
    uint32_t differing = 0, clear = 0, opaque = 0;
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i)
    {
        const uint8_t* p = &picture.rgba[4 * i];
        const uint8_t* d = &bgra[4 * i];
        differing += d[2] != p[0] || d[1] != p[1] || d[0] != p[2] || d[3] != p[3];
        clear += p[3] == 0;
        opaque += p[3] == 255;
    }
    EXPECT_EQ(differing, 0u);
    // A picture, not a plain field: clear ground around opaque texels.
    EXPECT_GT(clear, 500u);
    EXPECT_GT(opaque, 1000u);
}

}  // namespace
}  // namespace mtl_test
