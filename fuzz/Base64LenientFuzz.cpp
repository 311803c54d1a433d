// The platform's lenient Base64 decoding of stored and received texts; what
// it decodes must encode and decode to the same bytes.
#include "FuzzSupport.h"

#include "ios/DeviceIdentifier.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::vector<uint8_t>> decoded = zyr_ios::base64DataFromString(text);
    if (!decoded)
        return 0;
    const std::string again = zyr_ios::base64StringFromData(*decoded, decoded->size());
    const std::optional<std::vector<uint8_t>> roundTrip = zyr_ios::base64DataFromString(again);
    if (!roundTrip || *roundTrip != *decoded)
        abort();
    return 0;
}
