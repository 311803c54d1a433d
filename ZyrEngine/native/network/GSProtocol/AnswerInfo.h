#pragma once

#include <cstdint>

namespace plist
{
class Element;
}

namespace GSProtocol
{
// The answer's data as a property list, or null when it is none. Until the
// engine reads property lists this answers null for every answer.
plist::Element* loadAnswerPropertyList(const uint8_t* data, int32_t size);
// Frees what loadAnswerPropertyList returned (null allowed) and clears the answer allocator.
void releaseAnswerPropertyList(plist::Element* info);
}  // namespace GSProtocol
