#include "graphics/render/Internal/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using render_memory::kLargePage;

// Each block starts on a large page, comes zeroed to its last byte and takes
// writes there; blocks side by side do not overlap, and each goes back whole.
TEST(LargeBlocksTest, BlocksStartOnALargePageZeroedAndApart)
{
    const size_t sizes[] = {
        1, render_memory::kLargeBlockMin, kLargePage - 1, kLargePage, kLargePage + 1, 3 * kLargePage + 64};
    std::vector<unsigned char*> blocks;
    for (size_t bytes : sizes)
    {
        auto* block = static_cast<unsigned char*>(render_memory::allocateLarge(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePage, 0u) << bytes;
        EXPECT_EQ(block[0], 0) << bytes;
        EXPECT_EQ(block[bytes / 2], 0) << bytes;
        EXPECT_EQ(block[bytes - 1], 0) << bytes;
        std::memset(block, int(blocks.size() + 1), bytes);
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        EXPECT_EQ(blocks[i][0], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
        render_memory::releaseLarge(blocks[i], sizes[i]);
    }
}

TEST(LargeBlocksTest, NoBlockOfNothingOrOfMoreThanTheAddressSpace)
{
    EXPECT_EQ(render_memory::allocateLarge(0), nullptr);
    EXPECT_EQ(render_memory::allocateLarge(SIZE_MAX - kLargePage), nullptr);
    EXPECT_EQ(render_memory::allocateLarge(SIZE_MAX / 2), nullptr);
    render_memory::releaseLarge(nullptr, kLargePage);
}
}  // namespace
