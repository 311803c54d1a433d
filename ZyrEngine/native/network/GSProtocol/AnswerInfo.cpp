#include "network/GSProtocol/AnswerInfo.h"

#include "core/plist/Plist.h"

namespace GSProtocol
{
namespace
{
// Answers' trees are loaded, delivered with the request-finished event and
// released right after it, so one answer's tree lives at a time and one bump
// allocator serves them all; a tree larger than the block falls back to the heap.
constexpr uint32_t kAnswerAllocatorSize = 32768;
plist::Allocator* gAllocator = nullptr;
}  // namespace

plist::Element* loadAnswerPropertyList(const uint8_t* data, int32_t size)
{
    if (!data || size <= 0 || !plist::isPlist(data, uint32_t(size)))
        return nullptr;
    if (!gAllocator)
        gAllocator = new plist::Allocator(kAnswerAllocatorSize);
    return plist::load(data, uint32_t(size), gAllocator);
}

void releaseAnswerPropertyList(plist::Element* info)
{
    if (info)
        plist::destroyElement(info);
    if (gAllocator)
        gAllocator->clear();
}

void shutdownAnswerPropertyLists()
{
    if (gAllocator)
        gAllocator->release();
    gAllocator = nullptr;
}

std::string describeUnparsedAnswer(const uint8_t* data, int32_t size)
{
    if (!data || size <= 0)
        return "it is empty";
    constexpr int32_t kShown = 48;
    std::string start;
    for (int32_t i = 0; i < size && i < kShown; ++i)
        start += data[i] >= 0x20 && data[i] < 0x7F ? char(data[i]) : '.';
    int32_t first = 0;
    while (first < size && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r' || data[first] == '\n'))
        ++first;
    const bool markup = first < size && data[first] == '<';
    return std::to_string(size) +
           " bytes: " + (markup ? "a page of markup, not an answer message" : "not an answer message") +
           ", starting '" + start + "'";
}
}  // namespace GSProtocol
