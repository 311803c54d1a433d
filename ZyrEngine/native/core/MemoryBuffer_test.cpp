/*
 * Checks the buffer's growth sizes, its refusals at the limits and who owns the block. The tests
 * drive the public calls and then compare size, position, flags and bytes. Where reporting
 * matters, a capture object counts the failed checks by their expression text, which ties these
 * tests to the exact wording of the conditions in the buffer code. The failed-growth test swaps
 * the global allocator for one call and puts it back.
 */
#include "core/MemoryBuffer.h"

#include "core/Memory.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Consecutive values make a shifted or partial copy visible. They wrap at 256: with first = 7,
// index 249 holds 0.
std::vector<uint8_t> bytes(uint32_t count, uint8_t first = 0)
{
    std::vector<uint8_t> v(count);
    for (uint32_t i = 0; i < count; ++i)
        v[i] = uint8_t(first + i);
    return v;
}

TEST(MemoryBuffer, GrowableBufferGrowsByDoublingOrByTheNeededEndPlusTheOldSize)
{
    struct Case
    {
        uint32_t second;        // bytes written after the first 10
        uint32_t expectedSize;  // size after the second write
    };
    const Case cases[] = {
        {0, 1034},     // the first write alone: 10 + 1,024
        {1024, 1034},  // fills the block exactly: no growth
        {2000, 2068},  // twice 1,034 exceeds the needed 2,010
        {5000, 6044},  // the needed 5,010 plus 1,034
    };
    for (const Case& c : cases)
    {
        // A fresh buffer for each row, so the second write starts from 1,034 bytes and position 10
        // every time.
        MemoryBuffer buf(MemoryBuffer::fGrowable);
        const std::vector<uint8_t> first = bytes(10, 1);
        ASSERT_TRUE(buf.write(first.data(), 10));
        EXPECT_EQ(buf.getSize(), 1034u);
        // In the row with 0 the vector is empty and its data() may be null; write skips the copy
        // for length zero and still succeeds, because the block exists.
        const std::vector<uint8_t> second = bytes(c.second, 7);
        ASSERT_TRUE(buf.write(second.data(), c.second)) << c.second;
        EXPECT_EQ(buf.getSize(), c.expectedSize) << c.second;
        EXPECT_EQ(buf.getPos(), 10 + c.second);
        EXPECT_TRUE(buf.hasFlag(MemoryBuffer::fOwnData));
        // The old bytes survive the move into the new block.
        EXPECT_EQ(memcmp(buf.getData(), first.data(), 10), 0);
        if (c.second)
        {
            EXPECT_EQ(memcmp(buf.getData() + 10, second.data(), c.second), 0);
        }
    }
}

TEST(MemoryBuffer, SetPosOnAGrowableBufferGrowsAndAFixedOneRefuses)
{
    zyr_test::AssertCapture asserts;
    MemoryBuffer growable(MemoryBuffer::fGrowable);
    EXPECT_TRUE(growable.setPos(100));
    // The empty buffer has no size to double, so it gets 100 + 0 + 1,024 bytes.
    EXPECT_EQ(growable.getSize(), 1124u);
    EXPECT_EQ(growable.getPos(), 100u);

    MemoryBuffer fixed;
    ASSERT_TRUE(fixed.allocate(16));
    // A position equal to the size is valid: it is the end, and only 17 lies outside.
    EXPECT_TRUE(fixed.setPos(16));
    EXPECT_TRUE(fixed.isEnd());
    EXPECT_FALSE(fixed.setPos(17));
    EXPECT_EQ(fixed.getPos(), 16u);
    EXPECT_EQ(asserts.countExpression("pos <= mSize || hasFlag(fSafeMode)"), 1);
}

