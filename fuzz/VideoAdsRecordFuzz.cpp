// The watched-video record "video_ads" as it is read back: any bytes as the
// file, read into the own-base request's arguments.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "core/file/File.h"
#include "gameAPI/logic/VideoAds/VideoAds.h"
#include "network/protocol/KeyValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (!file::writeDataWhole(file::stDocuments, gameAPI::VideoAds::kFileName, data, uint32_t(size), true))
        return 0;
    gs_protocol::KeyValues keys;
    gameAPI::VideoAds::addLastVideoToRequest(keys);
    size_t total = 0;
    for (const gs_protocol::KeyValue& pair : keys.pairs())
        total += pair.key().size() + pair.value().size();
    if (total == 0x7fffffff)
        ZYR_LOG_INFO("%zu\n", total);
    return 0;
}
