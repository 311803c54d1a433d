/*
 * Pins the scrambled format byte for byte and checks that decryption reverses it. Expected buffers
 * are written out from a known checksum, so a mistake made alike in both directions still shows.
 * The helpers copy a returned block into a vector and free it at once, which lets the tests
 * compare whole buffers. Further cases cover the key widths, wrong keys, damaged bytes and empty
 * data.
 */
#include "tools/encryption/XorCrc32.h"

#include "core/Memory.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Takes a block from the scrambler and frees it with zyr_free.
std::vector<uint8_t> take(uint8_t* block, uint32_t length)
{
    std::vector<uint8_t> v;
    if (block)
        v.assign(block, block + length);
    zyr_free(block);
    return v;
}

std::vector<uint8_t> encrypt(const std::string& data, uint32_t key)
{
    uint32_t length = 0;
    uint8_t* block = encryption::xorEncryptCRC32(data.data(), uint32_t(data.size()), key, &length);
    EXPECT_EQ(length, data.size() + 9);
    // One zero byte past the reported length.
    EXPECT_EQ(block[length], 0);
    return take(block, length);
}

// The layout written out by hand: "352441c2" is the CRC-32 of "abc".
std::vector<uint8_t> plainLayoutOfAbc()
{
    // The literal has 8 digits, a zero and 3 letters before its own terminator. The end is given
    // as layout + 12 because the zero in the middle would cut short any length found by strlen.
    const char layout[] = "352441c2\0abc";
    return std::vector<uint8_t>(layout, layout + 12);
}

TEST(XorCrc32, LayoutIsTheCrcDigitsAZeroAndTheDataXoredByTheMaskedKeyBytes)
{
    // The keys lie on both sides of each width limit: 0xFF uses one byte, 0x0100 two and
    // 0x00010000 four. A zero key byte leaves its positions plain, so with 0x0100 the bytes at
    // even positions do not change.
    const struct
    {
        uint32_t key;
        std::vector<uint8_t> keyBytes;  // the bytes used in turn
    } cases[] = {
        {0x5A, {0x5A}},  // below 256: one byte
        {0x00FF, {0xFF}},
        {0x1234, {0x34, 0x12}},  // below 65,536: two alternate
        {0x0100, {0x00, 0x01}},
        {0xA1B2C3D4u, {0xD4, 0xC3, 0xB2, 0xA1}},  // all four in little-endian order
        {0x00010000u, {0x00, 0x00, 0x01, 0x00}},
    };
    const std::vector<uint8_t> plain = plainLayoutOfAbc();
    for (const auto& c : cases)
    {
        std::vector<uint8_t> expected = plain;
        // The remainder gives the same index as the scrambler's mask because the key widths are 1,
        // 2 and 4, yet it states the rule in another way.
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] ^= c.keyBytes[i % c.keyBytes.size()];
        EXPECT_EQ(encrypt("abc", c.key), expected) << std::hex << c.key;
    }
}

