#pragma once

#include "metal/Png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zyr_test
{
// Set ZYR_REGENERATE_GOLDEN=1 to rewrite the reference frames.
inline bool regeneratingGolden()
{
    const char* value = std::getenv("ZYR_REGENERATE_GOLDEN");
    return value && std::strcmp(value, "1") == 0;
}

// The largest difference of any channel; 256 when the sizes differ.
inline int maxChannelDifference(const mtl::Image& a, const mtl::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

// Compares the image with the PNG at path within 1 per channel.
inline void expectSameImage(const mtl::Image& image, const std::string& path)
{
    mtl::Image reference;
    ASSERT_TRUE(mtl::readPng(path, reference)) << path;
    EXPECT_LE(maxChannelDifference(image, reference), 1) << path;
}

// As expectSameImage with the reference PNG, which is rewritten first when regenerating.
inline void expectGoldenImage(const mtl::Image& image, const std::string& path)
{
    if (regeneratingGolden())
    {
        ASSERT_TRUE(mtl::writePng(image, path));
    }
    expectSameImage(image, path);
}
}  // namespace zyr_test
