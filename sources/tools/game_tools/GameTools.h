#pragma once

#include <cstdint>

namespace plist
{
class Element;
class Allocator;
}

// Free functions that the whole game logic and the scripts share.
namespace game_tools
{
// Seconds of a duration text such as "1d12h", "90m" or "10s": each of the
// units w, d, h, m, s (either case) counts once, in that order, with the
// number at the start of what is left of the text. A number without a unit
// counts nothing.
uint32_t parseConfigTimeStr(const char* text);

// A property list (either form) from outside bytes, or null. A failure is
// reported with the caller's source file (its name after the last "/"), line
// and context text, so that bad data can be traced to the place that read it.
plist::Element* loadPlistFromBuffer(const void* data, uint32_t size, plist::Allocator* allocator,
                                    const char* context, const char* sourceFile, int32_t line);
}  // namespace game_tools