TEST(XorCrc32, KnownBytesForFixedKeys)
{
    // Written out byte for byte: stored files and chat peers hold this format.
    const std::vector<uint8_t> abc5a = {0x69, 0x6f, 0x68, 0x6e, 0x6e, 0x6b, 0x39, 0x68, 0x5a, 0x3b, 0x38, 0x39};
    // The first digit '3' is 0x33, and 0x33 ^ 0x5A is 0x69. The ninth byte was zero, so it shows
    // the key itself.
    EXPECT_EQ(encrypt("abc", 0x5A), abc5a);
    const std::vector<uint8_t> hello = {0xb2, 0xf4, 0xd6, 0x90, 0xec, 0xfa, 0x8a,
                                        0x93, 0xd4, 0x8b, 0xd7, 0xcd, 0xb8, 0xac};
    // The key position counts from the start of the buffer, not of the data: 'H' is byte 9 and
    // meets key byte 9 & 3 = 1, so 0x48 ^ 0xC3 gives 0x8b.
    EXPECT_EQ(encrypt("Hello", 0xA1B2C3D4u), hello);

    uint32_t length = 0;
    uint8_t* plain = encryption::xorDecryptCRC32(hello.data(), uint32_t(hello.size()), 0xA1B2C3D4u, &length);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(length, 5u);
    // The data moved to the start, then nine zero bytes: a terminated text.
    EXPECT_EQ(take(plain, 14), std::vector<uint8_t>({'H', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(XorCrc32, ScramblingTwiceWithTheSameKeyRestoresTheLayout)
{
    std::vector<uint8_t> bytes = encrypt("abc", 0x77);
    for (uint8_t& b : bytes)
        b ^= 0x77;
    EXPECT_EQ(bytes, plainLayoutOfAbc());
}

TEST(XorCrc32, RoundTripsBinaryDataForEveryKeyWidth)
{
    std::string data;
    // Values wrap after 255, so all 256 byte values occur, zero bytes included.
    for (int i = 0; i < 300; ++i)
        data.push_back(char(i));
    for (uint32_t key : {0u, 0x42u, 0xBEEFu, 0xDEADBEEFu})
    {
        const std::vector<uint8_t> scrambled = encrypt(data, key);
        uint32_t length = 0;
        uint8_t* plain = encryption::xorDecryptCRC32(scrambled.data(), uint32_t(scrambled.size()), key, &length);
        ASSERT_NE(plain, nullptr) << key;
        EXPECT_EQ(length, data.size());
        EXPECT_EQ(memcmp(plain, data.data(), data.size()), 0);
        zyr_free(plain);
    }
}

TEST(XorCrc32, WrongKeyOrDamagedDataGivesNullAndTheLogLine)
{
    const std::vector<uint8_t> scrambled = encrypt("secret state", 0x1234);
    std::vector<uint8_t> damaged = scrambled;
    // Byte 15 is byte 6 of the data, so the stored digits stay intact and it is the recomputed
    // checksum that differs.
    damaged[15] ^= 1;
    std::vector<uint8_t> damagedZero = scrambled;
    damagedZero[8] ^= 1;  // the byte after the digits must stay zero

    const struct
    {
        // The key 0x34 shares its low byte with 0x1234 but repeats that one byte, so the bytes at
        // odd positions come out wrong.
        const std::vector<uint8_t>* bytes;
        uint32_t key;
    } cases[] = {{&scrambled, 0x1235}, {&scrambled, 0x34}, {&damaged, 0x1234}, {&damagedZero, 0x1234}};
    for (const auto& c : cases)
    {
        zyr_test::LogCapture log;
        // The 77 is a marker that shows a failed call leaves the caller's length untouched.
        uint32_t length = 77;
        EXPECT_EQ(encryption::xorDecryptCRC32(c.bytes->data(), uint32_t(c.bytes->size()), c.key, &length), nullptr);
        EXPECT_EQ(length, 77u);
        EXPECT_EQ(log.count("Fail to decrypt buffer! Data is not valid!\n"), 1);
    }
}

TEST(XorCrc32, EmptyDataGivesNineBytesThatDecryptToNull)
{
    uint32_t length = 0;
    uint8_t* block = encryption::xorEncryptCRC32(nullptr, 0, 0x5A, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 9u);
    const std::vector<uint8_t> bytes = take(block, 9);
    // "00000000" and the zero, each byte XOR-ed with 0x5A.
    EXPECT_EQ(bytes, std::vector<uint8_t>({0x6a, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a, 0x5a}));

    zyr_test::LogCapture log;
    // A buffer with no data is refused by its length before any checksum is compared, which is why
    // no error is logged.
    EXPECT_EQ(encryption::xorDecryptCRC32(bytes.data(), 9, 0x5A, nullptr), nullptr);
    EXPECT_EQ(encryption::xorDecryptCRC32(bytes.data(), 3, 0x5A, nullptr), nullptr);
    EXPECT_FALSE(log.contains("Fail to decrypt"));
}
}  // namespace
