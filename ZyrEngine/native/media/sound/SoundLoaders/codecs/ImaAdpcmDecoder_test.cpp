/*
 * Checks the IMA ADPCM decoder directly on memory buffers, without a loader or a file. Generated
 * blocks go through both decode and an independent reference decoder, and the samples must match
 * exactly. Further tests cover short tails, output limits, a bad step index and the sample
 * arithmetic that callers use to size their buffers. Fill bytes behind the expected output reveal
 * writes that go too far.
 */
#include "media/sound/SoundLoaders/codecs/ImaAdpcmDecoder.h"

#include "media/sound/SoundTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Joins byte pairs low byte first, so `bytes` must hold at least 2 * count entries.
std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes, uint32_t count)
{
    std::vector<int16_t> out(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

struct Layout
{
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t numBlocks;
    uint32_t samplesPerBlock;  // per channel
};

TEST(ImaAdpcmDecoderTest, WholeBlocksMatchTheReferenceDecoding)
{
    // The counts follow from the block size: 36 mono bytes leave 8 words after the header, or 8 *
    // 8 + 1 = 65 samples, and 2048 bytes leave 511 words, or 4089.
    const Layout layouts[] = {
        {1, 512, 3, 1017}, {2, 1024, 2, 1017}, {1, 36, 5, 65}, {2, 72, 4, 65}, {1, 2048, 1, 4089}};
    for (const Layout& l : layouts)
    {
        const std::string blocks = zyr_test::imaBlocks(l.channels, l.blockAlign, l.numBlocks, l.blockAlign);
        EXPECT_EQ(ima_adpcm::samplesIn(0, l.channels, l.blockAlign, 0), l.samplesPerBlock);
        const std::vector<int16_t> expected = zyr_test::referenceDecode(blocks, l.channels, l.blockAlign);
        ASSERT_EQ(expected.size(), size_t(l.samplesPerBlock) * l.channels * l.numBlocks);

        // The 16 extra bytes are part of the capacity passed to decode, so the check on 0xAB at
        // the end shows that it stops when the input ends, not just when the buffer is full.
        std::vector<uint8_t> out(expected.size() * 2 + 16, 0xAB);
        uint32_t consumed = 0;
        const uint32_t written =
            ima_adpcm::decode(reinterpret_cast<const uint8_t*>(blocks.data()), uint32_t(blocks.size()), out.data(),
                              uint32_t(out.size()), l.channels, l.blockAlign, l.samplesPerBlock, &consumed);
        EXPECT_EQ(written, expected.size() * 2) << l.channels << "/" << l.blockAlign;
        EXPECT_EQ(consumed, blocks.size());
        EXPECT_EQ(asSamples(out, uint32_t(expected.size())), expected) << l.channels << "/" << l.blockAlign;
        EXPECT_EQ(out[written], 0xAB);
    }
}

TEST(ImaAdpcmDecoderTest, AShortLastBlockDecodesItsWholeWords)
{
    // Stereo blocks of 1024 bytes; the tail keeps the headers and 3 words per channel.
    const std::string full = zyr_test::imaBlocks(2, 1024, 2, 9);
    // The last 5 bytes are less than the 8 that one word for each channel takes, so they add no
    // samples.
    const std::string cut = full.substr(0, 1024 + 8 + 3 * 8 + 5);
    const std::vector<int16_t> reference = zyr_test::referenceDecode(full, 2, 1024);
    const uint32_t tailSamples = 3 * 8 + 1;
    EXPECT_EQ(ima_adpcm::samplesIn(uint32_t(cut.size()), 2, 1024, 1017), 1017 + tailSamples);

    std::vector<uint8_t> out(full.size() * 8);
    uint32_t consumed = 0;
    const uint32_t written = ima_adpcm::decode(reinterpret_cast<const uint8_t*>(cut.data()), uint32_t(cut.size()),
                                               out.data(), uint32_t(out.size()), 2, 1024, 1017, &consumed);
    // The 5 leftover bytes count as consumed too, so a caller is not left with a rest that can
    // never be decoded.
    EXPECT_EQ(consumed, cut.size());
    ASSERT_EQ(written, (1017 + tailSamples) * 2 * 2);
    // The uncut data can serve as reference because a sample depends only on its block header and
    // the codes before it, so cutting the end leaves the earlier samples unchanged.
    const std::vector<int16_t> expected(reference.begin(), reference.begin() + (1017 + tailSamples) * 2);
    EXPECT_EQ(asSamples(out, written / 2), expected);
}

TEST(ImaAdpcmDecoderTest, NeverWritesPastTheCapacity)
{
    const std::string blocks = zyr_test::imaBlocks(1, 512, 3, 4);
    struct Case
    {
        uint32_t capacity;
        uint32_t written;
        uint32_t consumed;
    };
    // A block that does not fit whole stops the run before it.
    const Case cases[] = {{0, 0, 0}, {2033, 0, 0}, {2034, 2034, 512}, {5000, 4068, 1024}, {6102, 6102, 1536}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.capacity + 64, 0xCD);
        // Starts at a value no case expects, to show that decode stores the count even when it
        // uses no input.
        uint32_t consumed = 99;
        EXPECT_EQ(ima_adpcm::decode(reinterpret_cast<const uint8_t*>(blocks.data()), uint32_t(blocks.size()),
                                    out.data(), c.capacity, 1, 512, 1017, &consumed),
                  c.written)
            << c.capacity;
        EXPECT_EQ(consumed, c.consumed) << c.capacity;
        // Starts at the written count, not the capacity, so the unused room of a block that did
        // not fit must be untouched as well.
        for (size_t i = c.written; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << c.capacity << " at " << i;
    }
}

TEST(ImaAdpcmDecoderTest, AnOutOfRangeStepIndexIsReportedAndDecodesFromIndexZero)
{
    std::string blocks = zyr_test::imaBlocks(1, 512, 2, 5);
    // Byte 2 of the first block is its step index. The table has entries 0 to 88, so 89 is the
    // smallest value out of range.
    blocks[2] = char(89);
    // Has to exist before decode runs, so that the report is captured and can be counted.
    zyr_test::AssertCapture asserts;
    const std::vector<int16_t> expected = zyr_test::referenceDecode(blocks, 1, 512);
    std::vector<uint8_t> out(expected.size() * 2);
    const uint32_t written = ima_adpcm::decode(reinterpret_cast<const uint8_t*>(blocks.data()), uint32_t(blocks.size()),
                                               out.data(), uint32_t(out.size()), 1, 512, 1017, nullptr);
    ASSERT_EQ(written, out.size());
    EXPECT_EQ(asSamples(out, uint32_t(expected.size())), expected);
    // Only the first block was altered, so a second report would mean that the bad index carried
    // over into the next block.
    EXPECT_EQ(asserts.countExpression("IMA_ADPCM block initial-state out of range!"), 1);
}

TEST(ImaAdpcmDecoderTest, SampleCounts)
{
    struct Case
    {
        uint32_t bytes, channels, blockAlign, samplesPerBlock, samples;
    };
    // A samplesPerBlock of 0 ignores `bytes` and measures blockAlign alone. In the 600-byte case
    // one block of 512 leaves 88 bytes: a header and 21 words.
    const Case cases[] = {
        {0, 1, 512, 0, 1017},   // one block of 512 bytes
        {0, 2, 1024, 0, 1017},  // stereo: per channel
        {0, 1, 3, 0, 0},        // no room for the header
        {1024, 1, 512, 1017, 2034},
        {1027, 1, 512, 1017, 2034},  // a tail shorter than a header adds nothing
        {1030, 1, 512, 1017, 2035},  // a header alone adds its sample
        {600, 1, 512, 1017, 1017 + 21 * 8 + 1},
        {0, 1, 65536, 0, 131065},  // a whole read taken as one block: an upper bound
    };
    for (const Case& c : cases)
        EXPECT_EQ(ima_adpcm::samplesIn(c.bytes, c.channels, c.blockAlign, c.samplesPerBlock), c.samples)
            << c.bytes << " " << c.channels << " " << c.blockAlign;
}
}  // namespace
