/*
 * Builds archives with makeZyra and unpacks them with zyra_decompress. One part covers claimed
 * sizes that differ from the real one, the other covers each header check and its log message.
 */
#include "tools/compression/ZyraArchive.h"

#include "core/Memory.h"
#include "testing/LogCapture.h"
#include "tools/compression/CompressionTestData.h"

#include <gtest/gtest.h>

namespace
{
TEST(ZyraArchiveTest, UnpacksThePayloadAndGrowsPastTheClaimedSize)
{
    const std::string plain = zyr_test::sampleText(1000);
    // Exact, too small and too large claims must all give the real 1000 bytes.
    for (uint32_t claimed : {1000u, 10u, 5000u})
    {
        // Built anew in each round, because unpacking unscrambles the archive in place.
        std::vector<uint8_t> archive = zyr_test::makeZyra(plain, claimed);
        ASSERT_TRUE(compression::isZyraArchive(archive.data(), uint32_t(archive.size())));
        uint32_t size = 0;
        uint8_t* block = compression::zyra_decompress(archive.data(), uint32_t(archive.size()), &size);
        ASSERT_NE(block, nullptr) << claimed;
        EXPECT_EQ(size, 1000u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), plain);
        zyr_free(block);
    }
}

// Each archive breaks one rule only: 15 bytes is one short of the header, and 104857601 is one
// above the limit of 100 * 1024 * 1024.
TEST(ZyraArchiveTest, BadHeadersAreRefusedWithTheirMessages)
{
    const std::string plain = "print('hello')";
    const std::vector<uint8_t> good = zyr_test::makeZyra(plain, 14);
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'Z';
    struct Case
    {
        std::vector<uint8_t> data;
        const char* message;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 15),
         "Fail to decompress ZYRA archive, data is too small!\n"},
        {badMagic, "Fail to decompress ZYRA archive, header is invalid!\n"},
        {zyr_test::makeZyra(plain, 14, 2), "Fail to decompress ZYRA archive, version is unknown: '2'!\n"},
        {zyr_test::makeZyra(plain, 14, 1, 0), "Fail to decompress ZYRA archive, compression type is unknown: '0'!\n"},
        {zyr_test::makeZyra(plain, 0), "Fail to decompress ZYRA archive, uncompressed size is invalid (0)!\n"},
        {zyr_test::makeZyra(plain, 104857601),
         "Fail to decompress ZYRA archive, uncompressed size is invalid (104857601)!\n"},
    };
    // Taken by value, since zyra_decompress needs writable data and the table is const.
    for (Case c : cases)
    {
        zyr_test::LogCapture log;
        uint32_t size = 99;
        EXPECT_EQ(compression::zyra_decompress(c.data.data(), uint32_t(c.data.size()), &size), nullptr);
        EXPECT_EQ(log.count(c.message), 1) << log.text();
        EXPECT_EQ(size, 99u);
    }
    zyr_test::LogCapture log;
    // The length of 100 would pass, so the null pointer alone causes the refusal.
    EXPECT_EQ(compression::zyra_decompress(nullptr, 100, nullptr), nullptr);
    EXPECT_TRUE(log.contains("data is too small"));
}

// The claim equals the limit exactly, while the stream holds a single byte; the reported size must
// come from the stream.
TEST(ZyraArchiveTest, TheLargestClaimedSizeIsAccepted)
{
    std::vector<uint8_t> archive = zyr_test::makeZyra("x", 104857600);
    uint32_t size = 0;
    uint8_t* block = compression::zyra_decompress(archive.data(), uint32_t(archive.size()), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 1u);
    zyr_free(block);
}
}  // namespace