TEST(MemoryBuffer, ReadPeekAndWriteRefusalsLeaveThePositionAndReportOnlyOutsideSafeMode)
{
    // The same steps run without and with safe mode; the results must match and only the number of
    // reports may differ.
    for (uint8_t safe : {uint8_t(0), uint8_t(MemoryBuffer::fSafeMode)})
    {
        zyr_test::AssertCapture asserts;
        MemoryBuffer buf;
        const std::vector<uint8_t> data = bytes(8, 1);
        ASSERT_TRUE(buf.setData(data.data(), 8, safe));
        ASSERT_TRUE(buf.setPos(5));

        // The filler shows whether a refused read wrote anything to the destination.
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_FALSE(buf.read(out, 4));  // 3 left
        EXPECT_EQ(buf.getPos(), 5u);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_FALSE(buf.peek(out, 4));
        EXPECT_FALSE(buf.write(data.data(), 4));  // not growable
        EXPECT_EQ(buf.getPos(), 5u);
        // 5 - 6 = -1, which seek refuses itself before setPos is called.
        EXPECT_FALSE(buf.seek(-6));
        EXPECT_EQ(buf.getPos(), 5u);

        // One report for each refused call: read and peek share the check in peek, then write and
        // seek add their own.
        const size_t expectedReports = safe ? 0 : 4;
        EXPECT_EQ(asserts.count(), expectedReports);
        if (!safe)
        {
            EXPECT_EQ(asserts.countExpression("(mPos + size <= mSize && mBuffer) || hasFlag(fSafeMode)"), 2);
            EXPECT_EQ(asserts.countExpression("(newPos <= mSize && mBuffer) || hasFlag(fSafeMode)"), 1);
            EXPECT_EQ(asserts.countExpression("newPos >= 0 || hasFlag(fSafeMode)"), 1);
        }

        // The last three bytes are still there to read.
        EXPECT_TRUE(buf.peek(out, 3));
        EXPECT_EQ(buf.getPos(), 5u);
        EXPECT_TRUE(buf.read(out, 3));
        // The data is 1..8, so the byte at position 5 is 6 and the last one is 8.
        EXPECT_EQ(out[0], 6);
        EXPECT_EQ(out[2], 8);
        EXPECT_TRUE(buf.isEnd());
    }
}

TEST(MemoryBuffer, SeekMovesRelativelyAndRefusesBeforeTheStart)
{
    zyr_test::AssertCapture asserts;
    MemoryBuffer buf(MemoryBuffer::fSafeMode);
    ASSERT_TRUE(buf.allocate(10));
    EXPECT_FALSE(buf.seek(-1));
    EXPECT_EQ(buf.getPos(), 0u);
    EXPECT_TRUE(buf.seek(7));
    EXPECT_TRUE(buf.seek(-3));
    EXPECT_EQ(buf.getPos(), 4u);
    // 4 + 7 = 11 is past the 10 bytes. This refusal comes from setPos, since seek itself only
    // rejects targets below zero or beyond 32 bits.
    EXPECT_FALSE(buf.seek(7));
    EXPECT_EQ(buf.getPos(), 4u);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(MemoryBuffer, WriteToAReadOnlyBufferIsRefusedAndReportedOnlyOutsideSafeMode)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    {
        zyr_test::AssertCapture asserts;
        MemoryBuffer buf;
        ASSERT_TRUE(buf.setData(data, 4, MemoryBuffer::fReadOnly | MemoryBuffer::fSafeMode));
        EXPECT_FALSE(buf.write(data, 1));
        EXPECT_EQ(asserts.count(), 0u);
    }
    {
        zyr_test::AssertCapture asserts;
        MemoryBuffer buf;
        // Read-only wins over growable, because write tests it before it thinks of growing; the
        // size therefore stays 4.
        ASSERT_TRUE(buf.setData(data, 4, MemoryBuffer::fReadOnly | MemoryBuffer::fGrowable));
        EXPECT_FALSE(buf.write(data, 1));
        EXPECT_EQ(buf.getPos(), 0u);
        EXPECT_EQ(buf.getSize(), 4u);
        EXPECT_EQ(asserts.countExpression("!hasFlag(fReadOnly) || hasFlag(fSafeMode)"), 1);
    }
}

