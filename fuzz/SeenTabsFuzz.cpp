// The shop's seen-tabs file as it is read back: any bytes as the file's
// contents, read into the uids of the tabs marked seen.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::vector<std::string> seen = gameAPI::readSeenTabs(data, uint32_t(size));
    size_t total = 0;
    for (const std::string& uid : seen)
        total += uid.size();
    if (total == 0x7fffffff)
        ZYR_LOG_INFO("%zu\n", seen.size());
    return 0;
}
