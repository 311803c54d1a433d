// An item's default price from the items config (the server's): "$" and a
// number above 0, anything else refused.
#include "network/purchase/Purchase.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    double dollars = -1;
    const bool parsed = purchase::parseDollarPrice(text.c_str(), dollars);
    // A refused text gives 0; an accepted one a finite amount above 0.
    if (parsed ? !(std::isfinite(dollars) && dollars > 0) : dollars != 0)
        abort();
    return 0;
}
