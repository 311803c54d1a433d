// The developer centre's settings file "dc": the same bytes taken as the
// stored file, every read field then touched.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "tools/dev_center/dev_center.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size > 0xffffffffu)
        return 0;
    dev_center::StoredSettings stored;
    int64_t sum = 0;
    if (dev_center::readSettings(data, uint32_t(size), stored))
    {
        sum += int64_t(stored.account.size()) + stored.serverType + int64_t(stored.customServerUrl.size()) +
               stored.audioMuted + stored.gameServiceLoginSkip + stored.netSpeedLimit +
               int64_t(stored.purchaseApi.size()) + stored.purchaseTestMode;
        for (const dev_center::RecentAccount& account : stored.lastAccounts)
            sum += int64_t(account.id.length()) + int64_t(account.desc.size());
        sum += int64_t(dev_center::normalizeServerURL(stored.customServerUrl.c_str()).size());
    }
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
