/*
 * Feeds streams written by zlib's own deflate to zip_decompress and compares the text and its
 * length. Intact streams must come back whole for various first capacities, while cut or altered
 * ones must give null and one log line.
 */
#include "tools/compression/Inflate.h"

#include "core/Memory.h"
#include "testing/LogCapture.h"
#include "tools/compression/CompressionTestData.h"

#include <gtest/gtest.h>

namespace
{
// Inflates and answers the text, or "<null>".
std::string inflateToText(const std::vector<uint8_t>& data, bool gzip, uint32_t capacity, uint32_t* produced)
{
    // Goes in as the first capacity and comes back as the produced length.
    uint32_t size = capacity;
    uint8_t* block = zip_decompress(data.data(), uint32_t(data.size()), &size, gzip);
    if (!block)
        return "<null>";
    std::string text(reinterpret_cast<char*>(block), size);
    zyr_free(block);
    if (produced)
        *produced = size;
    return text;
}

// The capacity is only a starting point: 200,001 bytes must also arrive when it is 1, and the
// reported length must be that of the text.
TEST(InflateTest, ZlibAndGzipStreamsInflateWhateverTheFirstCapacity)
{
    struct Case
    {
        size_t size;
        bool gzip;
        uint32_t capacity;
    };
    // 65,536 bytes fill exactly one chunk; the others span several chunks or
    // grow far beyond the first capacity.
    for (const Case& c : {Case{1, false, 0}, Case{1000, true, 10}, Case{65536, false, 0}, Case{65536, true, 65536},
                          Case{200000, true, 0}, Case{200001, false, 1}})
    {
        const std::string plain = zyr_test::sampleText(c.size);
        uint32_t produced = 0;
        EXPECT_EQ(inflateToText(zyr_test::deflateBytes(plain, c.gzip), c.gzip, c.capacity, &produced), plain)
            << c.size << " gzip " << c.gzip;
        EXPECT_EQ(produced, c.size);
    }
}

TEST(InflateTest, TruncatedOrDamagedStreamsFailWithTheUnzipMessage)
{
    const std::string plain = zyr_test::sampleText(100000);
    for (bool gzip : {false, true})
    {
        const std::vector<uint8_t> whole = zyr_test::deflateBytes(plain, gzip);
        // Changes two neighbouring bytes in the middle. Even if the altered bits could still be
        // decoded, the checksum in the trailer would not match.
        std::vector<uint8_t> damaged = whole;
        damaged[whole.size() / 2] ^= 0xFF;
        damaged[whole.size() / 2 + 1] ^= 0x55;
        // Four bytes are the whole checksum of a zlib stream but only the length field of a gzip
        // trailer, so both endings are covered.
        const std::vector<std::vector<uint8_t>> bad = {
            std::vector<uint8_t>(whole.begin(), whole.end() - 4),  // missing the trailer's end
            std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
            std::vector<uint8_t>(whole.begin(), whole.begin() + 3),
            damaged,
        };
        for (const std::vector<uint8_t>& data : bad)
        {
            zyr_test::LogCapture log;
            EXPECT_EQ(inflateToText(data, gzip, 0, nullptr), "<null>") << data.size();
            EXPECT_EQ(log.count("Fail to unzip data with size " + std::to_string(data.size())), 1) << log.text();
        }
    }
}

// The size stays 7, as a refused call does not touch it.
TEST(InflateTest, NoDataGivesNull)
{
    uint32_t size = 7;
    const uint8_t byte = 0;
    EXPECT_EQ(zip_decompress(nullptr, 10, &size, false), nullptr);
    EXPECT_EQ(zip_decompress(&byte, 0, &size, true), nullptr);
    EXPECT_EQ(size, 7u);
}
}  // namespace
