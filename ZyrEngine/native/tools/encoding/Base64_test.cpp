/*
 * Checks the Base64 functions against known texts, at the limits of their buffers and in round
 * trips. Two helpers wrap the calls in strings, and the decoding one leaves spare room so that the
 * text alone decides the result. Where a text's length is not a multiple of 4, an AssertCapture
 * counts the reports. Filler bytes show whether anything was written past the allowed end.
 */
#include "tools/encoding/Base64.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The buffer has exactly the encoded length, the smallest the encoder accepts. The data must not
// be empty, which is fatal there.
std::string encode(const std::string& data)
{
    std::string out(base64::base64_encoded_len(uint32_t(data.size())), '?');
    const uint32_t n = base64::base64_encode(data.data(), uint32_t(data.size()), out.data(), uint32_t(out.size()));
    EXPECT_EQ(n, out.size());
    return out;
}

// Decodes into a buffer with room to spare and returns what was written.
std::string decode(const std::string& text)
{
    // The 8 extra bytes matter for "Zm9vYmE": its decoded length is 3, yet it yields 5 bytes.
    std::vector<uint8_t> out(text.size() + 8, 0xEE);
    const uint32_t n = base64::base64_decode(text.data(), uint32_t(text.size()), out.data(), uint32_t(out.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

TEST(Base64, EncodesTheRfcVectorsWithPadding)
{
    const struct
    {
        // Strings rather than char pointers, so that the zero byte in the first case counts as
        // data.
        std::string data, text;
    } cases[] = {
        {std::string(1, '\0'), "AA=="},
        {"ab", "YWI="},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(encode(c.data), c.text);
        EXPECT_EQ(decode(c.text), c.data) << c.text;
    }
}

TEST(Base64, TheEncoderWritesNoTerminatorPastTheEncodedLength)
{
    char out[8];
    memset(out, '#', sizeof(out));
    EXPECT_EQ(base64::base64_encode("ab", 2, out, sizeof(out)), 4u);
    EXPECT_EQ(std::string(out, 4), "YWI=");
    EXPECT_EQ(out[4], '#');
}

TEST(Base64, DecodingStopsAtPaddingOrTheFirstCharacterOutsideTheAlphabet)
{
    zyr_test::AssertCapture asserts;
    const struct
    {
        std::string text, data;
    } cases[] = {
        {"Zm9v\nYmFy", "foo"},                          // a line break ends the text
        {"Zm9vYg\n==", "foob"},                         // a partial group of 2 before it: 1 byte
        {"Zm9vYmE\nA", "fooba"},                        // of 3: 2 bytes
        {"Zm9vY\nAAA", "foo"},                          // a single leftover character: nothing
        {"Zg==Zm9v", "f"},                              // the first "=" ends the text
        {"Zm9v", "foo"},         {"Zm9vYmE", "fooba"},  // not a multiple of 4: reported, decoded
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.text), c.data) << c.text;
    // Every text above whose length is not a multiple of 4 is reported once.
    EXPECT_EQ(asserts.countExpression("!(base64len % 4)"), 5);
}

TEST(Base64, DecoderNeverWritesPastTheGivenSize)
{
    zyr_test::AssertCapture asserts;
    // "Zm9vYmE" needs 5 bytes, but its decoded length is only 3.
    EXPECT_EQ(base64::base64_decoded_len(7), 3u);
    uint8_t out[8];
    memset(out, 0xEE, sizeof(out));
    // The first group fills the buffer, so the remaining "YmE" is dropped.
    EXPECT_EQ(base64::base64_decode("Zm9vYmE", 7, out, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
    EXPECT_EQ(out[3], 0xEE);

    memset(out, 0xEE, sizeof(out));
    // The decoded length of 3 characters is 0, so a buffer of 1 passes the check. The text holds 2
    // bytes and decoding stops after the first.
    EXPECT_EQ(base64::base64_decode("YWI", 3, out, 1), 1u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0xEE);
}

TEST(Base64, AnEmptyTextDecodesToNoBytes)
{
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(base64::base64_decode("", 0, out, sizeof(out)), 0u);
    // Null is accepted here because a length of 0 returns before the pointers are checked.
    EXPECT_EQ(base64::base64_decode(nullptr, 0, out, 0), 0u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(Base64, LengthsFollowTheGroupsOfThreeAndFour)
{
    EXPECT_EQ(base64::base64_encoded_len(0), 0u);
    EXPECT_EQ(base64::base64_encoded_len(1), 4u);
    EXPECT_EQ(base64::base64_encoded_len(3), 4u);
    EXPECT_EQ(base64::base64_encoded_len(4), 8u);
    EXPECT_EQ(base64::base64_decoded_len(8), 6u);
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    // These lengths leave 2, 0 and 1 bytes after the groups of three, so each kind of ending is
    // covered.
    for (size_t len : {size_t(254), size_t(255), size_t(256)})
        EXPECT_EQ(decode(encode(all.substr(0, len))), all.substr(0, len));
}

TEST(Base64DeathTest, TooSmallAnOutputIsFatal)
{
    // "ab" needs 4 characters and gets room for 3. The log goes to stderr because that is where a
    // death test looks for the message.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            char out[3];
            base64::base64_encode("ab", 2, out, sizeof(out));
        },
        "resBufferSize >= base64_encoded_len");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            uint8_t out[2];
            base64::base64_decode("YWJj", 4, out, sizeof(out));
        },
        "resBufferSize >= base64_decoded_len");
}
}  // namespace