TEST(MemoryBuffer, SetDataCopiesAndRefusesAMissingSource)
{
    zyr_test::AssertCapture asserts;
    uint8_t data[3] = {7, 8, 9};
    MemoryBuffer buf;
    ASSERT_TRUE(buf.setData(data, 3, MemoryBuffer::fKeepFlags));
    // Changing the source afterwards shows that the buffer holds its own copy.
    data[0] = 0;
    EXPECT_EQ(buf.getData()[0], 7);
    EXPECT_EQ(buf.getSize(), 3u);
    EXPECT_TRUE(buf.hasFlag(MemoryBuffer::fOwnData));

    // A null source with a length is refused without reading from it.
    EXPECT_FALSE(buf.setData(nullptr, 16, MemoryBuffer::fSafeMode));
    // The old three bytes are gone too: setData drops the block before it looks at the source.
    EXPECT_EQ(buf.getData(), nullptr);
    EXPECT_EQ(buf.getSize(), 0u);
    EXPECT_EQ(asserts.count(), 0u);

    // Flags of 0 switch safe mode off before the source is checked, so both refusals are reported.
    EXPECT_FALSE(buf.setData(nullptr, 16, 0));
    EXPECT_FALSE(buf.setData(data, 0, 0));
    EXPECT_EQ(asserts.countExpression("hasFlag(fSafeMode)"), 2);
}

TEST(MemoryBuffer, DetachHandsOverTheBlockWithTheUsedLength)
{
    MemoryBuffer buf;
    ASSERT_TRUE(buf.allocate(1024));
    const std::vector<uint8_t> data = bytes(100, 3);
    ASSERT_TRUE(buf.write(data.data(), 100));
    // Remembered to show that detach gives away the same block and not a copy.
    uint8_t* const expected = buf.getData();

    uint32_t used = 0;
    uint8_t* block = buf.detach(&used);
    EXPECT_EQ(block, expected);
    // The position, not the 1,024 bytes allocated.
    EXPECT_EQ(used, 100u);
    EXPECT_EQ(memcmp(block, data.data(), 100), 0);
    EXPECT_EQ(buf.getData(), nullptr);
    EXPECT_EQ(buf.getSize(), 0u);
    EXPECT_EQ(buf.getPos(), 0u);
    EXPECT_FALSE(buf.hasFlag(MemoryBuffer::fOwnData));
    zyr_free(block);  // the buffer no longer frees it: a double free would show here
}

TEST(MemoryBuffer, RewindWithClearZeroesTheBlock)
{
    MemoryBuffer buf;
    ASSERT_TRUE(buf.allocate(4));
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(buf.write(data, 4));
    buf.rewind();
    EXPECT_EQ(buf.getPos(), 0u);
    // A plain rewind moves the position only; the bytes stay.
    EXPECT_EQ(buf.getData()[3], 4);
    buf.rewind(true);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(buf.getData()[i], 0);
}

void* failingAllocator(size_t)
{
    return nullptr;
}

TEST(MemoryBuffer, FailedGrowthIsLoggedAndLeavesTheBufferUnchanged)
{
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    MemoryBuffer buf(MemoryBuffer::fGrowable | MemoryBuffer::fSafeMode);
    const std::vector<uint8_t> data = bytes(20);
    ASSERT_TRUE(buf.write(data.data(), 10));
    uint8_t* const block = buf.getData();

    zyr_memory::setAllocator(failingAllocator);
    // The needed end is 10 + 2,000 = 2,010, so grow asks for twice 1,034 = 2,068 and fails. The
    // source has only 20 bytes, which is enough here because write returns before it copies.
    const bool written = buf.write(data.data(), 2000);
    // Put back before the checks, so that no later allocation meets the failing function.
    zyr_memory::setAllocator(nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(buf.getData(), block);
    EXPECT_EQ(buf.getSize(), 1034u);
    EXPECT_EQ(buf.getPos(), 10u);
    EXPECT_TRUE(log.contains("Fail to allocate memory buffer with size '2068'\n"));
    EXPECT_EQ(asserts.count(), 0u);
}
}  // namespace
