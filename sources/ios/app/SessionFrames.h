#pragma once
// A session's frame numbers and frame ranges as its lines write them, for
// the program's session reader and for the tools that read a session too.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor
{
// The last frame a session may name.
constexpr uint64_t kMaxSessionFrames = 1000000;
// The most bytes a session file may hold.
constexpr size_t kMaxSessionBytes = 1 << 20;

struct FrameRange
{
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
};

// A frame: 1 to kMaxSessionFrames, written in decimal digits only.
inline bool parseSessionFrame(std::string_view text, uint64_t& out)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (const char c : text)
    {
        // Past the bound the value is refused already: it cannot overflow.
        if (c < '0' || c > '9' || value > kMaxSessionFrames)
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value < 1 || value > kMaxSessionFrames)
        return false;
    out = value;
    return true;
}

// "12" or "12-20": one frame, or the frames from the first to the last.
inline bool parseSessionRange(std::string_view text, FrameRange& out)
{
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
    {
        if (!parseSessionFrame(text, out.first))
            return false;
        out.last = out.first;
        return true;
    }
    return parseSessionFrame(text.substr(0, dash), out.first) && parseSessionFrame(text.substr(dash + 1), out.last) &&
           out.first <= out.last;
}
}  // namespace qor
