#include "network/GSProtocol/AnswerInfo.h"

namespace GSProtocol
{
// The property-list module is not part of the engine yet; with it this loads
// property-list data (binary magic or "<plist") from the answer allocator.
plist::Element* loadAnswerPropertyList(const uint8_t*, int32_t)
{
    return nullptr;
}

void releaseAnswerPropertyList(plist::Element*)
{
}
}  // namespace GSProtocol
