/*
 * Checks the allocation functions: blocks that pair with plain free, zeroed memory, and what
 * happens when the allocator fails. The fixture installs a failure notice that records its calls
 * in two globals, and removes both hooks after each test. A test may therefore set a failing
 * allocator without restoring it.
 */
#include "core/Memory.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Globals, because the notice is a plain function without a context argument; SetUp resets them.
uint32_t gNoticedSize = 0;
int gNotices = 0;

void* memoryFailingAllocator(size_t)
{
    return nullptr;
}

void notice(uint32_t size)
{
    gNoticedSize = size;
    ++gNotices;
}

class ZyrMalloc : public testing::Test
{
protected:
    void SetUp() override
    {
        gNoticedSize = 0;
        gNotices = 0;
        zyr_memory::setAllocationFailureNotice(notice);
    }
    void TearDown() override
    {
        zyr_memory::setAllocator(nullptr);
        zyr_memory::setAllocationFailureNotice(nullptr);
    }
};

TEST_F(ZyrMalloc, BlocksArePlainMallocBlocks)
{
    void* block = zyr_malloc(64);
    ASSERT_NE(block, nullptr);
    // A library may release our blocks with free(); the sanitizer checks the pairing.
    free(block);
    EXPECT_EQ(gNotices, 0);
}

TEST_F(ZyrMalloc, CallocZeroesTheBlock)
{
    // Leaves a dirty block in the heap, so that a reused block that was not cleared is likely to
    // show.
    auto* bytes = static_cast<unsigned char*>(malloc(32));
    memset(bytes, 0xAB, 32);
    free(bytes);

    auto* zeroed = static_cast<unsigned char*>(zyr_calloc(32));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zeroed[i], 0) << i;
    zyr_free(zeroed);
}

TEST_F(ZyrMalloc, AFailureIsLoggedAnnouncedAndAnsweredWithNull)
{
    zyr_test::LogCapture log;
    zyr_memory::setAllocator(memoryFailingAllocator);

    EXPECT_EQ(zyr_malloc(123456), nullptr);
    EXPECT_EQ(zyr_calloc(77), nullptr);

    EXPECT_EQ(log.count("zyr_malloc fail to allocate data with size 123456\n"), 1);
    // The message for the zyr_calloc failure names zyr_malloc as well.
    EXPECT_EQ(log.count("zyr_malloc fail to allocate data with size 77\n"), 1);
    EXPECT_EQ(gNotices, 2);
    EXPECT_EQ(gNoticedSize, 77u);
}

TEST_F(ZyrMalloc, FreeOfNullDoesNothing)
{
    zyr_free(nullptr);
    EXPECT_EQ(gNotices, 0);
}
}  // namespace
