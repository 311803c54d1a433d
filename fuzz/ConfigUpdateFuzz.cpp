// The config server's update answer: a dictionary of config names to data
// elements, each a whole config file; the downloaded copies then replace the
// current ones and are written to the cache.
#include "FuzzSupport.h"

#include "common/config/Config.h"
#include "core/plist/Plist.h"
#include "network/GSProtocol/AnswerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startConfigModules(), true);
    (void)started;
    plist::Element* answer = GSProtocol::loadAnswerPropertyList(data, int32_t(size));
    config::applyUpdateResponseInfo(plist::Elem(answer));
    GSProtocol::releaseAnswerPropertyList(answer);
    config::processDownloaded(config::kAllConfigs);
    return 0;
}
