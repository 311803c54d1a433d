// The game server's answer envelope: the message, then its data as a
// property list on the answer allocator.
#include "FuzzSupport.h"

#include "gs_protocol.pb.h"
#include "network/GSProtocol/AnswerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    gs_protocol::Response answer;
    if (!answer.ParseFromArray(data, int(size)))
        return 0;
    if (answer.success() && answer.has_data())
    {
        const std::string& bytes = answer.data();
        plist::Element* info =
            GSProtocol::loadAnswerPropertyList(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
        GSProtocol::releaseAnswerPropertyList(info);
    }
    return 0;
}
