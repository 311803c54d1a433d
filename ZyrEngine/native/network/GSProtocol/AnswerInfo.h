#pragma once

#include <cstdint>

namespace plist
{
class Element;
}

namespace GSProtocol
{
// The answer's data as a property list (either file form), or null when it
// is none. The tree lives until releaseAnswerPropertyList.
plist::Element* loadAnswerPropertyList(const uint8_t* data, int32_t size);
// Frees what loadAnswerPropertyList returned (null allowed) and clears the answer allocator.
void releaseAnswerPropertyList(plist::Element* info);
// Frees the answer allocator (the protocol's shutdown).
void shutdownAnswerPropertyLists();
}  // namespace GSProtocol
