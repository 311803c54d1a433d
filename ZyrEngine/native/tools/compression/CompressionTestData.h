#pragma once

// Builds compressed test inputs with zlib's own deflate, so the readers are
// checked against the reference writer.

#include "tools/compression/ZyraArchive.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zyr_test
{
inline std::vector<uint8_t> deflateBytes(const std::string& plain, bool gzip)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, uLong(plain.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Text that compresses, but not to nothing.
inline std::string sampleText(size_t size)
{
    std::string text(size, ' ');
    uint32_t state = 12345;
    for (char& c : text)
    {
        state = state * 1103515245u + 12345u;
        c = char('a' + (state >> 16) % 26);
    }
    return text;
}

// A packed script archive of `plain` whose header claims `claimedSize`.
inline std::vector<uint8_t> makeZyra(const std::string& plain, uint32_t claimedSize, uint32_t version = 1,
                                     uint32_t type = 1)
{
    std::vector<uint8_t> payload = deflateBytes(plain, true);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] ^= i == 0 ? compression::kZyraPayloadKey : payload[i - 1];
    std::vector<uint8_t> archive = {'z', 'y', 'r', 'a'};
    for (uint32_t value : {version, type, claimedSize})
        for (int shift = 0; shift < 32; shift += 8)
            archive.push_back(uint8_t(value >> shift));
    archive.insert(archive.end(), payload.begin(), payload.end());
    return archive;
}
}  // namespace zyr_test
