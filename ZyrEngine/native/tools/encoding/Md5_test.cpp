/*
 * Checks MD5 results against published vectors and against OpenSSL's one-call digest. The first
 * two tests go through tools::md5Hex, while the last drives a context through init, update and
 * final itself.
 */
#include "tools/encoding/Md5.h"

#include "tools/Tools.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace
{
std::string hex(const uint8_t* digest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i)
    {
        // High half first: the byte 0xd4 becomes "d4".
        s += kHex[digest[i] >> 4];
        s += kHex[digest[i] & 15];
    }
    return s;
}

// The digest of an independent implementation.
std::string opensslMd5(const std::string& data)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr), 1);
    EXPECT_EQ(len, 16u);
    return hex(digest);
}

std::string md5Hex(const std::string& data)
{
    // 33 is 32 hex digits and the terminator. The old text shows that the result replaces it
    // rather than being appended.
    SimpleString<33> out("stale text is replaced");
    tools::md5Hex(data.data(), uint32_t(data.size()), out);
    return out.c_str();
}

TEST(Md5, MatchesTheRfcVectors)
{
    const struct
    {
        std::string data, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(c.data), c.digest) << c.data;
}

TEST(Md5, MatchesOpenSslAroundEveryBlockBoundary)
{
    // Lengths around the 56-byte padding limit and the 64-byte block.
    std::string data;
    for (int i = 0; i < 300; ++i)
        data.push_back(char(i * 7 + 3));
    // MD5 adds a marker byte and an 8-byte length. After 55 bytes these still fill one 64-byte
    // block, while 56 need a second. 119 and 120 repeat this one block later.
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300})
        EXPECT_EQ(md5Hex(data.substr(0, len)), opensslMd5(data.substr(0, len))) << len;
}

TEST(Md5, PiecewiseUpdatesMatchOneUpdateAndEmptyUpdatesChangeNothing)
{
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    for (int32_t piece : {1, 3, 63, 64, 65, 200})
    {
        md5::Context ctx;
        md5::init(ctx);
        for (size_t at = 0; at < data.size(); at += size_t(piece))
        {
            // The last piece may be shorter: in threes, 1000 bytes end with a piece of 1.
            const int32_t n = int32_t(std::min(size_t(piece), data.size() - at));
            md5::update(ctx, data.data() + at, n);
            // Empty and negative lengths come after every piece, so they also meet a partly filled
            // block.
            md5::update(ctx, data.data() + at, 0);
            md5::update(ctx, data.data() + at, -5);
        }
        uint8_t digest[16];
        md5::final(ctx, digest);
        EXPECT_EQ(hex(digest), opensslMd5(data)) << piece;
    }
}
}  // namespace
