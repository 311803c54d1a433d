// Base64 decoding; what decodes is encoded again and must decode the same.
#include "FuzzSupport.h"

#include "tools/encoding/Base64.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const uint32_t length = uint32_t(size);
    std::vector<uint8_t> decoded(base64::base64_decoded_len(length & ~3u) + 3);
    const uint32_t got =
        base64::base64_decode(reinterpret_cast<const char*>(data), length, decoded.data(), uint32_t(decoded.size()));
    if (got > decoded.size())
        abort();
    if (got == 0)
        return 0;
    std::vector<char> text(base64::base64_encoded_len(got));
    base64::base64_encode(decoded.data(), got, text.data(), uint32_t(text.size()));
    std::vector<uint8_t> again(base64::base64_decoded_len(uint32_t(text.size())));
    const uint32_t back =
        base64::base64_decode(text.data(), uint32_t(text.size()), again.data(), uint32_t(again.size()));
    if (back != got || memcmp(again.data(), decoded.data(), got) != 0)
        abort();
    return 0;
}
