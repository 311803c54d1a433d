#include "graphics/TextureLoaders/ColorReduction.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Expected words worked out by hand from the threshold tables: cells 0, 1,
// 8 and 9 of a 2 x 2 image.
TEST(ColorReductionTest, RgbTo565DithersPerCellAndSaturates)
{
    Bytes texels = {200, 100, 50, 255, 255, 255, 1, 2, 3, 6, 1, 2};
    color_reduction::rgb888To565(texels.data(), 2, 2);
    texels.resize(8);
    // (201>>3, 101>>2, 55>>3); saturated white; (8>>3, 4>>2, 6>>3); all below their steps.
    EXPECT_EQ(texels, (Bytes{0x26, 0xCB, 0xFF, 0xFF, 0x20, 0x08, 0x00, 0x00}));
}

TEST(ColorReductionTest, ThresholdColumnsRepeatEveryEightTexels)
{
    Bytes texels;
    for (int i = 0; i < 9; ++i)
        texels.insert(texels.end(), {7, 0, 0});
    color_reduction::rgb888To565(texels.data(), 9, 1);
    texels.resize(18);
    // Red 7 reaches 8 wherever table A has 1 or more; blue 0 reaches 8 in column 2 only.
    EXPECT_EQ(texels, (Bytes{0x00, 0x08, 0x00, 0x08, 0x01, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00,
                             0x08, 0x00, 0x08}));
}

TEST(ColorReductionTest, RgbaTo4444DithersAlphaWithTheRedTable)
{
    Bytes texels = {200, 100, 50, 128, 255, 255, 255, 255, 9, 14, 13, 15, 9, 14, 13, 15};
    color_reduction::rgba8888To4444(texels.data(), 2, 2);
    texels.resize(8);
    EXPECT_EQ(texels, (Bytes{0x38, 0xC6, 0xFF, 0xFF, 0x11, 0x11, 0x11, 0x01}));
}
}  // namespace
